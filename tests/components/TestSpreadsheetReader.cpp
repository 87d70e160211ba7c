/*
 * Tests the spreadsheet reader by writing workbooks and CSV files into a temporary folder and
 * comparing what readXlsx, read and readCsvBytes return. Hand-made workbooks come from small
 * XML-building helpers zipped with libzip, so single cells, layouts, sheet choices and damaged
 * files can be shaped exactly. Realistic workbooks come from libxlsxwriter and from a fixture in
 * the source tree. Most checks compare a table flattened by describe into one text holding the
 * sheet name, the header and each row after its spreadsheet row number. Files go under m_dir,
 * which is created once in initTestCase, and several tests reuse one file name so that each data
 * row overwrites the last.
 */
#include "base/ShownPath.h"
#include "components/SpreadsheetReader.h"
#include "support/FileBytes.h"
#include "support/SourceDir.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace brel;
namespace Reader = brel::SpreadsheetReader;

namespace {

/// A table as one text: the sheet's name, then the header and each row after
/// its row number, cells separated by |, so a mismatch shows where it is.
QString describe(const SheetTable &table)
{
    // The sheet name heads the text. For CSV input it is empty, which is why every expected CSV
    // text begins with a line break.
    QStringList lines{table.sheetName};
    lines << QString::number(table.headerRowNumber) + QStringLiteral(": ") + table.header.join(u'|');
    // value(i) gives 0 instead of failing when rowNumbers is shorter than rows, so a count
    // mismatch still yields a comparable text, reported by the extra line below.
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        lines << QString::number(table.rowNumbers.value(i)) + QStringLiteral(": ") + table.rows.at(i).join(u'|');
    if (table.rowNumbers.size() != table.rows.size())
        lines << QStringLiteral("row numbers: %1").arg(table.rowNumbers.size());
    return lines.join(u'\n');
}

/// The description of a read, or its message when it was refused.
QString describe(const Result<SheetTable> &read)
{
    // A refusal becomes one line, so a test that expects a table fails with the reader's message
    // visible in the comparison.
    return read.ok() ? describe(*read) : QStringLiteral("refused: ") + read.message();
}

// One ZIP entry: its path inside the archive and its bytes.
struct Part {
    QByteArray name;
    QByteArray data;
};

void writeZip(const QString &path, const QList<Part> &parts)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at path, because tests write the same name again
    // for each data row.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // QVERIFY returns only from this helper, so callers that must stop check
    // QTest::currentTestFailed afterwards.
    QVERIFY2(za, qPrintable(path));
    for (const Part &part : parts) {
        // With freep 0 libzip neither copies nor frees the buffer; it reads it when zip_close
        // writes the archive, so each part's bytes must live until then, which the caller's list
        // does.
        zip_source_t *source = zip_source_buffer(za, part.data.constData(), zip_uint64_t(part.data.size()), 0);
        QVERIFY(source);
        // ZIP_FL_ENC_UTF_8 marks the entry names as UTF-8.
        QVERIFY(zip_file_add(za, part.name.constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // The archive reaches the disk only here, so a nonzero result leaves no usable file.
    QCOMPARE(zip_close(za), 0);
}

// Declaration that opens every hand-written XML part.
const QByteArray XmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// Default SpreadsheetML namespace used by the worksheet, workbook, styles and shared strings
// parts.
const QByteArray MainNamespace = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
// Relationship type that marks a workbook relationship as a worksheet, as opposed to chart sheets,
// styles or shared strings.
const QByteArray WorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

QByteArray worksheet(const QByteArray &rows)
{
    // A worksheet holding only sheetData, which is enough for the reader to find cells.
    return XmlHead + "<worksheet " + MainNamespace + "><sheetData>" + rows + "</sheetData></worksheet>";
}

QByteArray workbook(const QByteArray &sheets, const QByteArray &properties = {})
{
    // The r prefix is declared because sheet elements name their relationship as r:id; properties
    // such as workbookPr go before sheets.
    return XmlHead + "<workbook " + MainNamespace +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" + properties +
           "<sheets>" + sheets + "</sheets></workbook>";
}

QByteArray relationship(const QByteArray &id, const QByteArray &type, const QByteArray &target)
{
    // Values are inserted raw, so they must not contain quotes or ampersands.
    return R"(<Relationship Id=")" + id + R"(" Type=")" + type + R"(" Target=")" + target + R"("/>)";
}

QByteArray relationships(const QByteArray &list)
{
    return XmlHead + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + list +
           "</Relationships>";
}

/// The shared strings of the hand-made workbooks: plain, rich text with a
/// phonetic reading, escaped control characters, an escaped escape.
const QByteArray SharedStrings = XmlHead + "<sst " + MainNamespace + ">" +
                                 "<si><t>甲</t></si>"
                                 "<si><r><t>乙</t></r><r><rPr><b/></rPr><t>丙</t></r>"
                                 "<rPh sb=\"0\" eb=\"1\"><t>イ</t></rPh><phoneticPr fontId=\"1\"/></si>"
                                 "<si><t>第一行_x000D_\n第二行</t></si>"
                                 "<si><t>_x005F_x0041_</t></si></sst>";

/// Styles whose cell format 1 has the number format id, defined by code
/// when one is given. The named style's format before them uses a date
/// format: it must not count as a cell format.
QByteArray styles(int numFmtId, const QString &code = {})
{
    // Cell format 0 stays General; cell format 1 carries numFmtId, so a cell written with s="1"
    // picks up the format under test.
    const QByteArray id = QByteArray::number(numFmtId);
    // The code is HTML-escaped because formats such as yyyy"年" contain quotes that would otherwise
    // end the formatCode attribute.
    const QByteArray formats = code.isEmpty() ? QByteArray()
                                              : R"(<numFmts count="1"><numFmt numFmtId=")" + id + R"(" formatCode=")" +
                                                    code.toHtmlEscaped().toUtf8() + R"("/></numFmts>)";
    return XmlHead + "<styleSheet " + MainNamespace + ">" + formats +
           R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
           R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId=")" +
           id + R"("/></cellXfs></styleSheet>)";
}

