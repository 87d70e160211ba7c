#include "admin/LogManageForm.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/LongWork.h"
#include "search/RegisterSearchForm.h"
#include "support/BusyWatcher.h"
#include "support/FileDialogRecorder.h"
#include "support/MainWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <sqlite3.h>

using namespace brel;

namespace {

// Runs until stopped: the progress window and its 取消 are the only way out.
const QString Forever =
    QStringLiteral("(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c)");
// Fails as soon as it is evaluated for a row (a size that depends on the
// row, so the engine cannot work it out once before the scan).
const QString TooBig = QStringLiteral("length(zeroblob(2000000000 + ID))");

// What reading 操作人员 of the log costs (see slowLog()).
enum class LogCost { Cheap = 0, Forever = 1, FailsOnce = 2 };
LogCost s_logCost = LogCost::Cheap;

void logCost(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, int(s_logCost));
    if (s_logCost == LogCost::FailsOnce)
        s_logCost = LogCost::Cheap;
}

/// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

/// Long work in the search window on small files made slow on purpose:
/// rows of 城西 cost forever to read, so any statement that must read them
/// all (a sort over them, the last page) runs until 取消.
class TestBusyWork : public QObject, private test::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cancelledSortLeavesTheWindowAsItWas();
    void failedOrCancelledSearchLeavesTheWindow_data();
    void failedOrCancelledSearchLeavesTheWindow();
    void cancelledLastRowStaysPut();
    void cancelledExportWritesNothing_data();
    void cancelledExportWritesNothing();
    void filterListIsBoundedAndTakesTypedValues();
    void filterListReadsNoRowPastItsBound();
    void stoppedOrFailedReplayLeavesTheWindow_data();
    void stoppedOrFailedReplayLeavesTheWindow();
    void stoppedOrFailedLogSortOrQueryLeavesTheWindow_data();
    void stoppedOrFailedLogSortOrQueryLeavesTheWindow();

private:
    /// n rentals of area with receipt numbers prefix + 8 digits from first.
    void addRentals(int n, const QString &area, const QString &prefix, int first = 1);
    TRegisterSearchFm *openSearchWindow();
    /// Reading a 城西 row never ends.
    static void makeWestSlow(TRegisterSearchFm *w);
    /// Reading a 城西 row costs cost (an expression).
    static void makeWestCost(TRegisterSearchFm *w, const QString &cost);
    /// The log window on 40 entries of today. Its statement reads the log
    /// through a view of the connection's own in front of the table, in
    /// which 操作人员 costs what s_logCost says.
    TLogManageFm *openSlowLogWindow();
    /// Pages read the columns the grid shows: asking the slow column of a
    /// cheap row makes every later page compute it too.
    static void readSlowColumn(TRegisterSearchFm *w);
    bool busyWindowVisible() const;
};

void TestBusyWork::init()
{
    startMainWindow();
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) { return new TRentalSearchFm(p); });
}

void TestBusyWork::cleanup()
{
    stopMainWindow();
}

void TestBusyWork::addRentals(int n, const QString &area, const QString &prefix, int first)
{
    m_dm->DbBase->execute(Sql(
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT ? UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
            "INSERT INTO TbRental (SJH, ZTW, LRRQ, LRR, FWDZ, DGDZ, LXR, ZJ, QY, SSFD) "
            "SELECT ? || printf('%08d', x), '00', '2024-01-05', 'admin', '人民路' || x || '号', '人民路', '王先生', "
            "1000 + (x * 37) % 500, ?, '总店' FROM n"),
        {first, first + n - 1, prefix, area}));
}

TRegisterSearchFm *TestBusyWork::openSearchWindow()
{
    m_form->command(QStringLiteral("atRentalSearch"))->trigger();
    auto *w = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
    if (!w)
        qFatal("no search window");
    w->setAreaIndex(0);
    return w;
}

void TestBusyWork::makeWestSlow(TRegisterSearchFm *w)
{
    makeWestCost(w, Forever);
}

void TestBusyWork::makeWestCost(TRegisterSearchFm *w, const QString &cost)
{
    QString text = w->SearchBaseSql.text;
    text.replace(0, 7, QStringLiteral("SELECT CASE WHEN QY = '城西' THEN %1 ELSE 0 END AS SLOWKEY, ").arg(cost));
    w->SearchBaseSql.text = text;
}

