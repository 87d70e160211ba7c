#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace brel {

/// The first sheet of a spreadsheet as the text its cells show, for the
/// import of listings and customers: the importer matches captions to fields
/// and parses each cell itself, so every cell is text here.
///
/// Cell texts: numbers as Excel's general format shows them (up to 15
/// significant digits, "1234.5", "0.3"); cells with a date format as
/// "yyyy-MM-dd", with " hh:mm:ss" when they hold a time of day (a time
/// format alone gives "hh:mm:ss"); true and false as "是" and "否"; error
/// values empty; text as it is.
struct SheetTable {
    QString sheetName;       ///< the sheet read (.xlsx); empty for .csv
    QStringList header;      ///< the first non-empty row, each caption trimmed
    int headerRowNumber = 0; ///< its row number as the user sees it
    /// The non-empty rows after the header. The header and every row are
    /// padded with empty cells to the widest of them, counted to its last
    /// non-empty cell, so a column index is valid in each.
    QList<QStringList> rows;
    /// For each of rows, its row number as the user sees it: the row number
    /// in Excel, or the record number of a CSV file (the header is record 1).
    /// Messages about a row quote it.
    QList<int> rowNumbers;
};

/// Reads .xlsx workbooks (first visible worksheet) and CSV files. Nothing in
/// the file is trusted: sizes are capped, and a damaged, foreign or empty
/// file is refused with a Chinese message naming it.
namespace SpreadsheetReader {

/// Called now and then with how far the reading is and where it ends: bytes
/// of a workbook's sheet and shared texts (the total as the archive declares
/// it), characters of a CSV text. Returning false stops the reading (see
/// wasCancelled).
using Progress = std::function<bool(qint64 done, qint64 total)>;

/// By the file's suffix: .xlsx (also .xlsm; .xls to say how to save it) or
/// .csv, case-insensitive.
Result<SheetTable> read(const QString &path, const Progress &progress = {});
/// An Excel workbook. An old .xls or a workbook with a password (both are
/// compound documents) is refused with a message saying how to save it.
Result<SheetTable> readXlsx(const QString &path, const Progress &progress = {});
/// A CSV file: UTF-8 (with or without BOM), UTF-16 with BOM, else GB18030
/// as Chinese Excel writes it. Comma-separated unless the first record has
/// no comma but tabs (or semicolons). Fully empty records are skipped but
/// still counted in the row numbers.
Result<SheetTable> readCsv(const QString &path, const Progress &progress = {});
/// CSV text already in memory; the same rules as readCsv. Its messages
/// speak of "CSV 数据", there being no file to name.
Result<SheetTable> readCsvBytes(const QByteArray &data, const Progress &progress = {});

/// Whether outcome is the stop the progress callback asked for: refused
/// with no message, so the caller shows no box.
inline bool wasCancelled(const Outcome &outcome)
{
    return !outcome.ok() && outcome.message().isEmpty();
}

} // namespace SpreadsheetReader
} // namespace brel