/// A workbook of one sheet "房源" laid out as the common writers do.
QList<Part> oneSheetWorkbook(const QByteArray &rows, const QByteArray &styleSheet = styles(0),
                             const QByteArray &properties = {})
{
    // Common prefix of the styles and sharedStrings relationship types.
    const QByteArray parts = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The worksheet is rId1, and styles and shared strings are linked too. Cells can therefore use
    // SharedStrings indexes 0 to 3, and index 4 is out of range.
    return {
        {"xl/workbook.xml", workbook(R"(<sheet name="房源" sheetId="1" r:id="rId1"/>)", properties)},
        {"xl/_rels/workbook.xml.rels",
         relationships(relationship("rId1", WorksheetType, "worksheets/sheet1.xml") +
                       relationship("rId2", parts + "styles", "styles.xml") +
                       relationship("rId3", parts + "sharedStrings", "sharedStrings.xml"))},
        {"xl/worksheets/sheet1.xml", worksheet(rows)},
        {"xl/styles.xml", styleSheet},
        {"xl/sharedStrings.xml", SharedStrings},
    };
}

/// A text cell; without a reference when ref is empty.
QByteArray text(const QByteArray &ref, const QByteArray &value)
{
    // Inline strings need no shared strings part, so layout tests depend only on the cells they
    // write.
    return "<c" + (ref.isEmpty() ? QByteArray() : R"( r=")" + ref + '"') + R"( t="inlineStr"><is><t>)" + value +
           "</t></is></c>";
}

/// A row; without a number when number is 0.
QByteArray row(int number, const QByteArray &cells)
{
    // A row written without r must be numbered by the reader from the row before it.
    return "<row" + (number ? R"( r=")" + QByteArray::number(number) + '"' : QByteArray()) + ">" + cells + "</row>";
}