TLogManageFm *TestBusyWork::openSlowLogWindow()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_dm->DbBase->execute(Sql(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40) "
                       "INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) "
                       "SELECT ? || printf(' 10:%02d:00', x), CASE WHEN x % 2 THEN '新增出租单' ELSE '修改出租单' END, "
                       "'操作员' || (x % 7), '第' || x || '条' FROM n"),
        {today}));
    m_form->command(QStringLiteral("aLog"))->trigger();
    auto *w = qobject_cast<TLogManageFm *>(m_form->CurrentChild());
    if (!w)
        qFatal("no log window");
    s_logCost = LogCost::Cheap;
    if (sqlite3_create_function(m_dm->DbBase->handle(), "test_log_cost", 0, SQLITE_UTF8, nullptr, &logCost, nullptr,
                                nullptr) != SQLITE_OK)
        qFatal("no cost function");
    // A temporary name is found before the file's own.
    m_dm->DbBase->execute(
        Sql(QStringLiteral(
                "CREATE TEMP VIEW TbLog AS SELECT ID, CZSJ, CZHD, CASE test_log_cost() WHEN 1 THEN %1 WHEN 2 THEN %2 "
                "ELSE CZRY END AS CZRY, XXQK FROM main.TbLog")
                .arg(Forever, TooBig)));
    w->btnStart->click();
    return w;
}

void TestBusyWork::readSlowColumn(TRegisterSearchFm *w)
{
    const int slow = w->QSearch->fieldIndex(QStringLiteral("SLOWKEY"));
    QVERIFY(slow >= 0);
    QCOMPARE(w->QSearch->valueAt(0, slow).toInt(), 0);
}

bool TestBusyWork::busyWindowVisible() const
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("BusyWindow") && top->isVisible())
            return true;
    return false;
}

void TestBusyWork::cancelledSortLeavesTheWindowAsItWas()
{
    addRentals(40, QStringLiteral("城东"), QString());
    TRegisterSearchFm *w = openSearchWindow();
    QVERIFY(w->SearchBaseSql.text.startsWith(QLatin1String("SELECT ")));
    makeWestSlow(w);
    DataGrid *grid = w->dgSearch;
    const int receipt = grid->columnOfField(QStringLiteral("SJH"));
    const int rent = grid->columnOfField(QStringLiteral("ZJ"));
    const int area = grid->columnOfField(QStringLiteral("QY"));
    w->btnStart->click();
    readSlowColumn(w);
    grid->clickHeader(receipt);
    QVERIFY(grid->setColumnFilter(area, QStringLiteral("城东")));
    // Written after the rows were shown: only a statement reading every row meets them.
    addRentals(40, QStringLiteral("城西"), QStringLiteral("W"));
    QVERIFY(w->QSearch->moveTo(3));
    const qint64 id = w->QSearch->currentId();
    const QString cell = grid->gridModel()->cellText(3, receipt);
    const Sql shown = w->QSearch->sql();
    const Sql entry = w->history().Current();
    const auto entries = w->history().Entries().size();

    test::BusyWatcher watcher(m_dm->DbBase);
    grid->clickHeader(rent);

    QCOMPARE(watcher.shown, 1);
    QCOMPARE(watcher.cursors, QList<Qt::CursorShape>{Qt::WaitCursor});
    QCOMPARE(watcher.texts, QStringList{QStringLiteral("正在读取数据，请稍候…")});
    QCOMPARE(watcher.readsRefused, 1);
    QCOMPARE(watcher.readsLetIn, 0);
    QVERIFY(!busyWindowVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The keyboard goes where it went before.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_form.data()));
    // What the window showed, where it was, as it was marked and narrowed.
    QVERIFY(w->QSearch->isActive());
    QCOMPARE(w->QSearch->sql(), shown);
    QCOMPARE(w->QSearch->recNo(), 3);
    QCOMPARE(w->QSearch->currentId(), id);
    QCOMPARE(grid->currentRowNumber(), 3);
    QTRY_COMPARE(grid->gridModel()->rowCount(), 40);
    QCOMPARE(grid->gridModel()->cellText(3, receipt), cell);
    QCOMPARE(grid->sortMark(receipt), SortMark::Ascending);
    QCOMPARE(grid->sortMark(rent), SortMark::None);
    QVERIFY(grid->filters().has(QStringLiteral("QY")));
    QVERIFY(grid->gridHeader()->isFiltered(area));
    QCOMPARE(w->history().Current(), entry);
    QCOMPARE(w->history().Entries().size(), entries);
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);
    QCOMPARE(m_messages->texts(), QStringList());

    // Nothing of the cancel stays behind: the next sort runs to its end.
    m_dm->DbBase->execute(Sql(QStringLiteral("DELETE FROM TbRental WHERE QY = '城西'")));
    grid->clickHeader(rent);
    QCOMPARE(watcher.shown, 1);
    QCOMPARE(grid->sortMark(rent), SortMark::Ascending);
    QCOMPARE(w->QSearch->sql().orderBy, QStringLiteral("ZJ ASC"));
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZJ ASC"));
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestBusyWork::failedOrCancelledSearchLeavesTheWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("runsLong");

    // Runs until 取消: no message, the cancel was the clerk's.
    QTest::newRow("cancelled") << QStringLiteral(" WHERE %1 > 0").arg(Forever) << true;
    // Fails at once as it runs: the message, no window.
    QTest::newRow("failed") << QStringLiteral(" WHERE length(zeroblob(2000000000)) > 0") << false;
}

