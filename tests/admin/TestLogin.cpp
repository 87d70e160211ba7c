/*
 * Drives the login dialog, ShowLogin, checkUserPassword and the working-file opening hooks against
 * a copy of a template database. The template holds the admin plus a clerk with a plain stored
 * password and a boss with a hashed one. initTestCase builds the template once. init copies it
 * into a fresh temporary directory, points the settings file there through an environment variable
 * and opens the copy on a new TDM. cleanup tears these down and clears the globals, so CurrentUser
 * starts at Id 0 in each test. Messages are captured by a MessageRecorder, and modal dialogs are
 * driven by a polling timer that acts once the login dialog is the active modal widget.
 */
#include "admin/Login.h"
#include "admin/LoginDialog.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/PasswordHash.h"
#include "datastore/Rights.h"
#include "support/MessageRecorder.h"
#include "support/PasswordLengths.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace brel;

namespace {

// Expected text of the warning shown after each wrong password; recorder comparisons match it
// exactly.
const QString Wrong = QStringLiteral("密码输入错误！请重新输入。");
// Expected text of the error shown after the third wrong password, following the third Wrong
// message, just before the dialog rejects.
const QString ThreeTimes = QStringLiteral("三次密码输入错误！您不能使用此软件。");

// Runs action on the login dialog once exec() has shown it.
void whenLoginShows(std::function<void(TLoginDlg *)> action)
{
    // Heap-allocated because it must outlive this call: exec() blocks the caller until the dialog
    // closes, so the timer has to fire from inside that modal loop, and it deletes itself through
    // deleteLater once it has acted.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // Polls every 10 ms until the active modal widget is a TLoginDlg; any other modal widget
        // is skipped. The timer is stopped before the action runs, so the action runs only once
        // even if it lets events through.
        if (auto *dlg = qobject_cast<TLoginDlg *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dlg);
        }
    });
    timer->start();
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name. The private members
// hold the template made once per run and the per-test directory, data module and working-file
// path.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void enterInEitherBoxLogsInOnce();
    void threeFailuresCancel();
    void failedLoginKeepsTheUser();
    void cancel();
    void showLoginModal();
    void userListAndSelection();
    void unlockOffersOnlyTheCurrentUser();
    void firstLoginTipAndFlag();
    void plainPasswordReplacedByHash();
    void plainPasswordKeptWhenTheFileRefusesWrites();
    void missingUserIsRefused();
    void openWorkingFileCancelled_data();
    void openWorkingFileCancelled();
    void openWorkingFileLoggedIn();
    void clerkAfterTheAdministratorHasOnlyOwnRights_data();
    void clerkAfterTheAdministratorHasOnlyOwnRights();
    void opensReadyForThePassword_data();
    void opensReadyForThePassword();
    void internalOperationsInsideALoopOverQ1();
    void malformedHashIsRefused();
    void passwordLength_data();
    void passwordLength();

private:
    QString makeFile(const QString &name);
    QString stored(int id) const;
    void tryLogin(TLoginDlg &dlg, int id, const QString &typed);

    // Lives for the whole run and holds the template that every test copies.
    QTemporaryDir m_templateDir;
    QString m_template;
    // Recreated in each init and reset last in cleanup, after m_dm, so the data module is released
    // before its directory is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    QString m_file;
};

void TestLogin::initTestCase()
{
    // Made once and copied for every test: keying and hashing take their time.
    QVERIFY(m_templateDir.isValid());
    m_template = m_templateDir.filePath(QStringLiteral("template.mdb"));
    test::makeBlankFile(m_template);
    Database db;
    // Every file in these tests is opened with TDM::Password. The clerk's plain password contains
    // a double quote and is bound as a parameter, while the boss's is stored hashed, so both ways
    // of checking are covered.
    db.open(m_template, TDM::Password);
    db.execute(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHXM, YHMM, SSFD) VALUES (2, 'clerk', ?, '东区')"),
                   {QStringLiteral("Pass\"1")}));
    db.execute(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHXM, YHMM, SSFD) VALUES (3, 'boss', ?, NULL)"),
                   {PasswordHash::hash(QStringLiteral("Boss'Pw"))}));
    db.close();
}

