/*
 * Tests the alert search window and the windows it leads to, all driven through the main window
 * fixture. Before each test, `init` starts a fresh main window and binds three commands to window
 * factories. Each test then seeds `TbRental` through `addHouse` and opens the alert search by
 * start-up, by command or with `OpenAlertSearch`. It checks the data set, grid, history, rights
 * and messages that result. Dates come from `day()` relative to today, so the seven-day alert
 * period holds on any run. Builder tests fetch `TAdvanceSearchFm::instance()` and fill its rows by
 * caption.
 */
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "components/widgets/SideBar.h"
#include "datastore/Alerts.h"
#include "listings/RentalManageForm.h"
#include "search/AdvanceSearchForm.h"
#include "search/AlertSearchForm.h"
#include "search/RegisterSearchForm.h"
#include "support/MainWindowFixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

using namespace brel;

namespace {

// Formats today plus `offset` days as "yyyy-MM-dd" and, when `time` is given, appends a space and
// the time. For example, `day(7, "18:30:00")` gives the date a week on followed by " 18:30:00", so
// stored alert dates sit at fixed distances from the run date.
QString day(int offset, const char *time = nullptr)
{
    const QString text = QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
    return time ? text + QLatin1Char(' ') + QLatin1String(time) : text;
}

} // namespace

// Each private slot is one test case, and a `_data` slot feeds rows to the slot of the same name.
// The fixture base supplies `m_form`, `m_dm`, `m_messages` and `m_settings`.
class TestAlertSearch : public QObject, public test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpListsTheWeeksAlerts();
    void startUpWithoutAlertsOpensTheRentals();
    void periodDatesAreChecked_data();
    void periodDatesAreChecked();
    void commandOpensWithDefaultsAndLeavingClosesIt();
    void doubleClickOpensTheHouse();
    void builderFromTheAlertsSearchesEveryHouse();
    void builderInTheRentalSearchIsAStepOfItsHistory();
    void sampleFileOpensOnItsAlerts();
    void recordRulesOfTheRentalGroup_data();
    void recordRulesOfTheRentalGroup();

private:
    /// A let house with its follow-up alert; returns its Id.
    qint64 addHouse(const QString &receipt, const QString &alertDate, bool flag = true,
                    const QString &state = QStringLiteral("01"), const QString &area = QStringLiteral("城东"));
    // Is null whenever the current child is not an alert search window, so callers verify the
    // pointer before using it.
    TAlertSearchFm *alerts() const { return qobject_cast<TAlertSearchFm *>(m_form->CurrentChild()); }
    static QStringList receipts(const DataSet *ds);
    /// Fills a builder row: comparison (empty = none) and value.
    static void fill(TAdvanceSearchFm *builder, const char *caption, const char *comparison, const QString &value);
    void shoot(QWidget *window, const char *tag);
};

// Runs before every test, so each case starts on a new main window. The rental search factory
// attaches the advance search builder to every rental search window it creates; the builder test
// on that window depends on this.
void TestAlertSearch::init()
{
    startMainWindow();
    TMainFm::registerChild(QStringLiteral("atAlertSearch"), [](QWidget *p) { return new TAlertSearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atRentalManage"), [](QWidget *p) { return new TRentalManageFm(p); });
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) {
        auto *w = new TRentalSearchFm(p);
        TAdvanceSearchFm::attach(w);
        return w;
    });
}

// Stops the main window after every test so that no window, data set or message carries over into
// the next case.
void TestAlertSearch::cleanup()
{
    stopMainWindow();
}

// Rent is fixed at 1500 and area at 90. `FWDZ` is "人民路" + receipt + "号" while `DGDZ` is just
// "人民路", which lets the rights test tell the full address from the short one. `flag` false stores
// 0 in `GZBJBZ`, and `state` defaults to "01", the let state the alerts select. The returned Id
// comes from `test::insertRow`.
qint64 TestAlertSearch::addHouse(const QString &receipt, const QString &alertDate, bool flag, const QString &state,
                                 const QString &area)
{
    return test::insertRow(*m_dm, QStringLiteral("TbRental"),
                           {{QStringLiteral("SJH"), receipt},
                            {QStringLiteral("ZTW"), state},
                            {QStringLiteral("GZBJBZ"), flag ? 1 : 0},
                            {QStringLiteral("GZBJRQ"), alertDate},
                            {QStringLiteral("QY"), area},
                            {QStringLiteral("ZJ"), 1500},
                            {QStringLiteral("JZMJ"), 90},
                            {QStringLiteral("LRR"), QStringLiteral("admin")},
                            {QStringLiteral("LRRQ"), QStringLiteral("2024-05-01")},
                            {QStringLiteral("FWDZ"), QStringLiteral("人民路") + receipt + QStringLiteral("号")},
                            {QStringLiteral("DGDZ"), QStringLiteral("人民路")},
                            {QStringLiteral("CZRXM"), QStringLiteral("李女士")}});
}