/// The listings a clerk keeps, written by libxlsxwriter: shared strings, or
/// inline strings when it keeps memory constant.
void writeListings(const QString &path, bool constantMemory)
{
    lxw_workbook_options options{};
    // In constant memory libxlsxwriter writes strings inline and rows in order, the second of the
    // two layouts tested.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "房源登记");
    lxw_format *isoDate = workbook_add_format(book);
    format_set_num_format(isoDate, "yyyy-mm-dd");
    lxw_format *chineseDate = workbook_add_format(book);
    format_set_num_format(chineseDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);

    // The last caption has spaces on both sides, so the test can see header captions trimmed.
    const char *captions[] = {"收件号", "房屋地址", "登记日期", "到期日",   "租金",
                              "天数",   "有钥匙",   "小区",     "看房时间", " 备注 "};
    for (lxw_col_t c = 0; c < 10; ++c)
        worksheet_write_string(sheet, 0, c, captions[c], nullptr);
    // Written as text, so the leading zeros must survive; as a number they would be lost.
    worksheet_write_string(sheet, 1, 0, "00000001", nullptr);
    char district[] = "城东区", street[] = "人民路12号";
    // Two runs, the second bold, which the reader must join into one text.
    lxw_rich_string_tuple first{nullptr, district}, second{bold, street};
    lxw_rich_string_tuple *address[] = {&first, &second, nullptr};
    worksheet_write_rich_string(sheet, 1, 1, address, nullptr);
    // lxw_datetime fields are year, month, day, hour, minute, second; visit has a time of day, so
    // it gets the date-and-time format.
    lxw_datetime entered{2024, 3, 5, 0, 0, 0}, ends{2025, 3, 4, 0, 0, 0}, visit{2024, 3, 6, 14, 30, 0};
    worksheet_write_datetime(sheet, 1, 2, &entered, isoDate);
    worksheet_write_datetime(sheet, 1, 3, &ends, chineseDate);
    worksheet_write_number(sheet, 1, 4, 1200.5, nullptr);
    worksheet_write_number(sheet, 1, 5, 45123, nullptr); // a day number without a date format
    worksheet_write_boolean(sheet, 1, 6, 1, nullptr);
    // The formula is stored with its cached result, and the reader gives that result.
    worksheet_write_formula_str(sheet, 1, 7, "=\"阳光\"&\"小区\"", nullptr, "阳光小区");
    worksheet_write_datetime(sheet, 1, 8, &visit, dateTime);
    worksheet_write_string(sheet, 1, 9, "  两室一厅", nullptr);
    // Rows 3 and 4 stay out; row 5 has empty cells, one of them formatted.
    worksheet_write_string(sheet, 4, 0, "00000002", nullptr);
    worksheet_write_string(sheet, 4, 1, "城西区文化街3号", nullptr);
    // A blank cell with a date format: a formatted empty cell that must stay empty in the output.
    worksheet_write_blank(sheet, 4, 2, isoDate);
    worksheet_write_number(sheet, 4, 4, 850, nullptr);
    worksheet_write_boolean(sheet, 4, 6, 0, nullptr);
    worksheet_write_string(sheet, 4, 9, "他说\"好\", 行吗", nullptr);
    worksheet_write_string(sheet, 5, 0, "00000003", nullptr);
    // Row 6 has only columns A and E, so the reader must pad it to the header's width of ten.
    worksheet_write_number(sheet, 5, 4, 0.25, nullptr);

    // A second sheet that must not appear, since only the first visible sheet is read.
    lxw_worksheet *notes = workbook_add_worksheet(book, "说明");
    worksheet_write_string(notes, 0, 0, "这一页不导入", nullptr);
    worksheet_write_string(notes, 1, 0, "不是数据", nullptr);
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

// Column count of the large workbook, shared by largeRow, the captions in writeLarge and the
// header check.
constexpr int LargeColumns = 12;

/// Data row `i` (1-based) of the large workbook, as the reader should give it.
QStringList largeRow(int i)
{
    // Each field is the text the reader should give for what writeLarge puts in that column. For i
    // = 1 that is 00000001, 城东区人民路1号, 51.5, 1001, 2024-01-02, 联系人1, 13800000001 and 2, then the
    // fixed texts.
    return {QString::number(i).rightJustified(8, u'0'),
            QStringLiteral("城东区人民路%1号").arg(i),
            QString::number(50 + i % 100) + QStringLiteral(".5"),
            QString::number(1000 + i),
            QDate(2024, 1, 1).addDays(i % 365).toString(u"yyyy-MM-dd"),
            QStringLiteral("联系人%1").arg(i % 50),
            QString::number(13800000000LL + i),
            QString::number(i % 30 + 1),
            QStringLiteral("两室一厅"),
            QStringLiteral("朝南"),
            QStringLiteral("精装修"),
            QStringLiteral("备注%1").arg(i)};
}

/// rows data rows of 12 columns, written row by row in constant memory.
void writeLarge(const QString &path, int rows)
{
    lxw_workbook_options options{};
    // In constant memory each row is written out when finished, so rows must come in increasing
    // order, as the loop writes them.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "房源");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *captions[LargeColumns] = {"收件号", "房屋地址", "面积", "租金", "登记日期", "联系人",
                                          "电话",   "楼层",     "户型", "朝向", "装修",     "备注"};
    for (lxw_col_t c = 0; c < LargeColumns; ++c)
        worksheet_write_string(sheet, 0, c, captions[c], nullptr);
    const double firstDay = 45292; // 2024-01-01
    for (int i = 1; i <= rows; ++i) {
        const QStringList cells = largeRow(i);
        // Only these columns are text; the rest are written as numbers, and the reader must turn
        // them back into the same text.
        for (lxw_col_t c : {0, 1, 5, 8, 9, 10, 11})
            worksheet_write_string(sheet, lxw_row_t(i), c, cells.at(c).toUtf8().constData(), nullptr);
        // For i = 1 this writes 51.5, which largeRow builds as "51" + ".5".
        worksheet_write_number(sheet, lxw_row_t(i), 2, 50 + i % 100 + 0.5, nullptr);
        worksheet_write_number(sheet, lxw_row_t(i), 3, 1000 + i, nullptr);
        // The day number becomes a date only through the yyyy-mm-dd format; at i = 365 the offset
        // wraps to 0 and gives firstDay itself.
        worksheet_write_number(sheet, lxw_row_t(i), 4, firstDay + i % 365, date);
        // Eleven-digit numbers must come back whole, without an exponent.
        worksheet_write_number(sheet, lxw_row_t(i), 6, 13800000000.0 + i, nullptr);
        worksheet_write_number(sheet, lxw_row_t(i), 7, i % 30 + 1, nullptr);
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

/// A CSV file of records records of three fields, after a header.
QByteArray largeCsv(int records)
{
    // Every address holds a quoted comma, so the parser must honour quotes on each record; records
    // end in CR LF.
    QByteArray csv = "收件号,房屋地址,租金\r\n";
    for (int i = 1; i <= records; ++i)
        csv += QByteArray::number(i) + ",\"城东区人民路" + QByteArray::number(i) + "号, 3单元\"," +
               QByteArray::number(1000 + i) + "\r\n";
    return csv;
}

} // namespace

// QtTest cases run by QTEST_GUILESS_MAIN; each _data slot fills the table that its same-named slot
// reads with QFETCH.
class TestSpreadsheetReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cellText_data();
    void cellText();
    void layout_data();
    void layout();
    void firstSheet_data();
    void firstSheet();
    void libxlsxwriterWorkbook_data();
    void libxlsxwriterWorkbook();
    void libreOfficeWorkbook();
    void csv_data();
    void csv();
    void refusals_data();
    void refusals();
    void progressAndCancel_data();
    void progressAndCancel();
    void largeWorkbook();

private:
    // Holds every file the tests write and is removed with the object at the end of the run.
    QTemporaryDir m_dir;
};

void TestSpreadsheetReader::initTestCase()
{
    // If initTestCase fails, QtTest runs no further tests, so no test tries to write into a
    // missing folder.
    QVERIFY(m_dir.isValid());
}