void TestLogin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Sends the settings, such as the first-login flag, to a file inside this test's own
    // directory, so a flag written by one test never reaches the next.
    qputenv("BRELVANTO_SETTINGS", m_dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    m_dm = std::make_unique<TDM>();
    m_file = makeFile(QStringLiteral("work.mdb"));
    // Opened on DbBase before each test; tests that go through OpenWorkingFile close it first.
    m_dm->DbBase->open(m_file, TDM::Password);
}

void TestLogin::cleanup()
{
    // Order matters: the data module goes first, then the globals and the settings variable, and
    // the directory holding the files goes last.
    m_dm.reset();
    clearGlobals();
    qunsetenv("BRELVANTO_SETTINGS");
    m_dir.reset();
}

// A blank file with two more users: 2 "clerk" of branch 东区 with the plain
// password Pass"1, and 3 "boss" with a hashed password.
QString TestLogin::makeFile(const QString &name)
{
    const QString path = m_dir->filePath(name);
    // QFile::copy will not overwrite, so each name can be made once per test. A failure aborts the
    // whole run, since nothing after it could work.
    if (!QFile::copy(m_template, path))
        qFatal("cannot copy the test file");
    return path;
}

QString TestLogin::stored(int id) const
{
    // Reads the raw YHMM column for a user, so tests can see whether a password was left plain or
    // replaced by a hash.
    return m_dm->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE Id=?"), {id}), QStringLiteral("YHMM"));
}

void TestLogin::tryLogin(TLoginDlg &dlg, int id, const QString &typed)
{
    // Picks the user by item data, the user ID, not by position. The click runs the check at once,
    // so results can be read straight after the call.
    dlg.edCode->setCurrentIndex(dlg.edCode->findData(id));
    dlg.edPassword->setText(typed);
    dlg.btnOk->click();
}

void TestLogin::login_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    // Rows cover the admin's empty starting password, the clerk's plain one and the boss's hashed
    // one. Letter case is ignored for both stored forms, while an empty or different password
    // fails.
    QTest::newRow("admin, empty password") << 1 << "" << true;
    QTest::newRow("admin, wrong") << 1 << "x" << false;
    QTest::newRow("plain, exact") << 2 << "Pass\"1" << true;
    QTest::newRow("plain, other case") << 2 << "pASS\"1" << true;
    QTest::newRow("plain, wrong") << 2 << "Pass1" << false;
    QTest::newRow("plain, empty") << 2 << "" << false;
    QTest::newRow("hashed, other case") << 3 << "BOSS'pw" << true;
    QTest::newRow("hashed, wrong") << 3 << "Boss" << false;
}

