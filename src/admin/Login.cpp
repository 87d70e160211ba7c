#include "admin/Login.h"

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "datastore/PasswordHash.h"
#include "datastore/Rights.h"

#include <QCoreApplication>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("brel::Login", text);
}

QString storedPassword(int id)
{
    return dataModule()->GetValue(Sql(QStringLiteral("SELECT YHMM FROM TbUser WHERE Id=?"), {id}),
                                  QStringLiteral("YHMM"));
}

void storePassword(int id, const QString &password)
{
    dataModule()->DbBase->execute(
        Sql(QStringLiteral("UPDATE TbUser SET YHMM=? WHERE Id=?"), {PasswordHash::hash(password), id}));
}

} // namespace

QList<LoginUser> loginUsers()
{
    QList<LoginUser> users;
    // A statement of its own, so Q1 and Q2 of whoever asked stay as they are.
    auto st = dataModule()->DbBase->prepare(Sql(QStringLiteral("SELECT ID, YHXM FROM TbUser ORDER BY ID")));
    while (st->step())
        users.append({int(st->int64(0)), st->value(1).toString()});
    return users;
}

QString passwordLengthNote()
{
    return tr("最多%1个字符").arg(MaxPasswordLength);
}

bool passwordLengthFits(const QString &password)
{
    // Characters as a clerk counts them: one for each, also beyond the 16-bit range.
    return password.size() <= MaxPasswordLength || password.toUcs4().size() <= MaxPasswordLength;
}

Outcome checkPasswordLength(const QString &password)
{
    if (passwordLengthFits(password))
        return Outcome();
    return Outcome::refused(tr("密码不能超过%1个字符，请重新输入。").arg(MaxPasswordLength));
}

bool checkUserPassword(int id, const QString &typed)
{
    if (!passwordLengthFits(typed))
        return false;
    // A missing user reads as an empty password; it must not let anyone in.
    if (!dataModule()->HasRows(Sql(QStringLiteral("SELECT Id FROM TbUser WHERE Id=?"), {id})))
        return false;
    const QString stored = storedPassword(id);
    if (!PasswordHash::verify(typed, stored))
        return false;
    if (!PasswordHash::isHashed(stored)) {
        // Replacing the plain text is worth trying but not worth refusing a
        // login over: a file that cannot be written stays as it was.
        try {
            storePassword(id, typed);
        } catch (const EngineError &e) {
            logDroppedError(QCoreApplication::translate("Login", "登录密码未能改存为加密形式，下次登录再试"), e);
        }
    }
    return true;
}

void setCurrentUser(int id, const QString &name, const QString &typed)
{
    const QString branch =
        dataModule()->GetValue(Sql(QStringLiteral("SELECT SSFD FROM TbUser WHERE Id=?"), {id}), QStringLiteral("SSFD"));
    CurrentUser.Id = id;
    CurrentUser.YHXM = name;
    CurrentUser.YHMM = typed;
    CurrentUser.SSFD = branch;
}

PasswordChange changeOwnPassword(const QString &oldPwd, const QString &newPwd, const QString &checkPwd)
{
    if (!PasswordHash::verify(oldPwd, storedPassword(CurrentUser.Id)))
        return PasswordChange::WrongOld;
    if (!passwordLengthFits(newPwd) || !passwordLengthFits(checkPwd))
        return PasswordChange::TooLong;
    if (PasswordHash::foldCase(newPwd) != PasswordHash::foldCase(checkPwd))
        return PasswordChange::Mismatch;
    storePassword(CurrentUser.Id, checkPwd);
    return PasswordChange::Changed;
}

void runRestorePrevious(const AfterLoginSteps &steps)
{
    LoadSysOptions();
    LoadRights(CurrentUser.Id);
    if (steps.applyRights)
        steps.applyRights();
    if (steps.updateCaption)
        steps.updateCaption();
}

void runAfterRelogin(const AfterLoginSteps &steps)
{
    LoadRights(CurrentUser.Id);
    if (steps.applyRights)
        steps.applyRights();
}

void runAfterLogin(const AfterLoginSteps &steps)
{
    if (steps.purgeLog)
        steps.purgeLog();
    // The rest is what taking back the previous file does too.
    runRestorePrevious(steps);
}

void installLoginHooks(TDM &dm, std::function<bool()> showLogin, AfterLoginSteps steps)
{
    dm.hooks.login = std::move(showLogin);
    dm.hooks.afterLogin = [steps] { runAfterLogin(steps); };
    dm.hooks.restorePrevious = [steps] { runRestorePrevious(steps); };
}

} // namespace brel
