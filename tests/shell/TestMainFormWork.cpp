/*
 * Data-driven QtTest cases that drive the real main window on a real data file, open child windows
 * by triggering their command actions, and check the current child, its row state, the stored rows
 * and the log. Each test row gets a fresh main window from init and loses it in cleanup, so rows
 * share nothing but the rows they insert themselves. The login dialog is replaced by a scripted
 * function, and message boxes are answered from a queue in m_messages, so one row can script a
 * whole login, save question or exit question. The small helpers all read whatever child window is
 * current at the moment they are called.
 */
#include "components/DataGridModel.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"
#include "search/SearchChildForm.h"
#include "shell/DesktopChildForm.h"
#include "shell/MainForm.h"
#include "support/MainWindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace brel;
using namespace brel::test;

// The main window with the program's real windows on a real data file: who
// may keep which window after another login, what happens to a row being
// typed when its window is left, and the record commands' keys inside boxes.
class TestMainFormWork : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowsAfterLogin_data();
    void windowsAfterLogin();
    void leavingARowBeingTyped_data();
    void leavingARowBeingTyped();
    void leavingARowLeftAsItWas_data();
    void leavingARowLeftAsItWas();
    void recordKeysInBoxes_data();
    void recordKeysInBoxes();

private:
    // Inserts one TbRental row where only the receipt number and branch vary: rent 1500, contact
    // 王先生 with an 11-digit phone, status "00", entered by admin today. Returns the new row's id.
    qint64 addRental(const QString &receiptNo, const QString &branch);
    QStringList logLines() { return test::logLines(*m_dm); }
    // Empty when there is no form or no current child, so a row expecting no window compares equal
    // to an empty expected string.
    QString currentCommand() const
    {
        return m_form && m_form->CurrentChild() ? m_form->CurrentChild()->property("command").toString() : QString();
    }
    // Callers use this only while a record window is current.
    DataSet *rows() const { return qobject_cast<RecordWindow *>(m_form->CurrentChild())->navigatorDataSet(); }
    // qFatal aborts the whole run when the box is missing, so a renamed box fails loudly instead
    // of passing a null pointer on.
    template <typename T = QLineEdit> T *box(const char *name) const
    {
        T *w = m_form->CurrentChild()->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no box %s", name);
        return w;
    }
};

void TestMainFormWork::init()
{
    // Runs for every row after the window starts, so every row sees CZRZ set.
    startMainWindow();
    SysOptions.CZRZ = true;
}

void TestMainFormWork::cleanup()
{
    stopMainWindow();
}

qint64 TestMainFormWork::addRental(const QString &receiptNo, const QString &branch)
{
    return insertRow(*m_dm, QStringLiteral("TbRental"),
                     {{QStringLiteral("SJH"), receiptNo},
                      {QStringLiteral("FWDZ"), QStringLiteral("解放路12号")},
                      {QStringLiteral("DGDZ"), QStringLiteral("解放路")},
                      {QStringLiteral("ZJ"), 1500.0},
                      {QStringLiteral("LXR"), QStringLiteral("王先生")},
                      {QStringLiteral("LXRDH1"), QStringLiteral("13900001111")},
                      {QStringLiteral("ZTW"), QStringLiteral("00")},
                      {QStringLiteral("SSFD"), branch},
                      {QStringLiteral("LRR"), QStringLiteral("admin")},
                      {QStringLiteral("LRRQ"), QDate::currentDate()},
                      {QStringLiteral("CZJG"), 0.0},
                      {QStringLiteral("YJJE"), 0.0}});
}

