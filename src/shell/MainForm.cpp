#include "shell/MainForm.h"

#include "base/Messages.h"
#include "components/DataGridModel.h"
#include "components/widgets/DataGrid.h"
#include "components/widgets/FieldLink.h"
#include "components/widgets/SideBar.h"
#include "datastore/Alerts.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"
#include "shell/AutoBackupRunner.h"
#include "shell/ChildForm.h"
#include "shell/HelpForm.h"
#include "shell/HistoryObject.h"
#include "shell/ProgramFolder.h"
#include "shell/SettingObjects.h"
#include "shell/widgets/X11Windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>

namespace brel {

namespace {

/// Windows and commands of higher layers, by command name; filled once at start.
QHash<QString, TMainFm::ChildFactory> &childFactories()
{
    static QHash<QString, TMainFm::ChildFactory> factories;
    return factories;
}

QHash<QString, TMainFm::CommandHandler> &commandHandlers()
{
    static QHash<QString, TMainFm::CommandHandler> handlers;
    return handlers;
}

std::function<bool(bool)> &loginDialog()
{
    static std::function<bool(bool)> dialog;
    return dialog;
}

TMainFm *theMainForm = nullptr;

/// The register search windows: made once, kept behind the other windows.
bool isKeptCommand(const QString &command)
{
    return command == QLatin1String("atRentalSearch") || command == QLatin1String("atSaleSearch") ||
           command == QLatin1String("atQRentalSearch") || command == QLatin1String("atQBuySearch");
}

} // namespace

void TMainFm::registerChild(const QString &command, ChildFactory makes)
{
    if (makes)
        childFactories().insert(command, std::move(makes));
    else
        childFactories().remove(command);
}

void TMainFm::registerCommand(const QString &command, CommandHandler runs)
{
    if (runs)
        commandHandlers().insert(command, std::move(runs));
    else
        commandHandlers().remove(command);
}

void TMainFm::setLoginDialog(std::function<bool(bool allowChooseUser)> dialog)
{
    loginDialog() = std::move(dialog);
}

void TMainFm::clearRegistrations()
{
    childFactories().clear();
    commandHandlers().clear();
    loginDialog() = nullptr;
}

bool TMainFm::isBound(const QString &command)
{
    return childFactories().contains(command) || commandHandlers().contains(command);
}

TMainFm *TMainFm::instance()
{
    return theMainForm;
}

TMainFm::TMainFm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Brelvanto"));
    setAttribute(Qt::WA_DeleteOnClose);
    AwayMode = false;
    AppDir = currentProgramFolders().data;
    // The title is set on the window itself, not as the application's display
    // name: the toolkit appends that name to every window title, and a dialog's
    // title must be exactly its caption.
    setWindowTitle(tr("Quorvane-Brelvanto"));
    buildCommands();
    buildMenus();
    buildToolBar();
    buildClient();
    m_backups = new AutoBackupRunner(this);
    buildStatusBar();
    connect(m_backups, &AutoBackupRunner::progress, this, &TMainFm::showBackupProgress);
    connect(m_backups, &AutoBackupRunner::finished, this, &TMainFm::showBackupEnd);
    wireCommands();
    wireNavigator();
    theMainForm = this;
    qApp->installEventFilter(this);
    // Without a working file nothing but leaving the program and choosing
    // a file makes sense: the working-data-file window opens by itself.
    connect(this, &TMainFm::workingFileMissing, this, [this] {
        EnableAllCommands(false);
        if (childFactories().contains(QStringLiteral("atDataLink")))
            openChild(QStringLiteral("atDataLink"));
    });
    // Remembered at once, not only on a clean close: after a crash or a kill
    // the next start still finds the file.
    if (TDM *dm = dataModule()) {
        connect(dm, &TDM::workingFileChanged, this, [](const QString &path) {
            if (Settings)
                Settings->WriteDefaultDb(path);
        });
        connect(dm, &TDM::workingFileChanged, this, &TMainFm::UpdateCaption);
    }
    // Without a window manager the maximised state is not acted on; start at full size anyway.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
}

TMainFm::~TMainFm()
{
    if (theMainForm == this)
        theMainForm = nullptr;
    qApp->removeEventFilter(this);
    // A copy still being written is finished, but its end is no longer shown here.
    disconnect(m_backups, nullptr, this, nullptr);
    m_backups->waitForCopy();
    // The children's data sets go with them: nothing of this half-destroyed
    // window may follow the navigator any more.
    DBNavigator->disconnect(this);
    if (TDM *dm = dataModule())
        dm->dsNavigator->disconnect(this);
    // The child windows die after this part of the window: none may call back.
    m_currentChild = nullptr;
    for (TChildFm *child : findChildren<TChildFm *>())
        disconnect(child, nullptr, this, nullptr);
}