void TestBusyWork::failedOrCancelledSearchLeavesTheWindow()
{
    QFETCH(QString, where);
    QFETCH(bool, runsLong);

    addRentals(30, QStringLiteral("城东"), QString());
    TRegisterSearchFm *w = openSearchWindow();
    w->btnStart->click();
    QVERIFY(w->QSearch->moveTo(5));
    const qint64 id = w->QSearch->currentId();
    const Sql shown = w->QSearch->sql();
    const auto entries = w->history().Entries().size();

    test::BusyWatcher watcher;
    w->RunSearch(Sql(where), QStringLiteral("SJH"), QStringLiteral("ASC"), true, false);

    QCOMPARE(watcher.shown, runsLong ? 1 : 0);
    QCOMPARE(m_messages->messages.size(), runsLong ? 0 : 1);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!busyWindowVisible());
    QCOMPARE(w->QSearch->sql(), shown);
    QCOMPARE(w->QSearch->currentId(), id);
    QCOMPARE(w->QSearch->recNo(), 5);
    QCOMPARE(w->history().Entries().size(), entries);
    QCOMPARE(w->history().Current(), shown);
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);
}

void TestBusyWork::cancelledLastRowStaysPut()
{
    // More cheap rows than a page, then the slow ones: the first page is
    // read at once, the last one never.
    addRentals(300, QStringLiteral("城东"), QString());
    addRentals(20, QStringLiteral("城西"), QStringLiteral("W"));
    TRegisterSearchFm *w = openSearchWindow();
    makeWestSlow(w);
    w->RunSearch(Sql(QStringLiteral(" WHERE ID > 0")), QStringLiteral("ID"), QStringLiteral("ASC"), true, false);
    QVERIFY(w->QSearch->isActive());
    readSlowColumn(w);
    QVERIFY(w->QSearch->moveTo(2));
    const qint64 id = w->QSearch->currentId();

    test::BusyWatcher watcher;
    m_form->pressNavigator(DataNavigator::Last);

    QCOMPARE(watcher.shown, 1);
    QCOMPARE(watcher.cursors, QList<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(w->QSearch->isActive());
    QCOMPARE(w->QSearch->recNo(), 2);
    QCOMPARE(w->QSearch->currentId(), id);
    QCOMPARE(m_messages->texts(), QStringList());
    // The rows already read are read as before.
    m_form->pressNavigator(DataNavigator::First);
    QCOMPARE(w->QSearch->recNo(), 0);
    QCOMPARE(w->QSearch->asText(QStringLiteral("SJH")), QStringLiteral("00000001"));
    QVERIFY(w->QSearch->next());
    QCOMPARE(w->QSearch->asText(QStringLiteral("SJH")), QStringLiteral("00000002"));
}

void TestBusyWork::cancelledExportWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter");
    QTest::newRow("text file") << QStringLiteral("导出.txt") << 1;
    // The workbook library holds the rows written so far: they must go too.
    QTest::newRow("workbook") << QStringLiteral("导出.xlsx") << 0;
}

