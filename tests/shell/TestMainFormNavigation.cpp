/*
 * Tests how the main form routes its named commands to child windows. Stub windows are registered
 * as factories through TMainFm::registerChild, commands are triggered, and each test checks which
 * child becomes current, which children are freed or kept hidden, the side-bar selection, which
 * commands the rights enable, the navigator buttons, the log rows, the search history, export,
 * re-login, away mode and the first window opened after login. Each stub implements one or more of
 * RecordWindow, SearchWindow, ExportSource and ReportHolder, and records what the form did to it
 * in counters, a replay list or the Tag it saw when shown. init builds a fresh main window per
 * test, and cleanup stops it. registerWindows must run before any command that is meant to open a
 * stub.
 */
#include "components/widgets/SideBar.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"
#include "shell/HistoryObject.h"
#include "shell/MainForm.h"
#include "shell/SettingObjects.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

namespace {

/// A management window over the rental register: the record buttons drive
/// its rows, it logs as the rental window does and opens on its Tag.
class StubManage : public TChildFm, public RecordWindow {
    Q_OBJECT
    Q_INTERFACES(brel::RecordWindow)
public:
    // Opens its own TbRental rows, ordered by SJH, before the form ever asks for them, so the
    // navigator has a data set as soon as the window is made.
    explicit StubManage(QWidget *parent, const QString &caption, const QString &hint = QString()) : TChildFm(parent)
    {
        setWindowTitle(caption);
        setHint(hint);
        rows = new DataSet(dataModule()->DbBase, this);
        rows->setSql(Sql("SELECT * FROM TbRental ORDER BY SJH"));
        rows->open();
    }
    // The form binds its navigator to this set. Tests compare dsNavigator->dataSet() with rows to
    // tell which window drives the buttons.
    DataSet *navigatorDataSet() const override { return rows; }
    // recordLogEntries expects modify entries to use the second name, delete entries the third and
    // insert entries the first.
    RecordActivities logActivities() const override
    {
        return {QStringLiteral("新增出租单"), QStringLiteral("修改出租单"), QStringLiteral("删除出租单")};
    }
    DataSet *rows = nullptr;
    // Stays -1 until the first show, so a window never shown can be told apart from one shown with
    // Tag 0.
    qint64 openedOn = -1;
    // While true, closeEvent ignores every close request. Tests use this to see whether the form
    // respects the veto.
    bool refuseClose = false;

protected:
    // Tag is read only after the base show handling, so whatever id the form stored before showing
    // is the one recorded. A zero Tag skips locate and leaves the rows on their first record.
    void showEvent(QShowEvent *event) override
    {
        TChildFm::showEvent(event);
        openedOn = Tag;
        if (Tag)
            rows->locate(Tag);
    }
    // Ignoring the event is the veto. managementWindowRefusingToCloseKeepsItsPlace expects the
    // form to stay on this window, while relogin expects the window to go anyway once browsing
    // rentals is no longer allowed.
    void closeEvent(QCloseEvent *event) override
    {
        if (refuseClose)
            event->ignore();
        else
            TChildFm::closeEvent(event);
    }
};

/// A register search window: a history, a match result, and the management
/// windows it hands rows to.
class StubSearch : public TChildFm, public RecordWindow, public SearchWindow, public ExportSource {
    Q_OBJECT
    Q_INTERFACES(brel::RecordWindow brel::SearchWindow brel::ExportSource)
public:
    // Reads the same table and order as StubManage, so ids taken from these rows match rows in a
    // management window.
    explicit StubSearch(QWidget *parent) : TChildFm(parent)
    {
        setWindowTitle(QStringLiteral("出租单查询"));
        rows = new DataSet(dataModule()->DbBase, this);
        rows->setSql(Sql("SELECT * FROM TbRental ORDER BY SJH"));
        rows->open();
    }
    DataSet *navigatorDataSet() const override { return rows; }
    // Hands out the member history, so a test can push statements directly and the form's history
    // buttons move through the same object.
    THistoryObject *SearchHistory() override { return &history; }
    // Records the text of the current history entry instead of running it. replays shows what the
    // form asked to rerun, and how often.
    void replaySearch() override { replays << history.Current().text; }
    // The form asks this when handing a row over. The match side maps to atQRentalManage and the
    // result side to atRentalManage.
    QString manageCommand(bool matchSide) const override
    {
        return matchSide ? QStringLiteral("atQRentalManage") : QStringLiteral("atRentalManage");
    }
    // Id handed over from the match side. handOverToManagementWindow sets it one below the result
    // row's id, so the two sides can be told apart.
    qint64 matchedId() const override { return matched; }
    // Keeps only whether Insert is enabled. handOverToManagementWindow finds it true right after
    // opening, so the form reports navigator states when it activates this window.
    void navigatorStatesChanged(const DataNavigator &navigator) override
    {
        popupAdd = navigator.isEnabled(DataNavigator::Insert);
    }
    // Counts each call and always reports success, so exportFollowsTheWindow can see that the
    // button reached this window.
    bool exportData() override
    {
        ++exports;
        return true;
    }
    DataSet *rows = nullptr;
    THistoryObject history;
    QStringList replays;
    qint64 matched = 0;
    bool popupAdd = false;
    int exports = 0;
};

/// The staff statistics: it owns a report, so it is not closed on switching.
class StubReport : public TChildFm, public ReportHolder {
    Q_OBJECT
    Q_INTERFACES(brel::ReportHolder)
public:
    // loads counts runNow calls. openRule and firstWindowAfterLogin expect exactly one right after
    // the window opens.
    explicit StubReport(QWidget *parent) : TChildFm(parent) { setWindowTitle(QStringLiteral("收件统计报表")); }
    void runNow() override { ++loads; }
    // Only QEvent::User is counted. openRule sends one to the form and checks that only the
    // current report's counter moves.
    void AppMessage(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            ++messages;
    }
    int loads = 0;
    int messages = 0;
};

// Builds one rights record with browse in LLQX and print in DYQX. The other five flags are always
// true, so a test can take away only browsing or only printing for one resource.
ResRecord grant(const char *name, bool browse, bool print = true)
{
    ResRecord r;
    r.ZYMC = QString::fromUtf8(name);
    r.LLQX = browse;
    r.XZQX = r.XGQX = r.SCQX = r.DHQX = r.GLQX = true;
    r.DYQX = print;
    return r;
}

} // namespace

