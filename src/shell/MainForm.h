#pragma once

#include "datastore/DataSet.h"
#include "shell/ChildForm.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class QWidget;

namespace brel {

class AutoBackupRunner;
class SideBar;

/// What opens a window on a row: a search window's insert or edit hands its
/// row to the management window of the register.
struct OpenRequest {
    /// Record Id handed to the window as its Tag; 0 = none.
    qint64 PassId = 0;
    /// The row comes from the search window's match grid.
    bool MatchSide = false;
};

/// The main window. Its object name "Brelvanto" is the window class of the
/// program. On its first show it chooses and opens the working data file;
/// closing asks the exit question when somebody is logged in and stores the
/// working file for the next start. Its menus and tool bar carry every
/// command of the program; each command is a QAction named after it.
class TMainFm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFm(QWidget *parent = nullptr);
    ~TMainFm() override;

    /// The file to open at start: the previous run's file once the login
    /// dialog has been shown on this machine, else the sample data file.
    static QString initialWorkingFile();
    /// Start-up with a chosen file: a missing file leaves the window without
    /// a working file; otherwise the file is opened, and a cancelled or
    /// refused login closes the window. Runs once, after the first show.
    void openInitialWorkingFile();

    /// Makes a child window of a higher layer (the administrator's windows
    /// live above this one). Registered once at start by the program.
    using ChildFactory = std::function<TChildFm *(QWidget *parent)>;
    /// Binds the command named command (e.g. "aLog") to the window factory
    /// makes; an empty factory removes the binding.
    static void registerChild(const QString &command, ChildFactory makes);
    /// What a command that opens no child window runs, given the main window
    /// it runs from (the owner of any window it shows).
    using CommandHandler = std::function<void(QWidget *mainWindow)>;
    /// Binds a command that opens no child window (a printed sheet, the tips,
    /// the version check) to what it runs; an empty handler removes it.
    static void registerCommand(const QString &command, CommandHandler runs);
    /// The login dialog of 系统登录 (allowChooseUser) and of the return from
    /// 暂时离开 (only the current user): true when somebody logged in.
    static void setLoginDialog(std::function<bool(bool allowChooseUser)> dialog);
    /// Removes every binding above (tests start from none).
    static void clearRegistrations();
    /// The commands that open a child window of a higher layer, and those
    /// that run what a higher layer bound to them.
    static QStringList childCommands();
    static QStringList plainCommands();
    /// Whether a window or handler is bound to command; an unbound command
    /// only says "该功能将在后续版本中提供。".
    static bool isBound(const QString &command);
    /// The one main window, nullptr when none exists.
    static TMainFm *instance();

    /// The command (QAction) with that object name, or nullptr.
    QAction *command(const QString &name) const;
    /// Every command, in menu and tool-bar order.
    QList<QAction *> commands() const { return m_commands; }

    /// Enables or disables every command (退出 excepted, so the program can
    /// always be left) and the print sub-menus.
    void EnableAllCommands(bool on);
    /// "Quorvane-Brelvantov1.05", followed by a space and the working file
    /// when the options ask for the path in the caption.
    void UpdateCaption();
    /// The three status panels: the copyright line, "登录用户：" + user,
    /// "登录时间：" + time.
    void ShowStatus(const QString &first, const QString &user, const QString &time);
    /// The status line after a login: copyright, current user, now.
    void showLoginStatus();
    /// Now in the long Chinese form of the status line: weekday, long date,
    /// "时间：" and the 12-hour clock.
    static QString statusTime(const QDateTime &when);
    /// The copyright line of the first status panel.
    static QString copyrightLine();