void TestMainFormWork::windowsAfterLogin_data()
{
    QTest::addColumn<QString>("before");  // the windows the administrator opened, the last left open
    QTest::addColumn<QString>("revoked"); // a right the clerk lacks: "column group", empty for none
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("after"); // the window shown after the login, empty for none
    QTest::addColumn<int>("adds");      // 新增 after the login: 1 on, 0 off, -1 not looked at

    // The administrator's windows never stay for a clerk: the first window of a login opens instead.
    for (const char *admin : {"atBaseInfo", "aLog", "atData", "atDataLink"})
        QTest::addRow("%s, clerk", admin) << admin << "" << false << "atRentalManage" << 1;
    // A clerk allowed to browse keeps the register, and adding stays on.
    QTest::newRow("rental register, clerk may browse") << "atRentalManage"
                                                       << "" << true << "atRentalManage" << 1;
    // With LLQX cleared for sort 1, the rental register is dropped and nothing replaces it, so no
    // window is shown and add is off.
    QTest::newRow("rental register, clerk may not browse") << "atRentalManage"
                                                           << "LLQX 1" << false << "" << 0;
    QTest::newRow("rental search, clerk may not browse") << "atRentalSearch"
                                                         << "LLQX 1" << false << "" << 0;
    // Clearing sort 2 drops the sale window, but the rental register, still allowed, opens as the
    // first window.
    QTest::newRow("sale register, clerk may not browse") << "atSaleManage"
                                                         << "LLQX 2" << false << "atRentalManage" << 1;
    QTest::newRow("sale search, clerk may not browse") << "atSaleSearch"
                                                       << "LLQX 2" << false << "atRentalManage" << 1;
    // XZQX cleared for sort 3 keeps the request window but turns add off.
    QTest::newRow("rent requests, clerk may not add") << "atQRentalManage"
                                                      << "XZQX 3" << true << "atQRentalManage" << 0;
    QTest::newRow("buy requests, clerk may add") << "atQBuyManage"
                                                 << "" << true << "atQBuyManage" << 1;
    // Search windows are made anew for another user: their columns are laid out for the user they serve.
    QTest::newRow("rental search, clerk may browse") << "atRentalSearch"
                                                     << "" << false << "atRentalSearch" << -1;
    // Both windows go: the search because the user changed, and 系统参数 as an administrator window.
    // The rental register opens instead.
    QTest::newRow("rental search behind 系统参数, clerk may browse") << "atRentalSearch atBaseInfo"
                                                                     << "" << false << "atRentalManage" << 1;
    QTest::newRow("rental search behind 系统参数, clerk may not browse") << "atRentalSearch atBaseInfo"
                                                                         << "LLQX 1" << false << "" << 0;
    // The calculator stays, and it has no add.
    QTest::newRow("loan calculator, clerk") << "atLoan"
                                            << "" << true << "atLoan" << 0;
}

// Builds the clerk with its rights, opens the administrator's windows, then logs in as the clerk.
// It then checks which windows survive, what is shown, and that contacts and the fine address are
// hidden.
void TestMainFormWork::windowsAfterLogin()
{
    QFETCH(QString, before);
    QFETCH(QString, revoked);
    QFETCH(bool, kept);
    QFETCH(QString, after);
    QFETCH(int, adds);
    // A row of another branch: the clerk may not see its contacts.
    addRental(QStringLiteral("A1"), QStringLiteral("涧西分店"));
    m_dm->ExecSql(Sql("INSERT INTO TbUser (Id, YHXM, YHMM, SSFD) VALUES (7, '王五', '', '中州路总店')"));
    CreateDefaultRights(7);
    // "LLQX 1" becomes UPDATE TbRes SET LLQX=0 WHERE YHID=7 AND Sort=1. The column name is spliced
    // into the SQL text, and the sort is bound as a parameter.
    if (!revoked.isEmpty()) {
        const QStringList parts = revoked.split(QLatin1Char(' '));
        m_dm->ExecSql(
            Sql(QStringLiteral("UPDATE TbRes SET %1=0 WHERE YHID=7 AND Sort=?").arg(parts[0]), {parts[1].toInt()}));
    }
    QPointer<TSearchChildFm> search;
    for (const QString &opened : before.split(QLatin1Char(' '))) {
        command(opened.toLatin1().constData())->trigger();
        QCOMPARE(currentCommand(), opened);
        // Area 0 is searched and the detail opened, so a populated search window exists before the
        // login.
        if (opened == QLatin1String("atRentalSearch")) {
            search = qobject_cast<TSearchChildFm *>(m_form->CurrentChild());
            search->setAreaIndex(0);
            search->btnStart->click();
            search->pDetail->trigger();
            QCOMPARE(search->navigatorDataSet()->asText(QStringLiteral("SJH")), QStringLiteral("A1"));
            // The administrator sees the full address.
            QCOMPARE(search->dgSearch->gridModel()->cellText(
                         0, search->dgSearch->columnOfCaption(QStringLiteral("房屋地址"))),
                     QStringLiteral("解放路12号"));
        }
    }
    // QPointer becomes null once the window is deleted, which is how "not kept" is told apart from
    // "hidden".
    QPointer<TChildFm> window = m_form->CurrentChild();
    // Only messages raised by the login itself are compared below.
    m_messages->clear();

    // Makes user 7 current and accepts without showing any dialog.
    TMainFm::setLoginDialog([](bool) {
        CurrentUser.Id = 7;
        CurrentUser.YHXM = QStringLiteral("王五");
        CurrentUser.SSFD = QStringLiteral("中州路总店");
        return true;
    });
    command("atLogin")->trigger();
    // Windows closed with deleteLater are destroyed now, so the QPointers below reflect the login.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(window.isNull(), !kept);
    // Nor is the administrator's search window, shown or kept behind, handed to the clerk.
    QVERIFY(search.isNull());
    QCOMPARE(currentCommand(), after);
    if (kept)
        QCOMPARE(m_form->CurrentChild(), window.data());
    QCOMPARE(m_messages->texts(), QStringList());
    // A value of -1 skips the check.
    if (adds >= 0)
        QCOMPARE(command("btnAdd")->isEnabled(), adds == 1);
    // What stays of the administrator's work hides the contacts from the clerk.
    if (after == QLatin1String("atRentalManage")) {
        QCOMPARE(rows()->asText(QStringLiteral("SJH")), QStringLiteral("A1"));
        QCOMPARE(box("edLXRDH")->text(), QString(11, QLatin1Char('*')));
        QVERIFY(!command("btnEdit")->isEnabled());
    }
    // A window the clerk may not open is not there to come back to either.
    const QString last = before.section(QLatin1Char(' '), -1);
    // Only for windows dropped for a missing right: triggering the command again must not bring
    // them back.
    if (!kept && !revoked.isEmpty()) {
        command(last.toLatin1().constData())->trigger();
        QVERIFY(currentCommand() != last);
    }
    // Where the administrator searched, the clerk searching reads only the rough address.
    if (before.startsWith(QLatin1String("atRentalSearch")) && revoked.isEmpty()) {
        command("atRentalSearch")->trigger();
        auto *now = qobject_cast<TSearchChildFm *>(m_form->CurrentChild());
        QVERIFY(now);
        now->setAreaIndex(0);
        now->btnStart->click();
        now->pDetail->trigger();
        QCOMPARE(now->navigatorDataSet()->asText(QStringLiteral("SJH")), QStringLiteral("A1"));
        QCOMPARE(now->dgSearch->gridModel()->cellText(0, now->dgSearch->columnOfCaption(QStringLiteral("房屋地址"))),
                 QStringLiteral("解放路"));
    }
}