void TestSpreadsheetReader::cellText_data()
{
    QTest::addColumn<int>("numFmtId");
    QTest::addColumn<QString>("formatCode"); // empty: the built-in format of the id
    // A cell that reads as empty still leaves a data row, because A2 is filled.
    QTest::addColumn<QByteArray>("cell");    // <c r="B2" s="1" followed by this
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");

    // General format: in these cases numbers keep at most 15 significant digits, so
    // 0.30000000000000004 gives 0.3 and 123456789012345678 gives 123456789012346000. -0 loses its
    // sign, exponents within range are written out, and very small or large values keep them.
    auto general = [](const char *tag, const QByteArray &value, const char *expected) {
        QTest::newRow(tag) << 0 << QString() << "><v>" + value + "</v>" << false << QString::fromUtf8(expected);
    };
    general("integer", "45123", "45123");
    general("fraction", "1234.5", "1234.5");
    general("binary rounding error", "0.30000000000000004", "0.3");
    general("negative", "-0.125", "-0.125");
    general("mobile number", "13812345678", "13812345678");
    general("more than 15 digits", "123456789012345678", "123456789012346000");
    general("written with exponent", "1.2E3", "1200");
    general("below one", "1E-3", "0.001");
    general("tiny", "1.5E-12", "1.5E-12");
    general("huge", "2.5E+25", "2.5E+25");
    general("negative zero", "-0", "0");
    general("rounds up to one", "0.99999999999999994", "1");

    // Id 164 uses code, and an empty code means a built-in id. Only whether the format shows a
    // date or time matters: date-like formats give ISO text, while quoted or escaped letters,
    // colours, scientific and accounting formats give the plain number.
    auto formatted = [](const char *tag, int id, const char *code, const QByteArray &value, const char *expected,
                        bool date1904 = false) {
        QTest::newRow(tag) << id << QString::fromUtf8(code) << "><v>" + value + "</v>" << date1904
                           << QString::fromUtf8(expected);
    };
    // 45123 counted in the 1900 date system is 2023-07-16.
    formatted("built-in date", 14, "", "45123", "2023-07-16");
    formatted("built-in date and time", 22, "", "45123.5", "2023-07-16 12:00:00");
    formatted("built-in time", 20, "", "0.75", "18:00:00");
    formatted("built-in Chinese date", 31, "", "45123", "2023-07-16");
    formatted("built-in Chinese time", 32, "", "0.5", "12:00:00");
    formatted("built-in number format", 2, "", "45123", "45123");
    formatted("Chinese date, quoted", 164, "yyyy\"年\"m\"月\"d\"日\"", "45123", "2023-07-16");
    formatted("Chinese date, escaped", 164, "yyyy\\年m\\月d\\日", "45123", "2023-07-16");
    formatted("Chinese date, locale", 164, "[$-804]yyyy年m月d日;@", "45123", "2023-07-16");
    formatted("slashes", 164, "yyyy/m/d", "45123", "2023-07-16");
    formatted("month and day", 164, "m/d", "45123", "2023-07-16");
    formatted("upper case", 164, "YYYY-MM-DD", "45123", "2023-07-16");
    // 0.604166666664 of a day is 14.5 hours, giving 14:30:00.
    formatted("date and time", 164, "yyyy-mm-dd hh:mm:ss", "45123.604166666664", "2023-07-16 14:30:00");
    // 0.999999999 of a day is 86399.9999 seconds, which rounds up to the next midnight, and a
    // value at midnight shows only its date.
    formatted("seconds round to the next day", 164, "yyyy-mm-dd hh:mm", "45123.999999999", "2023-07-17");
    // h:mm has no seconds, yet the result has them: every time in these cases is given as hh:mm:ss
    // whatever the code.
    formatted("hours and minutes", 164, "h:mm", "0.5", "12:00:00");
    formatted("elapsed hours", 164, "[h]:mm:ss", "0.75", "18:00:00");
    // 0.000694444444444444 of a day is 60 seconds, so mm here is read as minutes, not months.
    formatted("minutes and seconds", 164, "mm:ss", "0.000694444444444444", "00:01:00");
    // The 1904 system starts 1462 days later, so the same 45123 lands on 2027-07-17.
    formatted("1904 date system", 14, "", "45123", "2027-07-17", true);
    formatted("quoted letter", 164, "0.00\"d\"", "45123", "45123");
    formatted("escaped letter", 164, "\\d0", "45123", "45123");
    formatted("colour", 164, "[Red]0.00", "1234.5", "1234.5");
    formatted("scientific", 164, "0.00E+00", "1234.5", "1234.5");
    formatted("general, defined", 164, "General", "45123", "45123");
    formatted("accounting", 164, "#,##0.00_);[Red](#,##0.00)", "-5", "-5");
    // Negative day numbers and ones past year 9999 have no date, so they stay numbers even under a
    // date format.
    formatted("negative with date format", 14, "", "-1", "-1");
    formatted("past year 9999", 14, "", "3000000", "3000000");

    // Cells whose t attribute fixes the type, under format id 0 unless another is given.
    auto typed = [](const char *tag, const QByteArray &cell, const char *expected, int id = 0) {
        QTest::newRow(tag) << id << QString() << cell << false << QString::fromUtf8(expected);
    };
    typed("shared", R"( t="s"><v>0</v>)", "甲");
    // The texts of all runs are joined, and the rPh reading is left out.
    typed("shared runs without reading", R"( t="s"><v>1</v>)", "乙丙");
    // _x000D_ becomes a carriage return, which together with the literal line break after it gives
    // CR LF.
    typed("shared escaped line break", R"( t="s"><v>2</v>)", "第一行\r\n第二行");
    // _x005F_ stands for the underscore itself, so the escape written after it stays literal text.
    typed("shared escaped escape", R"( t="s"><v>3</v>)", "_x0041_");
    // A shared text cell ignores the date format of its style.
    typed("shared with date format", R"( t="s"><v>0</v>)", "甲", 14);
    typed("inline keeps spaces", R"( t="inlineStr"><is><t xml:space="preserve">  前后 空格  </t></is>)",
          "  前后 空格  ");
    typed("inline runs", R"( t="inlineStr"><is><r><t>城东</t></r><r><rPr><b/></rPr><t>区</t></r></is>)", "城东区");
    typed("formula text", R"( t="str"><f>"阳光"&amp;"小区"</f><v>阳光小区</v>)", "阳光小区");
    // An empty cached value reads as empty text.
    typed("formula, no result yet", R"( t="str"><f>A1</f><v></v>)", "");
    typed("true", R"( t="b"><v>1</v>)", "是");
    typed("false", R"( t="b"><v>0</v>)", "否");
    // Error values such as #DIV/0! read as empty.
    typed("error", R"( t="e"><f>1/0</f><v>#DIV/0!</v>)", "");
    // t="d" values are ISO texts; a midnight time is dropped.
    typed("ISO date", R"( t="d"><v>2024-03-05T00:00:00</v>)", "2024-03-05");
    typed("ISO date and time", R"( t="d"><v>2024-03-05T14:30:00</v>)", "2024-03-05 14:30:00");
    // Trailing zeros of the stored text vanish, since the value is read as a number.
    typed("number, typed", R"( t="n"><v>2.50</v>)", "2.5");
}

