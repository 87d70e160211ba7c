/*
 * Exercises the data grid widget and its item model against a rental table that is written once
 * into a temporary database file. Covered areas are row counting (including a deferred count that
 * first shows a probe of rows), cell formatting and the per-cell hook, and sort marks from header
 * clicks. Also covered are parameter-bound column filters, copying, the footer, cursor and
 * selection sync, layout persistence and in-place editing. initTestCase builds the 37 rows once.
 * init gives each test a fresh Database, DataSet and DataSource opened on all rentals, and cleanup
 * destroys them. Tests drive the grid either through the shared data set or through simulated
 * mouse and key input.
 */
#include "components/SettingsStore.h"
#include "components/widgets/DataGrid.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace brel;

namespace {

GridColumns rentalColumns()
{
    return {{QStringLiteral("收件号"), QStringLiteral("SJH"), 1, 90, {}, true},
            {QStringLiteral("区域"), QStringLiteral("QY"), 1, 80, {}, true},
            {QStringLiteral("租金"), QStringLiteral("ZJ"), 1, 80, QStringLiteral("#0.00"), true},
            {QStringLiteral("房屋地址"), QStringLiteral("FWDZ"), 0, 200, {}, true},
            {QStringLiteral("状态位"), QStringLiteral("ZTW"), 0, 50, {}, true}};
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once per row that the twin adds.
class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelPassesTester();
    void readsOnlyWhatIsShown();
    void deferredCountShowsFirstRowsThenAll();
    void reopenKeepsRowsUntilTheNewResult();
    void countArrivingKeepsCurrentRowAndHookFieldsComeWithThePage();
    void cellsFormatAndHook();
    void simpleAndDetailedView();
    void headerClicksCycleSortMark_data();
    void headerClicksCycleSortMark();
    void filterValuesAreBound_data();
    void filterValuesAreBound();
    void filterKeepsBaseValuesAndOrder();
    void filterMenuOffersDistinctValues();
    void filterListOfAHookedColumn();
    void copyAndToolTipShowTheCell();
    void filtersDropWhenOwnerOpensAnotherStatement();
    void footerShowsCountOfAllRows();
    void currentRowFollowsCursorBothWays();
    void reopenedResultStartsAfresh_data();
    void reopenedResultStartsAfresh();
    void otherColumnsOrDataSetReset();
    void layoutSavedAndRestored();
    void layoutOfAnotherVersion();
    void editsInPlace();

private:
    // Holds the database file and settings.ini for the whole run, so the table written in
    // initTestCase stays there for every test.
    QTemporaryDir m_dir;
    // m_db, m_ds and m_source are rebuilt for each test; m_source points at m_ds and m_ds at m_db.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<DataSet> m_ds;
    std::unique_ptr<DataSource> m_source;
    /// Pages shorter than the result, so reading the first rows does not
    /// reach its end (which would tell the count).
    void readInSmallPages()
    {
        // With 37 rows, an 8-row page plus 4 rows of read-ahead stops short of the end, so the row
        // count stays unknown until it is counted.
        m_ds->setPageSize(8);
        m_ds->setReadAhead(4);
        openRental();
    }
    // Closes before setting the statement so the new SQL replaces whatever was open. To a grid on
    // m_source this is the owner opening another statement.
    void openRental(const Sql &sql = Sql("SELECT * FROM TbRental", {}, "ID"))
    {
        m_ds->close();
        m_ds->setSql(sql);
        m_ds->open();
    }
};

void TestDataGrid::initTestCase()
{
    // Set before anything reads settings, so saved grid layouts go to the temporary directory and
    // not to the user's settings.
    qputenv("BRELVANTO_SETTINGS", m_dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    const QString path = m_dir.filePath(QStringLiteral("grid.mdb"));
    test::makeBlankFile(path);
    Database db;
    db.open(path, test::DataPassword);
    // All 37 inserts run in one transaction, committed at the end.
    Transaction t(db);
    // 37 rows; districts include a quote, a percent sign and an empty value.
    const QStringList districts = {QStringLiteral("城东"), QStringLiteral("城\"西"), QStringLiteral("100%"),
                                   QStringLiteral("1000"), QString()};
    // Rows i = 1..37 take district i % 5: "城东" for 5,10,…,35 (7 rows), the quoted name for
    // 1,6,…,36 (8), "100%" for 2,…,37 (8), "1000" for 3,…,33 (7), and NULL for 4,…,34 (7). SJH is
    // i padded to 8 digits (i=1 gives "00000001"), ZJ is 1000 + 10.5·i, and ZTW is "01" when i is
    // a multiple of 3.
    for (int i = 1; i <= 37; ++i)
        db.execute(Sql(
            "INSERT INTO TbRental (SJH, QY, ZJ, FWDZ, ZTW) VALUES (?,?,?,?,?)",
            {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
             districts.at(i % districts.size()).isEmpty() ? QVariant() : QVariant(districts.at(i % districts.size())),
             1000.0 + i * 10.5, QStringLiteral("人民路%1号").arg(i), i % 3 == 0 ? "01" : "00"}));
    t.commit();
}

void TestDataGrid::init()
{
    // Removes any layout a previous test saved, so layout tests start with none.
    QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
    m_db = std::make_unique<Database>();
    m_db->open(m_dir.filePath(QStringLiteral("grid.mdb")), test::DataPassword);
    m_ds = std::make_unique<DataSet>(m_db.get());
    m_source = std::make_unique<DataSource>();
    m_source->setDataSet(m_ds.get());
    // Every test starts with all 37 rentals open, ordered by ID.
    openRental();
}

void TestDataGrid::cleanup()
{
    // Destroyed in the reverse of their dependencies: the source before the data set, and the data
    // set before the database.
    m_source.reset();
    m_ds.reset();
    m_db.reset();
}

void TestDataGrid::modelPassesTester()
{
    DataGridModel model;
    model.setColumns(rentalColumns());
    // Attached before setDataSet so the tester also checks the reset signals that attaching the
    // data set causes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataSet(m_ds.get());
    QCOMPARE(model.rowCount(), 37);
    m_ds->last();
    // An appended row shows at once as row 37 (the 38th), before it is posted.
    m_ds->append();
    QCOMPARE(model.rowCount(), 38);
    m_ds->setValue(QStringLiteral("SJH"), QStringLiteral("新"));
    QCOMPARE(model.data(model.index(37, 0)).toString(), QStringLiteral("新"));
    m_ds->post();
    QCOMPARE(model.rowCount(), 38);
    // Removing the posted row brings the count back to 37, which the other tests expect from the
    // shared table.
    m_ds->remove();
    QCOMPARE(model.rowCount(), 37);
    m_ds->close();
    // Closing the data set empties the model, and reopening refills it.
    QCOMPARE(model.rowCount(), 0);
    m_ds->open();
    QCOMPARE(model.rowCount(), 37);
}

void TestDataGrid::readsOnlyWhatIsShown()
{
    {
        // A separate connection inside its own block, so the 20000 log rows are committed and that
        // connection is gone before the grid reads them.
        Database db;
        db.open(m_db->path(), test::DataPassword);
        Transaction t(db);
        for (int i = 0; i < 20000; ++i)
            db.execute(Sql("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?,?,?,?)",
                           {QStringLiteral("2024-01-01 10:00:00"), QStringLiteral("新增出租单"),
                            QStringLiteral("管理员"), QStringLiteral("收件号：%1").arg(i)}));
        t.commit();
    }
    openRental(Sql("SELECT * FROM TbLog", {}, "ID"));
    DataGrid grid;
    grid.setColumns({{QStringLiteral("操作时间"), QStringLiteral("CZSJ"), 1, 150, {}, true},
                     {QStringLiteral("操作详细情况"), QStringLiteral("XXQK"), 1, 300, {}, true}});
    grid.setDataSource(m_source.get());
    grid.resize(1200, 800);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.gridModel()->rowCount(), 20000);
    QVERIFY2(m_ds->fetchedRowCount() < 2000, qPrintable(QString::number(m_ds->fetchedRowCount())));
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    // A point near the viewport's bottom-left hits the last visible row. Its time text must match
    // the inserted rows, which shows rows near the end were fetched on demand.
    const QModelIndex last = grid.indexAt(QPoint(5, grid.viewport()->height() - 5));
    QVERIFY(last.isValid());
    QVERIFY(grid.gridModel()->data(last).toString().startsWith(QStringLiteral("2024")));
}

void TestDataGrid::deferredCountShowsFirstRowsThenAll()
{
    readInSmallPages();
    DataGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns(rentalColumns());
    // Deferred counting with a 10-row probe: the model first shows 10 rows and counts the rest
    // later.
    model.setDeferredCount(true, 10);
    model.setDataSet(m_ds.get());
    QCOMPARE(model.rowCount(), 10);
    QVERIFY(model.isCountPending());
    // totalRowCount answers 37 directly while rowCount still reports the probe.
    QCOMPARE(model.totalRowCount(), 37);
    m_ds->next(); // a scroll does not force the count
    QVERIFY(model.isCountPending());
    // QTRY_COMPARE spins the event loop until the pending count arrives and the model grows to 37.
    QTRY_COMPARE(model.rowCount(), 37);
    QVERIFY(!model.isCountPending());
    QCOMPARE(model.data(model.index(36, 0)).toString(), QStringLiteral("00000037"));

    // A result smaller than the probe is complete at once.
    openRental(Sql("SELECT * FROM TbRental WHERE QY=?", {QStringLiteral("城东")}, "ID"));
    QCOMPARE(model.rowCount(), 7);
    QVERIFY(!model.isCountPending());
}

void TestDataGrid::reopenKeepsRowsUntilTheNewResult()
{
    readInSmallPages();
    DataGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns(rentalColumns());
    model.setDeferredCount(true, 10);
    model.setDataSet(m_ds.get());
    QTRY_COMPARE(model.rowCount(), 37);
    // A re-sort: one reset, straight to the new order with every row (the
    // count of the same condition is known), never through no rows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Same condition and a new order: the model resets once without removing rows. Under SJH DESC
    // the first row becomes "00000037".
    m_ds->reopen(Sql("SELECT * FROM TbRental", {}, "SJH DESC"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(model.rowCount(), 37);
    QVERIFY(!model.isCountPending());
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("00000037"));
    // A statement that fails to open leaves the data set closed and, once
    // the failure is over, the grid empty.
    QVERIFY_THROWS_EXCEPTION(EngineError, m_ds->reopen(Sql("SELECT * FROM NoSuchTable")));
    QVERIFY(!m_ds->isActive());
    QTRY_COMPARE(model.rowCount(), 0);
}

void TestDataGrid::countArrivingKeepsCurrentRowAndHookFieldsComeWithThePage()
{
    readInSmallPages();
    DataGrid grid;
    grid.setColumns({{QStringLiteral("收件号"), QStringLiteral("SJH"), 1, 80, {}, true}});
    // The hook reads the state, a field no column shows.
    grid.setCellHook(
        [this](int row, int, QColor &, QString &text) {
            text += QLatin1Char('/') + m_ds->valueAt(row, m_ds->fieldIndex(QStringLiteral("ZTW"))).toString();
        },
        {QStringLiteral("ZTW")});
    grid.setDeferredRowCount(true);
    grid.gridModel()->setProbeRows(10);
    grid.setDataSource(m_source.get());
    DataGridModel *model = grid.gridModel();
    QVERIFY(model->isCountPending());
    QCOMPARE(model->rowCount(), 10);
    const int fetched = m_ds->fetchedRowCount();
    QCOMPARE(model->data(model->index(2, 0)).toString(), QStringLiteral("00000003/01"));
    QCOMPARE(m_ds->fetchedRowCount(), fetched);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The clerk is on the fifth row when the count comes.
    QVERIFY(m_ds->moveTo(4));
    QTRY_COMPARE(model->rowCount(), 37);
    QCOMPARE(grid.currentIndex().row(), 4);
    QCOMPARE(m_ds->recNo(), 4);
    QVERIFY(grid.visualRect(grid.currentIndex()).intersects(grid.viewport()->rect()));
    // Row 36 is i=37, and 37 % 3 = 1, so ZTW is "00".
    QCOMPARE(model->data(model->index(36, 0)).toString(), QStringLiteral("00000037/00"));
}

void TestDataGrid::cellsFormatAndHook()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    DataGridModel *model = grid.gridModel();
    // Row 0 is i=1: 1000 + 10.5 = 1010.5, formatted as "1010.50".
    QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("1010.50"));
    // The hook may rewrite the text or set a background per cell. Column 4 holds ZTW, so only rows
    // whose i is a multiple of 3 turn grey.
    grid.setCellHook([](int row, int column, QColor &background, QString &text) {
        if (column == 3 && row == 1)
            text = QStringLiteral("完整地址");
        if (column == 4 && text == QLatin1String("01"))
            background = QColor(0xC0C0C0);
    });
    QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("完整地址"));
    // Row 2 is i=3, which gives "01" and the grey background. Row 1 is i=2, which gives "00", so
    // the hook leaves the colour alone and the role returns an invalid QVariant.
    QCOMPARE(model->data(model->index(2, 4), Qt::BackgroundRole).value<QColor>(), QColor(0xC0C0C0));
    QCOMPARE(model->data(model->index(1, 4), Qt::BackgroundRole), QVariant());
}