QString TMainFm::initialWorkingFile()
{
    if (Settings && Settings->ReadBeginer() == 1)
        return Settings->ReadDefaultDb();
    return AppDir + QStringLiteral("/Data/例子数据文件.mdb");
}

void TMainFm::openInitialWorkingFile()
{
    // Set before opening: a cancelled first login still stores the path tried.
    WorkingFile = initialWorkingFile();
    if (!dataModule() || WorkingFile.isEmpty() || !QFileInfo(WorkingFile).isFile()) {
        emit workingFileMissing();
        return;
    }
    bool loggedIn = false;
    try {
        loggedIn = dataModule()->OpenWorkingFile(WorkingFile, true);
    } catch (const EngineError &e) {
        // A file that cannot be opened (damaged, not a data file, a failed
        // upgrade) is no dead end: after the message the administrator
        // chooses or creates another one, as when the file is missing.
        Messages::error(e.message());
        emit workingFileMissing();
        return;
    }
    if (!followLogin(loggedIn))
        return;
    startDailyBackup();
    emit workingFileOpened();
    openFirstWindow();
}

bool TMainFm::followLogin(bool loggedIn)
{
    if (!loggedIn) {
        close();
        return false;
    }
    EnableAllCommands(true);
    ApplyRights();
    UpdateCaption();
    showLoginStatus();
    return true;
}

void TMainFm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Once the window is on screen, so a closing login can close it normally.
    QTimer::singleShot(0, this, &TMainFm::openInitialWorkingFile);
}

void TMainFm::closeEvent(QCloseEvent *event)
{
    if (!CurrentUser.YHXM.isEmpty() &&
        !Messages::confirm(tr("您确定要退出“Brelvanto”吗？"), Messages::Icon::Information)) {
        event->ignore();
        return;
    }
    // The current window saves what is being typed, or keeps the program
    // open when its checks refuse: nothing typed is lost by quitting.
    if (!leaveCurrent()) {
        event->ignore();
        return;
    }
    if (Settings)
        Settings->WriteDefaultDb(WorkingFile);
    // A failed copy at exit is said at the next login, like any other.
    const bool working = dataModule() && dataModule()->hasWorkingFile();
    if (m_backups->isRunning() || (working && AutoBackupRunner::atExitChosen())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_backupNote->setText(tr("正在自动备份数据文件……"));
        (void)m_backups->backupAtExit(working ? WorkingFile : QString());
        QApplication::restoreOverrideCursor();
    }
    event->accept();
}

void TMainFm::startDailyBackup()
{
    if (m_backups->startIfDue(WorkingFile))
        showBackupProgress(0);
    const QString note = AutoBackupRunner::takeNote();
    if (!note.isEmpty()) {
        m_backupNote->setText(note);
        Messages::warning(note);
    }
}

void TMainFm::showBackupProgress(int percent)
{
    m_backupNote->setText(tr("正在自动备份数据文件……"));
    m_backupBar->setValue(percent);
    m_backupBar->show();
}

void TMainFm::showBackupEnd(const QString &text)
{
    m_backupBar->hide();
    m_backupNote->setText(text);
    m_backupNote->setToolTip(text);
}

void TMainFm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && AwayMode && !m_resuming &&
        !(windowState() & Qt::WindowMinimized)) {
        // After the restore has been dealt with by the window system.
        QTimer::singleShot(0, this, &TMainFm::ResumeFromAway);
    }
}

