#include "online/SyncForm.h"

#include "ui_SyncForm.h"

#include "base/Messages.h"
#include "datastore/DataModule.h"
#include "datastore/DataSet.h"
#include "online/SyncConflictsForm.h"
#include "online/SyncSummary.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace brel {

TSyncFm::TSyncFm(QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("SyncFm"));
    Ui::TSyncFm ui;
    ui.setupUi(this);
    lbHint = ui.lbHint;
    lbStatus = ui.lbStatus;
    lbProgressCaption = ui.lbProgressCaption;
    lbProgress = ui.lbProgress;
    lbSummaryCaption = ui.lbSummaryCaption;
    edSummary = ui.edSummary;
    btnConflicts = ui.btnConflicts;
    btnOk = ui.btnOk;
    btnCancle = ui.btnCancle;
    // A wrapped label does not ask for its height by itself: four lines fit the text.
    lbHint->setMinimumHeight(lbHint->fontMetrics().lineSpacing() * 4);
    // The progress shows once data move, the result once a run has ended.
    for (QWidget *w : std::initializer_list<QWidget *>{lbProgressCaption, lbProgress, lbSummaryCaption, edSummary})
        w->hide();
    showBytes(0);
    setStatus(tr("同步准备就绪"));
    btnOk->setFocus();

    connect(btnOk, &QPushButton::clicked, this, &TSyncFm::synchronise);
    connect(btnCancle, &QPushButton::clicked, this, &TSyncFm::reject);
    connect(btnConflicts, &QPushButton::clicked, this, &TSyncFm::showConflicts);
}

void TSyncFm::setStatus(const QString &text)
{
    lbStatus->setText(text);
    // A screen reader reads the line by its name; a new name is announced
    // as a name change, so the status is heard as it changes.
    lbStatus->setAccessibleName(text);
}

void TSyncFm::showBytes(qint64 bytes)
{
    lbProgress->setText(tr("完成同步 %1 kb数据").arg(bytes / 1024));
    if (bytes > 0) {
        lbProgressCaption->show();
        lbProgress->show();
    }
}

namespace {

/// The results the program's windows show: the exchange closes them with
/// the connection.
QList<DataSet *> shownResults(QWidget *dialog)
{
    QWidget *top = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QList<DataSet *> out;
    if (top)
        for (DataSet *ds : top->findChildren<DataSet *>())
            if (ds->isActive())
                out << ds;
    return out;
}

} // namespace

void TSyncFm::synchronise()
{
    const QList<DataSet *> results = shownResults(this);
    // The connection closes for the exchange: a record being typed would be lost.
    for (DataSet *ds : results) {
        if (ds->isEditing()) {
            Messages::information(tr("有正在编辑的记录，请先保存或取消，然后再同步数据。"));
            return;
        }
    }
    QList<std::pair<QPointer<DataSet>, qint64>> reopen;
    for (DataSet *ds : results)
        reopen.append({QPointer<DataSet>(ds), ds->currentId()});
    btnOk->setEnabled(false);
    btnConflicts->setEnabled(false);
    m_running = true;
    m_cancelRequested = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SyncEvents events;
    events.status = [this](const QString &text) { setStatus(text); };
    events.transferred = [this](qint64 bytes) { showBytes(bytes); };
    // The run waits on the network on this thread: the window repaints
    // meanwhile and 取消 is heard; the dialog is modal, so nothing else is.
    events.working = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    events.cancelled = [this] { return m_cancelRequested; };
    events.cancellable = [this](bool can) {
        btnCancle->setEnabled(can);
        if (!can)
            m_cancelRequested = false;
    };
    events.confirmDeletions = [](const QString &question) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        const bool yes = Messages::askYesNo(question, Messages::Icon::Warning);
        QApplication::restoreOverrideCursor();
        return yes;
    };
    m_outcome = SyncWorkingFile(events);
    // The windows show the file as the exchange left it, on the same rows
    // where those are still there.
    QString notShown;
    for (const auto &[ds, id] : reopen) {
        if (!ds || ds->isActive())
            continue;
        try {
            ds->open();
            if (id > 0)
                ds->locate(id);
        } catch (const EngineError &e) {
            // That window shows no rows until its query runs again; the
            // clerk is told why after the exchange's own message.
            if (notShown.isEmpty())
                notShown = e.message();
        }
    }
    QApplication::restoreOverrideCursor();
    m_running = false;
    btnOk->setEnabled(true);
    btnCancle->setEnabled(true);
    btnConflicts->setEnabled(true);
    btnOk->setFocus();
    showSummary();
    if (!m_outcome.message().isEmpty())
        Messages::information(m_outcome.message());
    if (!notShown.isEmpty())
        Messages::error(tr("同步后当前窗口的数据未能重新读取，请重新查询。\n%1").arg(notShown));
}

void TSyncFm::reject()
{
    if (m_running) {
        if (btnCancle->isEnabled() && !m_cancelRequested) {
            m_cancelRequested = true;
            setStatus(tr("正在取消同步..."));
        }
        return;
    }
    TEnterFm::reject();
}

void TSyncFm::showSummary()
{
    const QString text = m_outcome.ok() ? syncSummaryText(m_outcome) : m_outcome.detail;
    lbSummaryCaption->setVisible(!text.isEmpty());
    edSummary->setVisible(!text.isEmpty());
    edSummary->setPlainText(text);
    if (!text.isEmpty() && height() < 420)
        resize(width(), 420);
}

void TSyncFm::showConflicts()
{
    TSyncConflictsFm::run(this);
}

void TSyncFm::run(QWidget *parent)
{
    TSyncFm dialog(parent);
    dialog.exec();
}

} // namespace brel