void TestDataGrid::simpleAndDetailedView()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    // Columns tagged 1 (0–2) are shown and those tagged 0 (3, 4) are hidden.
    grid.showColumnsOfTag(1);
    QCOMPARE(grid.isColumnVisible(0), true);
    QCOMPARE(grid.isColumnVisible(3), false);
    grid.showAllColumns();
    QCOMPARE(grid.isColumnVisible(3), true);
    // A column shown again takes the width from its definition.
    QCOMPARE(grid.columnWidth(3), 200);
}

void TestDataGrid::headerClicksCycleSortMark_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("markedColumn");
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("lastOrder");
    // Each row gives the header sections clicked in turn, the column that ends up marked, its
    // mark, and the order carried by the last sortRequested. Marks cycle ascending, descending,
    // ascending, and clicking another column moves the mark there as ascending.
    QTest::newRow("unsorted to ascending") << QList<int>{1} << 1 << int(SortMark::Ascending) << int(Qt::AscendingOrder);
    QTest::newRow("ascending to descending")
        << QList<int>{1, 1} << 1 << int(SortMark::Descending) << int(Qt::DescendingOrder);
    QTest::newRow("descending to ascending")
        << QList<int>{1, 1, 1} << 1 << int(SortMark::Ascending) << int(Qt::AscendingOrder);
    QTest::newRow("other column loses mark")
        << QList<int>{1, 1, 2} << 2 << int(SortMark::Ascending) << int(Qt::AscendingOrder);
}

