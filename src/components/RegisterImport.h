#pragma once

#include "base/Outcome.h"
#include "components/SpreadsheetReader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace brel {

class Database;
struct ColumnDef;

/// A register field a spreadsheet column may fill, with the caption the
/// window labels it with.
struct ImportField {
    QString name;
    QString caption;
};

/// A check a cell did not pass, with the record rules' message.
struct ImportCellNote {
    QString field;
    QString message;
};

/// A text of a lookup list (district, layout...) that the list does not
/// hold yet. The administrator may add it; otherwise its rows are refused.
struct UnknownLookup {
    QString field;
    QString value;
    int rows = 0; ///< how many rows of the sheet name it
    bool add = false;
};

/// One data row of the sheet as it would be stored.
struct ImportRow {
    enum class Verdict { Ready, Duplicate, Refused };
    enum class Result { Pending, Imported, Skipped, Refused };

    int rowNumber = 0;               ///< as the sheet numbers it
    QHash<QString, QVariant> values; ///< field → value as stored; empty cells are absent
    QList<ImportCellNote> refusals;  ///< every check that failed
    QList<int> unknownLookups;       ///< indexes into RegisterImport::unknownLookups()
    QString duplicateOf;             ///< what it repeats, as a clerk reads it; empty: nothing
    bool receiptTaken = false;       ///< its receipt number is taken: imported under a new one
    bool importDuplicate = false;    ///< the clerk's choice for a duplicate: import, not skip
    Result result = Result::Pending;
    QString receiptNo; ///< the number it was stored under
};

/// What an import did, for the message and the log.
struct ImportSummary {
    int imported = 0;
    int skipped = 0;
    int refused = 0;
    int lookupsAdded = 0;
};

/// Imports the rows of a spreadsheet into a register (TbRental, TbSale,
/// TbQRental, TbQBuy) the way the register's window would store them typed
/// in one by one: the same checks, new receipt numbers by the automatic
/// numbering, the clerk, entry date and branch of the user, and a new row's
/// defaults. Nothing is written before commit, which stores every row in
/// one transaction or none.
class RegisterImport {
public:
    /// Called while rows are checked or written (done, total); false stops.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    RegisterImport(Database &db, const QString &table);

    const QString &table() const { return m_table; }

    /// The fields a sheet may fill: what a clerk types into a new row.
    static QList<ImportField> fields(const QString &table);
    /// The field each header caption names (by the windows' captions, a
    /// field code, a few usual other words, or what the clerk chose last
    /// time for the same caption); an empty name: not imported. A field is
    /// given to one column only.
    static QStringList proposeMapping(const QString &table, const QStringList &header);
    /// Remembers the clerk's choice of field for each caption of header.
    static void rememberMapping(const QString &table, const QStringList &header, const QStringList &mapping);

    /// Reads the register's lookup lists and receipt numbers and checks
    /// every row of sheet, mapped column by column (mapping[i] is the field
    /// of column i, empty: left out). A stop asked through progress is
    /// refused with an empty message. Engine errors raise.
    Outcome prepare(const SheetTable &sheet, const QStringList &mapping, const Progress &progress = {});

    const QList<ImportRow> &rows() const { return m_rows; }
    const QList<UnknownLookup> &unknownLookups() const { return m_unknown; }
    /// Whether the user may add texts to the lookup lists (the administrator).
    static bool mayAddLookups();
    void setAddLookup(int index, bool add);
    /// Import (true) or skip a duplicate row.
    void setImportDuplicate(int row, bool import);
    ImportRow::Verdict verdict(int row) const;
    /// The rows by verdict, as they stand with the clerk's choices.
    struct Tally {
        int ready = 0;
        int duplicates = 0;
        int chosenDuplicates = 0; ///< duplicates the clerk chose to import
        int refused = 0;
        int toWrite() const { return ready + chosenDuplicates; }
    };
    Tally tally() const;
    /// Why a row is refused, one line per cell.
    QStringList refusalsOf(int row) const;

    /// Stores the rows that are ready and the duplicates chosen for import
    /// in one transaction, with the lookup texts to add and one log entry
    /// naming fileName. A stop asked through progress rolls everything back
    /// and is refused with an empty message. Engine errors raise, nothing
    /// written.
    Result<ImportSummary> commit(const QString &fileName, const Progress &progress = {});

    /// Every row with what became of it, as a comma-separated text (UTF-8
    /// with a byte-order mark, which the spreadsheet programs read).
    QByteArray reportCsv() const;

private:
    /// A column of the sheet and the field it fills.
    struct Target {
        int column;
        const ColumnDef *def;
        QString caption;
    };
    /// A check a row fails when its field is left empty (or not in the sheet).
    struct Required {
        int column; ///< -1: the sheet has no such column
        QString field;
        QString message;
    };

    void checkRow(ImportRow &row, const QStringList &cells);
    void findDuplicates(const Progress &progress);
    QStringList receiptNumbers(int count);

    Database &m_db;
    QString m_table;
    QHash<QString, QSet<QString>> m_lookupTexts; ///< field → the list's texts
    QList<Target> m_targets;
    QList<Required> m_required;
    QList<ImportRow> m_rows;
    QList<UnknownLookup> m_unknown;
};

} // namespace brel