void TestLogin::login()
{
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    test::MessageRecorder recorder;
    TLoginDlg dlg(true);
    dlg.show();
    tryLogin(dlg, id, typed);
    // A failed attempt leaves the dialog open, so Rejected here is QDialog's initial result and
    // not a sign that the dialog was closed.
    QCOMPARE(dlg.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(recorder.texts(), ok ? QStringList() : QStringList{Wrong});
    if (ok) {
        QCOMPARE(CurrentUser.Id, id);
        QCOMPARE(CurrentUser.YHXM, dlg.edCode->currentText());
        // On success CurrentUser keeps the password as typed, not as stored: for row 3 that is
        // BOSS'pw, not the hash.
        QCOMPARE(CurrentUser.YHMM, typed);
        QCOMPARE(CurrentUser.SSFD, id == 2 ? QStringLiteral("东区") : QString());
    } else {
        QCOMPARE(recorder.messages.first().icon, Messages::Icon::Warning);
        QCOMPARE(dlg.failures(), 1);
        QVERIFY(dlg.isVisible());
        // CurrentUser is left untouched on failure, and Id 0 is what clearGlobals left there.
        QCOMPARE(CurrentUser.Id, 0);
    }
}

void TestLogin::enterInEitherBoxLogsInOnce()
{
    test::MessageRecorder recorder;
    {
        TLoginDlg dlg(true);
        dlg.show();
        // The window must be active so that key events reach the focused widget; Return in the
        // password box must make exactly one login attempt.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.edCode->setCurrentIndex(dlg.edCode->findData(2));
        dlg.edPassword->setFocus();
        QTest::keyClicks(dlg.edPassword, QStringLiteral("nope"));
        QTest::keyClick(dlg.edPassword, Qt::Key_Return);
        QCOMPARE(recorder.texts(), QStringList{Wrong});
        QCOMPARE(dlg.failures(), 1);
        // After a failure, focus returns to the password box with its text selected, so the next
        // typing replaces it.
        QCOMPARE(QApplication::focusWidget(), dlg.edPassword);
        QCOMPARE(dlg.edPassword->selectedText(), QStringLiteral("nope"));

        dlg.edPassword->setText(QStringLiteral("PASS\"1"));
        dlg.edCode->setFocus();
        QTest::keyClick(dlg.edCode, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Return in the user box also logs in. The count staying at 1 shows that no further
        // warning was raised, so the accepted attempt ran only once.
        QCOMPARE(recorder.messages.size(), 1);
        QCOMPARE(CurrentUser.Id, 2);
    }
}

void TestLogin::threeFailuresCancel()
{
    test::MessageRecorder recorder;
    TLoginDlg dlg(true);
    dlg.show();
    tryLogin(dlg, 2, QStringLiteral("a"));
    tryLogin(dlg, 2, QStringLiteral("b"));
    QVERIFY(dlg.isVisible());
    tryLogin(dlg, 2, QStringLiteral("c"));
    // Each of the three failures shows the warning, and the third is followed by the error, after
    // which the dialog is closed as rejected.
    QCOMPARE(recorder.texts(), (QStringList{Wrong, Wrong, Wrong, ThreeTimes}));
    QCOMPARE(recorder.messages.last().icon, Messages::Icon::Error);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(CurrentUser.Id, 0);
    // The stored password is left as it was.
    QCOMPARE(stored(2), QStringLiteral("Pass\"1"));
}

void TestLogin::failedLoginKeepsTheUser()
{
    // A user who is already logged in, with branch SSFD set, must survive three failed attempts
    // for another user.
    CurrentUser.Id = 3;
    CurrentUser.YHXM = QStringLiteral("boss");
    CurrentUser.SSFD = QStringLiteral("西区");
    test::MessageRecorder recorder;
    TLoginDlg dlg(true);
    dlg.show();
    for (int i = 0; i < 3; ++i)
        tryLogin(dlg, 2, QStringLiteral("bad"));
    QCOMPARE(CurrentUser.Id, 3);
    QCOMPARE(CurrentUser.YHXM, QStringLiteral("boss"));
    QCOMPARE(CurrentUser.SSFD, QStringLiteral("西区"));
}

void TestLogin::cancel()
{
    test::MessageRecorder recorder;
    TLoginDlg dlg(true);
    dlg.show();
    dlg.edPassword->setText(QString());
    // btnCancle is the cancel button as named; cancelling shows no message and logs nobody in.
    dlg.btnCancle->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(recorder.messages.size(), 0);
    QCOMPARE(CurrentUser.Id, 0);
}

void TestLogin::showLoginModal()
{
    test::MessageRecorder recorder;
    // ShowLogin runs the dialog modally, so the click is scheduled through whenLoginShows before
    // the call. OK with the default selection, the admin, and an empty password logs in.
    whenLoginShows([](TLoginDlg *dlg) { dlg->btnOk->click(); }); // admin, empty password
    QCOMPARE(ShowLogin(true), true);
    QCOMPARE(CurrentUser.Id, 1);
    QCOMPARE(CurrentUser.YHXM, QStringLiteral("admin"));

    whenLoginShows([](TLoginDlg *dlg) { dlg->reject(); }); // closing from the title bar
    // A rejected second login returns false and leaves the earlier user in CurrentUser.
    QCOMPARE(ShowLogin(true), false);
    QCOMPARE(CurrentUser.Id, 1);
}

void TestLogin::userListAndSelection()
{
    {
        TLoginDlg dlg(true);
        // Users are listed in ID order, three rows from the template. The selector is a
        // non-editable combo box and the password field masks its input.
        QCOMPARE(dlg.edCode->count(), 3);
        QCOMPARE(dlg.edCode->itemText(0), QStringLiteral("admin"));
        QCOMPARE(dlg.edCode->itemText(1), QStringLiteral("clerk"));
        QCOMPARE(dlg.edCode->itemText(2), QStringLiteral("boss"));
        QCOMPARE(dlg.edCode->currentIndex(), 0); // nobody logged in yet
        QVERIFY(dlg.edCode->isEnabled());
        QVERIFY(!dlg.edCode->isEditable());
        QCOMPARE(dlg.edPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("系统登录"));
        QCOMPARE(dlg.btnOk->text(), QStringLiteral("登录"));
        QCOMPARE(dlg.btnCancle->text(), QStringLiteral("取消"));
    }
    // With someone logged in, the dialog preselects that user by ID.
    CurrentUser.Id = 3;
    TLoginDlg dlg(true);
    QCOMPARE(dlg.edCode->currentText(), QStringLiteral("boss"));
}

void TestLogin::unlockOffersOnlyTheCurrentUser()
{
    CurrentUser.Id = 2;
    test::MessageRecorder recorder;
    // false makes the dialog an unlock prompt: the selector is fixed on the current user and
    // disabled, and the password is still checked without regard to case.
    TLoginDlg dlg(false);
    dlg.show();
    QCOMPARE(dlg.edCode->currentText(), QStringLiteral("clerk"));
    QVERIFY(!dlg.edCode->isEnabled());
    dlg.edPassword->setText(QStringLiteral("pass\"1"));
    dlg.btnOk->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(CurrentUser.Id, 2);
}

void TestLogin::firstLoginTipAndFlag()
{
    const QString ini = qEnvironmentVariable("BRELVANTO_SETTINGS");
    // The key is read back from the settings file that init set up.
    const QString key = QStringLiteral("Software/Quorvane/Brelvanto/Beginer");
    {
        TLoginDlg dlg(true);
        dlg.show();
        QVERIFY(dlg.lbTip->isVisible());
        QCOMPARE(dlg.lbTip->text(), QStringLiteral("首次登录管理员密码为空"));
        // The first dialog shows the empty-admin-password tip and writes 1 under the key right
        // away.
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(key).toInt(), 1);
        // Showing the same dialog again does not change what it decided.
        dlg.hide();
        dlg.show();
        QVERIFY(dlg.lbTip->isVisible());
    }
    TLoginDlg dlg(true);
    dlg.show();
    // A later dialog finds the flag set and hides the tip.
    QVERIFY(!dlg.lbTip->isVisible());

    // junk reads as 0 through toInt, so it counts as unset: the tip shows again and the flag is
    // rewritten as 1.
    QSettings(ini, QSettings::IniFormat).setValue(key, QStringLiteral("junk"));
    TLoginDlg again(true);
    again.show();
    QVERIFY(again.lbTip->isVisible());
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(key).toInt(), 1);
}

