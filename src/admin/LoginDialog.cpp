/*
 * Builds the login dialog in code, fills its user list from loginUsers and preselects
 * CurrentUser's entry. The 登录 button or Enter in either box checks the typed password through the
 * Login functions. An over-long password is refused first and not counted. A wrong one counts
 * toward three failures, after which the dialog rejects; a right one sets CurrentUser and accepts.
 * ShowLogin wraps one modal showing, and showPasswordLimit gives any password box the shared
 * length note.
 */
#include "admin/LoginDialog.h"

#include "admin/Login.h"
#include "base/Messages.h"
#include "datastore/Globalvar.h"
#include "shell/SettingObjects.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace brel {

TLoginDlg::TLoginDlg(bool allowChooseUser, QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("LoginDlg"));
    setWindowTitle(tr("系统登录"));

    edCode = new QComboBox(this);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setEditable(false);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    showPasswordLimit(edPassword);
    lbTip = new QLabel(tr("首次登录管理员密码为空"), this);
    lbTip->setObjectName(QStringLiteral("lbTip"));
    btnOk = new QPushButton(tr("登录"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancle = new QPushButton(tr("取消"), this);
    btnCancle->setObjectName(QStringLiteral("btnCancle"));
    // Enter is handled in enterPressed; a default button would log in twice.
    btnOk->setAutoDefault(false);
    btnCancle->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(tr("登录用户"), edCode);
    form->addRow(tr("登录密码"), edPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancle);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbTip);
    layout->addLayout(buttons);
    setFixedSize(320, 170);

    for (const LoginUser &user : loginUsers())
        edCode->addItem(user.name, user.id);
    // findData gives -1 when CurrentUser.Id is not in the list. Then the first user is taken, or
    // -1 leaves the box empty when TbUser has no rows; login reads that as id 0 and refuses it.
    const int current = edCode->findData(CurrentUser.Id);
    edCode->setCurrentIndex(current >= 0 ? current : (edCode->count() > 0 ? 0 : -1));
    edCode->setEnabled(allowChooseUser);

    connect(btnOk, &QPushButton::clicked, this, &TLoginDlg::login);
    connect(btnCancle, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(edCode, edPassword);
    setTabOrder(edPassword, btnOk);
    setTabOrder(btnOk, btnCancle);
}

void TLoginDlg::showEvent(QShowEvent *event)
{
    TEnterFm::showEvent(event);
    // The tip is decided once per dialog. showEvent runs on every showing, and a second run would
    // read the 1 just written and hide the tip while the same dialog is still open.
    if (!m_tipDecided) {
        m_tipDecided = true;
        // Without the program's settings object (a tool, a test) the same
        // store is used through a passing one.
        std::optional<TSettings> passing;
        TSettings *settings = Settings;
        if (!settings)
            settings = &passing.emplace();
        // Only the first dialog ever shown on this store shows the tip; writing 1 hides it in
        // every later one.
        const bool shownBefore = settings->ReadBeginer() == 1;
        lbTip->setVisible(!shownBefore);
        if (!shownBefore)
            settings->WriteBeginer(1);
    }
    // The user is already chosen (the last one, or the only one offered):
    // a clerk types the password and presses Enter.
    edPassword->setFocus(Qt::OtherFocusReason);
}

void TLoginDlg::enterPressed(QWidget *control)
{
    if (control == edCode || control == edPassword)
        login();
}

void TLoginDlg::login()
{
    // With no entry selected the id is 0, which the check below never lets in.
    const int id = edCode->currentIndex() >= 0 ? edCode->currentData().toInt() : 0;
    const QString typed = edPassword->text();
    // Too long to be anyone's password: said as such, and no guess is counted.
    if (const Outcome fits = checkPasswordLength(typed); !fits) {
        Messages::warning(fits.message());
        edPassword->setFocus(Qt::OtherFocusReason);
        edPassword->selectAll();
        return;
    }
    if (id != 0 && checkUserPassword(id, typed)) {
        setCurrentUser(id, edCode->currentText(), typed);
        accept();
        return;
    }
    Messages::warning(tr("密码输入错误！请重新输入。"));
    edPassword->setFocus(Qt::OtherFocusReason);
    edPassword->selectAll();
    // m_failures is never reset within one dialog. Over-long passwords return above without
    // counting, so only the third wrong one ends the dialog as rejected, and ShowLogin then
    // returns false.
    if (++m_failures >= 3) {
        Messages::error(tr("三次密码输入错误！您不能使用此软件。"));
        reject();
    }
}

void showPasswordLimit(QLineEdit *box)
{
    const QString note = passwordLengthNote();
    box->setToolTip(note);
    box->setPlaceholderText(note);
    box->setAccessibleDescription(note);
    // Nothing typed or pasted is cut short without a word.
    box->setMaxLength(32767);
}

bool ShowLogin(bool AllowChooseUser, QWidget *parent)
{
    // A fresh dialog for each call, so each showing starts with no failures and decides its tip
    // anew.
    TLoginDlg dialog(AllowChooseUser, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace brel
