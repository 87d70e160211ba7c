/*
 * Runs a compaction of the working file from a dialog and reports how it ended. SlowWorkBar is a
 * callable progress sink: its constructor starts a clock and zeroes the bar, and each call updates
 * and shows the bar once ShowAfterMs has passed, then handles pending events other than user
 * input. Its destructor hides the bar.
 */
#include "admin/CompactDbForm.h"

#include "ui_CompactDbForm.h"

#include "base/Messages.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace brel {

SlowWorkBar::SlowWorkBar(QProgressBar *bar) : m_bar(bar)
{
    m_clock.start();
    m_bar->setValue(0);
}

SlowWorkBar::~SlowWorkBar()
{
    m_bar->hide();
}

void SlowWorkBar::operator()(int percent)
{
    // With ShowAfterMs at 1000, a report at 400 ms is dropped and one at 1200 ms sets the bar and
    // shows it.
    if (m_clock.elapsed() < ShowAfterMs)
        return;
    m_bar->setValue(percent);
    m_bar->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TCompactDbFm::TCompactDbFm(QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("CompactDbFm"));
    Ui::TCompactDbFm ui;
    ui.setupUi(this);
    lbHint = ui.lbHint;
    pbCompact = ui.pbCompact;
    btnOk = ui.btnOk;
    btnClose = ui.btnClose;
    // The bar shows only when the work takes long (SlowWorkBar).
    pbCompact->hide();
    connect(btnOk, &QPushButton::clicked, this, &TCompactDbFm::compact);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TCompactDbFm::resultText(const Result<double> &compacted)
{
    // Success gives the ratio text. A failure without a message gives the generic failure text;
    // otherwise the failure's own message is shown.
    if (compacted)
        return tr("数据文件整理完成！目前数据文件大小为整理前的 %1％").arg(compactRatioText(*compacted));
    if (compacted.message().isEmpty())
        return tr("数据文件整理失败！");
    return compacted.message();
}

void TCompactDbFm::compact()
{
    TDM *dm = dataModule();
    if (!dm)
        return;
    btnOk->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar lives only inside the lambda, so its destructor hides it before the cursor is
    // restored and the message appears.
    const Result<double> compacted = [&] {
        SlowWorkBar bar(pbCompact);
        return dm->CompactWorkingFile([&bar](int percent) { bar(percent); });
    }();
    QApplication::restoreOverrideCursor();
    btnOk->setEnabled(true);
    Messages::information(resultText(compacted));
}

} // namespace brel
