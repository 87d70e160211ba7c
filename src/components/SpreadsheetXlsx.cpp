// Reading the first worksheet of an .xlsx workbook: the parts are streamed
// out of the archive into QXmlStreamReader, so memory follows the table read,
// not the size of the sheet's XML.

#include "base/ShownPath.h"
#include "components/SpreadsheetReader.h"
#include "components/SpreadsheetReaderPrivate.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QScopeGuard>
#include <QTime>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace brel::SpreadsheetReader {

namespace {

// What may be decompressed from one part, whatever the archive declares.
constexpr qint64 MaxSheetBytes = qint64(2) << 30;
constexpr qint64 MaxSharedStringBytes = qint64(512) << 20;
constexpr qint64 MaxOtherPartBytes = qint64(64) << 20;

// Excel's own limits: a reference past them is no cell of a real workbook.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

/// Bytes read between two calls of the progress callback: often enough that
/// 取消 answers at once, rarely enough to cost nothing.
constexpr qint64 BytesPerReport = 256 * 1024;

/// The last day Excel shows as a date (9999-12-31).
constexpr double LastDateSerial = 2958466;

/// What a cell's number format makes of its number.
enum class DateKind { None, Date, Time };

/// One part of the archive, decompressed as the XML reader asks for it.
/// Never more than one byte past the limit is read: that byte proves the
/// part is larger than allowed, whatever size the archive declares.
class EntryDevice final : public QIODevice {
public:
    EntryDevice(zip_file_t *file, qint64 limit) : m_file(file), m_limit(limit)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~EntryDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }
    qint64 limit() const { return m_limit; }
    qint64 bytesRead() const { return m_read; }
    bool tooLarge() const { return m_tooLarge; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_tooLarge || m_failed)
            return -1;
        const qint64 want = std::min(maxSize, m_limit - m_read + 1);
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(want));
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        m_read += n;
        if (m_read > m_limit) {
            m_tooLarge = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_limit;
    qint64 m_read = 0;
    bool m_tooLarge = false;
    bool m_failed = false;
};

struct ArchiveCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

/// Text in the parts escapes characters XML cannot hold as _xHHHH_ (a line
/// break pasted from Windows comes as _x000D_); _x005F_ escapes the underscore.
QString unescaped(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = text.sliced(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

/// The text of a string item (<si>, <is>): its <t>, or the <t> of its runs
/// one after the other; phonetic runs (<rPh>) are a reading aid, no text.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            text += xml.readElementText();
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return unescaped(std::move(text));
}

/// The built-in number formats that show dates or times (those of the
/// Chinese edition among them).
DateKind builtInKind(int id)
{
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return DateKind::Time;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::Date;
    return DateKind::None;
}

/// Whether a format code shows a date or a time: its date letters outside
/// quoted text, escaped characters and [] brackets (colours, locales), except
/// the elapsed-time brackets [h], [mm], [ss]. An m beside h or s is minutes.
DateKind codeKind(QStringView code)
{
    bool year = false, month = false, day = false, hour = false, second = false, elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QStringView inside = code.sliced(i + 1, (close < 0 ? code.size() : close) - i - 1);
            elapsed = elapsed || (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar x) {
                          return QStringView(u"hHmMsS").contains(x);
                      }));
            i = close < 0 ? code.size() : close;
        } else {
            const char16_t lower = c.toLower().unicode();
            year = year || lower == u'y';
            month = month || lower == u'm';
            day = day || lower == u'd';
            hour = hour || lower == u'h';
            second = second || lower == u's';
        }
    }
    if (year || day || (month && !hour && !second && !elapsed))
        return DateKind::Date;
    return hour || second || elapsed ? DateKind::Time : DateKind::None;
}

/// A number as Excel's general format shows it: rounded to 15 significant
/// digits, without trailing zeros, and written out in full unless it is
/// very large or very small.
QString generalNumber(double value)
{
    const QString shortest = QString::number(value, 'g', 15);
    const qsizetype e = shortest.indexOf(u'e');
    if (e < 0)
        return value == 0 ? QStringLiteral("0") : shortest;
    // Past 15 digits before or 4 zeros after the point: 'g' chose an exponent.
    const int exponent = shortest.sliced(e + 1).toInt();
    QString mantissa = shortest.left(e);
    if (value < 0)
        mantissa.remove(0, 1);
    QString text;
    if (exponent > 20 || exponent < -9) {
        text = mantissa + QLatin1String(exponent < 0 ? "E-" : "E+") +
               QString::number(std::abs(exponent)).rightJustified(2, u'0');
    } else {
        const QString digits = mantissa.remove(u'.');
        text = exponent < 0 ? QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits
                            : digits + QString(exponent + 1 - digits.size(), u'0');
    }
    return value < 0 ? u'-' + text : text;
}

