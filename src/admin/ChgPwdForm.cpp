/*
 * A password-change window. The form is built into pnDesktop, the note under the new password gets
 * its %1 filled with the length wording, and all three boxes show the password limit. On OK,
 * changeOwnPassword judges the old, new and check texts together, and the result picks the message
 * and, on failure, the box that takes focus.
 */
#include "admin/ChgPwdForm.h"

#include "ui_ChgPwdForm.h"

#include "admin/Login.h"
#include "admin/LoginDialog.h"
#include "base/Messages.h"

#include <QFrame>

namespace brel {

TChgPwdFm::TChgPwdFm(QWidget *parent) : TDesktopChildFm(parent)
{
    setObjectName(QStringLiteral("ChgPwdFm"));
    setWindowTitle(tr("密码修改"));
    setDesktopSize(520, 220);

    // The Ui object is local: setupUi makes the widgets children of pnDesktop, and only the
    // pointers copied out of it are kept.
    Ui::TChgPwdFm ui;
    ui.setupUi(pnDesktop);
    edOldPwd = ui.edOldPwd;
    edNewPwd = ui.edNewPwd;
    edCkPwd = ui.edCkPwd;
    btnOk = ui.btnOk;
    ui.lbNewPwdNote->setText(ui.lbNewPwdNote->text().arg(passwordLengthNote()));
    for (QLineEdit *box : {edOldPwd, edNewPwd, edCkPwd})
        showPasswordLimit(box);
    setFirstControl(edOldPwd);
    connect(btnOk, &QPushButton::clicked, this, &TChgPwdFm::changePassword);
}

void TChgPwdFm::changePassword()
{
    switch (changeOwnPassword(edOldPwd->text(), edNewPwd->text(), edCkPwd->text())) {
    case PasswordChange::WrongOld:
        Messages::warning(tr("原密码错误，请重新输入"));
        edOldPwd->setFocus(Qt::OtherFocusReason);
        break;
    case PasswordChange::TooLong:
        Messages::warning(tr("新密码不能超过%1个字符，请重新输入。").arg(MaxPasswordLength));
        edNewPwd->setFocus(Qt::OtherFocusReason);
        break;
    // A mismatch puts focus on the new password, not on the check box, so both are typed again.
    case PasswordChange::Mismatch:
        Messages::warning(tr("新密码与新密码校验输入不相同，请重新输入"));
        edNewPwd->setFocus(Qt::OtherFocusReason);
        break;
    case PasswordChange::Changed:
        Messages::information(tr("登录密码修改成功！新密码在下次启动软件时生效。"));
        break;
    }
}

} // namespace brel