// The fixture base provides m_form, m_dm, m_messages, m_dir, command() and the start and stop of
// the main window.
class TestMainFormNavigation : public QObject, private test::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openRule();
    void managementWindowRefusingToCloseKeepsItsPlace();
    void sideBar_data();
    void sideBar();
    void rightsGating_data();
    void rightsGating();
    void dataMaintenanceIsTheAdministrators();
    void navigatorButtonStates();
    void handOverToManagementWindow_data();
    void handOverToManagementWindow();
    void recordLogEntries_data();
    void recordLogEntries();
    void historyButtons();
    void exportFollowsTheWindow();
    void relogin();
    void stepAwayAndResume();
    void firstWindowAfterLogin_data();
    void firstWindowAfterLogin();

private:
    void addRentals(int count);
    QStringList logLines();
    void registerWindows();
    void login(int id, const QString &name);

    // Number of factory calls per command, cleared in init. A count that stays the same after a
    // trigger means an existing window was reused.
    QHash<QString, int> m_made;
    // Becomes null once the newest management window is deleted. Between deletions it always
    // points at the most recently made one.
    QPointer<StubManage> m_lastManage;
};

void TestMainFormNavigation::init()
{
    m_made.clear();
    // Started as the program starts: the first show opens the working file.
    startMainWindow();
    // The working file sits in the fixture's temporary directory, so each test runs against a
    // database of its own.
    QCOMPARE(WorkingFile, m_dir->filePath(QStringLiteral("办公.mdb")));
    SysOptions.ZDSJH = false;
    // Every test starts as user id 1, the id that rightsGating treats as the administrator.
    login(1, QStringLiteral("admin"));
    m_form->resize(1200, 800);
}

void TestMainFormNavigation::cleanup()
{
    stopMainWindow();
}

void TestMainFormNavigation::login(int id, const QString &name)
{
    // Writes CurrentUser directly, with no dialog and no re-gating. Tests that need commands
    // re-enabled or disabled call ApplyRights afterwards.
    CurrentUser.Id = id;
    CurrentUser.YHXM = name;
    CurrentUser.SSFD.clear();
    // Resources 1 to 3 are granted browse and print. rightsGating ties resource 2 to the sale
    // commands, and relogin blocks the same resources in TbRes through Sort=2 and Sort=1.
    CurrentUser.Res[1] = grant("房屋出租", true);
    CurrentUser.Res[2] = grant("房屋出售", true);
    CurrentUser.Res[3] = grant("求租求购", true);
}

void TestMainFormNavigation::addRentals(int count)
{
    // SJH is zero-padded. For example, count 3 inserts 00000001, 00000002 and 00000003, each with
    // ZTW '00'.
    for (int i = 1; i <= count; ++i) {
        m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbRental (SJH, ZTW) VALUES (?, '00')"),
                          {QStringLiteral("0000000%1").arg(i)}));
    }
}

