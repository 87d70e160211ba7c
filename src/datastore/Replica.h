#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace brel {

class Database;

/// What an exchange did to one table, counted in rows.
struct TableExchange {
    int received = 0;     ///< rows added or changed in the working file
    int sent = 0;         ///< rows added or changed in the shared copy
    int deletedHere = 0;  ///< rows deleted in the working file
    int deletedThere = 0; ///< rows deleted in the shared copy
};

/// A receipt number two different rows of a register held; the row that
/// arrived in the shared copy last took a new one.
struct ReceiptChange {
    QString table;
    QString oldNo;
    QString newNo;
};

/// One field both sides changed differently since they last met.
struct ConflictNote {
    QString table;
    QString receipt;         ///< the row's receipt number, or its ID for tables without one
    QString field;           ///< the column's code; "（删除）" for a deletion against an edit
    QString kept;            ///< the value both files hold now
    QString lost;            ///< the value that was replaced
    bool workingWon = false; ///< the working file's value was kept
};

/// What one exchange did.
struct SyncResult {
    int toWorking = 0;  ///< rows added, changed or deleted in the working file
    int toShared = 0;   ///< rows added, changed or deleted in the shared copy
    int conflicts = 0;  ///< fields both sides changed; the kept and lost values are listed
    int renumbered = 0; ///< local rows given a new ID because the copy used theirs
    /// The shared copy was written to (rows, or what the files know of each
    /// other); when not, the copy is the same as before the exchange.
    bool sharedChanged = false;
    QMap<QString, TableExchange> tables; ///< per replicated table that changed
    QList<ReceiptChange> receipts;       ///< receipt numbers given anew
    QList<ConflictNote> conflictNotes;   ///< this run's conflicts
    bool changedNothing() const { return toWorking == 0 && toShared == 0 && renumbered == 0 && receipts.isEmpty(); }
};

/// The tables every branch shares: registers, users and their rights,
/// branches, company, fees and lookups. The settings row (this branch's own
/// options and passport), the version row (this file's build) and the
/// operation log (this branch's own history) stay local.
QStringList replicatedTables();

/// The replica layer's own tables: a shared copy may hold these besides the
/// schema's tables.
QStringList replicaLayerTables();
/// True for a trigger exactly as the layer makes it on table.
bool isReplicaLayerTrigger(const QString &name, const QString &table, const QString &sql);

/// Installs the replica layer on an open data file unless it has it: a
/// replica id for the file, an identity and a version for every row of the
/// replicated tables and a tombstone for every deleted one, kept up to date
/// by triggers. Rows present before the layer get an identity of their own;
/// at the first meeting of two files such rows are taken for one row only
/// when every stored value is equal.
void ensureReplicaLayer(Database &db);
bool hasReplicaLayer(Database &db);
/// The file's replica id; empty without the layer.
QString replicaId(Database &db);

/// The branch number the shared copy gave this file at its first exchange
/// (1 to 99); 0 before it, or when every number was taken.
int branchNumber(Database &db);
/// The receipt number a new row of register table is offered. A file that
/// never met a shared copy numbers as ever: the largest ID plus one, eight
/// digits. Once a branch has its number, the number leads: two digits of
/// the branch, then eight digits above both the largest ID and the largest
/// number this branch issued, so two branches never offer the same one.
QString nextReceiptNo(Database &db, const QString &table);
/// count receipt numbers in a row from the one nextReceiptNo offers, for
/// rows stored together (an import).
QStringList nextReceiptNos(Database &db, const QString &table, int count);

/// What the one running an exchange may be asked and may ask.
struct SyncCallbacks {
    /// Called every so often while the exchange runs (a window repaints in
    /// it); it must not use the working file.
    std::function<void()> progress;
    /// Polled with progress: true stops the exchange, nothing changed.
    std::function<bool()> cancelled;
    /// The exchange would delete many rows of a register: question is the
    /// Chinese question; false stops the exchange with nothing changed.
    std::function<bool(const QString &question)> confirmDeletions;
};

/// Raised (as an EngineError with this code) when the one running the
/// exchange stopped it, by cancelling or by refusing the deletions.
inline constexpr int SyncStoppedCode = -7001;

/// Exchanges changes both ways between the open working file and the shared
/// copy (a data file keyed with the same password), in one transaction on
/// each file: afterwards both hold the same rows of the replicated tables.
///
/// The copy is checked first: its tables, columns and triggers, and every
/// value that would come into the working file, by the windows' rules; a
/// copy that fails is refused with what is wrong named. Two rows are one
/// row only when they descend from the same row, or (rows from before the
/// first exchange) when all their stored values are equal; anything else
/// is kept twice rather than lost. Of a field both sides changed the later
/// edit wins; an edit wins against a deletion; each such conflict is listed
/// in the result, in the log of the working file and in the conflict list
/// both files carry. A receipt number that two rows of a register arrive
/// with is given anew to the row that reached the copy last. On any error
/// nothing changes in either file and an EngineError with a Chinese message
/// is raised.
SyncResult synchronise(Database &working, const QString &sharedCopyPath, const QString &password,
                       const SyncCallbacks &callbacks);
SyncResult synchronise(Database &working, const QString &sharedCopyPath, const QString &password,
                       const std::function<void()> &progress = {});

/// One line of the conflict list a file carries.
struct ConflictRecord {
    QString when; ///< local time of the exchange, "yyyy-MM-dd hh:mm:ss"
    QString table;
    QString receipt;
    QString field;
    QString kept;
    QString lost;
    QString branch; ///< the branch number that recorded it, "01"…; empty before numbers
};
/// Every conflict and receipt change recorded in the file, newest first.
QList<ConflictRecord> conflictList(Database &db);

} // namespace brel
