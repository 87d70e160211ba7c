/*
 * Tests grid export from end to end. What a DataGrid shows (column order after moving a header
 * section, hidden columns, display formats and cell hooks) must reach exported files unchanged,
 * whether the export runs through exportWithDialog or through exportSource and exportToFile. The
 * file type comes from the dialog's chosen filter or from the file name's suffix.
 * FileDialogRecorder supplies the next chosen file name or a cancel and records each dialog
 * request. initTestCase fills one shared database with 250 rows, and exportShowsWhatTheGridShows
 * builds its own database holding irregular stored values.
 */
#include "components/GridExport.h"
#include "components/widgets/DataGrid.h"
#include "support/FileDialogRecorder.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QTest>

using namespace brel;

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportsAllRowsAsShown();
    void exportShowsWhatTheGridShows();
    void typeFollowsFilterOrSuffix_data();
    void typeFollowsFilterOrSuffix();
    void cancelWritesNothing();
    void emptyResult();

private:
    // Holds the database files and every exported file.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

void TestGridExport::initTestCase()
{
    const QString path = m_dir.filePath(QStringLiteral("export.mdb"));
    test::makeBlankFile(path);
    m_db = std::make_unique<Database>();
    m_db->open(path, test::DataPassword);
    Transaction t(*m_db);
    // Rent is i * 100.125: row 1 gives 100.125, shown as 100.12 under #0.00; row 250 gives
    // 25031.25. ZTW is "00" on odd rows and "01" on even ones.
    for (int i = 1; i <= 250; ++i)
        m_db->execute(Sql("INSERT INTO TbRental (SJH, FWDZ, DGDZ, ZJ, ZTW) VALUES (?,?,?,?,?)",
                          {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                           QStringLiteral("城东区\"幸福\"路%1号, <B>&座\n二楼").arg(i), QStringLiteral("城东区幸福路"),
                           i * 100.125, i % 2 ? "00" : "01"}));
    t.commit();
}

void TestGridExport::exportsAllRowsAsShown()
{
    DataSet ds(m_db.get());
    // The page size of 20 is far below 250 rows, yet the export must hold every row: 251 CRLF line
    // ends, for the header plus 250 rows.
    ds.setPageSize(20);
    ds.setSql(Sql("SELECT * FROM TbRental", {}, "ID"));
    ds.open();
    DataSource source;
    source.setDataSet(&ds);
    DataGrid grid;
    grid.setColumns({{QStringLiteral("收件号"), QStringLiteral("SJH"), 1, 80, {}, true},
                     {QStringLiteral("房屋地址"), QStringLiteral("DGDZ"), 1, 80, {}, true},
                     {QStringLiteral("租金"), QStringLiteral("ZJ"), 1, 80, QStringLiteral("#0.00"), true},
                     {QStringLiteral("状态位"), QStringLiteral("ZTW"), 0, 80, {}, true}});
    grid.setDataSource(&source);
    // Hiding the ZTW column keeps its header "状态位" out of the file.
    grid.setColumnVisible(3, false);
    // Moving the rent section to the front changes the exported order to 租金,收件号,房屋地址.
    grid.gridHeader()->moveSection(2, 0);
    // The window shows the full address in even rows, as its rights allow.
    grid.setCellHook([&ds](int row, int column, QColor &, QString &text) {
        // Model rows 1, 3, … are records 2, 4, …, so record 00000002 exports the full FWDZ address
        // while 00000001 keeps the short DGDZ text.
        if (column == 1 && row % 2 == 1)
            text = ds.valueAt(row, ds.fieldIndex(QStringLiteral("FWDZ"))).toString();
    });

    test::FileDialogRecorder dialogs;
    const QString file = m_dir.filePath(QStringLiteral("出租单查询.txt"));
    dialogs.setNextFileName(file);
    QVERIFY(grid.exportWithDialog(m_dir.filePath(QStringLiteral("出租单查询")), QStringLiteral("出租单查询")));
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests.first().caption, QStringLiteral("当前显示数据导出到..."));
    // The xlsx filter is offered first, but the .txt name chosen here picks text output.
    QCOMPARE(dialogs.requests.first().filters.first(), QStringLiteral("Excel 文件 (*.xlsx)"));

    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    QVERIFY(text.startsWith(QStringLiteral("租金,收件号,房屋地址\r\n")));
    QVERIFY(text.contains(QStringLiteral("100.12,00000001,城东区幸福路\r\n")));
    // The field is quoted because it holds a comma, quotes and a newline; inner quotes are doubled
    // and the newline stays inside the quotes.
    QVERIFY(text.contains(QStringLiteral("200.25,00000002,\"城东区\"\"幸福\"\"路2号, <B>&座\n二楼\"\r\n")));
    QVERIFY(text.contains(QStringLiteral("25031.25,00000250,")));
    QVERIFY(!text.contains(QStringLiteral("状态位")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 251);
}