QStringList TestMainFormNavigation::logLines()
{
    // Reads TbLog in ID order and joins CZRY, CZHD and XXQK with '|', so a comparison also checks
    // the order in which entries were written.
    DataSet q(m_dm->DbBase);
    q.setSql(Sql("SELECT CZRY, CZHD, XXQK FROM TbLog ORDER BY ID"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asText(QStringLiteral("CZRY")) + QLatin1Char('|') + q.asText(QStringLiteral("CZHD")) +
                   QLatin1Char('|') + q.asText(QStringLiteral("XXQK"));
    return out;
}

void TestMainFormNavigation::registerWindows()
{
    // Registers one factory for a management command. Its captured caption becomes the window
    // title, which openRule checks in lbCaption.
    auto manage = [this](const QString &command, const QString &caption) {
        TMainFm::registerChild(command, [this, command, caption](QWidget *parent) {
            // Counted before the window is built, so m_made counts every factory call.
            ++m_made[command];
            auto *w = new StubManage(parent, caption, QStringLiteral("房屋出租"));
            m_lastManage = w;
            return w;
        });
    };
    manage(QStringLiteral("atRentalManage"), QStringLiteral("出租单管理"));
    manage(QStringLiteral("atQRentalManage"), QStringLiteral("房屋求租管理"));
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [this](QWidget *parent) {
        ++m_made[QStringLiteral("atRentalSearch")];
        return new StubSearch(parent);
    });
    // Both report commands produce StubReport. firstWindowAfterLogin casts the alert window to
    // StubReport to read loads.
    TMainFm::registerChild(QStringLiteral("atPieceStat"), [this](QWidget *parent) {
        ++m_made[QStringLiteral("atPieceStat")];
        return new StubReport(parent);
    });
    TMainFm::registerChild(QStringLiteral("atAlertSearch"), [this](QWidget *parent) {
        ++m_made[QStringLiteral("atAlertSearch")];
        return new StubReport(parent);
    });
}

void TestMainFormNavigation::openRule()
{
    registerWindows();
    m_form->show();
    command("atRentalManage")->trigger();
    QPointer<TChildFm> manage = m_form->CurrentChild();
    QVERIFY(dynamic_cast<StubManage *>(manage.data()));
    QCOMPARE(m_form->lbCaption->text(), QStringLiteral("出租单管理"));
    // Rental management is side-bar tag 11, the same tag that sideBar's data gives it.
    QCOMPARE(m_form->sbLeft->selectedTag(), 11);
    // The window already shown: nothing is made again.
    command("atRentalManage")->trigger();
    // Triggering the command of the window already shown leaves the count at 1 and the same window
    // current.
    QCOMPARE(m_made.value(QStringLiteral("atRentalManage")), 1);
    QCOMPARE(m_form->CurrentChild(), manage.data());

    // A search window: the management window is closed (and freed).
    command("atRentalSearch")->trigger();
    // Switching to a search window closes the management window through a deferred delete.
    // sendPostedEvents must run before the QPointer reads null.
    auto *search = dynamic_cast<StubSearch *>(m_form->CurrentChild());
    QVERIFY(search);
    QCOMPARE(m_form->sbLeft->selectedTag(), 12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(manage.isNull());
    // Gives the search a history entry, so that returning to it has a statement to replay.
    search->history.Push(0, Sql("SELECT * FROM TbRental WHERE ZTW=?", {QStringLiteral("00")}));

    // Away and back: the search window is kept, made once, and runs its statement again.
    command("atRentalManage")->trigger();
    // The freed management window is made again, so its count goes from 1 to 2.
    QCOMPARE(m_made.value(QStringLiteral("atRentalManage")), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(search->isHidden());
    // The hidden search window is reused, still made once, and replays its current entry exactly
    // once.
    command("atRentalSearch")->trigger();
    QCOMPARE(m_form->CurrentChild(), search);
    QCOMPARE(m_made.value(QStringLiteral("atRentalSearch")), 1);
    QCOMPARE(search->replays, QStringList{QStringLiteral("SELECT * FROM TbRental WHERE ZTW=?")});
    QVERIFY(search->isVisible());
    // Activating the search window rebinds the navigator to the search rows.
    QCOMPARE(m_dm->dsNavigator->dataSet(), search->rows);

    // The statistics load at once, have no side-bar item and stay alive behind the next window.
    command("atPieceStat")->trigger();
    QPointer<StubReport> report = dynamic_cast<StubReport *>(m_form->CurrentChild());
    QVERIFY(report);
    QCOMPARE(report->loads, 1);
    // A ReportHolder is not a RecordWindow, so the navigator is left without a data set.
    QCOMPARE(m_dm->dsNavigator->dataSet(), nullptr);
    command("atRentalManage")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unlike the search and management windows, the report survives the switch and is only hidden.
    QVERIFY(report);
    QVERIFY(report->isHidden());
    // m_lastManage now points at the third management window made in this test.
    QCOMPARE(m_dm->dsNavigator->dataSet(), m_lastManage->rows);
    // The application-wide hook is the current window's alone.
    QEvent ping(QEvent::User);
    // The hidden report gets nothing, because the form passes the event only to the current
    // window.
    QCoreApplication::sendEvent(m_form.data(), &ping);
    QCOMPARE(report->messages, 0);
    command("atPieceStat")->trigger();
    QPointer<StubReport> second = dynamic_cast<StubReport *>(m_form->CurrentChild());
    // Triggering atPieceStat again makes a new report instead of showing the hidden one.
    QVERIFY(second && second != report);
    QCoreApplication::sendEvent(m_form.data(), &ping);
    QCOMPARE(second->messages, 1);
    QCOMPARE(report->messages, 0);
    // None of these switches raised a message box.
    QCOMPARE(m_messages->messages.size(), 0);
}

void TestMainFormNavigation::managementWindowRefusingToCloseKeepsItsPlace()
{
    registerWindows();
    m_form->show();
    command("atRentalManage")->trigger();
    StubManage *manage = m_lastManage;
    manage->refuseClose = true;
    // The management window vetoes its close. The search factory is never called, the side bar
    // stays on tag 11 and the navigator keeps the management rows.
    command("atRentalSearch")->trigger();
    QCOMPARE(m_form->CurrentChild(), manage);
    QCOMPARE(m_made.value(QStringLiteral("atRentalSearch")), 0);
    QCOMPARE(m_form->sbLeft->selectedTag(), 11);
    QCOMPARE(m_dm->dsNavigator->dataSet(), manage->rows);
    manage->refuseClose = false;
}

void TestMainFormNavigation::sideBar_data()
{
    // The tens digit of a tag is its group plus one, and the units digit is the item's position
    // counting from 1. For example, 34 is item 4 of group 2.
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("command");
    QTest::newRow("rental manage") << 11 << 0 << "出租单管理"
                                   << "atRentalManage";
    QTest::newRow("alerts") << 13 << 0 << "跟踪报警"
                            << "atAlertSearch";
    QTest::newRow("sale search") << 22 << 1 << "出售单查询"
                                 << "atSaleSearch";
    QTest::newRow("buy search") << 34 << 2 << "房屋求购查询"
                                << "atQBuySearch";
    QTest::newRow("calculator") << 42 << 3 << "数字计算器"
                                << "atCalculate";
    QTest::newRow("base data") << 52 << 4 << "系统参数"
                               << "atBaseInfo";
    QTest::newRow("log") << 55 << 4 << "操作日志查询"
                         << "aLog";
}

void TestMainFormNavigation::sideBar()
{
    QFETCH(int, tag);
    QFETCH(int, group);
    QFETCH(QString, caption);
    QFETCH(QString, command);
    SideBar *bar = m_form->sbLeft;
    // Five groups in all, the last being the settings group, which holds tags 51 to 55.
    QCOMPARE(bar->groupCount(), 5);
    QCOMPARE(bar->groupCaption(4), QStringLiteral("系统设置"));
    // Selecting a tag opens its group. Tag 42 opens group 3.
    m_form->SelectSideItem(tag);
    QCOMPARE(bar->openGroup(), group);
    QCOMPARE(bar->selectedTag(), tag);
    // Item index is tag % 10 - 1. For tag 55 that is index 4 of group 4.
    QCOMPARE(bar->itemCaption(group, tag % 10 - 1), caption);
    // A click runs the item's command.
    QCOMPARE(TMainFm::tagCommand(tag), command);
    QCOMPARE(TMainFm::commandTag(command), tag);
    QAction *action = m_form->command(command);
    QVERIFY(action);
    QSignalSpy runs(action, &QAction::triggered);
    // A click on the item must fire the command's action exactly once.
    bar->clickTag(tag);
    QCOMPARE(runs.count(), 1);

    // The side bar stays narrower than a third of the window.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    // The splitter is asked for an even split. The side bar must still end up below a third of the
    // width, so the form limits it.
    m_form->VSplitter->setSizes({m_form->width() / 2, m_form->width() / 2});
    QCoreApplication::processEvents();
    QVERIFY2(bar->width() < m_form->width() / 3, qPrintable(QString::number(bar->width())));
}

void TestMainFormNavigation::rightsGating_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<bool>("saleBrowse");
    QTest::addColumn<bool>("salePrint");
    // Id 5 is not the administrator, so only the admin-only items differ between the first row and
    // the other two.
    QTest::newRow("administrator, every right") << 1 << true << true;
    QTest::newRow("clerk without browsing sales") << 5 << false << true;
    QTest::newRow("clerk without printing sales") << 5 << true << false;
}

void TestMainFormNavigation::rightsGating()
{
    QFETCH(int, userId);
    QFETCH(bool, saleBrowse);
    QFETCH(bool, salePrint);
    addRentals(2);
    registerWindows();
    login(userId, QStringLiteral("张丽"));
    // Replaces resource 2 after login to set browsing and printing for sales separately.
    CurrentUser.Res[2] = grant("房屋出售", saleBrowse, salePrint);
    // Everything is switched on first, so any command left disabled was turned off by ApplyRights.
    m_form->EnableAllCommands(true);
    m_form->ApplyRights();
    const bool admin = userId == 1;
    // Sale commands and side-bar tags 21 and 22 follow sale browsing. The print menu and
    // atSaleRelease follow sale printing instead.
    for (const char *name : {"atSaleManage", "atSaleSearch"})
        QCOMPARE(command(name)->isEnabled(), saleBrowse);
    for (int tag : {21, 22})
        QCOMPARE(m_form->sbLeft->isItemEnabled(tag), saleBrowse);
    QCOMPARE(m_form->PrintSaleMenu->isEnabled(), salePrint);
    QCOMPARE(command("atSaleRelease")->isEnabled(), salePrint);
    QVERIFY(command("atRentalManage")->isEnabled());
    QVERIFY(m_form->PrintRentalMenu->isEnabled());
    // These commands, and tags 51, 52, 54 and 55, are for the administrator only. Tag 53 in the
    // same group stays on for everyone.
    for (const char *name : {"atDataLink", "atBaseInfo", "atData", "aLog"})
        QCOMPARE(command(name)->isEnabled(), admin);
    for (int tag : {51, 52, 54, 55})
        QCOMPARE(m_form->sbLeft->isItemEnabled(tag), admin);
    for (int tag : {41, 42, 53})
        QVERIFY(m_form->sbLeft->isItemEnabled(tag));
    // These commands stay enabled for every user and every combination of rights.
    for (const char *name : {"atChgPwd", "atLoan", "atCalculate", "atHelp", "atTip", "atLogin", "atAlway"})
        QVERIFY2(command(name)->isEnabled(), name);

    // The key of a gated command does nothing; the record buttons still follow the current window.
    m_form->show();
    m_form->activateWindow();
    // Key clicks reach shortcuts only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.data()));
    QTest::keyClick(m_form.data(), Qt::Key_F1);
    // F1 reached the rental management factory.
    QVERIFY(m_lastManage);
    QTest::keyClick(m_form.data(), Qt::Key_F4);
    QVERIFY(m_messages->messages.isEmpty());
    // With sale browsing allowed, F4 opens a sale window that no stub factory made.
    if (saleBrowse) {
        // The program's own sale window.
        QVERIFY(m_form->CurrentChild() != m_lastManage.data());
        return;
    }
    // A gated F4 leaves the management window current, and its record buttons keep working.
    QCOMPARE(m_form->CurrentChild(), m_lastManage.data());
    QVERIFY(command("btnAdd")->isEnabled());
    QVERIFY(command("btnNext")->isEnabled());
}

void TestMainFormNavigation::dataMaintenanceIsTheAdministrators()
{
    // No ApplyRights follows, so the administrator check happens when the command is triggered. It
    // shows an information message and opens no window.
    login(5, QStringLiteral("张丽"));
    command("atData")->trigger();
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->lastText(), QStringLiteral("只有管理员才能使用此功能，请以管理员身份登录。"));
    QCOMPARE(m_messages->messages[0].icon, Messages::Icon::Information);
    QCOMPARE(m_form->CurrentChild(), nullptr);
}

void TestMainFormNavigation::navigatorButtonStates()
{
    // Mask order: first prior next last add delete edit save cancel refresh.
    auto mask = [this] {
        QString out;
        for (const char *name : {"btnFirst", "btnPrev", "btnNext", "btnLast", "btnAdd", "btnDel", "btnEdit", "btnSave",
                                 "btnCancel", "btnRefresh"})
            out += command(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    };
    // Before any window is open, every button is off.
    QCOMPARE(mask(), QStringLiteral("0000000000"));
    // Pressed without a data set: nothing happens.
    m_form->pressNavigator(DataNavigator::Insert);
    addRentals(3);
    registerWindows();
    command("atRentalManage")->trigger();
    DataSet *rows = m_lastManage->rows;
    // On the first of three rows: first and prior off, next and last on, add, delete and edit on,
    // save and cancel off, refresh on.
    QCOMPARE(mask(), QStringLiteral("0011111001"));
    command("btnNext")->trigger();
    QCOMPARE(rows->asText(QStringLiteral("SJH")), QStringLiteral("00000002"));
    // On the middle row every movement button is on.
    QCOMPARE(mask(), QStringLiteral("1111111001"));
    command("btnLast")->trigger();
    // On the last row next and last go off.
    QCOMPARE(mask(), QStringLiteral("1100111001"));
    command("btnEdit")->trigger();
    QCOMPARE(rows->state(), DataSet::State::Edit);
    // From add onwards while editing: add and delete on, edit off, save, cancel and refresh on.
    QCOMPARE(mask().mid(4), QStringLiteral("110111"));
    rows->setValue(QStringLiteral("FWDZ"), QStringLiteral("幸福路1号"));
    command("btnSave")->trigger();
    QCOMPARE(rows->state(), DataSet::State::Browse);
    // The save went to 00000003 because btnLast had moved there.
    QCOMPARE(m_dm->GetValue(Sql("SELECT FWDZ FROM TbRental WHERE SJH='00000003'"), QStringLiteral("FWDZ")),
             QStringLiteral("幸福路1号"));
    command("btnAdd")->trigger();
    QCOMPARE(rows->state(), DataSet::State::Insert);
    command("btnCancel")->trigger();
    QCOMPARE(rows->state(), DataSet::State::Browse);
    // Delete asks first; Cancel deletes nothing, OK deletes the row.
    m_messages->setNextAnswer(Messages::Answer::Cancel);
    command("btnDel")->trigger();
    QCOMPARE(m_messages->lastText(), QStringLiteral("确定要删除记录吗？"));
    QCOMPARE(m_messages->messages.last().icon, Messages::Icon::Question);
    QCOMPARE(m_messages->messages.last().buttons, Messages::Buttons::OkCancel);
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("3"));
    m_messages->setNextAnswer(Messages::Answer::Ok);
    command("btnDel")->trigger();
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("2"));
    // Another window without a data set leaves every button off.
    TMainFm::registerChild(QStringLiteral("atLoan"), [](QWidget *parent) { return new TChildFm(parent); });
    command("atLoan")->trigger();
    QCOMPARE(mask(), QStringLiteral("0000000000"));
}