void TestDataGrid::headerClicksCycleSortMark()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, markedColumn);
    QFETCH(int, mark);
    QFETCH(int, lastOrder);
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    QSignalSpy spy(&grid, &DataGrid::sortRequested);
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    for (int c : clicks) {
        // A real click in the middle of the caption, away from the filter button.
        const int x = grid.gridHeader()->sectionViewportPosition(c) + 10;
        QTest::mouseClick(grid.gridHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }
    // Every click emits one sortRequested, carrying the column's field name and the new order.
    QCOMPARE(spy.count(), clicks.size());
    QCOMPARE(spy.last().at(0).toString(), rentalColumns().at(markedColumn).field);
    QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), Qt::SortOrder(lastOrder));
    QCOMPARE(int(grid.sortMark(markedColumn)), mark);
    // All columns except the marked one must show no mark.
    for (int c = 0; c < 5; ++c)
        if (c != markedColumn)
            QCOMPARE(grid.sortMark(c), SortMark::None);
    QCOMPARE(grid.sortedColumn(), markedColumn);
}

void TestDataGrid::filterValuesAreBound_data()
{
    // Expected counts come from the insert loop: 8 rows each for the quoted name and "100%", and 7
    // NULL rows.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("rows");
    QTest::newRow("quote") << QVariant(QStringLiteral("城\"西")) << 8;
    // If "%" acted as a wildcard, "100%" would also match "1000" and give 15 rows; 8 shows an
    // exact match.
    QTest::newRow("percent matches exactly") << QVariant(QStringLiteral("100%")) << 8;
    QTest::newRow("empty value") << QVariant() << 7;
    // Text that would change the statement if pasted into it matches no row, because it is only
    // compared as a value.
    QTest::newRow("no such value") << QVariant(QStringLiteral("' OR 1=1 --")) << 0;
}