// Stored values that are not in the program's own form (written by another
// program or an older version) read the same way in the grid and in a file.
void TestGridExport::exportShowsWhatTheGridShows()
{
    const QString path = m_dir.filePath(QStringLiteral("awkward.mdb"));
    test::makeBlankFile(path);
    Database db;
    db.open(path, test::DataPassword);
    // U+20000 lies outside the Basic Multilingual Plane, so it takes two UTF-16 code units.
    const QString wide = QString::fromUcs4(U"\U00020000");
    // Numbers and dates are stored as text or in odd forms, so display has to cope with mixed
    // types.
    db.execute(
        Sql("INSERT INTO TbRental (SJH, FWDZ, DGDZ, ZJ, JZMJ, LC, JGRQ, LRRQ, GZBJRQ, CZRQ, GGFB, YS, GZBJBZ, YJJE) "
            "VALUES ('A1', ?, NULL, '12.5', 0.1 + 0.2, '7', '2020-3-4', '2020-03-04 00:00:00', "
            "' 2020-03-04 05:06:07', '昨天', 'true', 'False', -1, 549755813887.9999)",
            {QStringLiteral("城东") + wide}));
    db.execute(Sql("INSERT INTO TbRental (SJH, ZJ, LC, JGRQ, GGFB, YS, YJJE) "
                   "VALUES ('A2', 'abc', 7.5, '2020-02-30', '是', 'yes', 1e15)"));
    DataSet ds(&db);
    ds.setSql(Sql("SELECT *, ZJ * 2 AS ZJ2 FROM TbRental", {}, "SJH"));
    ds.open();
    DataSource source;
    source.setDataSet(&ds);
    DataGrid grid;
    const QStringList fields = {"SJH",  "FWDZ",   "DGDZ", "ZJ",   "JZMJ", "LC",     "JGRQ", "JGRQ",
                                "LRRQ", "GZBJRQ", "CZRQ", "GGFB", "YS",   "GZBJBZ", "YJJE", "ZJ2"};
    // JGRQ appears twice, once raw and once with a date format.
    const QStringList formats = {"", "", "", "#0.00", "#.##", "", "",      "yyyy年M月d日",
                                 "", "", "", "",      "",     "", "#0.00", "#0.00"};
    GridColumns columns;
    for (int i = 0; i < fields.size(); ++i)
        columns << GridColumn{fields.at(i), fields.at(i), 1, 80, formats.at(i), true};
    grid.setColumns(columns);
    grid.setDataSource(&source);

    // For example, the text "12.5" under #0.00 shows as "12.50", 0.1 + 0.2 under #.## as ".3", the
    // invalid date 2020-02-30 as stored, and -1 as "是".
    const QList<QStringList> expected = {
        {"A1", QStringLiteral("城东") + wide, "", "12.50", ".3", "7", "2020-03-04", "2020年3月4日", "2020-03-04",
         "2020-03-04 05:06:07", "昨天", "是", "否", "是", "549755813888.00", "25.00"},
        {"A2", "", "", "abc", "", "7.5", "2020-02-30", "2020-02-30", "", "", "", "是", "是", "", "1000000000000000",
         "0"},
    };
    auto exported = grid.exportSource();
    // start() comes before the first next(); each next() fills one row of cells and returns false
    // after the last row.
    exported->start();
    QVector<ExportCell> cells;
    for (int row = 0; row < expected.size(); ++row) {
        QVERIFY(exported->next(cells));
        QStringList shown;
        QStringList written;
        for (int c = 0; c < columns.size(); ++c) {
            shown << grid.gridModel()->cellText(row, c);
            written << cells.at(c).text;
        }
        QCOMPARE(shown, expected.at(row));
        // Each exported cell must equal the text the grid model shows for the same row and column.
        QCOMPARE(written, shown);
    }
    QVERIFY(!exported->next(cells));

    const QString file = m_dir.filePath(QStringLiteral("awkward.txt"));
    const Outcome written = exportToFile(ExportFormat::Text, *exported, file);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    // The values of row A1 contain no comma or quote, so the joined row appears in the file
    // unquoted.
    QVERIFY2(text.contains(expected.first().join(QLatin1Char(',')) + QLatin1String("\r\n")), qPrintable(text));
}

