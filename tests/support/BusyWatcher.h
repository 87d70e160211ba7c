#pragma once

// Watches the progress window of long work from outside, as a clerk sees
// it: the cursor when it appeared, its text, and whether the engine let a
// read in while it was up. Presses its 取消 as soon as it shows (a click
// queued to the button, which the window serves like a real one).

#include "datastore/Engine.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace brel::test {

class BusyWatcher : public QObject {
public:
    /// db: a read is tried on it while the window is up (it must be refused).
    explicit BusyWatcher(Database *db = nullptr);
    ~BusyWatcher() override;

    bool pressCancel = true;
    /// Called each time the window shows, before 取消 is pressed (a test
    /// ends the slowness it caused here, so the rows shown again read at once).
    std::function<void()> whenShown;
    int shown = 0;
    QList<Qt::CursorShape> cursors; ///< the override cursor each time it showed (ArrowCursor: none)
    QStringList texts;
    int readsLetIn = 0;
    int readsRefused = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<Database> m_db;
};

} // namespace brel::test