void TestDataGrid::filterValuesAreBound()
{
    QFETCH(QVariant, value);
    QFETCH(int, rows);
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    QSignalSpy changed(&grid, &DataGrid::filterChanged);
    // Applying a filter emits filterChanged once and reopens the data set with the narrowed rows.
    QVERIFY(grid.setColumnFilter(1, value));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(grid.gridModel()->rowCount(), rows);
    for (int r = 0; r < rows; ++r)
        QCOMPARE(m_ds->valueAt(r, m_ds->fieldIndex(QStringLiteral("QY"))), value);
    // The value is bound as a parameter and never appears in the SQL text.
    QVERIFY(!m_ds->sql().text.contains(QStringLiteral("100%")));
    QVERIFY(grid.gridHeader()->isFiltered(1));
    grid.clearColumnFilter(1);
    QCOMPARE(grid.gridModel()->rowCount(), 37);
    QVERIFY(!grid.gridHeader()->isFiltered(1));
}

void TestDataGrid::filterKeepsBaseValuesAndOrder()
{
    // Base statement: only ZTW "00" rows (25 of them), newest receipt number first.
    openRental(Sql("SELECT * FROM TbRental WHERE ZTW=?", {QStringLiteral("00")}, "SJH DESC"));
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    // The QY values among those 25 rows: the four names plus NULL, which makes 5.
    const QVariantList districts = grid.distinctValues(1);
    QCOMPARE(districts.size(), 5);
    QVERIFY(districts.contains(QVariant()));
    // The filter is added to the base condition. "城东" rows with i not a multiple of 3 are 5, 10,
    // 20, 25 and 35. The checks after it show the base value and the DESC order both survive.
    QVERIFY(grid.setColumnFilter(1, QStringLiteral("城东")));
    const int rows = grid.gridModel()->rowCount();
    QVERIFY(rows > 0);
    for (int r = 0; r < rows; ++r)
        QCOMPARE(m_ds->valueAt(r, m_ds->fieldIndex(QStringLiteral("ZTW"))).toString(), QStringLiteral("00"));
    QVERIFY(grid.gridModel()->cellText(0, 0) > grid.gridModel()->cellText(rows - 1, 0));
    // A second column's values are narrowed by the first filter.
    const QVariantList states = grid.distinctValues(4);
    QCOMPARE(states, QVariantList{QStringLiteral("00")});
    // The filtered rows can still be edited.
    QVERIFY(m_ds->canModify());
    // unfilteredSql gives back the owner's statement without the grid's filter condition.
    QCOMPARE(grid.unfilteredSql().text, QStringLiteral("SELECT * FROM TbRental WHERE ZTW=?"));
}

