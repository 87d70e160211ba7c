#include "components/widgets/BusyWindow.h"

#include <QApplication>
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
    show();
    raise();
    activateWindow();
    serveEvents();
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
    if (m_paintsHeld) {
        // The paints held off meanwhile are done now.
        m_paintsHeld = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != this)
                w->update();
    }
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
    if (type == QEvent::Paint && !mine(watched)) {
        m_paintsHeld = true;
        return true;
    }
    if (isInput(type) && !mine(watched) && (watched->isWidgetType() || watched->isWindowType() || type == QEvent::Timer))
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