namespace {
// The ways of leaving a window, stored as int in the test data.
enum Way { OtherWindow, Login, Quit, StepAway };
}

// Crosses 4 ways, 3 answers and 3 row kinds into 36 rows, named "way, row, answer".
void TestMainFormWork::leavingARowBeingTyped_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("row");

    const QList<QPair<Way, const char *>> ways = {
        {OtherWindow, "other window"}, {Login, "login"}, {Quit, "quit"}, {StepAway, "step away"}};
    const QList<QPair<Messages::Answer, const char *>> answers = {
        {Messages::Answer::Yes, "是"}, {Messages::Answer::No, "否"}, {Messages::Answer::Cancel, "取消"}};
    for (const auto &way : ways)
        for (const auto &answer : answers)
            for (const char *row : {"new", "new failing a check", "edited"})
                QTest::addRow("%s, %s, %s", way.second, row, answer.second)
                    << int(way.first) << int(answer.first) << row;
}

// Starts a row in the rental register, leaves it one of four ways, and answers the save question
// with 是, 否 or 取消. It then checks the data file, the log and whether the way out went ahead.
void TestMainFormWork::leavingARowBeingTyped()
{
    QFETCH(int, way);
    QFETCH(int, answer);
    QFETCH(QString, row);
    // The id lets the edited row's contact be read back directly.
    const qint64 id = addRental(QStringLiteral("A1"), QString());
    int logins = 0;
    // Counts dialog calls, so a cancelled login shows as zero.
    TMainFm::setLoginDialog([&logins](bool) {
        ++logins;
        return true;
    });
    command("atRentalManage")->trigger();
    QPointer<TChildFm> window = m_form->CurrentChild();
    QVERIFY(window);
    // Edited rows swap 王先生 for 李四. New rows get an address and rent, and only "new" also gets a
    // contact; "new failing a check" leaves 联系人 empty so saving it is refused.
    if (row == QLatin1String("edited")) {
        command("btnEdit")->trigger();
        clearBox(box("edLXR"));
        typeText(box("edLXR"), QStringLiteral("李四"));
    } else {
        command("btnAdd")->trigger();
        typeText(box("edFWDZ"), QStringLiteral("人民路8号"));
        typeText(box("edZJ"), QStringLiteral("2000"));
        if (row == QLatin1String("new"))
            typeText(box("edLXR"), QStringLiteral("张"));
    }
    // Kept to prove a cancelled leave left the row exactly as it was.
    const DataSet::State typing = rows()->state();
    m_messages->clear();
    // This answer is used by the save question.
    m_messages->setNextAnswer(Messages::Answer(answer));

    switch (Way(way)) {
    case OtherWindow:
        command("atLoan")->trigger();
        break;
    case Login:
        command("atLogin")->trigger();
        break;
    case Quit:
        // Quit asks its exit question first. Ok is queued ahead, which puts the save question at
        // index 1.
        m_messages->answers.prepend(Messages::Answer::Ok); // 确定 to the exit question
        m_form->close();
        break;
    case StepAway:
        command("atAlway")->trigger();
        break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Example: 是 on "new failing a check" gives saves false and goesOn false, so it behaves like
    // 取消. 否 gives goesOn true and saves nothing.
    const bool saves = answer == int(Messages::Answer::Yes) && row != QLatin1String("new failing a check");
    const bool goesOn = saves || answer == int(Messages::Answer::No);
    // The question, with its three answers, came first.
    const int question = way == Quit ? 1 : 0;
    QVERIFY(m_messages->messages.size() > question);
    QCOMPARE(m_messages->messages.at(question).text, QStringLiteral("当前记录已修改，是否保存？"));
    QCOMPARE(m_messages->messages.at(question).buttons, Messages::Buttons::YesNoCancel);

    // The data file holds exactly what was saved; the log names only that.
    const bool added = saves && row == QLatin1String("new");
    // Only a saved new row makes a second row. Every other case leaves just A1.
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")),
             added ? QStringLiteral("2") : QStringLiteral("1"));
    QCOMPARE(m_dm->GetValue(Sql("SELECT LXR FROM TbRental WHERE ID = ?", {id}), QStringLiteral("LXR")),
             saves && row == QLatin1String("edited") ? QStringLiteral("李四") : QStringLiteral("王先生"));
    if (added)
        QCOMPARE(m_dm->GetValue(Sql("SELECT LXR FROM TbRental WHERE ID <> ?", {id}), QStringLiteral("LXR")),
                 QStringLiteral("张"));
    // A new row logs "新增出租单| ", and a saved edit logs "修改出租单|收件号：A1". Anything else logs nothing.
    QStringList log;
    if (added)
        log << QStringLiteral("新增出租单| ");
    else if (saves)
        log << QStringLiteral("修改出租单|收件号：A1");
    QCOMPARE(logLines(), log);

    // Reached for 取消, and for 是 whose save was refused.
    if (!goesOn) {
        // Nothing of the way out happened: the row is still being typed where it was.
        QVERIFY(m_form);
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->CurrentChild(), window.data());
        QCOMPARE(rows()->state(), typing);
        QCOMPARE(logins, 0);
        QVERIFY(!m_form->AwayMode);
        // The refused save ends by showing the not-empty message for 联系人.
        if (answer == int(Messages::Answer::Yes))
            QCOMPARE(m_messages->lastText(), notEmptyMessage(QStringLiteral("联系人")));
        return;
    }
    // Exactly one save question was asked, after the exit question for Quit, with no second
    // prompt.
    QCOMPARE(m_messages->messages.size(), question + 1);
    switch (Way(way)) {
    case OtherWindow:
        QVERIFY(window.isNull());
        QCOMPARE(currentCommand(), QStringLiteral("atLoan"));
        break;
    // The login keeps the register open, but the typed row is no longer in progress.
    case Login:
        QCOMPARE(logins, 1);
        QCOMPARE(m_form->CurrentChild(), window.data());
        QCOMPARE(rows()->state(), DataSet::State::Browse);
        break;
    case Quit:
        // Closing may delete the form or only hide it; either counts.
        QVERIFY(m_form.isNull() || !m_form->isVisible());
        break;
    case StepAway:
        QVERIFY(m_form->AwayMode);
        QCOMPARE(m_form->CurrentChild(), window.data());
        QCOMPARE(rows()->state(), DataSet::State::Browse);
        break;
    }
}

