/*
 * Sets up the program's services and the main window's command table before any window exists, and
 * takes them away again. wireProgram installs the text, message-box, file-dialog and busy-window
 * services. It then binds each action name of the main window either to a factory that makes the
 * child window under the given parent, or to a command. Last, it gives the data module the login
 * dialog, the steps run after a login, the upgrade hook and the login hooks. unwireProgram clears
 * the table and the handlers, so a later wireProgram starts from none.
 */
#include "app/ProgramWiring.h"

#include "admin/BaseInfoForm.h"
#include "admin/ChgPwdForm.h"
#include "admin/DataForm.h"
#include "admin/DataLinkForm.h"
#include "admin/LogManageForm.h"
#include "admin/Login.h"
#include "admin/LoginDialog.h"
#include "admin/UpgradeBarForm.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "components/widgets/BusyWindow.h"
#include "datastore/DataModule.h"
#include "listings/RentalManageForm.h"
#include "listings/RequestManageForm.h"
#include "listings/SaleManageForm.h"
#include "online/SyncForm.h"
#include "online/VersionCheck.h"
#include "online/VersionCommand.h"
#include "reports/PieceStatForm.h"
#include "reports/SheetForm.h"
#include "search/AdvanceSearchForm.h"
#include "search/AlertSearchForm.h"
#include "search/RegisterSearchForm.h"
#include "shell/MainForm.h"
#include "shell/widgets/Application.h"
#include "shell/widgets/FileDialogsImpl.h"
#include "shell/widgets/MessageBoxes.h"
#include "tools/LoanForm.h"
#include "tools/TipForm.h"

namespace brel {

namespace {

// Each factory gets the parent widget that TMainFm passes in and returns a new window for it.
void registerWindows()
{
    // The administrator's windows live above the main window's layer; it
    // reaches them through these bindings.
    TMainFm::registerChild(QStringLiteral("aLog"), [](QWidget *parent) { return new TLogManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atQRentalManage"),
                           [](QWidget *parent) { return new TQRentalManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atQBuyManage"), [](QWidget *parent) { return new TQBuyManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atSaleManage"), [](QWidget *parent) { return new TSaleManageFm(parent); });
    // Each register search's 高级查找 opens the condition builder for it.
    auto withBuilder = [](TSearchChildFm *window) {
        TAdvanceSearchFm::attach(window);
        return window;
    };
    TMainFm::registerChild(QStringLiteral("atRentalSearch"),
                           [=](QWidget *parent) { return withBuilder(new TRentalSearchFm(parent)); });
    TMainFm::registerChild(QStringLiteral("atSaleSearch"),
                           [=](QWidget *parent) { return withBuilder(new TSaleSearchFm(parent)); });
    TMainFm::registerChild(QStringLiteral("atQRentalSearch"),
                           [=](QWidget *parent) { return withBuilder(new TQRentalSearchFm(parent)); });
    TMainFm::registerChild(QStringLiteral("atQBuySearch"),
                           [=](QWidget *parent) { return withBuilder(new TQBuySearchFm(parent)); });
    TMainFm::registerChild(QStringLiteral("atAlertSearch"), [](QWidget *parent) { return new TAlertSearchFm(parent); });
    TMainFm::registerChild(QStringLiteral("atChgPwd"), [](QWidget *parent) { return new TChgPwdFm(parent); });
    TMainFm::registerChild(QStringLiteral("atLoan"), [](QWidget *parent) { return new TLoanFm(parent); });
    // registerCommand binds an action to a function that takes the parent widget instead of making
    // a window; the lambdas here ignore that parent.
    TMainFm::registerCommand(QStringLiteral("atTip"), &TTipFm::run);
    TMainFm::registerCommand(QStringLiteral("atGetLastest"), [](QWidget *) { checkLatestVersion(); });
    TMainFm::registerCommand(QStringLiteral("atHomePage"), [](QWidget *) { openHomePage(); });
    TMainFm::registerCommand(QStringLiteral("btnSync"), &TSyncFm::run);
    TMainFm::registerChild(QStringLiteral("atBaseInfo"), [](QWidget *parent) { return new TBaseInfoFm(parent); });
    TMainFm::registerChild(QStringLiteral("atPieceStat"), [](QWidget *parent) { return new TQPieceStatFm(parent); });
    TMainFm::registerChild(QStringLiteral("atDataLink"), [](QWidget *parent) { return new TDataLinkFm(parent); });
    TMainFm::registerChild(QStringLiteral("atData"), [](QWidget *parent) { return new TDataFm(parent); });
    registerSheetCommands();
}

} // namespace

void wireProgram(TDM &dataModule)
{
    // The global services come before the window bindings and the hooks. unwireProgram removes the
    // message-box, file-dialog and busy-window services again through their handlers.
    installChineseTexts();
    installMessageBoxes();
    installFileDialogs();
    installBusyWindow();
    registerWindows();

    // The main window is looked up when needed: it is made after the wiring
    // and may be gone before the last login hook runs.
    TMainFm::setLoginDialog([](bool allowChooseUser) { return ShowLogin(allowChooseUser, TMainFm::instance()); });
    AfterLoginSteps steps;
    // After a login to a (new) working file every command is back, then gated by the rights.
    steps.applyRights = [] {
        // With no main window (not made yet, or already gone) the step does nothing.
        if (TMainFm *main = TMainFm::instance()) {
            main->EnableAllCommands(true);
            main->ApplyRights();
        }
    };
    steps.updateCaption = [] {
        if (TMainFm *main = TMainFm::instance())
            main->UpdateCaption();
    };
    installUpgradeHook(dataModule);
    // This is the dialog for logins that the hooks start themselves. Unlike the one given to
    // setLoginDialog, it always allows choosing the user.
    installLoginHooks(
        dataModule, [] { return ShowLogin(true, TMainFm::instance()); }, steps);
}

void unwireProgram()
{
    TMainFm::clearRegistrations();
    // With no handlers, messages fall back to the console and every file dialog is cancelled, as
    // the two ask paths show.
    Messages::setHandler(nullptr);
    FileDialogs::setHandler(nullptr);
    removeBusyWindow();
}

} // namespace brel