void TestGridExport::typeFollowsFilterOrSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("written");
    // Filter index 2 picks Html and appends ".htm" to a name without a suffix.
    QTest::newRow("chosen type adds suffix") << "a" << 2 << int(ExportFormat::Html) << "a.htm";
    // An existing suffix overrides filter 0.
    QTest::newRow("suffix wins") << "b.xml" << 0 << int(ExportFormat::Xml) << "b.xml";
    QTest::newRow("workbook") << "c.xlsx" << 0 << int(ExportFormat::Excel) << "c.xlsx";
}

void TestGridExport::typeFollowsFilterOrSuffix()
{
    QFETCH(QString, name);
    QFETCH(int, filter);
    QFETCH(int, format);
    QFETCH(QString, written);
    QCOMPARE(int(exportFormatFor(name, filter)), format);
    test::FileDialogRecorder dialogs;
    dialogs.setNextFileName(m_dir.filePath(name), filter);
    // The recorder answers the dialog that askExportTarget opens; the result must carry both the
    // final path and the format.
    const auto target = askExportTarget(m_dir.path());
    QVERIFY(target);
    QCOMPARE(target->path, m_dir.filePath(written));
    QCOMPARE(int(target->format), format);
}

void TestGridExport::cancelWritesNothing()
{
    test::FileDialogRecorder dialogs;
    test::MessageRecorder messages;
    ListTableSource source({QStringLiteral("甲")}, {{QStringLiteral("1")}});
    dialogs.setNextCancel();
    const Outcome cancelled = exportWithDialog(source, m_dir.filePath(QStringLiteral("x")));
    QVERIFY(!cancelled.ok());
    // A cancel fails with an empty message, so no message box is shown.
    QCOMPARE(cancelled.message(), QString());
    QVERIFY(messages.messages.isEmpty());
    // Without any dialog handler an export is simply not done.
    QVERIFY(!exportWithDialog(source, m_dir.filePath(QStringLiteral("x"))).ok());
}

void TestGridExport::emptyResult()
{
    DataSet ds(m_db.get());
    // No row matches, so the export holds only the header.
    ds.setSql(Sql("SELECT * FROM TbRental WHERE SJH=?", {QStringLiteral("无此号")}));
    ds.open();
    DataSource source;
    source.setDataSet(&ds);
    DataGrid grid;
    grid.setColumns({{QStringLiteral("收件号"), QStringLiteral("SJH"), 1, 80, {}, true}});
    grid.setDataSource(&source);
    test::FileDialogRecorder dialogs;
    const QString file = m_dir.filePath(QStringLiteral("empty.xml"));
    dialogs.setNextFileName(file);
    // Only a starting folder is given; the dialog answer decides the file, and its .xml suffix
    // picks XML.
    QVERIFY(grid.exportWithDialog(m_dir.path()));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray xml = in.readAll();
    QVERIFY(xml.contains("<column>收件号</column>"));
    // The header column is written even though no row element is.
    QVERIFY(!xml.contains("<row>"));
}

// Grid widgets need a full GUI application.
QTEST_MAIN(TestGridExport)
#include "TestGridExport.moc"