/// A date serial as the date (and time of day) it stands for; empty when it
/// is no date Excel would show.
QString serialText(double serial, DateKind kind, bool date1904)
{
    if (!(serial >= 0 && serial < LastDateSerial))
        return {};
    // Excel shows whole seconds, rounded.
    const qint64 seconds = qRound64(serial * 86400.0);
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    if (kind == DateKind::Time)
        return time.toString(u"HH:mm:ss");
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    QString text = epoch.addDays(seconds / 86400).toString(u"yyyy-MM-dd");
    if (seconds % 86400 != 0)
        text += u' ' + time.toString(u"HH:mm:ss");
    return text;
}

/// An ISO 8601 date cell (t="d") as a date; any other text stays as it is.
QString isoDateText(const QString &value)
{
    const QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (at.isValid()) {
        const QString day = at.date().toString(u"yyyy-MM-dd");
        return at.time() == QTime(0, 0) ? day : day + u' ' + at.time().toString(u"HH:mm:ss");
    }
    const QDate day = QDate::fromString(value, Qt::ISODate);
    return day.isValid() ? day.toString(u"yyyy-MM-dd") : value;
}

/// The 1-based column of a cell reference ("AB12" is 28), 0 when the
/// reference is not a letter column followed by a row number.
int columnOf(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 3 && ref[i].isLetter() && ref[i].unicode() < 128; ++i)
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    if (i == 0 || i == ref.size() || ref.size() - i > 7)
        return 0;
    for (qsizetype j = i; j < ref.size(); ++j)
        if (!ref[j].isDigit() || ref[j].unicode() >= 128)
            return 0;
    return column;
}

/// A cell's name as Excel shows it: "B7".
QString cellName(int column, int row)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

/// A relationship of the workbook: what the part is and where it lies.
struct Relationship {
    QString type;
    QString entry; ///< the archive entry it names
};

/// The entry a relationship's target names: relative to the folder of the
/// workbook, or absolute within the package.
QString entryOf(const QString &target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/'))
        return decoded.sliced(1);
    return QDir::cleanPath(QStringLiteral("xl/") + decoded);
}

/// Which kind of cell value the t attribute names.
enum class CellType { Number, Shared, Inline, Formula, Boolean, Error, IsoDate };

CellType cellType(QStringView t)
{
    if (t == u"s")
        return CellType::Shared;
    if (t == u"inlineStr")
        return CellType::Inline;
    if (t == u"str")
        return CellType::Formula;
    if (t == u"b")
        return CellType::Boolean;
    if (t == u"e")
        return CellType::Error;
    if (t == u"d")
        return CellType::IsoDate;
    return CellType::Number;
}

class XlsxReader {
public:
    XlsxReader(const QString &path, const Progress &progress) : m_path(path), m_progress(progress) {}

    Result<SheetTable> read();

private:
    struct Sheet {
        QString name;
        QString entry;
    };

    bool openArchive();
    bool readWorkbook(Sheet &sheet, QHash<QString, Relationship> &relationships);
    bool readRelationships(QHash<QString, Relationship> &relationships);
    bool readSharedStrings(const QString &entry);
    bool readStyles(const QString &entry);
    bool readSheet(const QString &entry, TableBuilder &builder);
    bool startRow(QXmlStreamReader &xml, int &rowNumber);
    bool readCell(QXmlStreamReader &xml, int rowNumber, int &column, QStringList &cells);
    bool cellText(CellType type, const QString &value, int style, int column, int rowNumber, QString &text);

    std::unique_ptr<EntryDevice> openEntry(const QString &entry, qint64 limit);
    bool hasEntry(const QString &entry) const;
    qint64 declaredSize(const QString &entry) const;
    QString partOf(const QHash<QString, Relationship> &relationships, QStringView type, const QString &usual) const;
    bool finishXml(const QXmlStreamReader &xml, const EntryDevice &device, const QString &entry);
    bool report(bool always = false);
    bool fail(const QString &message);
    bool damaged(const QString &detail);

