#include "components/widgets/BusyWindow.h"

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace brel {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}

BusyWindow *s_installed = nullptr;

} // namespace

BusyWindow::BusyWindow(QWidget *parent)
    : QDialog(parent), m_text(new QLabel(this)), m_time(new QLabel(this)), m_cancel(new QPushButton(tr("取消"), this))
{
    setObjectName(QStringLiteral("BusyWindow"));
    setWindowTitle(tr("请稍候"));
    setModal(true);
    m_text->setObjectName(QStringLiteral("lbBusyText"));
    m_time->setObjectName(QStringLiteral("lbBusyTime"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_time);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
}

BusyWindow::~BusyWindow()
{
    if (s_installed == this) {
        LongWork::setSign(nullptr);
        s_installed = nullptr;
    }
}

void BusyWindow::appear(const QString &text)
{
    m_text->setText(text);
    m_time->setText(tr("已用时 1 秒"));
    m_cancelRequested = false;
    m_clock.start();
    m_cancel->setEnabled(true);
    adjustSize();
    m_before = QApplication::activeWindow();
    if (m_before == this)
        m_before = nullptr;
    if (m_before)
        move(m_before->geometry().center() - rect().center());
    // A window must not paint while its data is in the middle of a
    // statement. Its updates are turned off rather than its paints dropped:
    // a dropped paint leaves the window-system's picture of the region (a
    // closed dialog's, say) on screen even after a later repaint.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && w->updatesEnabled()) {
            w->setUpdatesEnabled(false);
            m_frozen.append(w);
            // What the window last painted goes on screen again, over the
            // region a dialog closed just before the work left behind.
            if (QBackingStore *store = w->backingStore(); store && w->windowHandle())
                store->flush(QRegion(QRect(QPoint(), w->size())), w->windowHandle());
        }
    }
    show();
    raise();
    activateWindow();
    serveEvents();
}

void BusyWindow::say(const QString &text)
{
    m_text->setText(text);
}

bool BusyWindow::poll()
{
    const qint64 seconds = 1 + m_clock.elapsed() / 1000;
    m_time->setText(tr("已用时 %1 秒").arg(seconds));
    serveEvents();
    return m_cancelRequested;
}

void BusyWindow::disappear()
{
    hide();
    if (m_before && m_before->isVisible())
        m_before->activateWindow();
    // Turning updates on marks each window for a whole repaint. A request
    // to repaint that came while its updates were off was used up without
    // painting, and the toolkit sends no other until one arrives: one is
    // sent here, or a window not yet painted would stay unpainted.
    for (const QPointer<QWidget> &w : std::as_const(m_frozen)) {
        if (!w)
            continue;
        w->setUpdatesEnabled(true);
        QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    m_frozen.clear();
}

void BusyWindow::reject()
{
    // Escape or the window's close button: as 取消. The window stays until
    // the statement has stopped.
    m_cancelRequested = true;
}

void BusyWindow::serveEvents()
{
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
    qApp->removeEventFilter(this);
}

bool BusyWindow::mine(QObject *object) const
{
    if (object->isWidgetType())
        return static_cast<QWidget *>(object)->window() == this;
    if (auto *window = qobject_cast<QWindow *>(object))
        return window == windowHandle();
    return false;
}

bool BusyWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A window that appeared during the work (its updates are on).
    if (type == QEvent::Paint && !mine(watched))
        return true;
    if (isInput(type) && !mine(watched) &&
        (watched->isWidgetType() || watched->isWindowType() || type == QEvent::Timer))
        return true;
    return QDialog::eventFilter(watched, event);
}

void installBusyWindow()
{
    if (s_installed)
        return;
    s_installed = new BusyWindow;
    LongWork::setSign(s_installed);
}

void removeBusyWindow()
{
    delete s_installed;
}

} // namespace brel