void TestBusyWork::cancelledExportWritesNothing()
{
    QFETCH(QString, name);
    QFETCH(int, filter);
    addRentals(300, QStringLiteral("城东"), QString());
    addRentals(20, QStringLiteral("城西"), QStringLiteral("W"));
    TRegisterSearchFm *w = openSearchWindow();
    makeWestSlow(w);
    // An export reads the columns it writes: the slow one among them.
    GridColumns columns = w->dgSearch->columns();
    columns << GridColumn{QStringLiteral("慢"), QStringLiteral("SLOWKEY"), 1, 60, QString(), true};
    w->dgSearch->setColumns(columns);
    w->RunSearch(Sql(QStringLiteral(" WHERE ID > 0")), QStringLiteral("ID"), QStringLiteral("ASC"), true, false);
    QVERIFY(w->QSearch->moveTo(2));
    const qint64 id = w->QSearch->currentId();
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    test::FileDialogRecorder dialogs;
    dialogs.setNextFileName(m_dir->filePath(name), filter);
    test::BusyWatcher watcher;
    // While the work runs the window does not paint (its grid would read
    // rows in the middle of the statement); afterwards it paints again, even
    // though it had not painted yet when the work began.
    PaintCounter paints(w->dgSearch->viewport());
    int paintsWhileBusy = -1;
    int paintsBefore = 0;
    watcher.whenShown = [&] {
        paintsBefore = paints.count;
        w->dgSearch->viewport()->repaint();
        paintsWhileBusy = paints.count - paintsBefore;
    };
    QVERIFY(!w->dgSearch->exportWithDialog(m_dir->filePath(QStringLiteral("导出")), QStringLiteral("房屋出租")));

    QCOMPARE(paintsWhileBusy, 0);
    QVERIFY(w->window()->updatesEnabled());
    QTRY_VERIFY(paints.count > paintsBefore);
    QCOMPARE(watcher.shown, 1);
    QCOMPARE(watcher.texts, QStringList{QStringLiteral("正在导出，请稍候…")});
    // Not a line of it, not a part file left behind, and no box: the clerk stopped it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(w->QSearch->recNo(), 2);
    QCOMPARE(w->QSearch->currentId(), id);
}