void TestDataGrid::filterMenuOffersDistinctValues()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The filter button's rectangle is in header viewport coordinates; pressing it opens the menu
    // named "filterMenu".
    const QRect button = grid.gridHeader()->filterButtonRect(1);
    QVERIFY(button.isValid());
    QTest::mousePress(grid.gridHeader()->viewport(), Qt::LeftButton, {}, button.center());
    auto *menu = grid.findChild<QMenu *>(QStringLiteral("filterMenu"));
    QVERIFY(menu);
    QStringList texts;
    QAction *pick = nullptr;
    for (QAction *a : menu->actions()) {
        texts << a->text();
        if (a->text() == QStringLiteral("100%"))
            pick = a;
    }
    // The NULL value gets its own entry in the menu.
    QVERIFY2(texts.contains(QStringLiteral("(空)")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(pick);
    // Triggering the "100%" entry applies that filter, which leaves 8 rows.
    pick->trigger();
    QCOMPARE(grid.gridModel()->rowCount(), 8);
    menu->close();
}

void TestDataGrid::filterListOfAHookedColumn()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    // The address column offers two entries of its own that narrow by the
    // receipt number; the other columns keep their stored values.
    QStringList asked;
    // Returning nullopt keeps the stored distinct values for that column. For column 3 the hook
    // offers two entries, each filtering on SJH with a value, and records the statement it was
    // asked about.
    grid.setFilterChoiceHook([&asked](int column, const Sql &rows, int) -> std::optional<FilterChoices> {
        if (column != 3)
            return std::nullopt;
        asked << rows.text;
        return FilterChoices{{QStringLiteral("第一套"), QStringLiteral("SJH"), QStringLiteral("00000001")},
                             {QStringLiteral("第二套"), QStringLiteral("SJH"), QStringLiteral("00000002")}};
    });
    // Column 1 is not hooked, so it lists its 5 distinct QY values.
    QCOMPARE(grid.filterChoices(1).size(), 5);
    QVERIFY(grid.setColumnFilter(4, QStringLiteral("00")));
    const FilterChoices choices = grid.filterChoices(3);
    QCOMPARE(choices.size(), 2);
    // The list chooses among the rows the other columns' filters leave.
    QVERIFY(asked.last().contains(QStringLiteral("ZTW")));
    // Choice 0 filters SJH = "00000001". Row i=1 also has ZTW "00", so one row is left, and both
    // columns 3 and 4 show as filtered.
    QVERIFY(grid.applyFilterChoice(3, choices.at(0)));
    QCOMPARE(grid.gridModel()->rowCount(), 1);
    QVERIFY(grid.gridHeader()->isFiltered(3) && grid.gridHeader()->isFiltered(4));
    // Its own filter is left out of its list, and a second entry replaces the first.
    grid.filterChoices(3);
    // When column 3's list is built, its own SJH filter is left out of the statement.
    QVERIFY(!asked.last().contains(QStringLiteral("SJH")));
    // Applying the second choice replaces the first, so only receipt "00000002" remains.
    QVERIFY(grid.applyFilterChoice(3, choices.at(1)));
    QCOMPARE(grid.gridModel()->cellText(0, 0), QStringLiteral("00000002"));
    grid.clearColumnFilter(3);
    QVERIFY(!grid.gridHeader()->isFiltered(3));
    // Clearing column 3 leaves the ZTW filter, which keeps 25 rows.
    QVERIFY(grid.gridModel()->rowCount() > 1);
    grid.clearFilters();
    QCOMPARE(grid.gridModel()->rowCount(), 37);
}

void TestDataGrid::copyAndToolTipShowTheCell()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    // ZTW is hidden and the address moved first, so copying must follow the shown columns in their
    // shown order.
    grid.setColumnVisible(4, false);
    grid.gridHeader()->moveSection(3, 0); // the address first
    // Even rows get their address replaced by stars of the same length; "人民路1号" has 5 characters,
    // giving "*****".
    grid.setCellHook([](int row, int column, QColor &, QString &text) {
        if (column == 3 && row % 2 == 0)
            text = QString(text.size(), QLatin1Char('*'));
    });
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    DataGridModel *model = grid.gridModel();
    // Ctrl+C; Ctrl is let go after, or the next clicks would add to the selection.
    auto copy = [&grid] {
        QTest::keySequence(&grid, QKeySequence::Copy);
        QTest::keyRelease(&grid, Qt::Key_Control);
        return QGuiApplication::clipboard()->text();
    };
    const QString hidden = model->cellText(0, 3);
    QCOMPARE(hidden, QStringLiteral("*****"));
    // Tooltips show the text after the hook and formatting, not the raw value.
    QCOMPARE(model->index(0, 3).data(Qt::ToolTipRole).toString(), hidden);
    QCOMPARE(model->index(1, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("人民路2号"));
    QCOMPARE(model->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("1010.50"));

    // One row: the cell pointed at.
    grid.setCurrentIndex(model->index(0, 3));
    // With only a current cell, the copy holds that one cell's text.
    QCOMPARE(copy(), hidden);
    // Several rows: those rows, shown columns in their order, row order kept.
    grid.selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(copy(), QStringLiteral("*****\t00000001\t城\"西\t1010.50\n"
                                    "人民路2号\t00000002\t100%\t1021.00\n"
                                    "*****\t00000003\t1000\t1031.50"));
}