void TestMainFormNavigation::handOverToManagementWindow_data()
{
    QTest::addColumn<bool>("matchSide");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("opens");
    QTest::newRow("edit from the result") << false << int(DataNavigator::Edit) << "atRentalManage";
    QTest::newRow("edit from the match grid") << true << int(DataNavigator::Edit) << "atQRentalManage";
    QTest::newRow("insert from the result") << false << int(DataNavigator::Insert) << "atRentalManage";
}

void TestMainFormNavigation::handOverToManagementWindow()
{
    QFETCH(bool, matchSide);
    QFETCH(int, button);
    QFETCH(QString, opens);
    addRentals(3);
    registerWindows();
    command("atRentalSearch")->trigger();
    auto *search = dynamic_cast<StubSearch *>(m_form->CurrentChild());
    QVERIFY(search);
    // Insert is already reported as enabled when the search opens.
    QVERIFY(search->popupAdd);
    search->rows->last();
    const qint64 resultId = search->rows->currentId();
    // For example, if the last row's id is 3, matched becomes 2 and the match side must hand over
    // 2.
    search->matched = resultId - 1;
    // The side decides both the management command and the id handed over.
    m_form->pressNavigator(DataNavigator::Button(button), matchSide ? GridSide::Match : GridSide::Search);

    StubManage *manage = m_lastManage;
    QVERIFY(manage);
    QCOMPARE(m_form->CurrentChild(), manage);
    // The form tags each child with the property "command", holding the command that opened it.
    QCOMPARE(manage->property("command").toString(), opens);
    const qint64 expectedId = matchSide ? resultId - 1 : resultId;
    QCOMPARE(manage->openedOn, expectedId);
    // The press acts on the management window's rows, on the handed row.
    QCOMPARE(m_dm->dsNavigator->dataSet(), manage->rows);
    // The press is carried out on the management rows: Edit on the handed row, Insert as a new
    // row. The search rows stay in Browse.
    if (button == DataNavigator::Edit) {
        QCOMPARE(manage->rows->state(), DataSet::State::Edit);
        QCOMPARE(manage->rows->currentId(), expectedId);
    } else {
        QCOMPARE(manage->rows->state(), DataSet::State::Insert);
    }
    QCOMPARE(search->rows->state(), DataSet::State::Browse);
}