void TestLogin::plainPasswordReplacedByHash()
{
    test::MessageRecorder recorder;
    // checkUserPassword on its own, without a dialog, replaces a matching plain password with a
    // hash. The admin's empty password becomes a hash that still verifies against an empty string.
    QVERIFY(!PasswordHash::isHashed(stored(1)));
    QVERIFY(checkUserPassword(1, QString()));
    QVERIFY(PasswordHash::isHashed(stored(1)));
    QVERIFY(PasswordHash::verify(QString(), stored(1)));

    // A wrong guess keeps the plain value; only a successful check replaces it.
    QVERIFY(!checkUserPassword(2, QStringLiteral("bad")));
    QCOMPARE(stored(2), QStringLiteral("Pass\"1"));
    QVERIFY(checkUserPassword(2, QStringLiteral("PASS\"1")));
    const QString hashed = stored(2);
    QVERIFY(PasswordHash::isHashed(hashed));
    // The hash must not carry the password's text, and a fragment of that text is checked to be
    // absent.
    QVERIFY(!hashed.contains(QStringLiteral("ass")));
    // Logging in again keeps the hash and still ignores the case.
    QVERIFY(checkUserPassword(2, QStringLiteral("pass\"1")));
    // A second success typed in another case matches the hash and does not rewrite it.
    QCOMPARE(stored(2), hashed);
}