// Three ways times two kinds of untouched edit make six rows. StepAway is not among them.
void TestMainFormWork::leavingARowLeftAsItWas_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("typed"); // typed into 联系人 after 修改; empty: nothing

    const QList<QPair<Way, const char *>> ways = {{OtherWindow, "other window"}, {Login, "login"}, {Quit, "quit"}};
    for (const auto &way : ways) {
        QTest::addRow("%s, opened for editing only", way.second) << int(way.first) << QString();
        QTest::addRow("%s, the same text typed again", way.second) << int(way.first) << QStringLiteral("王先生");
    }
}

// A row opened for editing (a double-click in a search grid does so) and
// left as it was holds nothing to lose: no question, nothing written.
void TestMainFormWork::leavingARowLeftAsItWas()
{
    QFETCH(int, way);
    QFETCH(QString, typed);
    addRental(QStringLiteral("A1"), QString());
    TMainFm::setLoginDialog([](bool) { return true; });
    command("atRentalManage")->trigger();
    QPointer<TChildFm> window = m_form->CurrentChild();
    command("btnEdit")->trigger();
    QCOMPARE(rows()->state(), DataSet::State::Edit);
    // Retypes the same contact, then moves focus to edZJ so the typing is finished before leaving.
    if (!typed.isEmpty()) {
        clearBox(box("edLXR"));
        typeText(box("edLXR"), typed);
        box("edZJ")->setFocus();
    }
    m_messages->clear();
    switch (Way(way)) {
    case OtherWindow:
        command("atLoan")->trigger();
        break;
    case Login:
        command("atLogin")->trigger();
        break;
    // Covers Quit, the only other way in these rows.
    default:
        m_messages->setNextAnswer(Messages::Answer::Ok); // 确定 to the exit question
        m_form->close();
        break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList asked;
    for (const auto &message : std::as_const(m_messages->messages))
        asked << message.text;
    // On failure, prints every text asked, joined by '|'.
    QVERIFY2(!asked.contains(QStringLiteral("当前记录已修改，是否保存？")), qPrintable(asked.join(QLatin1Char('|'))));
    QCOMPARE(logLines(), QStringList());
    if (way == OtherWindow)
        QCOMPARE(currentCommand(), QStringLiteral("atLoan"));
    else if (way == Login)
        QCOMPARE(rows()->state(), DataSet::State::Browse);
    else
        QVERIFY(m_form.isNull() || !m_form->isVisible());
}

// 4 boxes × 6 keys, 2 search boxes × 2 keys, plus the copy row: 29 rows.
void TestMainFormWork::recordKeysInBoxes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus");  // object name of the box, "memo" for a memo box added to the form
    QTest::addColumn<QString>("before"); // "edit" to start from a row being edited
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("result"); // command of the window then shown and its row state, or what was asked

    // The record commands' keys: Ctrl+A add, E edit, D delete, S save, C cancel, R refresh.
    const QKeySequence add(Qt::CTRL | Qt::Key_A), edit(Qt::CTRL | Qt::Key_E), del(Qt::CTRL | Qt::Key_D);
    const QKeySequence save(Qt::CTRL | Qt::Key_S), cancel(Qt::CTRL | Qt::Key_C), refresh(Qt::CTRL | Qt::Key_R);
    for (const char *focus : {"edLXR", "edJFRQ", "edQY", "memo"}) {
        QTest::addRow("新增 in %s", focus) << "atRentalManage" << focus << "" << add << "atRentalManage insert";
        QTest::addRow("修改 in %s", focus) << "atRentalManage" << focus << "" << edit << "atRentalManage edit";
        // Only the delete question is expected. Cancel is its answer, so nothing is deleted.
        QTest::addRow("删除 in %s", focus) << "atRentalManage" << focus << "" << del << "确定要删除记录吗？";
        QTest::addRow("保存 in %s", focus) << "atRentalManage" << focus << "edit" << save << "atRentalManage saved";
        QTest::addRow("取消 in %s", focus) << "atRentalManage" << focus << "edit" << cancel << "atRentalManage browse";
        QTest::addRow("刷新 in %s", focus) << "atRentalManage" << focus << "" << refresh << "atRentalManage 2 rows";
    }
    // From the search window, add and edit switch to the rental register.
    for (const char *focus : {"dgSearch", "edSJH"}) {
        QTest::addRow("新增 in search %s", focus) << "atRentalSearch" << focus << "" << add << "atRentalManage insert";
        QTest::addRow("修改 in search %s", focus) << "atRentalSearch" << focus << "" << edit << "atRentalManage edit";
    }
    // With nothing to cancel the box keeps its own key: Ctrl+C copies.
    QTest::newRow("Ctrl+C copies while not editing") << "atRentalManage"
                                                     << "edLXR"
                                                     << "" << cancel << "copied";
}

