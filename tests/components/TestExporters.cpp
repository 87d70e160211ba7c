/*
 * Tests the table exporters against one fixed three-row fixture: CSV field quoting, golden-file
 * output for text, HTML and XML, the xlsx archive's sheet, XML read-back, header-only output for
 * an empty source, failure on an unwritable path, and an optional LibreOffice round trip.
 * FixtureSource hands rows to the exporters through start and next. exportBytes runs writeTable
 * into an in-memory buffer. zipEntry and sheetCells unpack the xlsx sheet so the tests can compare
 * cell text as well as raw bytes.
 */
#include "components/TableExport.h"
#include "support/GoldenFile.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

using namespace brel;

namespace {

// The rows every format is checked with: the characters that break naive
// writers, Chinese text, an empty value and a number.
class FixtureSource : public TableSource {
public:
    // With empty set, next returns false at once, so an exporter gets the captions but no rows;
    // emptyResult relies on this.
    explicit FixtureSource(bool empty = false) : m_empty(empty) {}
    QStringList captions() const override
    {
        return {QStringLiteral("收件号"), QStringLiteral("房屋地址"), QStringLiteral("租金(元)"),
                QStringLiteral("备注")};
    }
    // Rewinds to the first fixture row, so one source can be exported more than once.
    void start() override { m_pos = 0; }
    // Fills four cells per call and returns false after the third row. Only the rent column is
    // numeric, and only when it has text, so row three's empty rent stays a text cell.
    bool next(QVector<ExportCell> &row) override
    {
        // Static, so every instance reads the same rows and only m_pos differs between them.
        static const QVector<QStringList> rows = {
            {QStringLiteral("00000001"), QStringLiteral("城东区人民路12号, 3单元"), QStringLiteral("1200.00"),
             QStringLiteral("他说\"好\"")},
            {QStringLiteral("00000002"), QStringLiteral("a<b & c>d"), QStringLiteral("850.50"),
             QStringLiteral("第一行\n第二行")},
            {QStringLiteral("00000003"), QString(), QString(), QStringLiteral("'单引号' 100% _下划线_")},
        };
        if (m_empty || m_pos >= rows.size())
            return false;
        const QStringList &r = rows.at(m_pos++);
        row.resize(4);
        for (int i = 0; i < 4; ++i) {
            // Resetting each cell clears a number flag that a reused row vector would otherwise
            // carry over from the previous row.
            row[i] = ExportCell();
            row[i].text = r.at(i);
        }
        if (!r.at(2).isEmpty()) {
            row[2].isNumber = true;
            row[2].numberFormat = QStringLiteral("0.00");
        }
        return true;
    }

private:
    bool m_empty;
    int m_pos = 0;
};

// A failed export only logs a warning, so the caller compares whatever bytes reached the buffer
// and the failure shows up as a content mismatch.
QByteArray exportBytes(ExportFormat format, TableSource &source)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (const Outcome written = writeTable(format, source, buffer, QStringLiteral("出租单查询")); !written)
        qWarning("export failed: %s", qPrintable(written.message()));
    return buffer.data();
}

// Returns an empty array when the archive won't open or has no entry of that name; the
// sharedStrings check depends on this. The buffer source is created without freeing the data, so
// archive must outlive the zip handle.
QByteArray zipEntry(const QByteArray &archive, const char *name)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &err);
    zip_t *zip = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    QByteArray out;
    if (zip) {
        zip_stat_t st;
        if (zip_stat(zip, name, 0, &st) == 0) {
            zip_file_t *f = zip_fopen(zip, name, 0);
            out.resize(qsizetype(st.size));
            if (f) {
                zip_fread(f, out.data(), st.size);
                zip_fclose(f);
            }
        }
        // On a successful open the archive owns src and zip_close releases it, so src is freed by
        // hand only when the open failed.
        zip_close(zip);
    } else if (src) {
        zip_source_free(src);
    }
    zip_error_fini(&err);
    return out;
}

