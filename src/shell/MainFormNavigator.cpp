/*
 * Connects each command's triggered signal to what it runs, and keeps the tool bar's record
 * buttons in step with a hidden DataNavigator bound to the data module's dsNavigator source.
 * Record button presses go through pressNavigator, which may hand the row to a management window
 * and asks before deleting. Edits and inserts are logged in two steps: LogStateChange notes the
 * pending activity when the data set enters edit or insert state, and the afterPost hook that
 * watchNavigatorSet installs writes it. RefreshToolbar recomputes all tool bar enabling after any
 * navigator state change or history step.
 */
#include "shell/MainForm.h"

#include "base/Messages.h"
#include "components/widgets/SideBar.h"
#include "datastore/DataModule.h"
#include "datastore/OperationLog.h"
#include "shell/ChildForm.h"
#include "shell/HelpForm.h"
#include "shell/HistoryObject.h"

#include <QAction>
#include <QKeyEvent>

#include <utility>

// The main window's commands wired to what they run, and the hidden record
// navigator behind the record buttons of the tool bar.

namespace brel {

namespace {

// Pairs a record button's command name with the DataNavigator button it presses and whose enabling
// it copies.
struct NavigatorButton {
    const char *action;
    DataNavigator::Button button;
};

/// Each record button and the navigator button it presses and follows.
const NavigatorButton NavigatorButtons[] = {
    {"btnAdd", DataNavigator::Insert},  {"btnEdit", DataNavigator::Edit},     {"btnDel", DataNavigator::Delete},
    {"btnSave", DataNavigator::Post},   {"btnCancel", DataNavigator::Cancel}, {"btnRefresh", DataNavigator::Refresh},
    {"btnFirst", DataNavigator::First}, {"btnPrev", DataNavigator::Prior},    {"btnNext", DataNavigator::Next},
    {"btnLast", DataNavigator::Last},
};

/// The receipt number of the data set's current row, empty without one.
QString receiptNo(const DataSet *ds)
{
    // fieldIndex is negative when the data set has no SJH field, which gives an empty string. ds
    // must not be null.
    return ds->fieldIndex(QStringLiteral("SJH")) >= 0 ? ds->asText(QStringLiteral("SJH")) : QString();
}

} // namespace

void TMainFm::wireCommands()
{
    // The helper connects a command by name. Every name passed must exist, since command()'s
    // result goes straight to connect.
    auto on = [this](const char *name, auto &&runs) {
        connect(command(QString::fromLatin1(name)), &QAction::triggered, this, std::forward<decltype(runs)>(runs));
    };
    on("atQuit", [this] { close(); });
    on("atLogin", [this] { relogin(); });
    on("atAlway", [this] { stepAway(); });
    on("atHelp", [this] { showHelp(THelpFm::entryPage(), this); });
    on("atCalculate", [this] { OpenCalculator(); });
    on("atAlertSearch", [this] { OpenAlertSearch(false); });
    on("atData", [this] { OpenDataMaint(); });
    on("btnForword", [this] { stepHistory(true); });
    on("btnBackword", [this] { stepHistory(false); });
    on("btnExp", [this] { exportCurrent(); });
    // Each lambda captures its own navigator button by value.
    for (const NavigatorButton &b : NavigatorButtons)
        on(b.action, [this, button = b.button] { pressNavigator(button); });

    // Every other command opens its child window by the open rule, or runs
    // what a higher layer bound to it; until then it says it comes later.
    // 跟踪报警, 数据文件维护 and 员工业绩统计 have their own ways in above and below.
    const QStringList ownWays = {QStringLiteral("atAlertSearch"), QStringLiteral("atData"),
                                 QStringLiteral("atPieceStat")};
    // Skipping ownWays keeps atAlertSearch and atData from also opening through openChild, which
    // would run a second handler. atPieceStat is connected separately at the next step.
    for (const QString &name : childCommands())
        if (!ownWays.contains(name))
            connect(command(name), &QAction::triggered, this, [this, name] { openChild(name); });
    // runNow is called only when openChild reports that the window opened.
    on("atPieceStat", [this] {
        // Made anew each time; it loads its report at once.
        if (openChild(QStringLiteral("atPieceStat")))
            runNow(m_currentChild);
    });
    // These commands run through runCommand, with the command name as the key.
    for (const QString &name : plainCommands())
        connect(command(name), &QAction::triggered, this, [this, name] { runCommand(name); });
}

QStringList TMainFm::childCommands()
{
    return {QStringLiteral("atRentalManage"), QStringLiteral("atRentalSearch"),  QStringLiteral("atSaleManage"),
            QStringLiteral("atSaleSearch"),   QStringLiteral("atQRentalManage"), QStringLiteral("atQRentalSearch"),
            QStringLiteral("atQBuyManage"),   QStringLiteral("atQBuySearch"),    QStringLiteral("atDataLink"),
            QStringLiteral("atBaseInfo"),     QStringLiteral("atChgPwd"),        QStringLiteral("aLog"),
            QStringLiteral("atLoan"),         QStringLiteral("atPieceStat"),     QStringLiteral("atAlertSearch"),
            QStringLiteral("atData")};
}

QStringList TMainFm::plainCommands()
{
    return {QStringLiteral("atRentalRelease"),
            QStringLiteral("atRentalReturn"),
            QStringLiteral("atRentalSave"),
            QStringLiteral("atSaleRelease"),
            QStringLiteral("atSaleReturn"),
            QStringLiteral("atSaleSave"),
            QStringLiteral("atQQRentalRelease"),
            QStringLiteral("atQQRentalReturn"),
            QStringLiteral("atQBuyRelease"),
            QStringLiteral("atQBuyReturn"),
            QStringLiteral("atTip"),
            QStringLiteral("atHomePage"),
            QStringLiteral("atGetLastest"),
            QStringLiteral("btnSync")};
}

// Without a data module the navigator gets no data source, and no state or data-set signals are
// connected.
void TMainFm::wireNavigator()
{
    DBNavigator = new DataNavigator(this);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    if (TDM *dm = dataModule()) {
        DBNavigator->setDataSource(dm->dsNavigator);
        connect(dm->dsNavigator, &DataSource::stateChanged, this, &TMainFm::LogStateChange);
        connect(dm->dsNavigator, &DataSource::dataSetChanged, this, &TMainFm::watchNavigatorSet);
        // dataSetChanged fires only on later changes, so the current data set is attached here by
        // hand.
        watchNavigatorSet(dm->dsNavigator->dataSet());
    }
    connect(DBNavigator, &DataNavigator::statesChanged, this, &TMainFm::RefreshToolbar);
    // Brings the buttons in line with the navigator once at start.
    RefreshToolbar();
}

// Forward follows CanStepOlder and backward follows CanStepNewer, matching stepHistory(true)
// stepping older. Both stay disabled outside a search window.
void TMainFm::RefreshToolbar()
{
    for (const NavigatorButton &b : NavigatorButtons)
        command(QString::fromLatin1(b.action))->setEnabled(DBNavigator->isEnabled(b.button));
    bool older = false, newer = false, exports = false;
    TChildFm *child = m_currentChild;
    if (child) {
        if (auto *search = qobject_cast<SearchWindow *>(child)) {
            search->navigatorStatesChanged(*DBNavigator);
            older = search->SearchHistory()->CanStepOlder();
            newer = search->SearchHistory()->CanStepNewer();
        }
        auto *source = qobject_cast<ExportSource *>(child);
        exports = source && source->canExport();
    }
    command(QStringLiteral("btnForword"))->setEnabled(older);
    command(QStringLiteral("btnBackword"))->setEnabled(newer);
    command(QStringLiteral("btnExp"))->setEnabled(exports);
    // Last: the window narrows add, edit and delete for its current record.
    if (child)
        child->RefreshRecordRights();
}

void TMainFm::pressNavigator(DataNavigator::Button button, GridSide side)
{
    // Nothing happens without an open data set behind the navigator.
    DataSet *ds = DBNavigator->dataSource() ? DBNavigator->dataSource()->dataSet() : nullptr;
    if (!ds || !ds->isActive())
        return;
    auto *search = qobject_cast<SearchWindow *>(m_currentChild);
    const bool matchSide = side == GridSide::Match;
    // In a search window, the Match side takes the matched row's id. Every other case takes the
    // data set's current row.
    const OpenRequest request{matchSide && search ? search->matchedId() : ds->currentId(), matchSide};
    bool handedOver = true;
    // Insert or Edit in a search window first opens the management window for that row. If no
    // manage command exists, or the window does not open, the function returns before pressing
    // anything.
    if ((button == DataNavigator::Insert || button == DataNavigator::Edit) && search) {
        const QString manage = search->manageCommand(request.MatchSide);
        // The row goes to its management window; when that does not open,
        // nothing is changed in the search result itself.
        handedOver = !manage.isEmpty() && openChild(manage, request);
    }
    const auto *records = qobject_cast<RecordWindow *>(m_currentChild);
    // The delete attempt is logged only for a record window that has log activities, using the
    // current row's receipt number.
    if (handedOver && button == DataNavigator::Delete && records && !records->logActivities().isEmpty()) {
        // Before the question: the attempt is logged also when it is then cancelled.
        writeRecordLog(records->logActivities().deleted, receiptLogDetails(receiptNo(ds)));
    }
    if (!handedOver)
        return;
    // A delete goes ahead only when the navigator allows it and the user confirms.
    if (button == DataNavigator::Delete &&
        (!DBNavigator->isEnabled(button) || !Messages::confirm(tr("确定要删除记录吗？"), Messages::Icon::Question)))
        return;
    DBNavigator->press(button);
}

void TMainFm::LogStateChange(DataSet::State state)
{
    // Without a data set or a record window with log activities, nothing is noted.
    DataSet *ds = dataModule() ? dataModule()->dsNavigator->dataSet() : nullptr;
    const auto *records = qobject_cast<RecordWindow *>(m_currentChild);
    if (!ds || !records)
        return;
    const RecordActivities activities = records->logActivities();
    if (activities.isEmpty())
        return;
    // Noted now, written once the row is stored (watchNavigatorSet): a row
    // cancelled, discarded or refused by a check leaves no entry.
    if (state == DataSet::State::Edit) {
        m_pendingActivity = activities.edited;
        m_pendingInsert = false;
    } else if (state == DataSet::State::Insert) {
        m_pendingActivity = activities.added;
        m_pendingInsert = true;
    }
}

void TMainFm::watchNavigatorSet(DataSet *dataSet)
{
    // Dropping the old connections keeps a previous data set's posts from writing log entries. Any
    // pending activity is cleared along with them.
    for (const QMetaObject::Connection &c : std::as_const(m_logWatch))
        disconnect(c);
    m_logWatch.clear();
    m_pendingActivity.clear();
    if (!dataSet)
        return;
    m_logWatch << connect(dataSet, &DataSet::afterPost, this, [this, dataSet] {
        // std::exchange empties the pending activity, so one post writes at most one entry.
        const QString activity = std::exchange(m_pendingActivity, QString());
        if (activity.isEmpty())
            return;
        // An insert is logged with a single space as its details. An edit gets the stored row's
        // receipt number.
        writeRecordLog(activity, m_pendingInsert ? QStringLiteral(" ") : receiptLogDetails(receiptNo(dataSet)));
    });
    // Cancelling an edit or insert drops the noted activity without writing.
    m_logWatch << connect(dataSet, &DataSet::afterCancel, this, [this] { m_pendingActivity.clear(); });
}

// True only when the key goes to a widget inside the current child window and matches the shortcut
// of an enabled record button. Example: Ctrl+S in one of the child's boxes while btnSave is
// enabled.
bool TMainFm::recordCommandTakesKey(QObject *watched, const QKeyEvent *key) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_currentChild || !m_currentChild->isAncestorOf(widget))
        return false;
    const QKeySequence pressed(key->keyCombination());
    for (const QAction *a : m_commands) {
        if (a->property("recordButton").toBool() && a->isEnabled() && a->shortcut() == pressed)
            return true;
    }
    return false;
}

// After stepping, the search is replayed, and the buttons are refreshed so forward and back
// reflect the new history position.
void TMainFm::stepHistory(bool older)
{
    auto *search = qobject_cast<SearchWindow *>(m_currentChild);
    if (!search)
        return;
    THistoryObject *history = search->SearchHistory();
    if (older)
        history->StepOlder();
    else
        history->StepNewer();
    search->replaySearch();
    RefreshToolbar();
}

void TMainFm::exportCurrent()
{
    // canExport is checked again because the action can be triggered by means other than the
    // enabled tool button.
    if (auto *source = qobject_cast<ExportSource *>(m_currentChild); source && source->canExport())
        source->exportData();
}

} // namespace brel
