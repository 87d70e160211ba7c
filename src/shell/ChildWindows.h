#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;

namespace brel {

class DataNavigator;
class DataSet;
class THistoryObject;

// What the main window asks of the child window it shows, beyond what every
// child window answers (TChildFm): each kind of window answers its own
// questions, and the main window finds them with qobject_cast.

/// Which grid of a search window a record button is pressed for.
enum class GridSide { Search, Match };

/// The operation-log activities of a window's add, edit and delete.
struct RecordActivities {
    QString added, edited, deleted;
    bool isEmpty() const { return added.isEmpty(); }
};

/// A window whose rows the record buttons drive: the main window hands
/// its data set to the navigator while the window is current.
class RecordWindow {
public:
    virtual ~RecordWindow() = default;
    virtual DataSet *navigatorDataSet() const = 0;
    /// The log lines of a management window's add, edit and delete; empty
    /// (nothing is logged) for other windows.
    virtual RecordActivities logActivities() const { return {}; }
    /// The main window's print commands (e.g. "atRentalRelease") the
    /// window's print button drops down; none for most windows.
    virtual QStringList printCommands() const { return {}; }
    /// The main window's actions of printCommands, in order, handed over as
    /// the window is shown: they carry the user's rights.
    virtual void setPrintActions(const QList<QAction *> &actions) { Q_UNUSED(actions) }
};

/// A window of searches: kept when another window opens, its statement
/// replayed when it is shown again, its rows handed to a management window
/// for insert and edit.
class SearchWindow {
public:
    virtual ~SearchWindow() = default;
    /// The history of statements.
    virtual THistoryObject *SearchHistory() = 0;
    /// Runs the current history entry again and finds the row last clicked.
    virtual void replaySearch() = 0;
    /// The command (e.g. "atRentalManage") of the management window the
    /// current row goes to on insert or edit; matchSide when the request
    /// comes from the match grid.
    virtual QString manageCommand(bool matchSide) const = 0;
    /// The Id of the current row of the match result; 0 without one.
    virtual qint64 matchedId() const = 0;
    /// After the main window's record buttons changed: the pop-up items
    /// follow the same states.
    virtual void navigatorStatesChanged(const DataNavigator &navigator) = 0;
    /// Opened to list its result at once (the follow-up alerts at start-up).
    virtual void runNow() {}
};

/// A window whose rows 导出数据 writes to a file.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    /// Whether there is something to export now.
    virtual bool canExport() const { return true; }
    /// Asks for the file and writes it; true when a file was written.
    virtual bool exportData() = 0;
};

/// A window that owns a report (the staff statistics): it is not closed
/// when another window opens, and it loads its report when opened.
class ReportHolder {
public:
    virtual ~ReportHolder() = default;
    virtual void runNow() = 0;
};

} // namespace brel

Q_DECLARE_INTERFACE(brel::RecordWindow, "org.quorvane.brelvanto.RecordWindow")
Q_DECLARE_INTERFACE(brel::SearchWindow, "org.quorvane.brelvanto.SearchWindow")
Q_DECLARE_INTERFACE(brel::ExportSource, "org.quorvane.brelvanto.ExportSource")
Q_DECLARE_INTERFACE(brel::ReportHolder, "org.quorvane.brelvanto.ReportHolder")