void TestSpreadsheetReader::cellText()
{
    QFETCH(int, numFmtId);
    QFETCH(QString, formatCode);
    QFETCH(QByteArray, cell);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);

    // Row 1 is the header, so row 2 is the only data row and B2 is its second field.
    const QByteArray rows =
        row(1, text("A1", "说明") + text("B1", "值")) + row(2, text("A2", "行") + R"(<c r="B2" s="1")" + cell + "</c>");
    const QString path = m_dir.filePath(QStringLiteral("cell.xlsx"));
    // date1904 switches the base date through workbookPr, which workbook places before sheets.
    writeZip(path, oneSheetWorkbook(rows, styles(numFmtId, formatCode),
                                    date1904 ? R"(<workbookPr date1904="1"/>)" : QByteArray()));
    const Result<SheetTable> read = Reader::readXlsx(path);
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QCOMPARE(read->rows.size(), 1);
    QCOMPARE(read->rows.at(0).at(1), expected);
}

void TestSpreadsheetReader::layout_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("expected");

    // C1 comes two columns after A1, so an empty field fills B, and row 2 is padded to the
    // header's three columns.
    QTest::newRow("skipped columns") << row(1, text("A1", "甲") + text("C1", "丙")) + row(2, text("B2", "乙"))
                                     << QStringLiteral("房源\n1: 甲||丙\n2: |乙|");
    // A cell without r takes the column after the cell before it, and the first one in a row takes
    // A; so b lands in B, e in E, and 1 in A.
    QTest::newRow("cells without reference follow the one before")
        << row(1, text("A1", "a") + text("", "b") + text("D1", "d") + text("", "e")) + row(2, text("", "1"))
        << QStringLiteral("房源\n1: a|b||d|e\n2: 1||||");
    // A row without r takes the number after the row before, so 3 follows 2 and 8 follows 7; the
    // gap from 3 to 7 stays in the numbers.
    QTest::newRow("row gaps, rows without number")
        << row(2, text("A2", "标题")) + row(0, text("A3", "x")) + row(7, text("A7", "y")) + row(0, text("A8", "z"))
        << QStringLiteral("房源\n2: 标题\n3: x\n7: y\n8: z");
    // Row 1 has only formatted empty cells, row 2 nothing and row 4 only empty text, so none of
    // them is data and the header becomes row 3. The formatted empty Z5 does not widen row 5
    // beyond two columns.
    QTest::newRow("empty rows and formatted empty cells are no data")
        << R"(<row r="1"><c r="A1" s="1"/><c r="B1" s="1"/></row><row r="2"/>)" +
               row(3, text("A3", "a") + text("B3", "b")) + row(4, text("B4", "")) +
               row(5, text("A5", "x") + R"(<c r="Z5" s="1"/>)")
        << QStringLiteral("房源\n3: a|b\n5: x|");
    // The header is padded to the widest row.
    QTest::newRow("row wider than the header")
        << row(1, text("A1", "a")) + row(2, text("A2", "x") + text("B2", "y") + text("C2", "z"))
        << QStringLiteral("房源\n1: a||\n2: x|y|z");
    // Captions lose leading and trailing spaces and tabs, while data fields keep theirs.
    QTest::newRow("captions trimmed, data kept")
        << row(1, text("A1", "  收件号 ") + text("B1", "\t地址")) + row(2, text("A2", "  x  ") + text("B2", "y"))
        << QStringLiteral("房源\n1: 收件号|地址\n2:   x  |y");
    // AB is column 28, so y follows 27 empty fields and the header's a is followed by 27 empty
    // captions.
    QTest::newRow("two-letter column") << row(1, text("A1", "a")) + row(2, text("AB2", "y"))
                                       << QStringLiteral("房源\n1: a") + QString(27, u'|') + QStringLiteral("\n2: ") +
                                              QString(27, u'|') + u'y';
}

void TestSpreadsheetReader::layout()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("layout.xlsx"));
    writeZip(path, oneSheetWorkbook(rows));
    QCOMPARE(describe(Reader::readXlsx(path)), expected);
}

void TestSpreadsheetReader::firstSheet_data()
{
    QTest::addColumn<QByteArray>("sheets");
    QTest::addColumn<QByteArray>("relationships");
    QTest::addColumn<QString>("expected");

    const QByteArray one = relationship("rId1", WorksheetType, "worksheets/sheet1.xml");
    const QByteArray two = relationship("rId2", WorksheetType, "worksheets/sheet2.xml");
    // The first sheet listed in the workbook is read even though its part is sheet2.xml.
    QTest::newRow("workbook order, not file names")
        << QByteArray(R"(<sheet name="二" sheetId="2" r:id="rId2"/><sheet name="一" sheetId="1" r:id="rId1"/>)")
        << one + two << QStringLiteral("二\n1: 表2\n2: 2");
    // A target starting with / counts from the package root, and other targets are relative to
    // xl/, so ../xl/ resolves to the same part.
    QTest::newRow("absolute target") << QByteArray(R"(<sheet name="三" sheetId="1" r:id="rId9"/>)")
                                     << relationship("rId9", WorksheetType, "/xl/worksheets/data.xml")
                                     << QStringLiteral("三\n1: 表3\n2: 3");
    QTest::newRow("target through the parent folder")
        << QByteArray(R"(<sheet name="三" sheetId="1" r:id="rId9"/>)")
        << relationship("rId9", WorksheetType, "../xl/worksheets/data.xml") << QStringLiteral("三\n1: 表3\n2: 3");
    // Hidden sheets and chart sheets are passed over for the next worksheet in order.
    QTest::newRow("hidden first sheet") << QByteArray(R"(<sheet name="一" sheetId="1" state="hidden" r:id="rId1"/>)"
                                                      R"(<sheet name="二" sheetId="2" r:id="rId2"/>)")
                                        << one + two << QStringLiteral("二\n1: 表2\n2: 2");
    QTest::newRow("chart sheet first")
        << QByteArray(R"(<sheet name="图" sheetId="1" r:id="rId5"/><sheet name="一" sheetId="2" r:id="rId1"/>)")
        << relationship("rId5", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet",
                        "chartsheets/sheet1.xml") +
               one
        << QStringLiteral("一\n1: 表1\n2: 1");
    // The strict-format namespaces for the relationship id and type must be recognized as well.
    QTest::newRow("strict namespaces")
        << QByteArray(R"(<sheet xmlns:s="http://purl.oclc.org/ooxml/officeDocument/relationships")"
                      R"( name="二" sheetId="1" s:id="rId2"/>)")
        << relationship("rId2", "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet",
                        "worksheets/sheet2.xml")
        << QStringLiteral("二\n1: 表2\n2: 2");
}

