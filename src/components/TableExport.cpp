/*
 * Exports a table read from a TableSource to a QIODevice as comma-separated UTF-8 text, an HTML
 * page, an XML document or an xlsx workbook. writeTable checks that the device is writable and
 * picks the writer from ExportFormat. Each writer takes the captions, calls start() and then pulls
 * rows with next() until it returns false, so the source is read in one forward pass. The text and
 * HTML writers collect output in a chunk and flush it past 64 KiB. The workbook is built in a
 * temporary folder and then copied into the device, and exportToFile wraps all of this in a
 * QSaveFile.
 */
#include "components/TableExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("brel::TableExport", text);
}

Outcome fail(const QString &message)
{
    return Outcome::refused(message);
}

// A short write returns false; the caller takes the reason from device.errorString().
bool writeUtf8(QIODevice &device, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return device.write(bytes) == bytes.size();
}

// Characters XML 1.0 cannot carry at all; a stray control character in a
// remark must not make the whole file unreadable.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Drops C0 control characters except tab, newline and carriage return, so "a\x01b" becomes
        // "ab".
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        // U+FFFE and U+FFFF are not allowed in XML 1.0 either; other code units, surrogates
        // included, pass unchanged.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

QString htmlEscape(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // CRLF is folded first so a pair yields one break: "a\r\nb" gives "a<br>b", not "a<br><br>b".
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

/// Appends one comma-separated field in UTF-8, quoted when it holds a
/// comma, a quote or a line break.
void appendCsvField(QByteArray &out, QByteArrayView utf8)
{
    // Testing single bytes is exact because UTF-8 multibyte sequences use only bytes of 0x80 and
    // above, never these ASCII delimiters.
    const bool plain =
        std::none_of(utf8.cbegin(), utf8.cend(), [](char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; });
    if (plain) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (char c : utf8) {
        // Each quote is doubled inside the quoted field: a"b is written as "a""b".
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

Outcome writeText(TableSource &source, QIODevice &device)
{
    // A byte order mark lets spreadsheet programs and editors see UTF-8.
    QByteArray chunk("\xEF\xBB\xBF");
    // The header row comes from the captions, quoted by the same rule, and every line ends with
    // CRLF.
    const QStringList captions = source.captions();
    for (int c = 0; c < captions.size(); ++c) {
        if (c > 0)
            chunk.append(',');
        appendCsvField(chunk, captions.at(c).toUtf8());
    }
    chunk.append("\r\n");
    QVector<ExportCell> row;
    // Asked before start() so the source can hand over raw UTF-8; a cell whose utf8 is null falls
    // back to converting its text.
    source.preferUtf8(true);
    source.start();
    while (source.next(row)) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                chunk.append(',');
            const ExportCell &cell = row.at(c);
            appendCsvField(chunk, cell.utf8.isNull() ? cell.text.toUtf8() : cell.utf8);
        }
        chunk.append("\r\n");
        // 1 << 16 is 65536 bytes, so memory holds about one chunk plus one row rather than the
        // whole file.
        if (chunk.size() > 1 << 16) {
            if (device.write(chunk) != chunk.size())
                return fail(device.errorString());
            chunk.resize(0); // keeps its room for the next chunk
        }
    }
    // Flushes whatever is left after the last row; the footerless CSV needs nothing more.
    if (device.write(chunk) != chunk.size())
        return fail(device.errorString());
    return Outcome();
}

Outcome writeHtml(TableSource &source, QIODevice &device, const QString &title)
{
    // The title is escaped, and the page declares utf-8 to match writeUtf8.
    QString chunk = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                   "</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n")
                        .arg(htmlEscape(title));
    chunk += QLatin1String("<tr>");
    for (const QString &c : source.captions())
        chunk += QLatin1String("<th>") + htmlEscape(c) + QLatin1String("</th>");
    chunk += QLatin1String("</tr>\n");
    QVector<ExportCell> row;
    source.start();
    while (source.next(row)) {
        chunk += QLatin1String("<tr>");
        for (const ExportCell &cell : row) {
            // Numeric cells are right-aligned; their text is written as shown, not reparsed.
            chunk += cell.isNumber ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>");
            chunk += htmlEscape(cellText(cell)) + QLatin1String("</td>");
        }
        chunk += QLatin1String("</tr>\n");
        // Here the size counts UTF-16 code units, not bytes, so a flush may carry more than 64 KiB
        // of UTF-8.
        if (chunk.size() > 1 << 16) {
            if (!writeUtf8(device, chunk))
                return fail(device.errorString());
            chunk.resize(0); // keeps its room for the next chunk
        }
    }
    chunk += QLatin1String("</table>\n</body>\n</html>\n");
    if (!writeUtf8(device, chunk))
        return fail(device.errorString());
    return Outcome();
}

