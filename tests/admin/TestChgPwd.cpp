/*
 * Qt Test cases drive the password-change form against a blank data file made in a temporary
 * folder, where user 2 is stored and signed in with a plain-text password. init builds the file,
 * the data module, the global current user and a shown host widget holding the form. cleanup tears
 * these down in the reverse order. Each case fills the three password boxes and clicks OK. It then
 * checks the single recorded message and its icon, where the focus went, and the YHMM column read
 * back through stored(). The rows show that the old password, the new/check pair and the later
 * login are all compared without regard to letter case.
 */
#include "admin/ChgPwdForm.h"
#include "admin/LoginDialog.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/PasswordHash.h"
#include "support/MessageRecorder.h"
#include "support/PasswordLengths.h"
#include "support/RegisterWindows.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {
// Expected message texts. change() picks the expected icon by comparing with Changed, so a success
// row must use this exact constant.
const QString Changed = QStringLiteral("登录密码修改成功！新密码在下次启动软件时生效。");
const QString WrongOld = QStringLiteral("原密码错误，请重新输入");
const QString Mismatch = QStringLiteral("新密码与新密码校验输入不相同，请重新输入");
} // namespace

class TestChgPwd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void change_data();
    void change();
    void startsInTheOldPasswordBox();
    void boxesNamedByTheirLabels();
    void newPasswordLength_data();
    void newPasswordLength();
    void changedPasswordWorksAtNextLogin();

private:
    QString stored() const;
    void fill(const QString &oldPwd, const QString &newPwd, const QString &ckPwd);

    // The temporary folder must outlive the data module that opened a file in it, which is why
    // cleanup resets it last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    // The form is created with this widget as its parent and is never deleted through m_form.
    std::unique_ptr<QWidget> m_host;
    TChgPwdFm *m_form = nullptr;
};

void TestChgPwd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    m_dm = std::make_unique<TDM>();
    // Each case starts from a fresh blank file, so a password changed by one case never reaches
    // the next.
    m_dm->DbBase->open(path, TDM::Password);
    // The user's password is still plain text, as in a file made elsewhere.
    m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHXM, YHMM) VALUES (2, 'clerk', 'Old\"Pw')")));
    // The global user must match row 2. change() checks that CurrentUser.YHMM still holds this
    // value after a successful change.
    CurrentUser.Id = 2;
    CurrentUser.YHXM = QStringLiteral("clerk");
    CurrentUser.YHMM = QStringLiteral("Old\"Pw");
    m_host = std::make_unique<QWidget>();
    m_host->resize(900, 600);
    m_form = new TChgPwdFm(m_host.get());
    m_host->show();
    // Waiting for activation makes QApplication::focusWidget() meaningful in the focus checks.
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
}

void TestChgPwd::cleanup()
{
    // Teardown runs in the reverse of init: the host and its form go first, then the data module,
    // then the globals, and the folder last.
    m_host.reset();
    m_dm.reset();
    clearGlobals();
    m_dir.reset();
}

QString TestChgPwd::stored() const
{
    // Reads row 2 straight from the table rather than from CurrentUser, so the cases see what was
    // actually written.
    return m_dm->GetValue(Sql("SELECT YHMM FROM TbUser WHERE Id=2"), QStringLiteral("YHMM"));
}

void TestChgPwd::fill(const QString &oldPwd, const QString &newPwd, const QString &ckPwd)
{
    // Sets the text directly, without key events; newPasswordLength types instead.
    m_form->edOldPwd->setText(oldPwd);
    m_form->edNewPwd->setText(newPwd);
    m_form->edCkPwd->setText(ckPwd);
}

void TestChgPwd::change_data()
{
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("ckPwd");
    QTest::addColumn<QString>("message");
    QTest::newRow("changed") << "Old\"Pw"
                             << "new\"1"
                             << "new\"1" << Changed;
    // The old password is accepted in a different letter case.
    QTest::newRow("old in other case") << "OLD\"pW"
                                       << "x"
                                       << "x" << Changed;
    // New and check passwords that differ only in case count as equal. change() then verifies the
    // check text against the stored hash.
    QTest::newRow("new and check differ in case only") << "Old\"Pw"
                                                       << "AbC"
                                                       << "aBc" << Changed;
    QTest::newRow("empty new password") << "Old\"Pw"
                                        << ""
                                        << "" << Changed;
    QTest::newRow("wrong old") << "Old"
                               << "x"
                               << "x" << WrongOld;
    // When the old password is wrong and the boxes also differ, only the wrong-old message
    // appears, so the old password is checked first.
    QTest::newRow("wrong old and mismatch") << ""
                                            << "x"
                                            << "y" << WrongOld;
    QTest::newRow("mismatch") << "Old\"Pw"
                              << "abc"
                              << "abd" << Mismatch;
}

