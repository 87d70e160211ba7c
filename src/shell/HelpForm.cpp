#include "shell/HelpForm.h"

#include "base/Messages.h"
#include "datastore/Globalvar.h"
#include "shell/ProgramFolder.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace brel {

namespace {
QPointer<THelpFm> s_instance;

/// Sizes window after the window below (the screen when none is shown) and
/// centres it over that, keeping it whole on the screen, title bar and
/// frame included once the window system has told them.
void placeOver(QWidget *window, const QWidget *over)
{
    const bool shown = over && over->isVisible();
    const QScreen *screen = shown && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect below = shown ? over->frameGeometry() : available;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frameMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                outer.bottom() - inner.bottom());
    const QSize size = QSize(780, 580)
                           .boundedTo(below.size() * 0.8)
                           .expandedTo(QSize(480, 360))
                           .grownBy(frameMargins)
                           .boundedTo(available.size());
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(below.center());
    frame.moveLeft(qBound(available.left(), frame.left(), available.right() - size.width() + 1));
    frame.moveTop(qBound(available.top(), frame.top(), available.bottom() - size.height() + 1));
    window->setGeometry(frame.marginsRemoved(frameMargins));
}
} // namespace

QString THelpFm::entryPage()
{
    return QStringLiteral("Brelvanto简介.htm");
}

QString THelpFm::helpDir()
{
    const QString own = AppDir + QStringLiteral("/Help");
    if (QFileInfo(own).isDir())
        return own;
    // An installed program keeps the office's data in the user's folder, the
    // pages where they were installed. Without either, the message names the
    // folder a user can copy the pages into.
    const QString installed = deliveredFolder(QCoreApplication::applicationDirPath()) + QStringLiteral("/Help");
    return QFileInfo(installed).isDir() ? installed : own;
}

THelpFm::THelpFm(QWidget *parent)
    // A window of its own with a title bar to move and close it by, over its
    // parent (the main window) when it has one, never as a bare panel.
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      m_browser(new QTextBrowser(this)), m_back(new QPushButton(tr("后退(&B)"), this)),
      m_forward(new QPushButton(tr("前进(&F)"), this)), m_home(new QPushButton(tr("首页(&H)"), this))
{
    setObjectName(QStringLiteral("HelpFm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Brelvanto 帮助"));
    resize(780, 580);
    s_instance = this;

    m_back->setObjectName(QStringLiteral("btnBackward"));
    m_forward->setObjectName(QStringLiteral("btnForward"));
    m_home->setObjectName(QStringLiteral("btnHome"));
    auto *closeButton = new QPushButton(tr("关闭(&C)"), this);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    m_back->setToolTip(tr("回到上一个看过的页面 (Alt+←)"));
    m_forward->setToolTip(tr("回到后退之前的页面 (Alt+→)"));
    m_home->setToolTip(tr("回到帮助首页"));
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_browser->setObjectName(QStringLiteral("brHelp"));
    m_browser->setAccessibleName(tr("帮助内容"));
    // Links go through followLink, so a missing page gives a message
    // instead of an empty page, and web addresses leave the help window.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(m_home);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    // The browser takes the keys first: Tab walks its links, Enter follows one.
    setTabOrder(m_browser, m_back);
    setTabOrder(m_back, m_forward);
    setTabOrder(m_forward, m_home);
    setTabOrder(m_home, closeButton);
    setFocusProxy(m_browser);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_home, &QPushButton::clicked, this, [this] { showTopic(entryPage()); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &THelpFm::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &THelpFm::updateTitle);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
}

THelpFm::~THelpFm() = default;

THelpFm *THelpFm::instance()
{
    return s_instance.data();
}

bool THelpFm::showTopic(const QString &topic)
{
    const QString dir = helpDir();
    if (!QFileInfo(dir).isDir()) {
        Messages::error(tr("找不到帮助文件夹“%1”，帮助无法显示。\n请重新安装本软件，或把帮助文件夹复制到程序文件夹中。")
                            .arg(QDir::toNativeSeparators(dir)));
        return false;
    }
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(QDir(dir).filePath(topic.left(hash)));
    if (hash >= 0)
        url.setFragment(topic.mid(hash + 1));
    return showLocal(url);
}

bool THelpFm::followLink(const QUrl &link)
{
    const QUrl target = link.isRelative() ? m_browser->source().resolved(link) : link;
    if (target.isLocalFile())
        return showLocal(target);
    if (!QDesktopServices::openUrl(target)) {
        Messages::error(tr("无法打开“%1”。").arg(target.toString()));
        return false;
    }
    return true;
}

bool THelpFm::showLocal(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile()) {
        Messages::error(tr("找不到帮助页面“%1”，无法显示。\n请重新安装本软件。").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    m_browser->setSource(url);
    return true;
}

void THelpFm::updateTitle()
{
    const QString page = m_browser->documentTitle();
    setWindowTitle(page.isEmpty() ? tr("Brelvanto 帮助") : tr("Brelvanto 帮助 - %1").arg(page));
}

THelpFm *showHelp(const QString &topic, QWidget *owner)
{
    THelpFm *form = THelpFm::instance();
    if (!form) {
        // Owned by the main window: it stays above it and goes with it, so
        // the program never lingers on as a help window alone.
        auto *fresh = new THelpFm(owner);
        if (!fresh->showTopic(topic)) {
            delete fresh;
            return nullptr;
        }
        form = fresh;
        placeOver(form, owner);
    } else {
        // A missing page leaves the open window on the page it shows.
        form->showTopic(topic);
    }
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    const bool appearing = !form->isVisible();
    form->show();
    // Again, now that the frame around it is known.
    if (appearing)
        placeOver(form, form->parentWidget());
    form->raise();
    form->activateWindow();
    form->setFocus();
    return form;
}

} // namespace brel
