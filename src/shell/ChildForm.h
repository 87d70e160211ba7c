#pragma once

#include "datastore/DataSet.h"
#include "shell/ChildWindows.h"
#include "shell/EnterForm.h"

#include <QColor>
#include <QPointer>

namespace brel {

/// Base of every window shown in the main window's client panel: no frame,
/// it fills its parent, and it finds its rights group by its hint text.
class TChildFm : public TEnterFm {
    Q_OBJECT
signals:
    /// Emitted first thing in the destructor; the window's subclass is gone,
    /// this base is not.
    void destroying(brel::TChildFm *window);
    /// What the window answers the tool bar changed (its export, its
    /// history): the main window asks again while the window is current.
    void toolbarChanged();
    /// Something the main window's caption shows changed.
    void captionChanged();
    /// A record button pressed from inside the window (a pop-up item, a
    /// double click on one of its grids).
    void navigatorPressed(brel::DataNavigator::Button button, brel::GridSide side);
    /// One of the main window's commands asked for from inside the window
    /// (a sheet printed from its pop-up menu).
    void commandRequested(const QString &command);
    /// The current record does not allow a command of the main window
    /// (add, edit, delete): asked while the window narrows its commands in
    /// RefreshRecordRights.
    void commandRefused(const QString &command);
    /// The window tried another working data file: somebody logged in to
    /// it (loggedIn), or the login was cancelled and the program ends.
    void workingFileSwitched(bool loggedIn);

public:
    /// Background of every child window.
    static inline const QColor Background = QColor(208, 224, 239);

    explicit TChildFm(QWidget *parent = nullptr);
    /// Says so before the window's parts are gone: whoever holds it as the
    /// current window lets go while its data sets are still alive.
    ~TChildFm() override;

    /// Number (1..3) of the rights group this window belongs to; 0 for none.
    int RightsGroupIndex = 0;
    /// The record Id the main window handed over (PassId) before showing the
    /// window; a management window opens on that row. 0 = none.
    qint64 Tag = 0;

    /// Names the rights group: "房屋出租", "房屋出售", "求租求购" or empty.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }

    /// Recomputes RightsGroupIndex from the hint; subclasses then enable their
    /// commands for the current record (calling this first).
    virtual void RefreshRecordRights();
    /// Lets a search window recolour or reword a grid cell. Nothing here.
    virtual void DrawGridCell(int groupIndex, int column, QColor &background, QString &text, int row);

    /// Lets the user type into every data-bound box of the window (text,
    /// date, pick, popup, check and memo boxes) when allowed, and makes each
    /// read-only otherwise: each box's read-only := !allowed. The management
    /// windows pass whether the user may modify the current row. The
    /// calculator box is left alone: its enabling governs it.
    void setEditorsEditable(bool allowed);

    /// The control that gets the focus when the window is shown.
    void setFirstControl(QWidget *control) { m_firstControl = control; }

    /// The log lines of add, edit and delete (RecordWindow's).
    using RecordActivities = brel::RecordActivities;

    // What else the main window asks of a window depends on its kind: the
    // interfaces of shell/ChildWindows.h.

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followParent();

    QString m_hint;
    QPointer<QWidget> m_firstControl;
    QPointer<QWidget> m_watchedParent;
};

} // namespace brel