void TestChgPwd::change()
{
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, ckPwd);
    QFETCH(QString, message);
    test::MessageRecorder recorder;
    const QString before = stored();
    fill(oldPwd, newPwd, ckPwd);
    // Focus is put on the check box before the click, so a refusal's move of focus to another box
    // is visible.
    m_form->edCkPwd->setFocus();
    m_form->btnOk->click();

    QCOMPARE(recorder.texts(), QStringList{message});
    // Success uses the Information icon; every refusal uses Warning.
    QCOMPARE(recorder.messages.first().icon,
             message == Changed ? Messages::Icon::Information : Messages::Icon::Warning);
    // The boxes keep what was typed, and the password in memory stays.
    QCOMPARE(m_form->edOldPwd->text(), oldPwd);
    QCOMPARE(m_form->edNewPwd->text(), newPwd);
    QCOMPARE(m_form->edCkPwd->text(), ckPwd);
    QCOMPARE(CurrentUser.YHMM, QStringLiteral("Old\"Pw"));
    if (message == Changed) {
        // A success stores a hash, not plain text, and that hash accepts the check text but no
        // longer the old password.
        QVERIFY(PasswordHash::isHashed(stored()));
        QVERIFY(PasswordHash::verify(ckPwd, stored()));
        QVERIFY(!PasswordHash::verify(QStringLiteral("Old\"Pw"), stored()));
    } else {
        // A refusal leaves the row untouched. Focus goes to the old box for a wrong old password
        // and to the new box for a mismatch.
        QCOMPARE(stored(), before);
        QCOMPARE(QApplication::focusWidget(), message == WrongOld ? m_form->edOldPwd : m_form->edNewPwd);
    }
}

void TestChgPwd::startsInTheOldPasswordBox()
{
    QCOMPARE(QApplication::focusWidget(), m_form->edOldPwd);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("密码修改"));
    QCOMPARE(m_form->btnOk->text(), QStringLiteral("确定"));
    for (QLineEdit *box : {m_form->edOldPwd, m_form->edNewPwd, m_form->edCkPwd})
        QCOMPARE(box->echoMode(), QLineEdit::Password);
    // The OK button must sit inside pnDesktop.
    QVERIFY(m_form->pnDesktop->isAncestorOf(m_form->btnOk));
    // Enter moves through the boxes as in every window.
    QTest::keyClick(m_form->edOldPwd, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->edNewPwd);
}

void TestChgPwd::newPasswordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("kept");
    // Typed as a clerk types; the longest password takes 64 characters, Chinese ones too.
    test::addPasswordLengthRows();
    QTest::newRow("64 Chinese characters") << QStringLiteral("房屋出租").repeated(16) << true;
}

// Whatever length a box takes, it takes whole, and the login takes it back;
// a longer password is refused with the limit named, never cut short.
void TestChgPwd::newPasswordLength()
{
    QFETCH(QString, password);
    QFETCH(bool, kept);
    test::MessageRecorder recorder;
    const QString before = stored();
    m_form->edOldPwd->setFocus();
    QTest::keyClicks(m_form->edOldPwd, QStringLiteral("Old\"Pw"));
    for (QLineEdit *box : {m_form->edNewPwd, m_form->edCkPwd}) {
        box->setFocus();
        // Each box must keep every typed character and name the 64-character limit in its tooltip.
        test::typeText(box, password);
        QCOMPARE(box->text(), password);
        QCOMPARE(box->toolTip(), QStringLiteral("最多64个字符"));
    }
    m_form->btnOk->click();

    // An over-long password gets one warning, focus returns to the new box, and the stored value
    // stays as before.
    if (!kept) {
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("新密码不能超过64个字符，请重新输入。")});
        QCOMPARE(recorder.messages.first().icon, Messages::Icon::Warning);
        QCOMPARE(QApplication::focusWidget(), m_form->edNewPwd);
        QCOMPARE(stored(), before);
        return;
    }
    QCOMPARE(recorder.texts(), QStringList{Changed});
    TLoginDlg login(true);
    // Picks user 2 by its item data and types the new password in upper case. Acceptance shows
    // that the login comparison ignores case.
    login.edCode->setCurrentIndex(login.edCode->findData(2));
    login.edPassword->setText(password.toUpper());
    login.btnOk->click();
    QCOMPARE(login.result(), int(QDialog::Accepted));
    // The login adds no message of its own.
    QCOMPARE(recorder.texts(), QStringList{Changed});
    // After login the global user holds the text typed at the login, here the upper-case form.
    QCOMPARE(CurrentUser.YHMM, password.toUpper());
}

void TestChgPwd::changedPasswordWorksAtNextLogin()
{
    test::MessageRecorder recorder;
    // The first change is accepted with the old password in lower case, and the new and check
    // boxes differ only in case.
    fill(QStringLiteral("old\"pw"), QStringLiteral("N\"ew"), QStringLiteral("n\"EW"));
    m_form->btnOk->click();
    // A second change must check against the new password.
    fill(QStringLiteral("old\"pw"), QStringLiteral("z"), QStringLiteral("z"));
    m_form->btnOk->click();
    fill(QStringLiteral("N\"EW"), QStringLiteral("z"), QStringLiteral("z"));
    m_form->btnOk->click();
    QCOMPARE(recorder.texts(), (QStringList{Changed, WrongOld, Changed}));
    // The hash of "z" accepts "Z", again without regard to case.
    QVERIFY(PasswordHash::verify(QStringLiteral("Z"), stored()));
}

void TestChgPwd::boxesNamedByTheirLabels()
{
    QHash<QString, QString> labelOf;
    // Collects each label's text under the object name of its buddy box, so each box is checked
    // against the label bound to it.
    for (QLabel *l : m_form->findChildren<QLabel *>())
        if (l->buddy())
            labelOf.insert(l->buddy()->objectName(), l->text());
    QCOMPARE(labelOf.value(QStringLiteral("edOldPwd")), QStringLiteral("原密码："));
    QCOMPARE(labelOf.value(QStringLiteral("edNewPwd")), QStringLiteral("新密码："));
    QCOMPARE(labelOf.value(QStringLiteral("edCkPwd")), QStringLiteral("新密码校验："));
}

QTEST_MAIN(TestChgPwd)
#include "TestChgPwd.moc"