void TestBusyWork::filterListIsBoundedAndTakesTypedValues()
{
    addRentals(700, QStringLiteral("城东"), QString());
    TRegisterSearchFm *w = openSearchWindow();
    w->btnStart->click();
    DataGrid *grid = w->dgSearch;
    const int receipt = grid->columnOfField(QStringLiteral("SJH"));
    const int rent = grid->columnOfField(QStringLiteral("ZJ"));
    GridHeader *header = grid->gridHeader();

    auto openList = [&](int column) -> QMenu * {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(column).center());
        return grid->findChild<QMenu *>(QStringLiteral("filterMenu"));
    };
    QMenu *menu = openList(receipt);
    QVERIFY(menu);
    int entries = 0;
    for (QAction *a : menu->actions())
        entries += a->isCheckable() ? 1 : 0;
    QCOMPARE(entries, DataGrid::FilterListLimit);
    QVERIFY(menu->findChild<QAction *>(QStringLiteral("filterMore")));
    // One scrolling column, not the whole screen in columns.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->width() < grid->window()->screen()->availableGeometry().width() / 2);
    QVERIFY(menu->height() <= grid->window()->screen()->availableGeometry().height() / 2 + 1 || menu->height() <= 300);
    // Below the header, where it was asked for.
    QCOMPARE(menu->y(), header->mapToGlobal(QPoint(0, header->height())).y());
    auto *box = menu->findChild<QLineEdit *>(QStringLiteral("edFilterText"));
    QVERIFY(box);
    auto *label = menu->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("输入要筛选的内容"));
    QCOMPARE(label->buddy(), box);

    // A value past the listed ones, typed.
    QTest::keyClicks(box, QStringLiteral("00000650"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w->QSearch->recordCount(), 1);
    QCOMPARE(w->QSearch->asText(QStringLiteral("SJH")), QStringLiteral("00000650"));
    QVERIFY(header->isFiltered(receipt));
    QTRY_VERIFY(!grid->findChild<QMenu *>(QStringLiteral("filterMenu")));

    // Text that is no amount is refused, naming the column; the filter stays.
    menu = openList(rent);
    QVERIFY(menu);
    box = menu->findChild<QLineEdit *>(QStringLiteral("edFilterText"));
    QTest::keyClicks(box, QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY(m_messages->lastText().contains(grid->columns().at(rent).caption));
    QCOMPARE(w->QSearch->recordCount(), 1);
    QVERIFY(!header->isFiltered(rent));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestBusyWork::filterListReadsNoRowPastItsBound()
{
    addRentals(30, QStringLiteral("城东"), QString());
    addRentals(5, QStringLiteral("城西"), QStringLiteral("W"), 31);
    // Reading a 城西 row at all fails (the size depends on the row, so the
    // engine cannot work it out once before the scan).
    const Sql base(QStringLiteral("SELECT * FROM TbRental WHERE ID > 0 AND "
                                  "CASE WHEN QY = '城西' THEN length(zeroblob(2000000000 + ID)) ELSE 1 END > 0"));
    auto values = [this](const Sql &sql) {
        QStringList out;
        auto st = m_dm->DbBase->prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out;
    };
    const QStringList listed = values(distinctValuesStatement(base, QStringLiteral("SJH"), {}, 500, 30));
    QCOMPARE(listed.size(), 30);
    QCOMPARE(listed.last(), QStringLiteral("00000030"));
    QVERIFY_THROWS_EXCEPTION(EngineError, values(distinctValuesStatement(base, QStringLiteral("SJH"), {}, 500)));
}

void TestBusyWork::stoppedOrFailedReplayLeavesTheWindow_data()
{
    QTest::addColumn<QString>("cost");
    QTest::addColumn<bool>("runsLong");

    QTest::newRow("stopped") << Forever << true;
    QTest::newRow("failed") << TooBig << false;
}

void TestBusyWork::stoppedOrFailedReplayLeavesTheWindow()
{
    QFETCH(QString, cost);
    QFETCH(bool, runsLong);

    addRentals(40, QStringLiteral("城东"), QString());
    TRegisterSearchFm *w = openSearchWindow();
    makeWestCost(w, cost);
    // Newest first: the rows written later come before the row the cursor is on.
    w->RunSearch(Sql(QStringLiteral(" WHERE ID > 0")), QStringLiteral("ID"), QStringLiteral("DESC"), true, false);
    readSlowColumn(w);
    QVERIFY(w->QSearch->moveTo(3));
    const qint64 id = w->QSearch->currentId();
    const Sql shown = w->QSearch->sql();
    const auto entries = w->history().Entries().size();
    // Written meanwhile: coming back reads the rows around the cursor again.
    addRentals(40, QStringLiteral("城西"), QStringLiteral("W"));

    test::BusyWatcher watcher(m_dm->DbBase);
    w->RunSearch(Sql(), QString(), QString(), false, false);

    QCOMPARE(watcher.shown, runsLong ? 1 : 0);
    QCOMPARE(watcher.readsLetIn, 0);
    QCOMPARE(m_messages->messages.size(), runsLong ? 0 : 1);
    QVERIFY(!busyWindowVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(w->QSearch->isActive());
    QCOMPARE(w->QSearch->sql(), shown);
    QCOMPARE(w->QSearch->recNo(), 3);
    QCOMPARE(w->QSearch->currentId(), id);
    QCOMPARE(w->history().Current(), shown);
    QCOMPARE(w->history().Entries().size(), entries);
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);

    // The costly rows go before the grid paints again (it would read them).
    m_dm->DbBase->execute(Sql(QStringLiteral("DELETE FROM TbRental WHERE QY = '城西'")));
    // The window follows the cursor into its history again.
    QVERIFY(w->QSearch->moveTo(5));
    QCOMPARE(w->history().Entries().last().id, w->QSearch->currentId());
    // And coming back reads the rows again, to the end this time.
    m_dm->DbBase->execute(Sql(QStringLiteral("UPDATE TbRental SET ZJ = 999 WHERE SJH = '00000001'")));
    w->RunSearch(Sql(), QString(), QString(), false, false);
    QCOMPARE(watcher.shown, runsLong ? 1 : 0);
    QCOMPARE(m_messages->messages.size(), runsLong ? 0 : 1);
    QCOMPARE(w->QSearch->currentId(), w->history().Entries().last().id);
    QVERIFY(w->QSearch->last());
    QCOMPARE(w->QSearch->asText(QStringLiteral("ZJ")), QStringLiteral("999"));
    QTRY_COMPARE(w->dgSearch->gridModel()->rowCount(), 40);
}

void TestBusyWork::stoppedOrFailedLogSortOrQueryLeavesTheWindow_data()
{
    QTest::addColumn<bool>("query");
    QTest::addColumn<int>("cost");

    QTest::newRow("sort stopped") << false << int(LogCost::Forever);
    QTest::newRow("sort failed") << false << int(LogCost::FailsOnce);
    QTest::newRow("query stopped") << true << int(LogCost::Forever);
    QTest::newRow("query failed") << true << int(LogCost::FailsOnce);
}

void TestBusyWork::stoppedOrFailedLogSortOrQueryLeavesTheWindow()
{
    QFETCH(bool, query);
    QFETCH(int, cost);
    const bool runsLong = LogCost(cost) == LogCost::Forever;

    TLogManageFm *w = openSlowLogWindow();
    DataGrid *grid = w->dgLog;
    const int time = grid->columnOfField(QStringLiteral("CZSJ"));
    const int action = grid->columnOfField(QStringLiteral("CZHD"));
    const int by = grid->columnOfField(QStringLiteral("CZRY"));
    grid->clickHeader(time);
    grid->clickHeader(time);
    QCOMPARE(w->QLog->sql().orderBy, QStringLiteral("CZSJ DESC"));
    QVERIFY(grid->setColumnFilter(action, QStringLiteral("新增出租单")));
    QCOMPARE(w->QLog->recordCount(), 20);
    QVERIFY(w->QLog->moveTo(3));
    const qint64 id = w->QLog->currentId();
    QCOMPARE(w->QLog->asText(QStringLiteral("XXQK")), QStringLiteral("第33条"));
    const Sql shown = w->QLog->sql();
    // The new query would be everybody's of the last week.
    w->edForm->setText(QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyy-MM-dd")));

    test::BusyWatcher watcher(m_dm->DbBase);
    watcher.whenShown = [] { s_logCost = LogCost::Cheap; };
    s_logCost = LogCost(cost);
    if (query)
        w->btnStart->click();
    else
        grid->clickHeader(by);

    QCOMPARE(watcher.shown, runsLong ? 1 : 0);
    QCOMPARE(watcher.texts, runsLong ? QStringList{QStringLiteral("正在读取数据，请稍候…")} : QStringList());
    QCOMPARE(watcher.readsLetIn, 0);
    QCOMPARE(m_messages->messages.size(), runsLong ? 0 : 1);
    QVERIFY(!busyWindowVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The same rows, in the same order, narrowed the same way, at the same row.
    QVERIFY(w->QLog->isActive());
    QCOMPARE(w->QLog->sql(), shown);
    QCOMPARE(w->QLog->recNo(), 3);
    QCOMPARE(w->QLog->currentId(), id);
    QCOMPARE(grid->currentRowNumber(), 3);
    QCOMPARE(grid->sortMark(time), SortMark::Descending);
    QCOMPARE(grid->sortMark(by), SortMark::None);
    QVERIFY(grid->filters().has(QStringLiteral("CZHD")));
    QVERIFY(grid->gridHeader()->isFiltered(action));
    QTRY_COMPARE(grid->gridModel()->rowCount(), 20);
    QCOMPARE(grid->footerText(0), QStringLiteral("日志数目 20 条"));
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QLog);

    // Nothing of it stays behind: the same click again runs to its end.
    s_logCost = LogCost::Cheap;
    if (query) {
        w->btnStart->click();
        // A new query drops the grid's filters, as ever.
        QCOMPARE(w->QLog->recordCount(), 40);
        QCOMPARE(w->QLog->sql().orderBy, QStringLiteral("CZSJ DESC"));
        QVERIFY(!grid->filters().has(QStringLiteral("CZHD")));
    } else {
        grid->clickHeader(by);
        QCOMPARE(w->QLog->sql().orderBy, QStringLiteral("CZRY ASC"));
        QCOMPARE(grid->sortMark(by), SortMark::Ascending);
        QCOMPARE(grid->sortMark(time), SortMark::None);
        QCOMPARE(w->QLog->recordCount(), 20);
    }
    QCOMPARE(watcher.shown, runsLong ? 1 : 0);
    QCOMPARE(m_messages->messages.size(), runsLong ? 0 : 1);
}

QTEST_MAIN(TestBusyWork)
#include "TestBusyWork.moc"