// Puts focus in a box of the chosen window, sends a record command's key, and checks the command
// ran rather than the box swallowing the key.
void TestMainFormWork::recordKeysInBoxes()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(QString, before);
    QFETCH(QKeySequence, key);
    QFETCH(QString, result);
    addRental(QStringLiteral("A1"), QString());
    command(window.toLatin1().constData())->trigger();
    TChildFm *child = m_form->CurrentChild();
    QVERIFY(child);
    // Runs the search so the grid has a row for add and edit to work from.
    if (window == QLatin1String("atRentalSearch"))
        QMetaObject::invokeMethod(child->findChild<QPushButton *>(QStringLiteral("btnStart")), "click");
    if (before == QLatin1String("edit")) {
        command("btnEdit")->trigger();
        clearBox(box("edLXR"));
        typeText(box("edLXR"), QStringLiteral("李四"));
    }
    QWidget *target = nullptr;
    // Built on pnDesktop and bound to the same data source as edLXR, field CZFBZ1. The static_cast
    // relies on memo rows using the rental register.
    if (focus == QLatin1String("memo")) {
        // A memo box bound like the form's own boxes.
        auto *memo = new DbMemo(static_cast<TDesktopChildFm *>(child)->pnDesktop);
        memo->setDataSource(box<DbEdit>("edLXR")->fieldLink()->dataSource());
        memo->setDataField(QStringLiteral("CZFBZ1"));
        memo->show();
        target = memo;
    } else {
        target = child->findChild<QWidget *>(focus);
    }
    QVERIFY(target);
    // Selects 王先生, so Ctrl+C has something to copy.
    if (result == QLatin1String("copied"))
        qobject_cast<QLineEdit *>(target)->selectAll();
    // Another row written meanwhile, for 刷新 to find.
    addRental(QStringLiteral("A2"), QString());
    QApplication::setActiveWindow(m_form);
    target->setFocus(Qt::ShortcutFocusReason);
    // Focus may settle on a child of the target, as inside the grid.
    QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
    m_messages->clear();
    // Declines the delete question, the only question a row expects.
    m_messages->setNextAnswer(Messages::Answer::Cancel);

    // Sent to whatever holds focus, so the key goes through the same path typing would.
    QTest::keySequence(QApplication::focusWidget(), key);

    if (result == QStringLiteral("确定要删除记录吗？")) {
        QCOMPARE(m_messages->texts(), QStringList{result});
        return;
    }
    QCOMPARE(m_messages->texts(), QStringList());
    if (result == QLatin1String("copied")) {
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("王先生"));
        QCOMPARE(rows()->state(), DataSet::State::Browse);
        return;
    }
    // Example: "atRentalManage 2 rows" gives command atRentalManage and state "2 rows".
    const QStringList expected = result.split(QLatin1Char(' '));
    QCOMPARE(currentCommand(), expected[0]);
    const QString state = expected.mid(1).join(QLatin1Char(' '));
    if (state == QLatin1String("insert"))
        QCOMPARE(rows()->state(), DataSet::State::Insert);
    else if (state == QLatin1String("edit"))
        QCOMPARE(rows()->state(), DataSet::State::Edit);
    else if (state == QLatin1String("browse"))
        QCOMPARE(rows()->state(), DataSet::State::Browse);
    else if (state == QLatin1String("saved"))
        QCOMPARE(m_dm->GetValue(Sql("SELECT LXR FROM TbRental WHERE SJH = 'A1'"), QStringLiteral("LXR")),
                 QStringLiteral("李四"));
    else if (state == QLatin1String("2 rows"))
        QVERIFY(rows()->locate(QStringLiteral("SJH"), QStringLiteral("A2")));
    // After 取消, the box shows the stored 王先生 again instead of the typed 李四.
    if (state == QLatin1String("browse"))
        QCOMPARE(box("edLXR")->text(), QStringLiteral("王先生"));
}

// Builds a QApplication, so the widgets, focus and clipboard work.
QTEST_MAIN(TestMainFormWork)
#include "TestMainFormWork.moc"