bool TMainFm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_currentChild)
        m_currentChild->AppMessage(event);
    // Left unanswered, the key becomes the record command's shortcut
    // instead of the box's own select-all, copy or cursor key.
    if (event->type() == QEvent::ShortcutOverride && recordCommandTakesKey(watched, static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    limitSideBar();
}

void TMainFm::relogin()
{
    // The row being typed belongs to whoever typed it: settled before
    // somebody else may take over the window.
    const int before = CurrentUser.Id;
    if (!loginDialog() || !settleUnsavedRow() || !loginDialog()(true))
        return;
    // The rights of whoever logged in, from none; the working file and the
    // options stay, the windows follow the new rights.
    LoadRights(CurrentUser.Id);
    ApplyRights();
    showLoginStatus();
    QString remake;
    if (CurrentUser.Id != before) {
        // A search window lays out its columns for the user it was made for
        // (the administrator reads the full addresses): another user gets
        // his own, made anew, and nothing of the previous user's searches.
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (it.value() && it.value() != m_currentChild) {
                it.value()->deleteLater();
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
        if (qobject_cast<SearchWindow *>(m_currentChild)) {
            TChildFm *old = m_currentChild;
            const QString command = old->property("command").toString();
            if (leaveCurrent()) {
                m_kept.remove(command);
                old->deleteLater();
                remake = command;
            }
        }
    }
    if (!remake.isEmpty() && mayOpen(remake)) {
        if (remake == QLatin1String("atAlertSearch"))
            OpenAlertSearch(true);
        else
            openChild(remake);
    }
    applyLoginToWindows();
}

bool TMainFm::mayOpen(const QString &command) const
{
    if (command.isEmpty())
        return true;
    if (command == QLatin1String("atData") && CurrentUser.Id != 1)
        return false;
    const QAction *a = this->command(command);
    return !a || a->isEnabled();
}

void TMainFm::applyLoginToWindows()
{
    // Kept windows (register searches, a held report) the new user may not
    // open go; the others show his rights when they are shown again.
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        TChildFm *kept = it.value();
        if (kept && kept != m_currentChild && !mayOpen(it.key())) {
            kept->deleteLater();
            it = m_kept.erase(it);
            continue;
        }
        if (kept && kept != m_currentChild)
            kept->RefreshRecordRights();
        ++it;
    }
    for (TChildFm *held : m_pnClient->findChildren<TChildFm *>(Qt::FindDirectChildrenOnly)) {
        if (held != m_currentChild && HoldsReport(held) && !mayOpen(held->property("command").toString()))
            held->deleteLater();
    }
    if (m_currentChild && !mayOpen(m_currentChild->property("command").toString())) {
        TChildFm *refused = m_currentChild;
        const QString command = refused->property("command").toString();
        if (!leaveCurrent()) {
            // Its own checks would keep it, but it is not the new user's to
            // use: it goes with what could not be saved (it has said why).
            forgetChild(refused);
            lbCaption->clear();
            refused->hide();
        }
        m_kept.remove(command);
        refused->deleteLater();
    }
    if (!m_currentChild)
        openFirstWindow();
    // The grids show their cells anew, masked for the new user.
    for (TChildFm *window : m_pnClient->findChildren<TChildFm *>(Qt::FindDirectChildrenOnly)) {
        for (DataGrid *grid : window->findChildren<DataGrid *>())
            grid->gridModel()->sync();
    }
    RefreshToolbar();
}

QString TMainFm::unsavedRowText()
{
    return tr("当前记录已修改，是否保存？");
}

bool TMainFm::settleUnsavedRow()
{
    TChildFm *child = m_currentChild;
    auto *records = qobject_cast<RecordWindow *>(child);
    DataSet *ds = records ? records->navigatorDataSet() : nullptr;
    if (!ds || !ds->isEditing())
        return true;
    // A row opened for editing and left as it was (a double-click in a
    // search grid opens one) is let go without a question.
    bool typed = ds->hasChanges();
    for (QWidget *box : child->findChildren<QWidget *>()) {
        auto *aware = dynamic_cast<DataAware *>(box);
        if (typed || !aware)
            continue;
        const FieldLink *link = aware->fieldLink();
        typed = link && link->hasPending() && link->dataSet() == ds;
    }
    if (!typed) {
        ds->cancel();
        return true;
    }
    switch (Messages::askYesNoCancel(unsavedRowText())) {
    case Messages::Answer::Yes:
        try {
            // The window's checks run before the write; a failed one has
            // said why and put the focus on its box: the user stays.
            return ds->post();
        } catch (const EngineError &e) {
            Messages::error(e.message());
            return false;
        }
    case Messages::Answer::No:
        ds->cancel();
        return true;
    default:
        return false;
    }
}

void TMainFm::stepAway()
{
    if (AwayMode || !settleUnsavedRow())
        return;
    AwayMode = true;
    m_stateBeforeAway = windowState() & ~Qt::WindowMinimized;
    // Nothing of the work shows while away, even if the window is brought
    // back by other means than this program.
    centralWidget()->hide();
    showMinimized();
}

void TMainFm::ResumeFromAway()
{
    if (!AwayMode || m_resuming || (windowState() & Qt::WindowMinimized))
        return;
    m_resuming = true;
    const bool ok = loginDialog() && loginDialog()(false);
    if (ok) {
        AwayMode = false;
        centralWidget()->show();
        setWindowState(m_stateBeforeAway);
        show();
        activateWindow();
    } else {
        showMinimized();
    }
    m_resuming = false;
}

void TMainFm::notYet()
{
    Messages::information(notYetText());
}

QString TMainFm::notYetText()
{
    return tr("该功能将在后续版本中提供。");
}

QString TMainFm::noCalculatorText()
{
    return tr(
        "没有找到计算器程序。请安装 gnome-calculator、kcalc、galculator、mate-calc、qalculate-gtk 或 xcalc 中的一个。");
}

QString TMainFm::copyrightLine()
{
    return tr("版权所有 © Quorvane 软件");
}

void TMainFm::UpdateCaption()
{
    QString caption = QStringLiteral("Quorvane-Brelvantov1.05");
    if (SysOptions.XSLJ)
        caption += QLatin1Char(' ') + WorkingFile;
    setWindowTitle(caption);
}

void TMainFm::ShowStatus(const QString &first, const QString &user, const QString &time)
{
    m_status[0]->setText(first);
    m_status[1]->setText(tr("登录用户：") + user);
    m_status[2]->setText(tr("登录时间：") + time);
}

QString TMainFm::statusTime(const QDateTime &when)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Weekday, the long date, then the 12-hour clock with AM/PM.
    return chinese.toString(when.date(), QStringLiteral("dddd, yyyy年M月d日")) + tr(" 时间：") +
           QLocale(QLocale::English).toString(when.time(), QStringLiteral("hh:mm AP"));
}

