#pragma once

// The exchange of rows between the working file and the shared copy, shared
// by its two halves: what goes where (ReplicaExchange.cpp) and what is said
// and settled afterwards (ReplicaNotes.cpp).

#include "datastore/Replica.h"
#include "datastore/ReplicaPrivate.h"
#include "datastore/Schema.h"

#include <QList>
#include <QVariant>

#include <vector>

namespace brel::replica {

// The exchange touches rows all over both files: room for their pages (in
// kB, as the engine counts a negative size) spares decrypting the same pages
// again and again.
inline constexpr int ExchangeCache = -65536;

// Columns that point at the ID of another replicated table: a row given a
// new ID takes its references along, and rows are compared by what they
// point at, not by its number.
struct Reference {
    QString target;
    QString table;
    QString column;
};
inline const std::vector<Reference> &references()
{
    static const std::vector<Reference> refs = {
        {QStringLiteral("TbUser"), QStringLiteral("TbRes"), QStringLiteral("YHID")}};
    return refs;
}

// Values never written out: not to the log, not to the conflict list.
inline bool secretColumn(const QString &table, const QString &column)
{
    return table == QLatin1String("TbUser") && column.compare(QLatin1String("YHMM"), Qt::CaseInsensitive) == 0;
}

inline QString shownValue(const QString &table, const QString &column, const QVariant &value)
{
    if (secretColumn(table, column))
        return tr("（密码）");
    if (value.isNull())
        return tr("（空）");
    return value.toString();
}

/// A deletion that lost against an edit, in the conflict list's field column.
inline QString deletionField()
{
    return tr("（删除）");
}

/// The one running the exchange stopped it.
[[noreturn]] inline void stopped(const QString &why)
{
    throw EngineError(why, SyncStoppedCode);
}

class Exchange {
public:
    Exchange(Database &db, const SyncCallbacks &callbacks) : m_db(db), m_callbacks(callbacks) {}
    SyncResult run();

private:
    struct Table {
        QString name;
        QStringList cols;
    };
    void checkpoint();
    void takeBranchNumber();
    void planTable(const Table &t);
    void pairPreLayerRows(const Table &t);
    void settleSameRows(const Table &t);
    void renumberClashes(const QString &table);
    void askBeforeMassDeletion();
    void noteConflicts(const Table &t);
    void noteDifferences(const Table &t, const QString &winner, qint64 winnerId, const QString &loser, qint64 loserId);
    void noteAll(const QList<ConflictNote> &notes);
    void adoptCopyValues(const Table &t);
    void applyTable(const Table &t);
    int apply(const Table &t, bool toWorking);
    void freshenRestoredRows();
    void settleReceiptClashes(const QString &table);
    void hashPlainPasswords();
    void exchangeConflictList();
    void record(const QString &table, const QString &receipt, const QString &field, const QString &kept,
                const QString &lost);
    QString receiptOf(const QString &schema, const QString &table, qint64 id);
    void bumpVersion(const QString &table, qint64 id);
    int execute(const Sql &sql) { return m_db.execute(sql); }

    Database &m_db;
    const SyncCallbacks &m_callbacks;
    SyncResult m_result;
    QString m_ownId;
    QString m_branch;       ///< this file's branch number, two digits; empty without one
    bool m_full = true;     ///< first meeting of this file and this copy: compare every row
    qint64 m_ownFrom = -1;  ///< rows of this file changed after this count are new to the copy
    qint64 m_peerFrom = -1; ///< rows of the copy changed after this count are new to this file
    qint64 m_ownSeq = 0;    ///< the count this exchange's writes carry, in this file
    qint64 m_peerSeq = 0;   ///< and in the copy
    QString m_at;           ///< local time of the exchange, for the conflict list
};

} // namespace brel::replica