// Reads `SJH` record by record in data set order, so a comparison checks both which rows came back
// and their order.
QStringList TestAlertSearch::receipts(const DataSet *ds)
{
    QStringList out;
    const int sjh = ds->fieldIndex(QStringLiteral("SJH"));
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, sjh).toString();
    return out;
}

// Takes the first builder row whose column-0 text equals `caption` and sets its comparison and
// value text. An empty `comparison` selects no comparison. If no row carries the caption, the test
// fails with the caption as its message.
void TestAlertSearch::fill(TAdvanceSearchFm *builder, const char *caption, const char *comparison, const QString &value)
{
    for (int i = 0; i < builder->ConditionRowCount; ++i) {
        if (builder->dxTreeList->item(i, 0)->text() != QString::fromUtf8(caption))
            continue;
        builder->comparisonBox(i)->setCurrentText(QString::fromUtf8(comparison));
        builder->valueBox(i)->setEditText(value);
        return;
    }
    QFAIL(caption);
}

// Saves nothing when the variable is unset. Otherwise ".png" in its value becomes "-tag.png"; for
// example, "out.png" with tag "alerts" is saved as "out-alerts.png".
void TestAlertSearch::shoot(QWidget *window, const char *tag)
{
    // BRELVANTO_SCREENSHOT keeps a picture ("-" + tag before its ".png").
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    QCoreApplication::processEvents(); // the layouts settle before the picture
    if (!out.isEmpty())
        QVERIFY(window->grab().save(
            QString(out).replace(QLatin1String(".png"), QStringLiteral("-%1.png").arg(QLatin1String(tag)))));
}

// Only three houses qualify: set flag, state "01" and alert date from today to the seventh day.
// "昨天" and "八天" lie outside the period, "标志已取消" has its flag off, and "未出租" and "已作废" have other
// states.
void TestAlertSearch::startUpListsTheWeeksAlerts()
{
    addHouse(QStringLiteral("B-7天傍晚"), day(7, "18:30:00"));
    addHouse(QStringLiteral("A-今天"), day(0));
    addHouse(QStringLiteral("C-三天"), day(3, "00:00:00"));
    addHouse(QStringLiteral("昨天"), day(-1, "23:59:59"));
    addHouse(QStringLiteral("八天"), day(8));
    addHouse(QStringLiteral("标志已取消"), day(1), false);
    addHouse(QStringLiteral("未出租"), day(1), true, QStringLiteral("00"));
    addHouse(QStringLiteral("已作废"), day(1), true, QStringLiteral("02"));

    // The start-up path itself: open the working file, log in, first window.
    m_form->openInitialWorkingFile();
    TAlertSearchFm *w = alerts();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("房屋出租报警查询"));
    QCOMPARE(m_form->sbLeft->selectedTag(), 13);
    // Earliest first; the alert late on the seventh day is in.
    QCOMPARE(receipts(w->QSearch), (QStringList{"A-今天", "C-三天", "B-7天傍晚"}));
    // Checks only that an ascending alert date leads the ordering; any later sort keys are not
    // compared.
    QCOMPARE(w->QSearch->sql().orderBy.left(10), QStringLiteral("GZBJRQ ASC"));
    QCOMPARE(w->history().Entries().size(), 1);
    // The footer under the 收件号 column shows the row count of the result.
    QCOMPARE(w->dgSearch->footerText(w->dgSearch->columnOfCaption(QStringLiteral("收件号"))), QStringLiteral("3 条"));
    QCOMPARE(w->dgSearch->columns().at(0).caption, QStringLiteral("跟踪报警日期"));
    QCOMPARE(w->edForm->text(), day(0));
    QCOMPARE(w->edTo->text(), day(7));
    QVERIFY(!w->rbLRRQ->isVisible() && !w->edSJH->isVisible() && !w->pnMatch->isVisible());
    QCOMPARE(w->rgAreaButtons->buttons().size(), 1);
    QCOMPARE(w->rgAreaButtons->checkedButton()->text(), QStringLiteral("已出租"));
    QCOMPARE(w->dgSearch->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(w->RightsGroupIndex, 1); // houses for rent
    shoot(m_form, "alerts");

    // One day further takes in the eighth day; typed from the keyboard, Enter runs it.
    w->edTo->setFocus();
    w->edTo->selectAll();
    QTest::keyClicks(w->edTo, day(8));
    QTest::keyClick(w->edTo, Qt::Key_Return);
    QCOMPARE(receipts(w->QSearch), (QStringList{"A-今天", "C-三天", "B-7天傍晚", "八天"}));
    QCOMPARE(w->history().Entries().size(), 2);
    // From after to: nothing.
    w->edForm->setDate(QDate::currentDate().addDays(9));
    w->btnStart->click();
    QCOMPARE(receipts(w->QSearch), QStringList());
    QCOMPARE(w->dgSearch->footerText(1), QStringLiteral("0 条"));
    QVERIFY(m_messages->messages.isEmpty());
}