Outcome writeXml(TableSource &source, QIODevice &device, const QString &title)
{
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("table"));
    if (!title.isEmpty())
        xml.writeAttribute(QStringLiteral("title"), xmlSafe(title));
    const QStringList captions = source.captions();
    xml.writeStartElement(QStringLiteral("columns"));
    for (const QString &c : captions)
        xml.writeTextElement(QStringLiteral("column"), xmlSafe(c));
    xml.writeEndElement();
    QVector<ExportCell> row;
    source.start();
    while (source.next(row)) {
        xml.writeStartElement(QStringLiteral("row"));
        for (int i = 0; i < row.size(); ++i) {
            xml.writeStartElement(QStringLiteral("field"));
            // captions.value(i) yields an empty name when a row has more cells than captions.
            xml.writeAttribute(QStringLiteral("name"), xmlSafe(captions.value(i)));
            xml.writeCharacters(xmlSafe(cellText(row.at(i))));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Device errors surface only here, after all rows have been pulled and written into the
    // writer.
    if (xml.hasError())
        return fail(tr("写入 XML 文件失败：%1").arg(device.errorString()));
    return Outcome();
}

// The cell limit of a workbook; longer texts are cut rather than refused.
constexpr int XlsxMaxText = 32767;

Outcome writeXlsx(TableSource &source, QIODevice &device)
{
    // The library writes only to a path: build the workbook in a private
    // folder and copy it into the device.
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(tr("无法创建临时文件夹：%1").arg(dir.errorString()));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("export.xlsx")));
    const QByteArray tmp = QFile::encodeName(dir.path());
    // Constant-memory mode writes each row to a file in the private folder
    // once the next begins, strings inline, so a workbook of any size holds
    // one row in memory. It needs rows in order: the source gives them so.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // tmp stays alive until workbook_close because it is declared before the workbook.
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return fail(tr("无法创建 Excel 文件。"));
    // Work stopped by 取消 (or a failed read) leaves by an exception: the
    // workbook is then freed without being written.
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> unwritten(book, &lxw_workbook_free);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QHash<QString, lxw_format *> numberFormats;

    // Empty text writes nothing, leaving the cell blank instead of holding an empty string.
    auto writeString = [&](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *fmt) {
        if (text.isEmpty())
            return LXW_NO_ERROR;
        const QByteArray utf8 = text.left(XlsxMaxText).toUtf8();
        return worksheet_write_string(sheet, r, c, utf8.constData(), fmt);
    };

    lxw_error rc = LXW_NO_ERROR;
    const QStringList captions = source.captions();
    for (int c = 0; c < captions.size() && rc == LXW_NO_ERROR; ++c) {
        rc = writeString(0, lxw_col_t(c), captions.at(c), bold);
        // Width is twice the caption length plus 2, bounded to 8..40: 3 characters give 8, 10 give
        // 22, 25 give 40.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qBound(8, int(captions.at(c).size()) * 2 + 2, 40),
                             nullptr);
    }
    QVector<ExportCell> row;
    // Row 0 holds the captions, so data start at row 1.
    lxw_row_t r = 1;
    source.start();
    while (rc == LXW_NO_ERROR && source.next(row)) {
        // Reaching LXW_ROW_MAX means no row is left. The workbook is closed in the temporary
        // folder before refusing, and the message counts LXW_ROW_MAX - 1 data rows because one row
        // holds captions.
        if (r >= LXW_ROW_MAX) {
            workbook_close(unwritten.release());
            return fail(tr("数据行数超过了 Excel 工作表的上限（%1 行）。").arg(LXW_ROW_MAX - 1));
        }
        for (int c = 0; c < row.size() && rc == LXW_NO_ERROR; ++c) {
            const ExportCell &cell = row.at(c);
            const QString text = cellText(cell);
            bool isNumber = cell.isNumber;
            double number = 0;
            if (isNumber)
                number = text.toDouble(&isNumber);
            if (isNumber) {
                lxw_format *fmt = nullptr;
                if (!cell.numberFormat.isEmpty()) {
                    // Formats are cached by code so each distinct format is added to the workbook
                    // once.
                    fmt = numberFormats.value(cell.numberFormat);
                    if (!fmt) {
                        fmt = workbook_add_format(book);
                        format_set_num_format(fmt, cell.numberFormat.toUtf8().constData());
                        numberFormats.insert(cell.numberFormat, fmt);
                    }
                }
                rc = worksheet_write_number(sheet, r, lxw_col_t(c), number, fmt);
            } else {
                rc = writeString(r, lxw_col_t(c), text, nullptr);
            }
        }
        ++r;
    }
    // The workbook is closed even after a write error; the first error, from writing, takes
    // precedence over the one from closing.
    const lxw_error closeRc = workbook_close(unwritten.release());
    if (rc == LXW_NO_ERROR)
        rc = closeRc;
    if (rc != LXW_NO_ERROR)
        return fail(tr("写入 Excel 文件失败：%1").arg(QString::fromUtf8(lxw_strerror(rc))));

    // The finished file is copied in 64 KiB blocks; the temporary folder and file go when dir is
    // destroyed.
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 16);
        if (device.write(block) != block.size())
            return fail(device.errorString());
    }
    return Outcome();
}

} // namespace