void TestSpreadsheetReader::firstSheet()
{
    QFETCH(QByteArray, sheets);
    QFETCH(QByteArray, relationships);
    QFETCH(QString, expected);

    // No shared strings and no styles: both parts may be missing.
    auto sheet = [](const QByteArray &number) {
        // Each sheet shows its number in the header and in the data row, so the output tells which
        // part was read.
        return worksheet(row(1, text("A1", "表" + number)) + row(2, text("A2", number)));
    };
    const QString path = m_dir.filePath(QStringLiteral("sheets.xlsx"));
    // All candidate parts exist in every row, so only the workbook and its relationships decide
    // which one is read.
    writeZip(path, {{"xl/workbook.xml", workbook(sheets)},
                    {"xl/_rels/workbook.xml.rels", ::relationships(relationships)},
                    {"xl/worksheets/sheet1.xml", sheet("1")},
                    {"xl/worksheets/sheet2.xml", sheet("2")},
                    {"xl/worksheets/data.xml", sheet("3")},
                    {"xl/chartsheets/sheet1.xml", XmlHead + "<chartsheet " + MainNamespace + "/>"}});
    QCOMPARE(describe(Reader::readXlsx(path)), expected);
}

void TestSpreadsheetReader::libxlsxwriterWorkbook_data()
{
    // The same listings, written with shared strings and with inline strings, must read the same.
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TestSpreadsheetReader::libxlsxwriterWorkbook()
{
    QFETCH(bool, constantMemory);

    const QString path = m_dir.filePath(QStringLiteral("listings.xlsx"));
    writeListings(path, constantMemory);
    // read picks the workbook reader from the extension. Rows 3 and 4 were never written, so row 5
    // follows row 2. Rich text is joined, the day number without a date format stays a number,
    // dates follow their format, trailing caption spaces are trimmed, and the leading spaces of a
    // data field stay.
    QCOMPARE(describe(Reader::read(path)),
             QStringLiteral("房源登记\n"
                            "1: 收件号|房屋地址|登记日期|到期日|租金|天数|有钥匙|小区|看房时间|备注\n"
                            "2: 00000001|城东区人民路12号|2024-03-05|2025-03-04|1200.5|45123|是|阳光小区|"
                            "2024-03-06 14:30:00|  两室一厅\n"
                            "5: 00000002|城西区文化街3号|||850||否|||他说\"好\", 行吗\n"
                            "6: 00000003||||0.25|||||"));
}

void TestSpreadsheetReader::libreOfficeWorkbook()
{
    // Written by scripts/make-spreadsheet-fixtures.sh from listings.fods.
    const QString path = test::sourceDir() + QStringLiteral("/tests/components/spreadsheets/listings.xlsx");
    // The stored fixture is read from the source tree, not written here; its row 3 is absent, so
    // the output goes from row 2 to row 4.
    QCOMPARE(describe(Reader::read(path)),
             QStringLiteral("房源登记\n"
                            "1: 收件号|房屋地址|登记日期|租金|到期日|看房时间|有钥匙|备注\n"
                            "2: 00000001|城东区人民路12号|2024-03-05|1200.5|2025-03-04|2024-03-06 14:30:00|是|"
                            "  两室一厅\n"
                            "4: 00000002|城西区文化街3号||850|45123||否|"));
}

void TestSpreadsheetReader::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The same two-record listing in each encoding must read to the same table.
    const QString listing = QStringLiteral("收件号,地址\r\n00000001,城东区\r\n");
    const QString read = QStringLiteral("\n1: 收件号|地址\n2: 00000001|城东区");
    // isValid is false when this Qt build cannot encode GB18030; the data function then fails
    // instead of adding a misleading row.
    QStringEncoder gb18030("GB18030");
    QVERIFY(gb18030.isValid());
    // WriteBom puts the byte order mark in front of the encoded text.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + listing.toUtf8() << read;
    QTest::newRow("UTF-8") << listing.toUtf8() << read;
    QTest::newRow("GB18030") << QByteArray(gb18030.encode(listing)) << read;
    QTest::newRow("UTF-16 with BOM, tabs")
        << QByteArray(utf16.encode(QStringLiteral("收件号\t地址\r\n00000001\t城东区\r\n"))) << read;

    // A doubled quote stands for one quote, and commas and line breaks inside quotes belong to the
    // field. Rows are numbered by record, so the record spanning two lines is 3 and the next one
    // is 4.
    QTest::newRow("quotes, commas and line breaks in quotes")
        << QByteArray("收件号,备注\n1,\"他说\"\"好\"\", 行吗\"\n2,\"第一行\r\n第二行\"\n3,x\n")
        << QStringLiteral("\n1: 收件号|备注\n2: 1|他说\"好\", 行吗\n3: 2|第一行\r\n第二行\n4: 3|x");
    // A lone CR also ends a record.
    QTest::newRow("CR line ends") << QByteArray("a,b\r1,2\r3,4\r") << QStringLiteral("\n1: a|b\n2: 1|2\n3: 3|4");
    QTest::newRow("last line without line end") << QByteArray("a,b\n1,2") << QStringLiteral("\n1: a|b\n2: 1|2");
    // A tab in the header makes tab the separator, so 1,5 stays one field.
    QTest::newRow("tabs") << QByteArray("a\tb\n1,5\t2\n") << QStringLiteral("\n1: a|b\n2: 1,5|2");
    QTest::newRow("semicolons") << QByteArray("a;b\n1,5;2\n") << QStringLiteral("\n1: a|b\n2: 1,5|2");
    // With both a comma and a tab in the header, comma is chosen and the tab stays inside the
    // field.
    QTest::newRow("a comma wins over tabs")
        << QByteArray("a,b\tc\n1,2\t3\n") << QStringLiteral("\n1: a|b\tc\n2: 1|2\t3");
    // A comma inside quotes is not counted, so tab is the separator here.
    QTest::newRow("a quoted comma decides nothing")
        << QByteArray("\"a,b\"\tc\n1\t2\n") << QStringLiteral("\n1: a,b|c\n2: 1|2");
    // Records 1 and 3 are empty and record 4 has only empty fields. All three are skipped but keep
    // their numbers, so the header is record 2 and the data record 5. The header caption is
    // trimmed.
    QTest::newRow("empty records skipped, counted")
        << QByteArray("\n a ,b\n\n,\n1,2\n") << QStringLiteral("\n2: a|b\n5: 1|2");
    QTest::newRow("data keep their spaces") << QByteArray("a,b\n x , y \n") << QStringLiteral("\n1: a|b\n2:  x | y ");
    // Text after a closing quote is appended to the field, and a quote in the middle of an
    // unquoted field is kept.
    QTest::newRow("text after a closing quote, quote inside a field")
        << QByteArray("a,b\n\"ab\"c,d\"e\n") << QStringLiteral("\n1: a|b\n2: abc|d\"e");
    // The row 1,2,3 sets the width of three. The fourth, empty field of 4,,, does not widen the
    // table, and the short header is padded.
    QTest::newRow("rows of different widths")
        << QByteArray("a\n1,2,3\n4,,,\n") << QStringLiteral("\n1: a||\n2: 1|2|3\n3: 4||");
}