    QString m_path;
    Progress m_progress;
    Archive m_zip;
    Outcome m_failure;
    QStringList m_sharedStrings;
    QList<DateKind> m_styles; ///< by cell format (the s attribute)
    bool m_date1904 = false;

    const EntryDevice *m_reading = nullptr; ///< the part being read, for the progress
    qint64 m_readBefore = 0;                ///< bytes of the parts read before it
    qint64 m_total = 0;
    qint64 m_reported = 0;
};

bool XlsxReader::fail(const QString &message)
{
    m_failure = Outcome::refused(message);
    return false;
}

bool XlsxReader::damaged(const QString &detail)
{
    return fail(tr("Excel 工作簿“%1”已经损坏，无法读取（%2）。").arg(shownPath(m_path), detail));
}

bool XlsxReader::report(bool always)
{
    const qint64 done = m_readBefore + (m_reading ? m_reading->bytesRead() : 0);
    if (!m_progress || (!always && done - m_reported < BytesPerReport))
        return true;
    m_reported = done;
    if (m_progress(done, std::max(done, m_total)))
        return true;
    m_failure = Outcome::refused({});
    return false;
}

bool XlsxReader::openArchive()
{
    QFile file(m_path);
    if (!file.exists())
        return fail(tr("找不到文件“%1”。").arg(shownPath(m_path)));
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("无法读取文件“%1”。").arg(shownPath(m_path)));
    if (file.read(CompoundMagic.size()) == CompoundMagic)
        return fail(tr("“%1”是旧版的 Excel 文件（.xls）或设了密码的工作簿，不能直接导入。请在 Excel "
                       "中把它另存为不设密码的 Excel 工作簿（.xlsx）或 CSV 文件，再导入另存的文件。")
                        .arg(shownPath(m_path)));
    file.close();
    int code = 0;
    m_zip.reset(zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &code));
    if (m_zip)
        return true;
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY)
        return fail(tr("无法读取文件“%1”。").arg(shownPath(m_path)));
    return fail(tr("“%1”不是 Excel 工作簿（.xlsx），或者已经损坏。").arg(shownPath(m_path)));
}

bool XlsxReader::hasEntry(const QString &entry) const
{
    return zip_name_locate(m_zip.get(), entry.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

qint64 XlsxReader::declaredSize(const QString &entry) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_zip.get(), entry.toUtf8().constData(), ZIP_FL_NOCASE, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
        return 0;
    return qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(MaxSheetBytes)));
}

std::unique_ptr<EntryDevice> XlsxReader::openEntry(const QString &entry, qint64 limit)
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), entry.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        damaged(tr("缺少 %1").arg(entry));
        return nullptr;
    }
    zip_file_t *file = zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
    if (!file) {
        damaged(tr("%1 无法解压").arg(entry));
        return nullptr;
    }
    return std::make_unique<EntryDevice>(file, limit);
}

bool XlsxReader::finishXml(const QXmlStreamReader &xml, const EntryDevice &device, const QString &entry)
{
    if (device.tooLarge())
        return fail(tr("Excel 工作簿“%1”中的 %2 解开后超过 %3 MB，无法读取。")
                        .arg(shownPath(m_path), entry, megabytes(device.limit())));
    if (device.failed())
        return damaged(tr("%1 无法解压").arg(entry));
    if (xml.hasError())
        return damaged(tr("%1 第 %2 行第 %3 列的格式不正确").arg(entry).arg(xml.lineNumber()).arg(xml.columnNumber()));
    return true;
}

bool XlsxReader::readRelationships(QHash<QString, Relationship> &relationships)
{
    const QString entry = QStringLiteral("xl/_rels/workbook.xml.rels");
    const auto device = openEntry(entry, MaxOtherPartBytes);
    if (!device)
        return false;
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(QLatin1String("TargetMode")) == u"External")
            continue;
        relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                             {attributes.value(QLatin1String("Type")).toString(),
                              entryOf(attributes.value(QLatin1String("Target")).toString())});
    }
    return finishXml(xml, *device, entry);
}