void TestMainFormNavigation::recordLogEntries_data()
{
    QTest::addColumn<bool>("keepLog");
    QTest::newRow("logging on") << true;
    QTest::newRow("logging off") << false;
}

void TestMainFormNavigation::recordLogEntries()
{
    QFETCH(bool, keepLog);
    // CZRZ decides whether any log row is written.
    SysOptions.CZRZ = keepLog;
    addRentals(2);
    registerWindows();
    // A name containing an apostrophe must reach CZRY unchanged.
    login(3, QStringLiteral("O'Brien 张"));
    command("atRentalManage")->trigger();
    command("btnAdd")->trigger();
    command("btnCancel")->trigger();
    // Moves to 00000002 before editing, so that row is the one modified and then deleted.
    command("btnNext")->trigger();
    command("btnEdit")->trigger();
    command("btnCancel")->trigger();
    // Cancelled rows were never stored: nothing is logged for them.
    QCOMPARE(logLines(), QStringList());
    command("btnEdit")->trigger();
    command("btnSave")->trigger();
    // The delete entry comes before the question, so a cancelled delete is logged too.
    m_messages->setNextAnswer(Messages::Answer::Cancel);
    command("btnDel")->trigger();
    command("btnAdd")->trigger();
    // Gives the new row SJH 00000003. Its logged detail is still a single space, as the expected
    // list shows.
    m_lastManage->rows->setValue(QStringLiteral("SJH"), QStringLiteral("00000003"));
    command("btnSave")->trigger();
    const QString user = QStringLiteral("O'Brien 张");
    const QStringList expected = keepLog ? QStringList{user + QStringLiteral("|修改出租单|收件号：00000002"),
                                                       user + QStringLiteral("|删除出租单|收件号：00000002"),
                                                       user + QStringLiteral("|新增出租单| ")}
                                         : QStringList{};
    QCOMPARE(logLines(), expected);
    // A search window's rows are not logged; the edit it hands over is, once saved.
    command("atRentalSearch")->trigger();
    // Editing from the search hands over to a new management window. Nothing is logged until the
    // save.
    command("btnEdit")->trigger();
    QCOMPARE(logLines().size(), expected.size());
    command("btnSave")->trigger();
    QCOMPARE(logLines().size(), expected.size() + (keepLog ? 1 : 0));
}