void TestSpreadsheetReader::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    // The upper-case extension checks that the file type is matched without regard to case.
    const QString path = m_dir.filePath(QStringLiteral("listings.CSV"));
    test::writeBytes(path, bytes);
    QCOMPARE(describe(Reader::read(path)), expected);
    // Reading the bytes directly must give the same table as reading the file.
    QCOMPARE(describe(Reader::readCsvBytes(bytes)), expected);
}

void TestSpreadsheetReader::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: no file
    QTest::addColumn<QString>("expected");

    // Builds an archive with writeZip and returns its bytes, so each row carries the finished file
    // as data; every call reuses made.zip.
    auto zipped = [this](const QList<Part> &parts) {
        const QString path = m_dir.filePath(QStringLiteral("made.zip"));
        writeZip(path, parts);
        return test::readBytes(path);
    };
    QByteArray cutShort = worksheet(row(1, text("A1", "a")) + row(2, text("A2", "b")));
    // Dropping the last 30 bytes cuts into the closing tags, so parsing fails near the end of the
    // part's single line.
    cutShort.chop(30);
    // Eight fixed leading bytes and 504 zeros, given once under an .xls name and once under .xlsx;
    // the same message for both shows that the content decides.
    const QByteArray compound = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');

    // A null QByteArray means no file is written, unlike the empty bytes of the empty CSV row.
    QTest::newRow("missing workbook") << "无.xlsx" << QByteArray() << QStringLiteral("找不到文件");
    QTest::newRow("missing CSV") << "无.csv" << QByteArray() << QStringLiteral("找不到文件");
    QTest::newRow("not a ZIP") << "a.xlsx" << QByteArray("收件号,地址\n")
                               << QStringLiteral("不是 Excel 工作簿（.xlsx），或者已经损坏");
    QTest::newRow("old .xls") << "a.xls" << compound << QStringLiteral("另存为不设密码的 Excel 工作簿（.xlsx）");
    QTest::newRow("workbook with a password")
        << "b.xlsx" << compound << QStringLiteral("另存为不设密码的 Excel 工作簿（.xlsx）");
    QTest::newRow("ZIP without workbook") << "c.xlsx" << zipped({{"word/document.xml", "<document/>"}})
                                          << QStringLiteral("不是 Excel 工作簿（其中没有 xl/workbook.xml）");
    QTest::newRow("no worksheet") << "d.xlsx"
                                  << zipped({{"xl/workbook.xml", workbook("")},
                                             {"xl/_rels/workbook.xml.rels", relationships("")}})
                                  << QStringLiteral("中没有工作表");
    // SharedStrings has four entries, 0 to 3, so index 4 names none.
    QTest::newRow("shared string out of range")
        << "e.xlsx" << zipped(oneSheetWorkbook(row(1, text("A1", "a")) + row(2, R"(<c r="A2" t="s"><v>4</v></c>)")))
        << QStringLiteral("已经损坏，无法读取（单元格 A2 引用的共享文字（序号 4）不存在）");
    QTest::newRow("XML cut short") << "f.xlsx"
                                   << zipped({{"xl/workbook.xml", workbook(R"(<sheet name="一" r:id="rId1"/>)")},
                                              {"xl/_rels/workbook.xml.rels",
                                               relationships(
                                                   relationship("rId1", WorksheetType, "worksheets/sheet1.xml"))},
                                              {"xl/worksheets/sheet1.xml", cutShort}})
                                   << QStringLiteral("已经损坏，无法读取（xl/worksheets/sheet1.xml 第 1 行第");
    QTest::newRow("bad cell reference") << "g.xlsx"
                                        << zipped(oneSheetWorkbook(row(1, text("A1", "a")) + row(2, text("1A", "b"))))
                                        << QStringLiteral("已经损坏，无法读取（第 2 行的单元格位置“1A”不正确）");
    // Blanks pack to almost nothing: what counts is what comes out.
    const QByteArray swollen =
        XmlHead + "<styleSheet " + MainNamespace + ">" + QByteArray(65 << 20, ' ') + "</styleSheet>";
    // 65 << 20 is 68,157,440 bytes, one MiB past the 64 MB limit named in the message.
    QTest::newRow("part past its size limit") << "j.xlsx" << zipped(oneSheetWorkbook(row(1, text("A1", "a")), swollen))
                                              << QStringLiteral("中的 xl/styles.xml 解开后超过 64 MB，无法读取");
    // A sheet without rows and a sheet with only a header both leave nothing to import.
    QTest::newRow("empty sheet") << "h.xlsx" << zipped(oneSheetWorkbook("")) << QStringLiteral("没有可导入的数据");
    QTest::newRow("header only") << "i.xlsx" << zipped(oneSheetWorkbook(row(1, text("A1", "收件号"))))
                                 << QStringLiteral("没有可导入的数据");
    QTest::newRow("CSV quote not closed")
        << "a.csv" << QByteArray("a,b\n1,\"2\n3,4\n") << QStringLiteral("第 2 行的引号没有结束");
    QTest::newRow("empty CSV") << "b.csv" << QByteArray("") << QStringLiteral("没有可导入的数据");
    // Bytes that none of the tried encodings accepts.
    QTest::newRow("CSV in no known encoding")
        << "c.csv" << QByteArray("a,b\n\x81\x20,\xFF\n") << QStringLiteral("无法识别CSV 文件");
    // Types are chosen by extension, so CSV content under .txt is refused.
    QTest::newRow("other file type") << "a.txt" << QByteArray("a,b\n1,2\n")
                                     << QStringLiteral("只能导入 Excel 工作簿（.xlsx）和 CSV 文件（.csv）");
}