    /// Makes child the window shown in the client panel, with its caption
    /// on the caption strip; it gets the request's PassId as its Tag when
    /// one is given. The previous child is left as the open rule says.
    void ShowChild(TChildFm *child, const OpenRequest &request = {});
    TChildFm *CurrentChild() const { return m_currentChild; }
    /// Whether window owns a report (a ReportHolder, the staff statistics):
    /// it is hidden, not closed, when another window opens.
    static bool HoldsReport(const QObject *window) { return qobject_cast<const ReportHolder *>(window); }
    /// Leaves the current child, leaving the client panel empty: a register
    /// search or a report holder is hidden and kept, any other is closed.
    /// A row still being typed is settled first (settleUnsavedRow). False
    /// when the user stays or the child refused to close.
    bool leaveCurrent();
    /// Before the work in the current window is left (another window, a
    /// login, quitting, stepping away): a row being added or edited is
    /// never dropped unasked. 是 saves it with the window's checks, 否
    /// discards it, 取消 keeps it. True when no row is pending any more.
    bool settleUnsavedRow();
    /// The question settleUnsavedRow asks.
    static QString unsavedRowText();

    /// Opens the child window of a command by the open rule: the window
    /// already shown stays as it is; the current one is closed unless it is
    /// a search window (kept, reused) or holds a report; the new window is
    /// shown and its side-bar item selected. A management window that refuses
    /// to close (a failed check) keeps the program where it was. Returns
    /// whether the command's window is now current.
    bool openChild(const QString &command, const OpenRequest &request = {});
    /// 跟踪报警; with runAtOnce the window lists its result at once.
    void OpenAlertSearch(bool runAtOnce);
    /// 数据文件维护: the administrator's alone.
    void OpenDataMaint();
    /// After a login at start-up: the alerts window when a follow-up is due
    /// within seven days, else the rental window, each when the user may
    /// open it and the window exists.
    void openFirstWindow();
    /// The side-bar tag of a command's window; 0 for none.
    static int commandTag(const QString &command);
    /// The command of a side-bar tag; empty for none.
    static QString tagCommand(int tag);

    /// Opens the group (tag div 10) - 1 of the side bar and selects its item
    /// (tag mod 10) - 1.
    void SelectSideItem(int tag);
    /// Gates the business commands, the print menus, the administrator's
    /// commands and the side-bar items by CurrentUser's rights. Commands are
    /// gated themselves, so their keys follow the rights too.
    void ApplyRights();

    /// Enables the record, history and export buttons from the navigator,
    /// the current window's history and export, then lets the window narrow
    /// them for its current record.
    void RefreshToolbar();
    /// Presses a navigator button as the tool bar, its keys and the search
    /// windows do: from a search window, insert and edit open the
    /// management window on the current row of the side's grid (an
    /// OpenRequest); a delete is logged before its question; then the
    /// press acts on the navigator's data set.
    void pressNavigator(DataNavigator::Button button, GridSide side = GridSide::Search);
    /// The operation-log entries of entering edit and insert state in a
    /// management window (while the options keep the log).
    void LogStateChange(DataSet::State state);
    /// 前进 (older) and 后退 (newer) through the current search window's history.
    void stepHistory(bool older);
    /// 导出数据 of the current search or log window.
    void exportCurrent();

    /// 系统登录: another login on the working file, any user.
    void relogin();
    /// 暂时离开: minimise and hide the work until the password is given again.
    void stepAway();
    /// Run when the window is restored while away: the current user's
    /// password, else back to minimised.
    void ResumeFromAway();

    /// The record navigator bound to the data module's dsNavigator.
    DataNavigator *DBNavigator = nullptr;
    SideBar *sbLeft = nullptr;
    QSplitter *VSplitter = nullptr;
    /// The text shown for a command whose window is not built yet.
    static QString notYetText();
    /// The text shown when no calculator program is installed.
    static QString noCalculatorText();
    /// The calculator programs looked for on PATH, in order of preference.
    static QStringList calculatorPrograms();
    /// 数字计算器: a window titled "计算器" is brought to the front; else the
    /// first calculator found on PATH is started; says so when none is
    /// installed. Returns whether a calculator is now there.
    bool OpenCalculator();
    /// 操作日志查询: the log window when the program registered it.
    void OpenLog();