void TestDataGrid::filtersDropWhenOwnerOpensAnotherStatement()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    QVERIFY(grid.setColumnFilter(1, QStringLiteral("城东")));
    const int filtered = grid.gridModel()->rowCount();
    // An owner that re-sorts through withFilters keeps the filter...
    const Sql resorted = grid.withFilters(grid.unfilteredSql().withOrderBy(QStringLiteral("SJH DESC")));
    openRental(resorted);
    QCOMPARE(grid.gridModel()->rowCount(), filtered);
    QVERIFY(!grid.filters().isEmpty());
    // ...one that opens its own statement drops it.
    QSignalSpy changed(&grid, &DataGrid::filterChanged);
    // A statement the grid did not produce drops the filters, emits filterChanged once and shows
    // all 37 rows.
    openRental(Sql("SELECT * FROM TbRental", {}, "ID"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(grid.filters().isEmpty());
    QCOMPARE(grid.gridModel()->rowCount(), 37);
}

void TestDataGrid::footerShowsCountOfAllRows()
{
    // A fresh data set with small pages, so what it has read can be counted.
    DataSet ds(m_db.get());
    ds.setPageSize(10);
    ds.setSql(Sql("SELECT * FROM TbRental", {}, "ID"));
    ds.open();
    m_source->setDataSet(&ds);
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    grid.setFooterVisible(true);
    // "%1" in the footer text takes the row count of the whole result.
    grid.setFooterRowCount(0, QStringLiteral("%1 条"));
    int calls = 0;
    // The footer function is called whenever column 2's footer text is produced. The counter makes
    // each result different, so only its prefix is checked.
    grid.setFooterFunction(2, [&] { return QStringLiteral("合计%1").arg(++calls); });
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.footerText(0), QStringLiteral("37 条"));
    QVERIFY2(ds.fetchedRowCount() < 37, qPrintable(QString::number(ds.fetchedRowCount())));
    QVERIFY(grid.footerText(2).startsWith(QStringLiteral("合计")));
    // A column with no footer setting shows empty text.
    QCOMPARE(grid.footerText(1), QString());
    // The last row is reachable above the footer strip.
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    const QRect lastRow = grid.visualRect(grid.gridModel()->index(36, 0));
    QVERIFY(lastRow.isValid());
    // After scrolling to the bottom, the last row must end inside the viewport.
    QVERIFY2(lastRow.bottom() <= grid.viewport()->height(), "last row hidden under the footer");
    // The viewport stops more than 20 pixels above the widget's bottom, leaving room for the
    // footer strip.
    QCOMPARE(grid.viewport()->geometry().bottom() < grid.height() - 20, true);
}