void TestMainFormNavigation::historyButtons()
{
    registerWindows();
    command("atRentalSearch")->trigger();
    auto *search = dynamic_cast<StubSearch *>(m_form->CurrentChild());
    QVERIFY(search);
    QVERIFY(!command("btnForword")->isEnabled());
    QVERIFY(!command("btnBackword")->isEnabled());
    search->history.Push(0, Sql("SELECT 1"));
    search->history.Push(0, Sql("SELECT 2"));
    // Pushing directly does not notify the form, so the toolbar is refreshed by hand.
    m_form->RefreshToolbar();
    QVERIFY(command("btnForword")->isEnabled());
    QVERIFY(!command("btnBackword")->isEnabled());
    // The first press replays the older statement, SELECT 1. After two further back presses there
    // are four replays in all.
    command("btnForword")->trigger();
    QCOMPARE(search->replays.last(), QStringLiteral("SELECT 1"));
    QVERIFY(command("btnBackword")->isEnabled());
    // Past the oldest: the same statement again, and 前进 goes off.
    command("btnForword")->trigger();
    QCOMPARE(search->replays.last(), QStringLiteral("SELECT 1"));
    QVERIFY(!command("btnForword")->isEnabled());
    command("btnBackword")->trigger();
    QCOMPARE(search->replays.last(), QStringLiteral("SELECT 1"));
    command("btnBackword")->trigger();
    QCOMPARE(search->replays.last(), QStringLiteral("SELECT 2"));
    QCOMPARE(search->replays.size(), 4);
}