bool ListTableSource::next(QVector<ExportCell> &row)
{
    // Past the last row next() keeps returning false until start() resets m_pos.
    if (m_pos >= m_rows.size())
        return false;
    const QStringList &values = m_rows.at(m_pos++);
    // Each row has one cell per caption: missing values become empty texts, and values beyond the
    // captions are dropped.
    row.resize(m_captions.size());
    for (int i = 0; i < row.size(); ++i) {
        // Each cell is reset because the caller reuses row, and earlier utf8, isNumber or format
        // values must not carry over.
        row[i] = ExportCell();
        row[i].text = values.value(i);
    }
    return true;
}

QStringList exportFilters()
{
    // The order matches the ExportFormat values, so a filter's index can be cast to the format.
    return {tr("Excel 文件 (*.xlsx)"), tr("文本文件 (*.txt)"), tr("HTML文件 (*.htm)"), tr("XML文件 (*.xml)")};
}

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Excel:
        return QStringLiteral("xlsx");
    case ExportFormat::Text:
        return QStringLiteral("txt");
    case ExportFormat::Html:
        return QStringLiteral("htm");
    case ExportFormat::Xml:
        return QStringLiteral("xml");
    }
    // Reached only for a value outside the enumerators, giving an empty suffix.
    return {};
}

QString csvField(const QString &text)
{
    // Applies the same quoting rule as appendCsvField, but to a QString, and returns a new string.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const ushort u = c.unicode();
        return u == ',' || u == '"' || u == '\n' || u == '\r';
    });
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Outcome writeTable(ExportFormat format, TableSource &source, QIODevice &device, const QString &title)
{
    // Checked once here so no writer starts on a device that cannot take data.
    if (!device.isWritable())
        return fail(tr("导出目标不可写。"));
    switch (format) {
    case ExportFormat::Excel:
        return writeXlsx(source, device);
    case ExportFormat::Text:
        return writeText(source, device);
    case ExportFormat::Html:
        return writeHtml(source, device, title);
    case ExportFormat::Xml:
        return writeXml(source, device, title);
    }
    return fail(tr("未知的导出格式。"));
}

Outcome exportToFile(ExportFormat format, TableSource &source, const QString &path, const QString &title)
{
    // QSaveFile writes to a temporary file and renames it over path only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(tr("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // On failure the partial file is discarded and any existing file at path is left as it was.
    if (Outcome written = writeTable(format, source, file, title); !written) {
        file.cancelWriting();
        return written;
    }
    if (!file.commit())
        return fail(tr("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return Outcome();
}

} // namespace brel
