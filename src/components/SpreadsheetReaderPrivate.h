#pragma once

// Shared by the spreadsheet reader's own source files only.

#include "components/SpreadsheetReader.h"

#include <QCoreApplication>

namespace brel::SpreadsheetReader {

inline QString tr(const char *text)
{
    return QCoreApplication::translate("brel::SpreadsheetReader", text);
}

/// A size limit as the messages name it, in megabytes.
inline QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

/// Takes the rows of a sheet in order and makes the table of them: the
/// first non-empty row is the header, empty rows are dropped, and finish()
/// pads every row to the widest.
class TableBuilder {
public:
    explicit TableBuilder(SheetTable &table) : m_table(table) {}

    void add(int rowNumber, QStringList cells);
    /// Done, or refused when there is no header or no row after it, or when
    /// the padded table would pass MaxCells. source names what was read in
    /// the messages ("CSV 文件“…”").
    Outcome finish(const QString &source);

private:
    SheetTable &m_table;
    qsizetype m_width = 0;
    bool m_haveHeader = false;
};

/// Cells a table may hold once padded: far more than any office's list, and
/// little enough that a sheet with one cell far out to the right cannot
/// make millions of rows take all the memory.
inline constexpr qint64 MaxCells = 50'000'000;

/// The first bytes of a compound document: an old .xls, or an encrypted
/// workbook of any version.
inline const QByteArray CompoundMagic = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

} // namespace brel::SpreadsheetReader
