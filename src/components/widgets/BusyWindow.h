#pragma once

#include "datastore/LongWork.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QPushButton;

namespace brel {

/// The progress window of long work ("正在读取数据，请稍候…", 取消). While
/// it is served from inside a statement only it paints and takes input:
/// every other window's updates are off (they are painted whole again
/// afterwards), their input and close requests are held off, and timers wait.
class BusyWindow : public QDialog, public BusySign {
    Q_OBJECT
public:
    explicit BusyWindow(QWidget *parent = nullptr);
    ~BusyWindow() override;

    void appear(const QString &text) override;
    void say(const QString &text) override;
    bool poll() override;
    void disappear() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void serveEvents();
    bool mine(QObject *object) const;

    QLabel *m_text;
    QLabel *m_time;
    QPushButton *m_cancel;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_before; ///< the window that was active: it is again afterwards
    /// The other windows, whose updates are off while the work runs.
    QList<QPointer<QWidget>> m_frozen;
    bool m_cancelRequested = false;
};

/// Installs the progress window as the program's sign of long work.
void installBusyWindow();
void removeBusyWindow();

} // namespace brel