void TestDataGrid::currentRowFollowsCursorBothWays()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy rowSpy(&grid, &DataGrid::currentRowChanged);
    // Moving the data set's cursor moves the grid's current row, and setting the grid's current
    // index moves the cursor; each change emits currentRowChanged.
    m_ds->moveTo(5);
    QCOMPARE(grid.currentRowNumber(), 5);
    grid.setCurrentIndex(grid.gridModel()->index(9, 1));
    QCOMPARE(m_ds->recNo(), 9);
    QVERIFY(rowSpy.count() >= 2);
    QCOMPARE(rowSpy.last().at(0).toInt(), 9);

    // Ctrl-clicking more rows keeps the earlier ones selected.
    grid.selectionModel()->select(grid.gridModel()->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Making row 3 current without updating the selection still moves the cursor. The selection
    // keeps 9 and 3, in the order they were selected.
    grid.selectionModel()->setCurrentIndex(grid.gridModel()->index(3, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(m_ds->recNo(), 3);
    QCOMPARE(grid.selectedRowNumbers(), (QList<int>{9, 3}));

    QSignalSpy dbl(&grid, &DataGrid::rowDoubleClicked);

    const QRect cell = grid.visualRect(grid.gridModel()->index(2, 0));
    // A double click arrives after the press of its first click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.first().at(0).toInt(), 2);
}

void TestDataGrid::reopenedResultStartsAfresh_data()
{
    QTest::addColumn<QString>("district"); // empty: every row
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<bool>("deferred");
    // "城东" in ID order starts at i=5, giving "00000005"; the non-existent district gives no rows.
    // The deferred row repeats the first case with counting deferred.
    QTest::newRow("same size, other order")
        << QString() << QStringLiteral("SJH DESC") << 37 << QStringLiteral("00000037") << false;
    QTest::newRow("fewer rows") << QStringLiteral("城东") << QStringLiteral("ID") << 7 << QStringLiteral("00000005")
                                << false;
    QTest::newRow("no rows") << QStringLiteral("无此区域") << QStringLiteral("ID") << 0 << QString() << false;
    QTest::newRow("deferred count") << QString() << QStringLiteral("SJH DESC") << 37 << QStringLiteral("00000037")
                                    << true;
}

void TestDataGrid::reopenedResultStartsAfresh()
{
    QFETCH(QString, district);
    QFETCH(QString, order);
    QFETCH(int, rows);
    QFETCH(QString, firstText);
    QFETCH(bool, deferred);
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDeferredRowCount(deferred);
    grid.setDataSource(m_source.get());
    QAbstractItemModelTester tester(grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // finishCount makes all 37 rows present, so rows 30–35 can be selected even when counting is
    // deferred.
    grid.gridModel()->finishCount();
    // Rows far down picked with Ctrl, the last one current.
    grid.selectionModel()->clearSelection();
    // Rows 30, 33 and 35 are selected and 35 is current and scrolled to, so the reopen has
    // selection, cursor and scroll state to discard.
    for (int row : {30, 33, 35})
        grid.selectionModel()->select(grid.gridModel()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->setCurrentIndex(grid.gridModel()->index(35, 0), QItemSelectionModel::NoUpdate);
    grid.scrollTo(grid.gridModel()->index(35, 0));
    QCOMPARE(m_ds->recNo(), 35);
    QCOMPARE(grid.selectedRowNumbers().size(), 3);
    QVERIFY(grid.verticalScrollBar()->value() > 0);

    if (district.isEmpty())
        openRental(Sql("SELECT * FROM TbRental", {}, order));
    else
        openRental(Sql("SELECT * FROM TbRental WHERE QY=?", {district}, order));
    // The new result, its first row current and nothing else selected, at the top.
    QCOMPARE(m_ds->recNo(), rows > 0 ? 0 : -1);
    QTRY_COMPARE(grid.gridModel()->rowCount(), rows);
    QTRY_COMPARE(grid.verticalScrollBar()->value(), 0);
    if (rows == 0) {
        QCOMPARE(grid.currentRowNumber(), -1);
        QVERIFY(grid.selectedRowNumbers().isEmpty());
        return;
    }
    QCOMPARE(grid.currentRowNumber(), 0);
    // Only the new first row stays selected, and the view is back at the top.
    QCOMPARE(grid.selectedRowNumbers(), QList<int>{0});
    QCOMPARE(grid.gridModel()->data(grid.gridModel()->index(0, 0)).toString(), firstText);
    const QModelIndex shown = grid.indexAt(QPoint(5, 5));
    QCOMPARE(shown.row(), 0);
    QCOMPARE(grid.gridModel()->data(shown).toString(), firstText);
    // The grid still drives the cursor.
    grid.setCurrentIndex(grid.gridModel()->index(rows - 1, 1));
    QCOMPARE(m_ds->recNo(), rows - 1);
}

void TestDataGrid::otherColumnsOrDataSetReset()
{
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy resets(grid.gridModel(), &QAbstractItemModel::modelReset);

    // A result shown in other columns is a new table.
    GridColumns fewer = rentalColumns().mid(0, 2);
    grid.setColumns(fewer);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(grid.gridModel()->columnCount(), 2);
    QCOMPARE(grid.gridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("区域"));

    // So is another data set, and the selection does not carry over to it.
    for (int row : {3, 4})
        grid.selectionModel()->select(grid.gridModel()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // "城东" in ID DESC order starts at i=35, so the first cell reads "00000035".
    DataSet other(m_db.get());
    other.setSql(Sql("SELECT * FROM TbRental WHERE QY=?", {QStringLiteral("城东")}, "ID DESC"));
    other.open();
    m_source->setDataSet(&other);
    QCOMPARE(resets.count(), 2);
    QCOMPARE(grid.gridModel()->rowCount(), 7);
    // The selection of rows 3 and 4 is not carried to the new data set; only its first row is
    // selected.
    QCOMPARE(grid.selectedRowNumbers(), QList<int>{0});
    QCOMPARE(grid.gridModel()->data(grid.gridModel()->index(0, 0)).toString(), QStringLiteral("00000035"));
    // Points the source back at m_ds before `other` is destroyed at the end of this function.
    m_source->setDataSet(m_ds.get());
}

void TestDataGrid::layoutSavedAndRestored()
{
    {
        // The grid saves its layout under its key when it is destroyed at the closing brace.
        DataGrid grid;
        grid.setColumns(rentalColumns());
        grid.setLayoutKey(QStringLiteral("dgRentalSearch"));
        grid.gridHeader()->moveSection(3, 0); // address first
        grid.setColumnWidth(2, 133);
        grid.setColumnVisible(4, false);
    } // saved when destroyed
    auto settings = openSettings();
    QVERIFY(settings->contains(QStringLiteral("Software/Quorvane/Brelvanto/dgRentalSearch/Columns")));

    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setLayoutKey(QStringLiteral("dgRentalSearch"));
    grid.restoreLayout();
    // The moved address column comes first, and the other columns keep their relative order.
    QCOMPARE(grid.columnsInShownOrder(), (QList<int>{3, 0, 1, 2, 4}));
    QCOMPARE(grid.columnWidth(2), 133);
    QVERIFY(!grid.isColumnVisible(4));
    grid.setColumnVisible(4, true);
    // The hidden column, shown again, gets its defined width of 50.
    QCOMPARE(grid.columnWidth(4), 50);
}

void TestDataGrid::layoutOfAnotherVersion()
{
    {
        // Written by a build whose grid had a column OLD and no ZTW, and a bad width.
        auto settings = openSettings();
        // A saved layout that names an unknown column OLD, lacks ZTW, stores a non-numeric width
        // for SJH and hides FWDZ.
        settings->beginGroup(QStringLiteral("Software/Quorvane/Brelvanto/dgRentalSearch"));
        settings->setValue(QStringLiteral("Columns"),
                           QStringList{QStringLiteral("ZJ"), QStringLiteral("OLD"), QStringLiteral("SJH"),
                                       QStringLiteral("FWDZ"), QStringLiteral("QY")});
        settings->setValue(QStringLiteral("ZJ/Width"), 144);
        settings->setValue(QStringLiteral("OLD/Width"), 70);
        settings->setValue(QStringLiteral("SJH/Width"), QStringLiteral("breit"));
        settings->setValue(QStringLiteral("FWDZ/Visible"), false);
        settings->endGroup();
    }
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setLayoutKey(QStringLiteral("dgRentalSearch"));
    grid.restoreLayout();
    // ZTW was not known to the saved layout: it stays after the column it followed (FWDZ).
    QCOMPARE(grid.columnsInShownOrder(), (QList<int>{2, 0, 3, 4, 1}));
    QCOMPARE(grid.columnWidth(2), 144);
    // The unreadable width falls back to the defined 90.
    QCOMPARE(grid.columnWidth(0), 90);
    QVERIFY(!grid.isColumnVisible(3));
    QVERIFY(grid.isColumnVisible(4));
}

void TestDataGrid::editsInPlace()
{
    // Records any messages shown during the test, so the check at 732 can show that the model
    // itself shows none.
    test::MessageRecorder messages;
    DataGridModel model;
    model.setColumns(rentalColumns());
    model.setDataSet(m_ds.get());
    // Cells are not editable until setEditable(true).
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    model.setEditable(true);
    // setData moves the cursor to row 4 and puts the parsed text into the record. After post it
    // reads back formatted as "2000.50".
    QVERIFY(model.setData(model.index(4, 2), QStringLiteral("2000.5")));
    QCOMPARE(m_ds->recNo(), 4);
    m_ds->post();
    QCOMPARE(model.data(model.index(4, 2)).toString(), QStringLiteral("2000.50"));
    // The model only says; the grid that holds it shows the message.
    QSignalSpy refused(&model, &DataGridModel::editRefused);
    // Text that is not an amount is refused; the reason goes out through editRefused instead of
    // being shown.
    QVERIFY(!model.setData(model.index(4, 2), QStringLiteral("两千")));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().first().toString(), QStringLiteral("“租金”输入不正确：“两千”不是金额。"));
    QCOMPARE(messages.messages.size(), 0);

    // Typed into a cell of an editable grid, the text reaches the record.
    DataGrid grid;
    grid.setColumns(rentalColumns());
    grid.setDataSource(m_source.get());
    grid.setEditable(true);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(grid.gridModel()->index(2, 1));
    // F2 opens a line-edit editor inside the viewport. Its text replaces the cell once Return is
    // pressed.
    QTest::keyClick(grid.viewport(), Qt::Key_F2);
    auto *editor = grid.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "ABC");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_ds->state(), DataSet::State::Edit); // the delegate commits queued
    QCOMPARE(m_ds->recNo(), 2);
    QCOMPARE(m_ds->value(QStringLiteral("QY")).toString(), QStringLiteral("ABC"));
    // The change shows in the cell once the data set has posted it.
    m_ds->post();
    QCOMPARE(grid.gridModel()->cellText(2, 1), QStringLiteral("ABC"));
}

// Runs every private slot in declaration order, calling init before and cleanup after each one.
QTEST_MAIN(TestDataGrid)
#include "TestDataGrid.moc"