/// The part of a type the workbook names, else where writers usually put it.
QString XlsxReader::partOf(const QHash<QString, Relationship> &relationships, QStringView type,
                           const QString &usual) const
{
    for (const Relationship &relationship : relationships)
        if (relationship.type.endsWith(type))
            return relationship.entry;
    return hasEntry(usual) ? usual : QString();
}

bool XlsxReader::readWorkbook(Sheet &sheet, QHash<QString, Relationship> &relationships)
{
    const QString entry = QStringLiteral("xl/workbook.xml");
    if (!hasEntry(entry))
        return fail(tr("“%1”是 ZIP 压缩文件，但不是 Excel 工作簿（其中没有 %2）。").arg(shownPath(m_path), entry));
    if (!readRelationships(relationships))
        return false;
    const auto device = openEntry(entry, MaxOtherPartBytes);
    if (!device)
        return false;
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"workbookPr") {
            const QStringView date1904 = attributes.value(QLatin1String("date1904"));
            m_date1904 = date1904 == u"1" || date1904 == u"true";
        } else if (xml.name() == u"sheet" && sheet.entry.isEmpty()) {
            // The relationship id is r:id, in whichever namespace the workbook's dialect uses.
            QString id;
            for (const QXmlStreamAttribute &attribute : attributes)
                if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
                    id = attribute.value().toString();
            const QStringView state = attributes.value(QLatin1String("state"));
            const Relationship relationship = relationships.value(id);
            if (state != u"hidden" && state != u"veryHidden" && relationship.type.endsWith(u"/worksheet"))
                sheet = {attributes.value(QLatin1String("name")).toString(), relationship.entry};
        }
    }
    if (!finishXml(xml, *device, entry))
        return false;
    if (sheet.entry.isEmpty())
        return fail(tr("Excel 工作簿“%1”中没有工作表，没有可导入的数据。").arg(shownPath(m_path)));
    return true;
}

bool XlsxReader::readSharedStrings(const QString &entry)
{
    const auto device = openEntry(entry, MaxSharedStringBytes);
    if (!device)
        return false;
    m_reading = device.get();
    const auto counted = qScopeGuard([&] {
        m_readBefore += device->bytesRead();
        m_reading = nullptr;
    });
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
            m_sharedStrings.append(richText(xml));
            if (!report())
                return false;
        }
    }
    return finishXml(xml, *device, entry);
}

bool XlsxReader::readStyles(const QString &entry)
{
    const auto device = openEntry(entry, MaxOtherPartBytes);
    if (!device)
        return false;
    QXmlStreamReader xml(device.get());
    QHash<int, DateKind> custom;
    QList<int> formats;
    // Formats of conditional formatting (dxfs) and of named styles
    // (cellStyleXfs) use the same elements: only these two lists count.
    enum class Section { Other, NumberFormats, CellFormats } section = Section::Other;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && (xml.name() == u"numFmts" || xml.name() == u"cellXfs"))
            section = Section::Other;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"numFmts")
            section = Section::NumberFormats;
        else if (xml.name() == u"cellXfs")
            section = Section::CellFormats;
        else if (xml.name() == u"numFmt" && section == Section::NumberFormats)
            custom.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                          codeKind(attributes.value(QLatin1String("formatCode"))));
        else if (xml.name() == u"xf" && section == Section::CellFormats)
            formats.append(attributes.value(QLatin1String("numFmtId")).toInt());
    }
    if (!finishXml(xml, *device, entry))
        return false;
    // A format the workbook defines itself wins over the built-in one of its number.
    for (const int id : std::as_const(formats))
        m_styles.append(custom.contains(id) ? custom.value(id) : builtInKind(id));
    return true;
}

bool XlsxReader::cellText(CellType type, const QString &value, int style, int column, int rowNumber, QString &text)
{
    switch (type) {
    case CellType::Shared: {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok || index < 0 || index >= m_sharedStrings.size())
            return damaged(tr("单元格 %1 引用的共享文字（序号 %2）不存在").arg(cellName(column, rowNumber), value));
        text = m_sharedStrings.at(index);
        return true;
    }
    case CellType::Inline:
        return true;
    case CellType::Formula:
        text = unescaped(value);
        return true;
    case CellType::Boolean:
        text = value.isEmpty() ? QString() : value == u"0" ? tr("否") : tr("是");
        return true;
    case CellType::Error:
        text.clear();
        return true;
    case CellType::IsoDate:
        text = isoDateText(value);
        return true;
    case CellType::Number:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        text = value;
        return true;
    }
    const DateKind kind = style >= 0 && style < m_styles.size() ? m_styles.at(style) : DateKind::None;
    text = kind == DateKind::None ? QString() : serialText(number, kind, m_date1904);
    if (text.isEmpty())
        text = generalNumber(number);
    return true;
}