void TestMainFormNavigation::exportFollowsTheWindow()
{
    registerWindows();
    // Export is enabled only while the current window is an ExportSource, and the management stub
    // is not one.
    QVERIFY(!command("btnExp")->isEnabled());
    command("atRentalManage")->trigger();
    QVERIFY(!command("btnExp")->isEnabled());
    command("atRentalSearch")->trigger();
    QVERIFY(command("btnExp")->isEnabled());
    command("btnExp")->trigger();
    QCOMPARE(dynamic_cast<StubSearch *>(m_form->CurrentChild())->exports, 1);
}

void TestMainFormNavigation::relogin()
{
    // A clerk who may not browse sales, in the file's rights table.
    m_dm->ExecSql(Sql("INSERT INTO TbUser (Id, YHXM, YHMM, SSFD) VALUES (7, '王五', '', '')"));
    // Gives user 7 the default rights, then takes away browsing for Sort=2.
    CreateDefaultRights(7);
    m_dm->ExecSql(Sql("UPDATE TbRes SET LLQX=0 WHERE YHID=7 AND Sort=2"));
    registerWindows();
    command("atRentalManage")->trigger();
    StubManage *current = m_lastManage;
    QList<bool> asked;
    bool accept = false;
    // Accepting switches CurrentUser to 7 inside the dialog stub. The rights that follow come from
    // TbRes for that user.
    TMainFm::setLoginDialog([&](bool allowChooseUser) {
        asked << allowChooseUser;
        if (accept) {
            CurrentUser.Id = 7;
            CurrentUser.YHXM = QStringLiteral("王五");
        }
        return accept;
    });
    command("atLogin")->trigger();
    // The re-login dialog is always opened with user choice allowed.
    QCOMPARE(asked, QList<bool>{true});
    // A cancelled dialog changes neither the user nor the rights.
    QCOMPARE(CurrentUser.YHXM, QStringLiteral("admin"));
    QVERIFY(command("atSaleManage")->isEnabled());
    accept = true;
    command("atLogin")->trigger();
    QCOMPARE(asked, (QList<bool>{true, true}));
    QVERIFY(!command("atSaleManage")->isEnabled());
    QVERIFY(!command("aLog")->isEnabled());
    QVERIFY(command("atRentalManage")->isEnabled());
    auto *panel = m_form->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel2"));
    // The status bar panel shows the newly logged-in user.
    QCOMPARE(panel->text(), QStringLiteral("登录用户：王五"));
    // The current window and the working file stay.
    QCOMPARE(m_form->CurrentChild(), current);

    // Once the clerk may no longer browse rentals, the window goes even when it would refuse to close.
    m_dm->ExecSql(Sql("UPDATE TbRes SET LLQX=0 WHERE YHID=7 AND Sort=1"));
    // Once Sort=1 browsing is removed, re-login deletes the window despite its veto. The form is
    // left with no current window, no navigator set and an empty caption.
    QPointer<StubManage> refusing = current;
    refusing->refuseClose = true;
    command("atLogin")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(refusing.isNull());
    QCOMPARE(m_form->CurrentChild(), nullptr);
    QCOMPARE(m_dm->dsNavigator->dataSet(), nullptr);
    QVERIFY(m_form->lbCaption->text().isEmpty());
}