// Both houses fall outside the coming week, so start-up finds no alert and opens rental management
// instead.
void TestAlertSearch::startUpWithoutAlertsOpensTheRentals()
{
    addHouse(QStringLiteral("昨天"), day(-1, "18:00:00"));
    addHouse(QStringLiteral("八天"), day(8, "00:00:00"));
    m_form->openInitialWorkingFile();
    QVERIFY(m_form->CurrentChild());
    QCOMPARE(m_form->CurrentChild()->property("command").toString(), QStringLiteral("atRentalManage"));
}

void TestAlertSearch::periodDatesAreChecked_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // "2024-02-30" does not exist as a date and the end date is empty. Each row expects the
    // message that names the offending field.
    QTest::newRow("bad start") << "2024-02-30" << day(7) << incorrectDateMessage(QStringLiteral("开始日期"));
    QTest::newRow("empty end") << day(0) << "" << incorrectDateMessage(QStringLiteral("结束日期"));
}

void TestAlertSearch::periodDatesAreChecked()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    addHouse(QStringLiteral("今天"), day(0));
    // Opening with `true` runs the default search at once, giving one row and one history entry
    // before the bad dates are tried.
    m_form->OpenAlertSearch(true);
    TAlertSearchFm *w = alerts();
    QCOMPARE(receipts(w->QSearch), QStringList{"今天"});
    w->edForm->setText(from);
    w->edTo->setText(to);
    w->btnStart->click();
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(receipts(w->QSearch), QStringList{"今天"}); // the grid keeps its rows
    QCOMPARE(w->history().Entries().size(), 1);
}

// The command opens the window empty with focus on the start date. A `QPointer` then shows the
// window being deleted once another command is chosen; `QTRY_VERIFY` waits for the deferred
// delete.
void TestAlertSearch::commandOpensWithDefaultsAndLeavingClosesIt()
{
    addHouse(QStringLiteral("今天"), day(0));
    command("atAlertSearch")->trigger();
    QPointer<TAlertSearchFm> w = alerts();
    QVERIFY(w);
    QVERIFY(!w->QSearch->isActive()); // the command runs nothing
    QVERIFY(w->edForm->hasFocus());
    w->btnStart->click();
    QCOMPARE(receipts(w->QSearch), QStringList{"今天"});
    // Unlike the register searches it is closed when the user moves on.
    command("atRentalManage")->trigger();
    QTRY_VERIFY(w.isNull());
    command("atAlertSearch")->trigger();
    QVERIFY(alerts());
    QVERIFY(!alerts()->QSearch->isActive());
}

void TestAlertSearch::doubleClickOpensTheHouse()
{
    addHouse(QStringLiteral("今天"), day(0));
    const qint64 id = addHouse(QStringLiteral("明天"), day(1));
    m_form->OpenAlertSearch(true);
    DataGrid *grid = alerts()->dgSearch;
    // Row 1 is "明天", since rows are ordered by alert date and "今天" comes first. The single click
    // selects the row before the double click opens it in rental management with that Id current.
    const QPoint at = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_form->CurrentChild()->property("command").toString(), QStringLiteral("atRentalManage"));
    QCOMPARE(qobject_cast<RecordWindow *>(m_form->CurrentChild())->navigatorDataSet()->currentId(), id);
}

