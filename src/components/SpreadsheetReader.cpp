#include "components/SpreadsheetReader.h"
#include "base/ShownPath.h"
#include "components/SpreadsheetReaderPrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace brel::SpreadsheetReader {

void TableBuilder::add(int rowNumber, QStringList cells)
{
    // Cells a sheet keeps formatted but empty at the end of a row are no column.
    while (!cells.isEmpty() && cells.constLast().isEmpty())
        cells.removeLast();
    if (cells.isEmpty())
        return;
    m_width = std::max(m_width, cells.size());
    if (!m_haveHeader) {
        for (QString &caption : cells)
            caption = caption.trimmed();
        m_table.header = std::move(cells);
        m_table.headerRowNumber = rowNumber;
        m_haveHeader = true;
        return;
    }
    m_table.rows.append(std::move(cells));
    m_table.rowNumbers.append(rowNumber);
}

Outcome TableBuilder::finish(const QString &source)
{
    if (m_table.rows.isEmpty())
        return Outcome::refused(tr("%1中没有可导入的数据：第一行应是各列的标题，其后每行一条记录。").arg(source));
    if (qint64(m_width) * (m_table.rows.size() + 1) > MaxCells)
        return Outcome::refused(
            tr("%1中的表格太大（%2 行 × %3 列），无法导入。").arg(source).arg(m_table.rows.size() + 1).arg(m_width));
    auto pad = [this](QStringList &cells) {
        while (cells.size() < m_width)
            cells.append(QString());
    };
    pad(m_table.header);
    for (QStringList &cells : m_table.rows)
        pad(cells);
    return {};
}

namespace {

/// More than an office's lists ever hold; the whole file is held in memory
/// twice (bytes and text) while it is read.
constexpr qint64 MaxCsvBytes = qint64(1) << 30;

/// Records between two calls of the progress callback.
constexpr int RecordsPerReport = 1000;

/// The text of a CSV file: a BOM decides; else UTF-8 when every byte fits
/// it, else GB18030. Nothing when GB18030 does not fit either.
std::optional<QString> decodeCsv(const QByteArray &data)
{
    if (const auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(data);
        return decoder.hasError() ? std::nullopt : std::optional<QString>(std::move(text));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        return std::nullopt;
    text = gb18030.decode(data);
    return gb18030.hasError() ? std::nullopt : std::optional<QString>(std::move(text));
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

/// Comma, unless the first line with text has none but a tab (Excel's
/// "Unicode text") or a semicolon (lists written where the comma is the
/// decimal sign). Quoted text does not count.
QChar separatorOf(QStringView text)
{
    bool quoted = false;
    bool tab = false, semicolon = false, content = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == u',')
            return u',';
        tab = tab || c == u'\t';
        semicolon = semicolon || c == u';';
        if (isLineEnd(c)) {
            if (content || tab || semicolon)
                break;
            continue;
        }
        content = content || !c.isSpace();
    }
    return tab ? u'\t' : semicolon ? u';' : u',';
}

/// Reads CSV records from a text one at a time (RFC 4180, and what Excel
/// accepts beyond it: text after a closing quote and quotes inside an
/// unquoted field are kept as they are).
class CsvRecords {
public:
    CsvRecords(QStringView text, QChar separator) : m_text(text), m_separator(separator) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }

    /// The next record's fields; false when a quote runs to the end of the text.
    bool next(QStringList &fields)
    {
        fields.clear();
        QString field;
        bool fieldStart = true;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (fieldStart && c == u'"') {
                if (!readQuoted(field))
                    return false;
                fieldStart = false;
                continue;
            }
            fieldStart = false;
            if (c == m_separator) {
                fields.append(std::exchange(field, QString()));
                fieldStart = true;
                ++m_pos;
                continue;
            }
            if (isLineEnd(c)) {
                m_pos += c == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n' ? 2 : 1;
                break;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != m_separator && !isLineEnd(m_text[m_pos]))
                ++m_pos;
            field += m_text.sliced(start, m_pos - start);
        }
        fields.append(field);
        return true;
    }

private:
    /// From an opening quote past its closing one; a doubled quote inside is one.
    bool readQuoted(QString &field)
    {
        ++m_pos;
        for (;;) {
            const qsizetype quote = m_text.indexOf(u'"', m_pos);
            if (quote < 0)
                return false;
            field += m_text.sliced(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                field += u'"';
                ++m_pos;
                continue;
            }
            return true;
        }
    }

    QStringView m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
};

Result<SheetTable> parseCsv(const QByteArray &data, const QString &source, const Progress &progress)
{
    const std::optional<QString> text = decodeCsv(data);
    if (!text)
        return Outcome::refused(
            tr("无法识别%1的文字编码。请把它另存为“CSV UTF-8（逗号分隔）”格式后再导入。").arg(source));
    const qint64 total = text->size();
    if (progress && !progress(0, total))
        return Outcome::refused({});
    CsvRecords records(*text, separatorOf(*text));
    SheetTable table;
    TableBuilder builder(table);
    QStringList fields;
    for (int record = 1; !records.atEnd(); ++record) {
        if (!records.next(fields))
            return Outcome::refused(tr("%1第 %2 行的引号没有结束：文件不完整或已经损坏。").arg(source).arg(record));
        builder.add(record, fields);
        if (progress && record % RecordsPerReport == 0 && !progress(records.position(), total))
            return Outcome::refused({});
    }
    if (progress && !progress(total, total))
        return Outcome::refused({});
    if (Outcome finished = builder.finish(source); !finished)
        return finished;
    return table;
}

} // namespace

Result<SheetTable> readCsvBytes(const QByteArray &data, const Progress &progress)
{
    return parseCsv(data, tr("CSV 数据"), progress);
}

Result<SheetTable> readCsv(const QString &path, const Progress &progress)
{
    QFile file(path);
    if (!file.exists())
        return Outcome::refused(tr("找不到文件“%1”。").arg(shownPath(path)));
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::refused(tr("无法读取文件“%1”。").arg(shownPath(path)));
    if (file.size() > MaxCsvBytes)
        return Outcome::refused(tr("CSV 文件“%1”超过 %2 MB，无法导入。").arg(shownPath(path), megabytes(MaxCsvBytes)));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Outcome::refused(tr("无法读取文件“%1”。").arg(shownPath(path)));
    return parseCsv(data, tr("CSV 文件“%1”").arg(shownPath(path)), progress);
}

Result<SheetTable> read(const QString &path, const Progress &progress)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return readCsv(path, progress);
    if (suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"xls")
        return readXlsx(path, progress);
    return Outcome::refused(
        tr("无法导入“%1”：只能导入 Excel 工作簿（.xlsx）和 CSV 文件（.csv）。").arg(shownPath(path)));
}

} // namespace brel::SpreadsheetReader
