/*
 * Shows usageTips one at a time in a modal dialog. m_index holds the current tip; the previous and
 * next buttons ask showTip for the neighbouring index, and showTip clamps it and updates the
 * labels and buttons. run shows the dialog once, and showAfterFirstLogin arranges this for the
 * first start.
 */
#include "tools/TipForm.h"

#include "shell/MainForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brel {

// The tips are copied once, when the dialog is built.
TTipFm::TTipFm(QWidget *parent) : TEnterFm(parent), m_tips(usageTips())
{
    setObjectName(QStringLiteral("TipFm"));
    setWindowTitle(tr("使用小窍门"));
    setModal(true);

    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = lbTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    lbTitle->setFont(titleFont);
    QPalette blue = lbTitle->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lbTitle->setPalette(blue);
    lbTip = new QLabel(this);
    lbTip->setObjectName(QStringLiteral("lbTip"));
    lbTip->setWordWrap(true);
    lbTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbTip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for six lines keeps the dialog from resizing between short and long tips.
    lbTip->setMinimumHeight(lbTip->fontMetrics().lineSpacing() * 6);

    btnPre = new QPushButton(tr("上一条"), this);
    btnPre->setObjectName(QStringLiteral("btnPre"));
    btnNext = new QPushButton(tr("下一条"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnClose = new QPushButton(tr("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter moves between the buttons as in every window; no button is pressed by it.
    for (QPushButton *b : {btnPre, btnNext, btnClose})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPre);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbTitle);
    layout->addWidget(lbTip, 1);
    layout->addLayout(buttons);
    resize(460, 240);

    connect(btnPre, &QPushButton::clicked, this, [this] { showTip(m_index - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { showTip(m_index + 1); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    showTip(0);
}

void TTipFm::showTip(int index)
{
    // Clamping keeps m_index inside the list, so at the first tip a step back stays at index 0.
    m_index = qBound(0, index, int(m_tips.size()) - 1);
    lbTitle->setText(m_tips.at(m_index).title);
    lbTip->setText(m_tips.at(m_index).text);
    // A disabled button would drop the focus; keep it on a usable one.
    const bool preFocused = btnPre->hasFocus(), nextFocused = btnNext->hasFocus();
    btnPre->setEnabled(m_index > 0);
    btnNext->setEnabled(m_index < m_tips.size() - 1);
    // Takes effect only when the focused button has just been disabled; the focus then moves to
    // the first usable button, or to Close.
    if ((preFocused && !btnPre->isEnabled()) || (nextFocused && !btnNext->isEnabled()))
        (btnPre->isEnabled() ? btnPre : btnNext->isEnabled() ? btnNext : btnClose)->setFocus();
}

void TTipFm::run(QWidget *parent)
{
    TTipFm dialog(parent);
    dialog.exec();
}

void TTipFm::showAfterFirstLogin(TMainFm *mainForm, bool firstStart)
{
    // Nothing happens except on a first start.
    if (!mainForm || !firstStart)
        return;
    // If the main window is deleted before the timer fires, the guarded pointer and the timer's
    // context drop the call. The single-shot connection shows the tips at most once.
    QPointer<TMainFm> main = mainForm;
    QObject::connect(
        mainForm, &TMainFm::workingFileOpened, mainForm,
        [main] {
            // After the first window has opened, over it.
            QTimer::singleShot(0, main, [main] { run(main); });
        },
        Qt::SingleShotConnection);
}

} // namespace brel