// All three houses are alerts-relevant in some way, but the filter "区域 等于 城东" keeps only the two
// in 城东. One of them is unlet with no alert date, which shows the builder searches without the
// alert conditions.
void TestAlertSearch::builderFromTheAlertsSearchesEveryHouse()
{
    addHouse(QStringLiteral("今天"), day(0));
    addHouse(QStringLiteral("城东未出租"), QString(), false, QStringLiteral("00"));
    addHouse(QStringLiteral("城西"), day(1), true, QStringLiteral("01"), QStringLiteral("城西"));
    m_form->OpenAlertSearch(true);
    TAlertSearchFm *w = alerts();
    w->btnAdvance->click();
    TAdvanceSearchFm *builder = TAdvanceSearchFm::instance();
    QVERIFY(builder);
    QCOMPARE(builder->ConditionRowCount, 18); // every column but the state text
    fill(builder, "区域", "等于", QStringLiteral("城东"));
    builder->btnSearch->click();
    // State index 0: every house of the district, let or not, alert or not.
    QCOMPARE(receipts(w->QSearch), (QStringList{"城东未出租", "今天"}));
    QCOMPARE(w->history().Entries().size(), 2);
    QCOMPARE(w->dgSearch->footerText(1), QStringLiteral("2 条"));
    // 后退 and 前进 walk between the alerts and the builder's result.
    m_form->stepHistory(true);
    QCOMPARE(receipts(w->QSearch), (QStringList{"今天", "城西"}));
    m_form->stepHistory(false);
    QCOMPARE(receipts(w->QSearch), (QStringList{"城东未出租", "今天"}));
}

// Only R1 passes every condition. R2 has state "01", outside the 未出租 view; R3 is in 城西; R4's area
// of 130 is outside "80 120". Clearing the area value lets R4 in as well.
void TestAlertSearch::builderInTheRentalSearchIsAStepOfItsHistory()
{
    addHouse(QStringLiteral("R1"), QString(), false, QStringLiteral("00"));
    addHouse(QStringLiteral("R2"), QString(), false, QStringLiteral("01"));
    addHouse(QStringLiteral("R3"), QString(), false, QStringLiteral("00"), QStringLiteral("城西"));
    addHouse(QStringLiteral("R4"), QString(), false, QStringLiteral("00"));
    m_dm->ExecSql(Sql("UPDATE TbRental SET JZMJ=85, ZJ=3000 WHERE SJH='R1'"));
    m_dm->ExecSql(Sql("UPDATE TbRental SET JZMJ=130 WHERE SJH='R4'"));
    command("atRentalSearch")->trigger();
    auto *w = qobject_cast<TRentalSearchFm *>(m_form->CurrentChild());
    QVERIFY(w);
    QCOMPARE(w->areaIndex(), 1); // 未出租
    w->btnAdvance->click();
    TAdvanceSearchFm *builder = TAdvanceSearchFm::instance();
    QVERIFY(builder);
    // The simple view: the main columns only.
    QCOMPARE(builder->ConditionRowCount, 12);
    fill(builder, "建筑面积", "", QStringLiteral("80 120"));
    fill(builder, "区域", "包含有", QStringLiteral("城东"));
    fill(builder, "租金", "大于等于", QStringLiteral("1500"));
    shoot(builder, "builder");
    builder->btnSearch->click();
    QCOMPARE(receipts(w->QSearch), (QStringList{"R1"}));
    QCOMPARE(w->history().Entries().size(), 1);
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("1 条"));
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);

    // A header click re-sorts the builder's statement in place.
    fill(builder, "建筑面积", "", QString());
    builder->btnSearch->click();
    QCOMPARE(w->history().Entries().size(), 2);
    QCOMPARE(receipts(w->QSearch), (QStringList{"R1", "R4"}));
    // The first header click sorts ascending and the second descending, giving R4 before R1. The
    // history stays at two entries because the current step is re-sorted, not added to.
    w->dgSearch->clickHeader(w->dgSearch->columnOfCaption(QStringLiteral("收件号")));
    w->dgSearch->clickHeader(w->dgSearch->columnOfCaption(QStringLiteral("收件号")));
    QCOMPARE(receipts(w->QSearch), (QStringList{"R4", "R1"}));
    QCOMPARE(w->history().Entries().size(), 2);
    m_form->stepHistory(true);
    QCOMPARE(receipts(w->QSearch), (QStringList{"R1"}));

    // A fault stops the search and names its row; the grid keeps its rows.
    fill(builder, "租金", "", QStringLiteral("1500"));
    builder->btnSearch->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("“租金”还没有选择查找条件，请在“查找条件”中选择。"));
    QCOMPARE(receipts(w->QSearch), (QStringList{"R1"}));
    QCOMPARE(w->history().Entries().size(), 2);

    // Showing another window closes the builder.
    QPointer<TAdvanceSearchFm> open(builder);
    command("atRentalManage")->trigger();
    QTRY_VERIFY(open.isNull());
}