bool XlsxReader::readCell(QXmlStreamReader &xml, int rowNumber, int &column, QStringList &cells)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    column = ref.isEmpty() ? column + 1 : columnOf(ref);
    if (column < 1 || column > MaxColumns)
        return damaged(ref.isEmpty() ? tr("第 %1 行的单元格超过了 %2 列").arg(rowNumber).arg(MaxColumns)
                                     : tr("第 %1 行的单元格位置“%2”不正确").arg(rowNumber).arg(ref));
    const CellType type = cellType(attributes.value(QLatin1String("t")));
    const int style = attributes.value(QLatin1String("s")).toInt();
    QString value;
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"v")
            value = xml.readElementText();
        else if (xml.name() == u"is" && type == CellType::Inline)
            text = richText(xml);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError())
        return true; // finishXml says where
    if (!value.isEmpty() && !cellText(type, value, style, column, rowNumber, text))
        return false;
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = std::move(text);
    return true;
}

bool XlsxReader::startRow(QXmlStreamReader &xml, int &rowNumber)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView r = attributes.value(QLatin1String("r"));
    if (r.isEmpty()) {
        ++rowNumber;
    } else {
        bool ok = false;
        const int number = r.toInt(&ok);
        if (!ok)
            return damaged(tr("第 %1 行之后的行号“%2”不正确").arg(rowNumber).arg(r));
        rowNumber = number;
    }
    if (rowNumber < 1 || rowNumber > MaxRows)
        return damaged(tr("行号 %1 超出了范围").arg(rowNumber));
    return true;
}

bool XlsxReader::readSheet(const QString &entry, TableBuilder &builder)
{
    const auto device = openEntry(entry, MaxSheetBytes);
    if (!device)
        return false;
    m_reading = device.get();
    const auto counted = qScopeGuard([&] {
        m_readBefore += device->bytesRead();
        m_reading = nullptr;
    });
    QXmlStreamReader xml(device.get());
    int rowNumber = 0;
    int column = 0;
    QStringList cells;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"row") {
                if (!startRow(xml, rowNumber))
                    return false;
                column = 0;
                cells.clear();
            } else if (xml.name() == u"c" && !readCell(xml, rowNumber, column, cells)) {
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
            builder.add(rowNumber, std::exchange(cells, {}));
            if (!report())
                return false;
        }
    }
    return finishXml(xml, *device, entry);
}

Result<SheetTable> XlsxReader::read()
{
    Sheet sheet;
    QHash<QString, Relationship> relationships;
    if (!openArchive() || !readWorkbook(sheet, relationships))
        return m_failure;
    const QString sharedStrings = partOf(relationships, u"/sharedStrings", QStringLiteral("xl/sharedStrings.xml"));
    const QString styles = partOf(relationships, u"/styles", QStringLiteral("xl/styles.xml"));
    m_total = declaredSize(sheet.entry) + (sharedStrings.isEmpty() ? 0 : declaredSize(sharedStrings));
    if (!report(true))
        return m_failure;
    if (!styles.isEmpty() && !readStyles(styles))
        return m_failure;
    if (!sharedStrings.isEmpty() && !readSharedStrings(sharedStrings))
        return m_failure;
    SheetTable table;
    table.sheetName = sheet.name;
    TableBuilder builder(table);
    if (!readSheet(sheet.entry, builder) || !report(true))
        return m_failure;
    if (Outcome finished = builder.finish(tr("Excel 工作簿“%1”的工作表“%2”").arg(shownPath(m_path), sheet.name));
        !finished)
        return finished;
    return table;
}

} // namespace

Result<SheetTable> readXlsx(const QString &path, const Progress &progress)
{
    return XlsxReader(path, progress).read();
}

} // namespace brel::SpreadsheetReader