void TMainFm::showLoginStatus()
{
    ShowStatus(copyrightLine(), CurrentUser.YHXM, statusTime(QDateTime::currentDateTime()));
}

bool TMainFm::isCurrent(const QString &command) const
{
    return m_currentChild && m_currentChild->property("command").toString() == command;
}

bool TMainFm::leaveCurrent()
{
    TChildFm *child = m_currentChild;
    if (!child)
        return true;
    if (!settleUnsavedRow())
        return false;
    // Only the register searches are kept (the alert search is a search
    // window too, but is made anew each time and so must go).
    if ((qobject_cast<SearchWindow *>(child) && m_kept.value(child->property("command").toString()) == child) ||
        HoldsReport(child)) {
        child->hide();
    } else if (!child->close()) {
        return false;
    }
    m_currentChild = nullptr;
    lbCaption->clear();
    // The record buttons never drive the rows of a window no longer shown.
    if (TDM *dm = dataModule())
        dm->dsNavigator->setDataSet(nullptr);
    return true;
}

void TMainFm::ShowChild(TChildFm *child, const OpenRequest &request)
{
    if (!child || child == m_currentChild)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emit aboutToShowChild();
    if (!leaveCurrent()) {
        QApplication::restoreOverrideCursor();
        return;
    }
    m_currentChild = child;
    // A current window freed without being left (a deferred delete, the
    // main window going) must not be asked anything while it dies.
    connect(child, &TChildFm::destroying, this, &TMainFm::forgetChild, Qt::UniqueConnection);
    listenTo(child);
    if (request.PassId != 0)
        child->Tag = request.PassId;
    lbCaption->setText(child->windowTitle());
    // Inside the main window the caption is no window title: name the form itself.
    if (child->accessibleName().isEmpty())
        child->setAccessibleName(child->windowTitle());
    // The typing box of a list box is named by the list's label too.
    for (QLabel *label : child->findChildren<QLabel *>()) {
        auto *list = qobject_cast<QComboBox *>(label->buddy());
        if (list && list->lineEdit() && list->lineEdit()->accessibleName().isEmpty())
            list->lineEdit()->setAccessibleName(label->text().remove(QLatin1Char('&')).remove(QChar(0xFF1A)).trimmed());
    }
    auto *records = qobject_cast<RecordWindow *>(child);
    if (DataSet *ds = records ? records->navigatorDataSet() : nullptr; ds && dataModule())
        dataModule()->dsNavigator->setDataSet(ds);
    if (records) {
        QList<QAction *> printing;
        for (const QString &name : records->printCommands())
            if (QAction *action = command(name))
                printing << action;
        records->setPrintActions(printing);
    }
    if (child->parentWidget() != m_pnClient)
        child->setParent(m_pnClient);
    child->show();
    child->raise();
    // A search window shown again runs its statement again and finds the row last clicked.
    if (auto *search = qobject_cast<SearchWindow *>(child);
        search && !search->SearchHistory()->Current().text.isEmpty())
        search->replaySearch();
    RefreshToolbar();
    QApplication::restoreOverrideCursor();
}