    /// The automatic copies of the working file: the day's first start writes
    /// one in the background (progress in the status line), the end of the
    /// program one when the settings ask for it.
    AutoBackupRunner *autoBackups() const { return m_backups; }

    /// Set while the program is stepped away from (暂时离开).
    bool AwayMode = false;

    QLabel *lbCaption = nullptr;
    QToolBar *ToolBar = nullptr;
    QMenu *PrintRentalMenu = nullptr;
    QMenu *PrintSaleMenu = nullptr;
    QMenu *PrintQueryMenu = nullptr;

signals:
    /// Before a child window is shown (the advanced condition window closes).
    void aboutToShowChild();
    /// After the start-up file was opened and somebody logged in.
    void workingFileOpened();
    /// Start-up found no file at WorkingFile.
    void workingFileMissing();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    /// Every event of the program passes the current child's AppMessage hook.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Lists the result of a window opened to do so at once: the follow-up
    /// alerts at start-up, the staff statistics.
    static void runNow(TChildFm *child);
    /// What a child window asks of the main window, by its signals.
    void listenTo(TChildFm *child);
    void childToolbarChanged();
    void childRequestsCommand(const QString &name);
    void childRefusesCommand(const QString &name);
    /// After a login to a working file: every command back, then gated by
    /// the rights, the caption and status bar saying who works on which
    /// file. Without a login the program ends. Returns loggedIn.
    bool followLogin(bool loggedIn);
    /// After the start-up login: says why the last automatic copy failed, if
    /// it did, and starts the day's copy when it is due.
    void startDailyBackup();
    /// The status line's part for the automatic copy.
    void showBackupProgress(int percent);
    void showBackupEnd(const QString &text);
    QAction *addCommand(const QString &name, const QString &caption, const QKeySequence &key = {});
    void buildCommands();
    void buildMenus();
    void buildToolBar();
    void buildClient();
    void buildStatusBar();
    void buildSideBar();
    void wireCommands();
    void wireNavigator();
    /// Shows the not-yet message: the command's window comes later.
    void notYet();
    /// Runs what a higher layer bound to a command without a child window.
    void runCommand(const QString &command);
    /// The current window is being freed without having been left.
    void forgetChild(TChildFm *gone);
    /// Keeps the side bar narrower than a third of the window.
    void limitSideBar();
    bool isCurrent(const QString &command) const;
    /// Whether the user now logged in may open the window of command.
    bool mayOpen(const QString &command) const;
    /// After a login: windows the new user may not open close, the others
    /// follow his rights.
    void applyLoginToWindows();
    /// Follows the posts and cancels of the navigator's data set, so the add
    /// and edit entries of the log name only rows that were stored.
    void watchNavigatorSet(DataSet *dataSet);
    /// A record command's key pressed in a box of this window: true when
    /// the command is enabled and so takes the key from the box.
    bool recordCommandTakesKey(QObject *watched, const QKeyEvent *key) const;

    bool m_shownOnce = false;
    QList<QAction *> m_commands;
    QHash<QString, QAction *> m_byName;
    QPointer<TChildFm> m_currentChild;
    /// The register search windows, made once and reused.
    QHash<QString, QPointer<TChildFm>> m_kept;
    bool m_resuming = false;
    QList<QMetaObject::Connection> m_logWatch;
    /// The add or edit entry of the row being typed, written once it is stored.
    QString m_pendingActivity;
    bool m_pendingInsert = false;
    Qt::WindowStates m_stateBeforeAway;
    QWidget *pnBase = nullptr;
    QWidget *m_pnClient = nullptr;
    QLabel *m_status[3] = {nullptr, nullptr, nullptr};
    AutoBackupRunner *m_backups = nullptr;
    QLabel *m_backupNote = nullptr;
    QProgressBar *m_backupBar = nullptr;
};

} // namespace brel