void TestSpreadsheetReader::refusals()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(name);
    // A file of the same name left by an earlier run would turn a missing-file case into a read.
    QFile::remove(path);
    if (!bytes.isNull())
        test::writeBytes(path, bytes);
    const Result<SheetTable> read = Reader::read(path);
    QVERIFY(!read.ok());
    QVERIFY2(read.message().contains(expected), qPrintable(read.message()));
    // Every refusal must name the file as shownPath displays it.
    QVERIFY2(read.message().contains(shownPath(path)), qPrintable(read.message()));
    // None of these refusals counts as a cancellation.
    QVERIFY(!Reader::wasCancelled(read));
}

void TestSpreadsheetReader::progressAndCancel_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << "progress.xlsx";
    QTest::newRow("CSV") << "progress.csv";
}

void TestSpreadsheetReader::progressAndCancel()
{
    QFETCH(QString, name);

    // 20000 records give each reader enough work to report progress several times.
    const int records = 20000;
    const QString path = m_dir.filePath(name);
    if (name.endsWith(u".xlsx"))
        writeLarge(path, records);
    else
        test::writeBytes(path, largeCsv(records));
    // writeLarge's checks return only from the helper, so its failure is caught here before a
    // broken file is read.
    if (QTest::currentTestFailed())
        return;

    QList<std::pair<qint64, qint64>> calls;
    // The callback gets the work done and the total, and reading goes on while it returns true.
    const Result<SheetTable> whole = Reader::read(path, [&](qint64 done, qint64 total) {
        calls.append({done, total});
        return true;
    });
    QVERIFY2(whole.ok(), qPrintable(whole.message()));
    QCOMPARE(whole->rows.size(), records);
    // More than three calls show that progress comes during the read, not only at its start and
    // end.
    QVERIFY2(calls.size() > 3, qPrintable(QString::number(calls.size())));
    QCOMPARE(calls.first().first, qint64(0));
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QVERIFY(calls.at(i).first >= calls.at(i - 1).first);
        QVERIFY(calls.at(i).first <= calls.at(i).second);
    }
    QCOMPARE(calls.last().first, calls.last().second);

    int asked = 0;
    // The first call returns true and the second false. Reading must stop there without asking
    // again, so asked ends at 2, and the result must be marked as cancelled, not as a plain
    // failure.
    const Result<SheetTable> stopped = Reader::read(path, [&](qint64, qint64) { return ++asked < 2; });
    QVERIFY(!stopped.ok());
    QVERIFY(Reader::wasCancelled(stopped));
    QCOMPARE(asked, 2);
}

void TestSpreadsheetReader::largeWorkbook()
{
    // 100000 rows of 12 columns, enough to make reading time visible.
    const int records = 100000;
    const QString path = m_dir.filePath(QStringLiteral("large.xlsx"));
    writeLarge(path, records);
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer timer;
    timer.start();
    const Result<SheetTable> read = Reader::readXlsx(path);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(read.ok(), qPrintable(read.message()));
    // The time is printed, not checked, so a slow machine does not fail the test.
    qInfo("%d rows of %d columns (%lld KiB) read in %lld ms", int(read->rows.size()), int(read->header.size()),
          QFileInfo(path).size() / 1024, elapsed);

    QCOMPARE(read->header.size(), LargeColumns);
    QCOMPARE(read->header.at(4), QStringLiteral("登记日期"));
    QCOMPARE(read->rows.size(), records);
    QCOMPARE(read->rowNumbers.size(), records);
    // Row 1 starts the date cycle, 365 wraps its offset to 0, 50000 lies in the middle and records
    // is the last. Each row number is i + 1 because the header takes row 1.
    for (const int i : {1, 365, 50000, records}) {
        QCOMPARE(read->rows.at(i - 1), largeRow(i));
        QCOMPARE(read->rowNumbers.at(i - 1), i + 1);
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSpreadsheetReader)
#include "TestSpreadsheetReader.moc"