// The cells of a worksheet as a spreadsheet reads them: each string
// (inline or shared) or number, placed by its reference; absent cells empty.
QVector<QStringList> sheetCells(const QByteArray &sheet)
{
    QVector<QStringList> rows;
    QXmlStreamReader xml(sheet);
    int row = -1;
    int column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Turns a reference into zero-based indexes. For example "C3" gives column 3-1=2 and row
        // 2, and "AB12" gives column 1*26+2-1=27 and row 11. Only capital letters map correctly.
        if (xml.name() == QLatin1String("c")) {
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            column = 0;
            int i = 0;
            for (; i < ref.size() && ref.at(i).isLetter(); ++i)
                column = column * 26 + (ref.at(i).unicode() - 'A' + 1);
            --column;
            row = ref.mid(i).toInt() - 1;
            while (rows.size() <= row)
                rows.append(QStringList());
            while (rows[row].size() <= column)
                rows[row].append(QString());
        } else if (row >= 0 && (xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v"))) {
            rows[row][column] += xml.readElementText();
        }
    }
    if (xml.hasError())
        qWarning("sheet: %s", qPrintable(xml.errorString()));
    // Padding to four columns makes trailing cells the sheet leaves out compare equal to the
    // fixture's empty strings.
    for (QStringList &r : rows)
        while (r.size() < 4)
            r.append(QString());
    return rows;
}

} // namespace

class TestExporters : public QObject {
    Q_OBJECT
private slots:
    void csvQuoting_data();
    void csvQuoting();
    void goldenFiles_data();
    void goldenFiles();
    void xlsxWorkbook();
    void xmlReadsBack();
    void emptyResult_data();
    void emptyResult();
    void unwritableFileReportsFailure();
    void libreOfficeReadsWorkbook();
};

// Only a comma, a double quote, LF or CR makes a field quoted, and inner quotes are doubled.
// Apostrophes and percent signs pass through unchanged.
void TestExporters::csvQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "城东"
                           << "城东";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "他说\"好\""
                           << "\"他说\"\"好\"\"\"";
    QTest::newRow("newline") << "一\n二"
                             << "\"一\n二\"";
    QTest::newRow("carriage return") << "一\r二"
                                     << "\"一\r二\"";
    QTest::newRow("apostrophe and percent") << "'100%'"
                                            << "'100%'";
}

void TestExporters::csvQuoting()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(csvField(value), field);
}

void TestExporters::goldenFiles_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("golden");
    QTest::newRow("text") << int(ExportFormat::Text) << "export.txt";
    QTest::newRow("html") << int(ExportFormat::Html) << "export.htm";
    QTest::newRow("xml") << int(ExportFormat::Xml) << "export.xml";
}

void TestExporters::goldenFiles()
{
    QFETCH(int, format);
    QFETCH(QString, golden);
    FixtureSource source;
    // An empty result means the bytes match the golden file. Otherwise the returned diff text
    // becomes the failure message.
    const QString diff = test::compareWithGolden(golden, exportBytes(ExportFormat(format), source));
    if (!diff.isEmpty())
        QFAIL(qPrintable(diff));
}

void TestExporters::xlsxWorkbook()
{
    FixtureSource source;
    const QByteArray book = exportBytes(ExportFormat::Excel, source);
    // "PK" is the signature that opens every zip local file header.
    QVERIFY2(book.startsWith("PK"), "not a zip archive");
    // Written in constant-memory mode: rows go to disk as they come and the
    // strings sit inline in the sheet, so no table of strings grows in memory.
    QVERIFY(zipEntry(book, "xl/sharedStrings.xml").isEmpty());
    const QByteArray sheet = zipEntry(book, "xl/worksheets/sheet1.xml");
    QVERIFY(!sheet.isEmpty());
    const QString diff = test::compareWithGolden(QStringLiteral("export_sheet1.xml"), sheet);
    if (!diff.isEmpty())
        QFAIL(qPrintable(diff));

    // The rents read back as 1200 and 850.5 because the sheet stores the plain value and "0.00"
    // only affects display. The empty rent cells read back as empty strings.
    const QVector<QStringList> expected = {
        {"收件号", "房屋地址", "租金(元)", "备注"},
        {"00000001", "城东区人民路12号, 3单元", "1200", "他说\"好\""},
        {"00000002", "a<b & c>d", "850.5", "第一行\n第二行"},
        {"00000003", "", "", "'单引号' 100% _下划线_"},
    };
    QCOMPARE(sheetCells(sheet), expected);
}

