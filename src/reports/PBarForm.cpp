/*
 * Keeps at most one progress window in a static guarded pointer, and the window it disables in
 * another. ShowProgress replaces any earlier window, StepProgress advances it and deletes it at
 * the maximum, and endProgress deletes it early. The QPointer clears itself when the window is
 * deleted, so current() and StepProgress see nullptr afterwards. Each deletion is followed by
 * enableMainWindow(true), which re-enables the held window and forgets it.
 */
#include "reports/PBarForm.h"

#include "ui_PBarForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace brel {

namespace {

QPointer<TPBarFm> &progressWindow()
{
    static QPointer<TPBarFm> window;
    return window;
}

/// The window held disabled while the progress window is up.
QPointer<QWidget> &heldWindow()
{
    static QPointer<QWidget> window;
    return window;
}

void enableMainWindow(bool on)
{
    if (QWidget *main = heldWindow().data())
        main->setEnabled(on);
    if (on)
        heldWindow() = nullptr;
}

} // namespace

TPBarFm::TPBarFm(QWidget *owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PBarFm"));
    Ui::TPBarFm ui;
    ui.setupUi(this);
    Label1 = ui.Label1;
    ProgressBar = ui.ProgressBar;
    btnCancel = ui.btnCancel;
    connect(btnCancel, &QPushButton::clicked, this, &TPBarFm::cancelRequested);
    // The window's own centre is moved onto the centre of the primary screen's available area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TPBarFm::~TPBarFm() = default;

TPBarFm *TPBarFm::current()
{
    return progressWindow().data();
}

void TPBarFm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        emit cancelRequested();
    else
        QWidget::keyPressEvent(event);
}

void ShowProgress(int count, QWidget *owner, QWidget *mainWindow)
{
    // The earlier window goes first and its held window is enabled again, so a second ShowProgress
    // without an end leaves no earlier main window disabled.
    delete progressWindow().data();
    enableMainWindow(true);
    heldWindow() = mainWindow;
    auto *window = new TPBarFm(owner);
    progressWindow() = window;
    window->ProgressBar->setMaximum(count);
    window->ProgressBar->setValue(0);
    window->show();
    enableMainWindow(false);
    window->repaint();
}

void StepProgress()
{
    TPBarFm *window = progressWindow().data();
    if (!window)
        return;
    window->ProgressBar->setValue(window->ProgressBar->value() + 1);
    // With a count of 3, the third step reaches the maximum; the window is deleted and the main
    // window enabled, with no further event processing.
    if (window->ProgressBar->value() >= window->ProgressBar->maximum()) {
        delete window;
        enableMainWindow(true);
        return;
    }
    // The bar moves and 取消 can be pressed while the records are laid out.
    QCoreApplication::processEvents();
}

void endProgress()
{
    if (TPBarFm *window = progressWindow().data()) {
        delete window;
        enableMainWindow(true);
    }
}

} // namespace brel