void TMainFm::forgetChild(TChildFm *gone)
{
    if (m_currentChild != gone)
        return;
    m_currentChild = nullptr;
    if (TDM *dm = dataModule())
        dm->dsNavigator->setDataSet(nullptr);
}

bool TMainFm::openChild(const QString &command, const OpenRequest &request)
{
    if (isCurrent(command))
        return true;
    const ChildFactory makes = childFactories().value(command);
    if (!makes) {
        notYet();
        return false;
    }
    // The window being left may refuse (a check failed on its unsaved row):
    // then nothing changes.
    if (!leaveCurrent())
        return false;
    TChildFm *child = isKeptCommand(command) ? m_kept.value(command).data() : nullptr;
    if (!child) {
        child = makes(m_pnClient);
        if (!child)
            return false;
        child->setProperty("command", command);
        if (isKeptCommand(command)) {
            // Kept until the main window goes: closing it only hides it.
            child->setAttribute(Qt::WA_DeleteOnClose, false);
            m_kept.insert(command, child);
        }
    }
    ShowChild(child, request);
    SelectSideItem(commandTag(command));
    return m_currentChild == child;
}

void TMainFm::listenTo(TChildFm *child)
{
    connect(child, &TChildFm::toolbarChanged, this, &TMainFm::childToolbarChanged, Qt::UniqueConnection);
    connect(child, &TChildFm::captionChanged, this, &TMainFm::UpdateCaption, Qt::UniqueConnection);
    connect(child, &TChildFm::navigatorPressed, this, &TMainFm::pressNavigator, Qt::UniqueConnection);
    connect(child, &TChildFm::commandRequested, this, &TMainFm::childRequestsCommand, Qt::UniqueConnection);
    connect(child, &TChildFm::commandRefused, this, &TMainFm::childRefusesCommand, Qt::UniqueConnection);
    connect(child, &TChildFm::workingFileSwitched, this, &TMainFm::followLogin, Qt::UniqueConnection);
}

void TMainFm::childToolbarChanged()
{
    if (sender() == m_currentChild)
        RefreshToolbar();
}

void TMainFm::childRequestsCommand(const QString &name)
{
    if (QAction *action = command(name))
        action->trigger();
}

void TMainFm::childRefusesCommand(const QString &name)
{
    // Only the window shown narrows the commands; the navigator's state
    // enabled them just before.
    if (QAction *action = command(name); action && sender() == m_currentChild)
        action->setEnabled(false);
}

void TMainFm::runNow(TChildFm *child)
{
    if (auto *search = qobject_cast<SearchWindow *>(child))
        search->runNow();
    else if (auto *report = qobject_cast<ReportHolder *>(child))
        report->runNow();
}

void TMainFm::OpenAlertSearch(bool runAtOnce)
{
    if (openChild(QStringLiteral("atAlertSearch")) && runAtOnce)
        runNow(m_currentChild);
}

void TMainFm::OpenDataMaint()
{
    if (CurrentUser.Id != 1) {
        Messages::information(tr("只有管理员才能使用此功能，请以管理员身份登录。"));
        return;
    }
    openChild(QStringLiteral("atData"));
}

void TMainFm::runCommand(const QString &command)
{
    if (const auto runs = commandHandlers().value(command))
        runs(this);
    else
        notYet();
}

void TMainFm::OpenLog()
{
    openChild(QStringLiteral("aLog"));
}

void TMainFm::openFirstWindow()
{
    // A window opens only for a user who may open it, and once it exists.
    auto usable = [this](const char *name) {
        QAction *a = command(QString::fromLatin1(name));
        return a && a->isEnabled() && childFactories().contains(QString::fromLatin1(name));
    };
    if (usable("atAlertSearch") && HasAlertsSoon())
        OpenAlertSearch(true);
    else if (usable("atRentalManage"))
        openChild(QStringLiteral("atRentalManage"));
}

QStringList TMainFm::calculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("galculator"),
            QStringLiteral("mate-calc"),        QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

bool TMainFm::OpenCalculator()
{
    // A calculator already running comes to the front rather than a second one.
    bool ok = raiseWindowTitled(tr("计算器"));
    for (const QString &name : calculatorPrograms()) {
        if (ok)
            break;
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            ok = QProcess::startDetached(path, {});
    }
    SelectSideItem(42);
    if (!ok)
        Messages::information(noCalculatorText());
    return ok;
}

} // namespace brel