void TestMainFormNavigation::stepAwayAndResume()
{
    registerWindows();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    QList<bool> asked;
    bool accept = false;
    TMainFm::setLoginDialog([&](bool allowChooseUser) {
        asked << allowChooseUser;
        return accept;
    });
    command("atAlway")->trigger();
    // Away mode minimises the form and hides its central widget.
    QVERIFY(m_form->AwayMode);
    QVERIFY(m_form->windowState() & Qt::WindowMinimized);
    QVERIFY(m_form->centralWidget()->isHidden());

    // Restored, the password is asked for the current user alone; Cancel minimises again.
    m_form->setWindowState(Qt::WindowNoState);
    // The restore is handled asynchronously. false means only the current user's password is asked
    // for.
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.first(), false);
    QTRY_VERIFY(m_form->windowState() & Qt::WindowMinimized);
    QVERIFY(m_form->AwayMode);
    QVERIFY(m_form->centralWidget()->isHidden());

    accept = true;
    m_form->setWindowState(Qt::WindowNoState);
    // An accepted password leaves away mode and shows the form again.
    QTRY_COMPARE(asked.size(), 2);
    QTRY_VERIFY(!m_form->AwayMode);
    QVERIFY(!(m_form->windowState() & Qt::WindowMinimized));
    QVERIFY(m_form->centralWidget()->isVisible());
}

void TestMainFormNavigation::firstWindowAfterLogin_data()
{
    QTest::addColumn<int>("alertInDays"); // -1 = no alert
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("opens");
    // An alert opens atAlertSearch only when the flag is set, the state is 01 and the date is 0 to
    // 7 days ahead. Eight days ahead, yesterday, a cleared flag or state 00 all fall back to
    // atRentalManage.
    QTest::newRow("no alert") << -1 << true << "01"
                              << "atRentalManage";
    QTest::newRow("alert today") << 0 << true << "01"
                                 << "atAlertSearch";
    QTest::newRow("alert in seven days") << 7 << true << "01"
                                         << "atAlertSearch";
    QTest::newRow("alert in eight days") << 8 << true << "01"
                                         << "atRentalManage";
    QTest::newRow("alert yesterday") << -2 << true << "01"
                                     << "atRentalManage";
    QTest::newRow("flag cleared") << 3 << false << "01"
                                  << "atRentalManage";
    QTest::newRow("house not let") << 3 << true << "00"
                                   << "atRentalManage";
}

void TestMainFormNavigation::firstWindowAfterLogin()
{
    QFETCH(int, alertInDays);
    QFETCH(bool, flag);
    QFETCH(QString, state);
    QFETCH(QString, opens);
    if (alertInDays != -1) {
        // -1 already means no row, so -2 stands for yesterday, an offset of -1 day.
        const int days = alertInDays == -2 ? -1 : alertInDays;
        m_dm->ExecSql(
            Sql(QStringLiteral("INSERT INTO TbRental (SJH, ZTW, GZBJBZ, GZBJRQ) VALUES ('00000001', ?, ?, ?)"),
                {state, flag ? 1 : 0, QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"))}));
    }
    registerWindows();
    m_form->EnableAllCommands(true);
    m_form->ApplyRights();
    m_form->openFirstWindow();
    QVERIFY(m_form->CurrentChild());
    QCOMPARE(m_form->CurrentChild()->property("command").toString(), opens);
    if (opens == QLatin1String("atAlertSearch")) {
        QCOMPARE(dynamic_cast<StubReport *>(m_form->CurrentChild())->loads, 1);
        // The alert window is loaded once and selects side-bar tag 13.
        QCOMPARE(m_form->sbLeft->selectedTag(), 13);
    }
    // A user who may not open the rental windows gets none of them.
    m_form->openChild(QStringLiteral("atPieceStat"));
    CurrentUser.Res[1].LLQX = false;
    m_form->ApplyRights();
    const TChildFm *before = m_form->CurrentChild();
    m_form->openFirstWindow();
    QCOMPARE(m_form->CurrentChild(), before);
}

// QTEST_MAIN supplies main. The moc include is needed because Q_OBJECT classes are declared in
// this .cpp.
QTEST_MAIN(TestMainFormNavigation)
#include "TestMainFormNavigation.moc"