void TestExporters::xmlReadsBack()
{
    FixtureSource source;
    const QByteArray bytes = exportBytes(ExportFormat::Xml, source);
    QXmlStreamReader xml(bytes);
    QVector<QStringList> rows;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row"))
            rows.append(QStringList());
        else if (xml.isStartElement() && xml.name() == QLatin1String("field"))
            rows.last() << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Three rows means the captions are not written as a row element, which matches emptyResult
    // expecting zero rows.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(3), QStringLiteral("他说\"好\""));
    QCOMPARE(rows.at(1).at(1), QStringLiteral("a<b & c>d"));
    QCOMPARE(rows.at(1).at(3), QStringLiteral("第一行\n第二行"));
    QCOMPARE(rows.at(2).at(1), QString());
}

void TestExporters::emptyResult_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("excel") << int(ExportFormat::Excel);
    QTest::newRow("text") << int(ExportFormat::Text);
    QTest::newRow("html") << int(ExportFormat::Html);
    QTest::newRow("xml") << int(ExportFormat::Xml);
}

void TestExporters::emptyResult()
{
    QFETCH(int, format);
    FixtureSource source(true);
    const QByteArray bytes = exportBytes(ExportFormat(format), source);
    switch (ExportFormat(format)) {
    case ExportFormat::Excel:
        QVERIFY(zipEntry(bytes, "xl/worksheets/sheet1.xml").contains("房屋地址"));
        // In this sheet, row r="2" would be the first data row, so its absence shows only the
        // caption row was written.
        QVERIFY(!zipEntry(bytes, "xl/worksheets/sheet1.xml").contains("<row r=\"2\""));
        break;
    case ExportFormat::Text:
        // Text output is CSV with a UTF-8 byte order mark and CRLF line ends. An empty source
        // yields just the caption line.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + QStringLiteral("收件号,房屋地址,租金(元),备注\r\n").toUtf8());
        break;
    case ExportFormat::Html:
        QVERIFY(bytes.contains("<th>备注</th>"));
        // No td cells means no data rows, yet the document must still be closed with its end tag.
        QVERIFY(!bytes.contains("<td"));
        QVERIFY(bytes.trimmed().endsWith("</html>"));
        break;
    case ExportFormat::Xml: {
        QXmlStreamReader xml(bytes);
        int rows = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("row"))
                ++rows;
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(rows, 0);
        break;
    }
    }
}

void TestExporters::unwritableFileReportsFailure()
{
    QTemporaryDir dir;
    FixtureSource source;
    // The parent folders don't exist, so the write must fail without creating them and must leave
    // no file at path.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    const Outcome written = exportToFile(ExportFormat::Text, source, path);
    QVERIFY(!written.ok());
    QVERIFY(written.message().startsWith(QStringLiteral("无法写入文件")));
    QVERIFY(!QFile::exists(path));
}

void TestExporters::libreOfficeReadsWorkbook()
{
    // Skipped rather than failed when libreoffice is not on PATH.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        QSKIP("libreoffice is not installed");
    QTemporaryDir dir;
    FixtureSource source;
    const QString book = dir.filePath(QStringLiteral("export.xlsx"));
    QVERIFY(exportToFile(ExportFormat::Excel, source, book).ok());
    QProcess p;
    // The filter's options name UTF-8 (76) and the comma; without them every
    // Chinese character reads as "?".
    p.start(office,
            {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(), book});
    // Allows up to two minutes for a headless start. The converter names its output after the
    // input's base name, hence export.csv in the same folder.
    QVERIFY(p.waitForFinished(120000));
    QFile csv(dir.filePath(QStringLiteral("export.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // The address contains a comma, so finding it whole shows the cell survived as one field.
    // "1200" also matches a formatted "1200.00".
    QVERIFY(text.contains(QStringLiteral("城东区人民路12号, 3单元")));
    QVERIFY(text.contains(QStringLiteral("1200")));
}

QTEST_GUILESS_MAIN(TestExporters)
#include "TestExporters.moc"