void TestLogin::plainPasswordKeptWhenTheFileRefusesWrites()
{
    // A trigger aborting every update on TbUser makes the rehash write fail. Login must still
    // succeed, with the plain value kept and no message shown.
    m_dm->ExecSql(Sql("CREATE TRIGGER refuse BEFORE UPDATE ON TbUser BEGIN SELECT RAISE(ABORT, 'read only'); END"));
    test::MessageRecorder recorder;
    TLoginDlg dlg(true);
    dlg.show();
    tryLogin(dlg, 2, QStringLiteral("pass\"1"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(stored(2), QStringLiteral("Pass\"1"));
    QCOMPARE(recorder.messages.size(), 0);
}

void TestLogin::missingUserIsRefused()
{
    // With no users at all, checkUserPassword fails and the dialog's list is empty. Pressing OK
    // counts as a wrong password and the dialog is not accepted.
    m_dm->ExecSql(Sql("DELETE FROM TbUser"));
    test::MessageRecorder recorder;
    QVERIFY(!checkUserPassword(1, QString()));
    TLoginDlg dlg(true);
    dlg.show();
    QCOMPARE(dlg.edCode->count(), 0);
    dlg.btnOk->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(recorder.texts(), QStringList{Wrong});
    QCOMPARE(CurrentUser.Id, 0);
}

void TestLogin::openWorkingFileCancelled_data()
{
    // noPrevious is passed as OpenWorkingFile's second argument. When it is false, a previous file
    // is open and is taken back after a cancelled login.
    QTest::addColumn<bool>("noPrevious");
    QTest::newRow("previous file taken back") << false;
    QTest::newRow("no previous file") << true;
}

void TestLogin::openWorkingFileCancelled()
{
    QFETCH(bool, noPrevious);
    test::MessageRecorder recorder;
    QStringList steps;
    // Installs a login hook that shows the dialog, plus three after-login steps that record their
    // order. The first successful opening runs purge, apply and caption, in that order.
    installLoginHooks(*m_dm, [] { return ShowLogin(true); },
                      {[&] { steps << "purge"; }, [&] { steps << "apply"; }, [&] { steps << "caption"; }});

    // The first file: the administrator logs in.
    m_dm->DbBase->close();
    whenLoginShows([](TLoginDlg *dlg) { dlg->btnOk->click(); });
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
    QCOMPARE(WorkingFile, m_file);
    QCOMPARE(SysOptions.XSLJ, true);
    // Res is indexed by group number starting at 1, and the admin has full rights in a fresh file.
    QCOMPARE(CurrentUser.Res[2].LLQX, true);
    QCOMPARE(steps, (QStringList{"purge", "apply", "caption"}));
    steps.clear();

    // A second file with other options and other rights for the administrator.
    const QString other = makeFile(QStringLiteral("other.mdb"));
    {
        Database db;
        db.open(other, TDM::Password);
        // The second file gets different options and admin rights, so the values read afterwards
        // show which file they came from.
        db.execute(Sql("UPDATE TbSetings SET XSLJ=0"));
        db.execute(Sql("UPDATE TbRes SET LLQX=0 WHERE YHID=1"));
    }
    // Cancel the login to the second file.
    whenLoginShows([](TLoginDlg *dlg) { dlg->btnCancle->click(); });
    // Cancelling returns false, and WorkingFile stays on the first file either way; what differs
    // is the file DbBase holds afterwards.
    QCOMPARE(m_dm->OpenWorkingFile(other, noPrevious), false);
    QCOMPARE(WorkingFile, m_file);
    QCOMPARE(m_dm->DbBase->path(), noPrevious ? other : m_file);
    // Taken back, the first file's rights are loaded again; left on the new
    // file nobody has logged in to, no rights are held at all.
    QCOMPARE(SysOptions.XSLJ, true);
    QCOMPARE(CurrentUser.Res[2].LLQX, !noPrevious);
    QCOMPARE(CurrentUser.Res[1].SCQX, !noPrevious);
    QCOMPARE(CurrentUser.Id, 1);
    // Taking the first file back runs only apply and caption, while staying on the new file runs
    // no steps.
    QCOMPARE(steps, noPrevious ? QStringList() : (QStringList{"apply", "caption"}));
    // XSLJ as stored in the file actually connected: 1 when the first file was taken back, 0 from
    // the new file otherwise, even though SysOptions.XSLJ reads true in both cases.
    const QString connectedXslj = m_dm->GetValue(Sql("SELECT XSLJ FROM TbSetings"), "XSLJ");
    QCOMPARE(connectedXslj, QString::fromLatin1(noPrevious ? "0" : "1"));
}

void TestLogin::openWorkingFileLoggedIn()
{
    test::MessageRecorder recorder;
    // Only the login hook is passed here, with no after-login steps.
    installLoginHooks(*m_dm, [] { return ShowLogin(true); });
    const QString other = makeFile(QStringLiteral("other.mdb"));
    {
        Database db;
        db.open(other, TDM::Password);
        // The clerk gets three rights rows with Sort 1 to 3, each granting a single different
        // right. The checks below show that Res[n] holds the row whose Sort is n.
        db.execute(Sql("UPDATE TbSetings SET ZDSJH=0, CZRZ=1"));
        db.execute(
            Sql("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) VALUES "
                "('房屋出租',1,0,0,0,0,0,0,1,2), ('房屋出售',0,1,0,0,0,0,0,2,2), ('求租求购',0,0,1,0,0,0,0,3,2)"));
    }
    whenLoginShows([](TLoginDlg *dlg) {
        dlg->edCode->setCurrentIndex(dlg->edCode->findData(2));
        dlg->edPassword->setText(QStringLiteral("pass\"1"));
        dlg->btnOk->click();
    });
    QVERIFY(m_dm->OpenWorkingFile(other, true));
    QCOMPARE(WorkingFile, other);
    QCOMPARE(CurrentUser.YHXM, QStringLiteral("clerk"));
    QCOMPARE(SysOptions.ZDSJH, false);
    QCOMPARE(SysOptions.CZRZ, true);
    QCOMPARE(CurrentUser.Res[1].LLQX, true);
    QCOMPARE(CurrentUser.Res[2].LLQX, false);
    QCOMPARE(CurrentUser.Res[2].XZQX, true);
    QCOMPARE(CurrentUser.Res[3].XGQX, true);
}

void TestLogin::clerkAfterTheAdministratorHasOnlyOwnRights_data()
{
    QTest::addColumn<bool>("otherFile");
    QTest::newRow("switching the working file") << true;
    QTest::newRow("logging in again") << false;
}

void TestLogin::clerkAfterTheAdministratorHasOnlyOwnRights()
{
    QFETCH(bool, otherFile);
    test::MessageRecorder recorder;
    // Counts calls to applyRights after the clerk logs in, which must be exactly one on both
    // paths.
    int applied = 0;
    AfterLoginSteps steps;
    steps.applyRights = [&] { ++applied; };
    installLoginHooks(
        *m_dm, [] { return ShowLogin(true); }, steps);
    m_dm->DbBase->close();
    whenLoginShows([](TLoginDlg *dlg) { dlg->btnOk->click(); }); // admin, empty password
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
    // The admin first holds delete, manage and edit rights across the groups, and the clerk must
    // inherit none of them.
    QVERIFY(CurrentUser.Res[1].SCQX && CurrentUser.Res[2].GLQX && CurrentUser.Res[3].XGQX);

    // The clerk has a row for the rental group only, granting browsing.
    const QString clerkFile = otherFile ? makeFile(QStringLiteral("other.mdb")) : m_file;
    {
        Database db;
        db.open(clerkFile, TDM::Password);
        db.execute(Sql("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                       "VALUES ('房屋出租',1,0,0,0,0,0,0,1,2)"));
    }
    whenLoginShows([](TLoginDlg *dlg) {
        dlg->edCode->setCurrentIndex(dlg->edCode->findData(2));
        dlg->edPassword->setText(QStringLiteral("pass\"1"));
        dlg->btnOk->click();
    });
    applied = 0;
    if (otherFile) {
        QVERIFY(m_dm->OpenWorkingFile(clerkFile, false));
    } else {
        // Logging in again without changing file means ShowLogin followed by runAfterRelogin,
        // which has to call applyRights once.
        QVERIFY(ShowLogin(true));
        runAfterRelogin(steps);
    }
    QCOMPARE(applied, 1);
    QCOMPARE(CurrentUser.Id, 2);
    QCOMPARE(CurrentUser.Res[1].LLQX, true);
    QCOMPARE(CurrentUser.Res[1].SCQX, false);
    // Groups with no row for the clerk must read as no rights at all rather than the admin's
    // leftovers; the group number labels a failure.
    for (int g : {2, 3}) {
        const ResRecord &res = CurrentUser.Res[size_t(g)];
        QVERIFY2(!res.LLQX && !res.XZQX && !res.XGQX && !res.SCQX && !res.DYQX && !res.DHQX && !res.GLQX,
                 qPrintable(QString::number(g)));
    }
    // The record-level checks agree with the clerk's cleared rights.
    QCOMPARE(CanDeleteRecord(2, QStringLiteral("东区"), QStringLiteral("clerk")), false);
    QCOMPARE(canAddRecord(3), false);
}

void TestLogin::opensReadyForThePassword_data()
{
    QTest::addColumn<bool>("allowChooseUser");
    QTest::newRow("login") << true;
    QTest::newRow("unlock") << false;
}

void TestLogin::opensReadyForThePassword()
{
    QFETCH(bool, allowChooseUser);
    // Both modes preselect the current user, so focus starts in the password box and Return
    // accepts.
    CurrentUser.Id = 2;
    TLoginDlg dlg(allowChooseUser);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(QApplication::focusWidget(), dlg.edPassword);
    QCOMPARE(dlg.edCode->currentText(), QStringLiteral("clerk"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("系统登录"));
    QTest::keyClicks(dlg.edPassword, QStringLiteral("PASS\"1"));
    QTest::keyClick(dlg.edPassword, Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestLogin::internalOperationsInsideALoopOverQ1()
{
    // A rental row gives TbRental content, so ReceiptNoExists for another number has something to
    // search while Q1 is open.
    m_dm->ExecSql(Sql("INSERT INTO TbRental (ID, SJH) VALUES (1, 'A0001')"));
    // Walk the users on Q1 and run, for each, everything the program does
    // internally: none of it may move or close Q1 under the loop.
    QStringList seen;
    m_dm->OpenSql(Sql("SELECT * FROM TbUser ORDER BY ID"));
    for (m_dm->Q1->first(); !m_dm->Q1->eof(); m_dm->Q1->next()) {
        const int id = m_dm->Q1->asInt(QStringLiteral("ID"));
        LoadRights(id);
        LoadSysOptions();
        QCOMPARE(loginUsers().size(), 3);
        QVERIFY(m_dm->HasRows(Sql(QStringLiteral("SELECT 1 FROM TbUser WHERE ID=?"), {id})));
        QCOMPARE(
            m_dm->GetValue(Sql(QStringLiteral("SELECT YHXM FROM TbUser WHERE ID=?"), {id}), QStringLiteral("YHXM")),
            m_dm->Q1->asText(QStringLiteral("YHXM")));
        QVERIFY(ReceiptNoExists(0, QStringLiteral("a0002"), QStringLiteral("TbRental")).ok());
        QVERIFY(m_dm->Q1->isActive());
        seen << m_dm->Q1->asText(QStringLiteral("YHXM"));
    }
    // All three users visited, in order, show that the loop was not cut short by the calls inside
    // it.
    QCOMPARE(seen, (QStringList{QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("boss")}));
}

void TestLogin::malformedHashIsRefused()
{
    // A forged iteration count: once read as plain text, whoever typed the
    // stored value got in.
    QStringList parts = PasswordHash::hash(QStringLiteral("x")).split(QLatin1Char('$'));
    // Replaces the second '$'-separated field. The password is verified both by typing the stored
    // string itself and by typing the real password x, and both must fail, with the stored value
    // left as written.
    parts[1] = QStringLiteral("2000000000");
    const QString stored = parts.join(QLatin1Char('$'));
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbUser SET YHMM=? WHERE ID=2"), {stored}));
    test::MessageRecorder recorder;
    QCOMPARE(checkUserPassword(2, stored), false);
    QCOMPARE(checkUserPassword(2, QStringLiteral("x")), false);
    QCOMPARE(this->stored(2), stored);
}

void TestLogin::passwordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("fits");
    // Rows come from a shared helper that pairs each password with whether it fits the limit.
    test::addPasswordLengthRows();
}

// The password of a file made elsewhere, in plain text: one that fits is
// taken whole and its hash fits the column; a longer one is refused with
// the limit named, without counting a wrong guess.
void TestLogin::passwordLength()
{
    QFETCH(QString, password);
    QFETCH(bool, fits);
    // Writes the password in plain text straight into the file, as a file made elsewhere would
    // hold it.
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbUser SET YHMM=? WHERE ID=2"), {password}));
    test::MessageRecorder recorder;
    // Two rounds: the first logs in against the plain value and replaces it with a hash, and the
    // second must log in against that hash.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TLoginDlg dlg(true);
        dlg.show();
        QCOMPARE(dlg.edPassword->toolTip(), QStringLiteral("最多64个字符"));
        dlg.edCode->setCurrentIndex(dlg.edCode->findData(2));
        dlg.edPassword->setFocus();
        // Typed in lower case, so a match depends on case being ignored. The comparison after it
        // shows the field kept every character, even beyond the limit.
        QTest::keyClicks(dlg.edPassword, password.toLower());
        QCOMPARE(dlg.edPassword->text(), password.toLower());
        dlg.btnOk->click();
        if (!fits) {
            QCOMPARE(recorder.texts(), QStringList{QStringLiteral("密码不能超过64个字符，请重新输入。")});
            // An over-long password is not counted as a wrong guess: failures stays 0 and the
            // stored plain value is kept.
            QCOMPARE(dlg.failures(), 0);
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.focusWidget(), dlg.edPassword);
            QCOMPARE(CurrentUser.Id, 0);
            QCOMPARE(stored(2), password);
            return;
        }
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentUser.Id, 2);
        // The second login checks against the hash the first one stored.
        QVERIFY(PasswordHash::isHashed(stored(2)));
    }
}

// QTEST_MAIN provides main with a QApplication, which the dialogs need; the moc include supplies
// the meta-object code for this file's Q_OBJECT class.
QTEST_MAIN(TestLogin)
#include "TestLogin.moc"
