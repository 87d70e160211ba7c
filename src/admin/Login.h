#pragma once

#include "base/Outcome.h"
#include "datastore/OperationLog.h"

#include <QList>
#include <QString>
#include <functional>

namespace brel {

class TDM;

/// One entry of the login dialog's user list.
struct LoginUser {
    int id = 0;
    QString name; ///< YHXM
};

/// Every user of the working file, by Id (the administrator first). Runs a
/// statement of its own: Q1 and Q2 stay as they are.
QList<LoginUser> loginUsers();

/// True when typed is the password of user id (compared without regard to
/// the case of A to Z). A password longer than MaxPasswordLength is never
/// one. A password still stored in plain text is replaced by its hash on
/// success. Engine errors pass on.
bool checkUserPassword(int id, const QString &typed);

/// Makes user id the logged-in user: CurrentUser.Id, YHXM (name), YHMM
/// (typed) and SSFD (read from TbUser). Rights are loaded separately.
void setCurrentUser(int id, const QString &name, const QString &typed);

/// Longest password, in characters, that any password box takes: the login,
/// 修改登录密码 and the users grid share it. The stored hash has one length
/// whatever the password's, so the limit only keeps typing within reason.
inline constexpr int MaxPasswordLength = 64;

/// "最多64个字符": what every password box says about its length.
QString passwordLengthNote();
/// True when password is at most MaxPasswordLength characters long.
bool passwordLengthFits(const QString &password);
/// passwordLengthFits as a check, refused with the message that says the limit.
Outcome checkPasswordLength(const QString &password);

/// Outcome of a password change by the logged-in user.
enum class PasswordChange { Changed, WrongOld, TooLong, Mismatch };

/// Changes CurrentUser's stored password to checkPwd when oldPwd matches the
/// stored one, neither new box is longer than MaxPasswordLength and newPwd
/// equals checkPwd apart from the case of A to Z. CurrentUser.YHMM stays as
/// it is. Engine errors pass on.
PasswordChange changeOwnPassword(const QString &oldPwd, const QString &newPwd, const QString &checkPwd);

/// The steps after a login that other modules provide; empty ones are skipped.
struct AfterLoginSteps {
    std::function<void()> purgeLog = [] { PurgeLog(); }; ///< drop old log days (operation log)
    std::function<void()> applyRights;                   ///< gate the main window's commands
    std::function<void()> updateCaption;                 ///< main window caption
};

/// Runs after a successful login to the new working file: purge the log, load the options and the rights,
/// apply them and update the caption.
void runAfterLogin(const AfterLoginSteps &steps);
/// Runs after the previous file was taken back: options, rights, apply, caption.
void runRestorePrevious(const AfterLoginSteps &steps);
/// Runs after a successful login on the working file (系统登录, or the
/// password that ends 暂时离开): the rights of whoever logged in, loaded
/// afresh from none, then applied. After a cancelled login nothing is run
/// and the previous user keeps what was loaded.
void runAfterRelogin(const AfterLoginSteps &steps);

/// Fills dm.hooks.login with showLogin and dm.hooks.afterLogin and
/// dm.hooks.restorePrevious with the steps above.
void installLoginHooks(TDM &dm, std::function<bool()> showLogin, AfterLoginSteps steps = {});

} // namespace brel