void TestAlertSearch::sampleFileOpensOnItsAlerts()
{
    // Skips when the build made no sample file. Otherwise the window's row count must equal a
    // direct count over `TbRental` using the same `alertCondition` over today to `AlertDaysAhead`
    // days on.
    const QString sample = copyOfSampleFile();
    if (sample.isEmpty())
        QSKIP("the build has made no sample file");
    // The sample's alerts fall in the coming week: the start-up lists them.
    m_settings->WriteDefaultDb(sample);
    m_form->openInitialWorkingFile();
    TAlertSearchFm *w = alerts();
    QVERIFY(w);
    QVERIFY(w->QSearch->recordCount() > 0);
    const Sql due = alertCondition(QDate::currentDate(), QDate::currentDate().addDays(AlertDaysAhead));
    QCOMPARE(QString::number(w->QSearch->recordCount()),
             m_dm->GetValue(Sql(QStringLiteral("SELECT COUNT(*) AS N FROM TbRental WHERE ") + due.text, due.values),
                            QStringLiteral("N")));
    shoot(m_form, "sample-alerts");
    w->btnAdvance->click();
    // Every call fetches the builder instance again, and the search must finish without any
    // message.
    fill(TAdvanceSearchFm::instance(), "区域", "包含有", QStringLiteral("城"));
    fill(TAdvanceSearchFm::instance(), "建筑面积", "", QStringLiteral("60 120"));
    shoot(TAdvanceSearchFm::instance(), "sample-builder");
    TAdvanceSearchFm::instance()->btnSearch->click();
    QVERIFY(m_messages->messages.isEmpty());
    shoot(m_form, "sample-builder-result");
}

void TestAlertSearch::recordRulesOfTheRentalGroup_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("otherBranch");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("fullAddress");
    // The clerk belongs to 洛龙分店; the house was entered by a colleague.
    QTest::newRow("every right, own branch") << "amdptg" << false << true << true << true << true;
    QTest::newRow("every right, other branch") << "amdptg" << true << true << false << false << false;
    QTest::newRow("no add") << "mdptg" << false << false << true << true << true;
    QTest::newRow("no modify") << "adptg" << false << true << false << true << true;
    QTest::newRow("no delete") << "amptg" << false << true << true << false << true;
    QTest::newRow("no delete, other branch") << "amptg" << true << true << false << false << false;
    QTest::newRow("no telephone") << "amdpg" << false << true << true << true << false;
    QTest::newRow("no manage, a colleague's house") << "amdpt" << false << true << false << false << true;
}

// The house is set to the chosen branch and to a colleague's name as entry person, and the current
// user is replaced by one of the clerk's own branch with `flags`. The add, edit and delete
// commands and the address text must then follow the row's expectations.
void TestAlertSearch::recordRulesOfTheRentalGroup()
{
    QFETCH(QString, flags);
    QFETCH(bool, otherBranch);
    QFETCH(bool, add);
    QFETCH(bool, edit);
    QFETCH(bool, del);
    QFETCH(bool, fullAddress);
    const QString own = QStringLiteral("洛龙分店");
    const QString branch = otherBranch ? QStringLiteral("中州路总店") : own;
    const qint64 id = addHouse(QStringLiteral("R1"), day(1));
    m_dm->ExecSql(Sql("UPDATE TbRental SET SSFD=?, LRR=? WHERE ID=?", {branch, QStringLiteral("张丽"), id}));
    test::setUser(5, QStringLiteral("刘洋"), own, flags.toLatin1().constData());

    m_form->OpenAlertSearch(true);
    TAlertSearchFm *w = alerts();
    QVERIFY(w);
    QCOMPARE(receipts(w->QSearch), QStringList{"R1"});
    QCOMPARE(w->QSearch->currentId(), id);
    QCOMPARE(command("btnAdd")->isEnabled(), add);
    QCOMPARE(command("btnEdit")->isEnabled(), edit);
    QCOMPARE(command("btnDel")->isEnabled(), del);
    const int address = w->dgSearch->columnOfCaption(QStringLiteral("房屋地址"));
    // With the full address right the grid shows `FWDZ`, otherwise the short `DGDZ` "人民路".
    QCOMPARE(w->dgSearch->gridModel()->cellText(0, address),
             fullAddress ? QStringLiteral("人民路R1号") : QStringLiteral("人民路"));
}

// `QTEST_MAIN` builds the test `main`. The moc include is needed because the `Q_OBJECT` class is
// declared in this source file.
QTEST_MAIN(TestAlertSearch)
#include "TestAlertSearch.moc"
