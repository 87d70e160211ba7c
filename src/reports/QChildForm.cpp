/*
 * Runs the shared machinery of the report windows. A query (QReport) feeds the report (QuickRep1),
 * and previewReport lays it out and hands the pages to the embedded preview. The page buttons, the
 * page box, printing and PDF export then work from PageCount and the preview's current page. A
 * descendant's LoadReport stores the ids through this base, opens its statement with openReport
 * (adding IdFilter where it wants the selection), and ends with previewReport. The chosen ids sit
 * in a temporary table named for this window; each IdFilter call refills it, and the destructor
 * drops it after the query is closed.
 */
#include "reports/QChildForm.h"

#include "ui_QChildForm.h"

#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "components/widgets/ReportPreview.h"
#include "datastore/DataModule.h"
#include "datastore/DataSet.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "reports/PBarForm.h"

#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>

namespace brel {

namespace {

// Limits the dialog to the report's pages and preselects all of them, so no range outside
// 1..pageCount can be chosen.
bool realPrintDialog(QPrinter &printer, int pageCount, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pageCount);
    dialog.setFromTo(1, pageCount);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

// A function-local static holding the dialog in use. It starts as the real one, and setPrintDialog
// swaps it for every window at once.
TQChildFm::PrintDialog &printDialog()
{
    static TQChildFm::PrintDialog dialog = realPrintDialog;
    return dialog;
}

} // namespace

void TQChildFm::setPrintDialog(PrintDialog dialog)
{
    // An empty function restores the real dialog, so there is always something to call.
    printDialog() = dialog ? std::move(dialog) : PrintDialog(realPrintDialog);
}

TQChildFm::TQChildFm(QWidget *parent) : TChildFm(parent)
{
    // The counter is shared by every window and never goes down, so each window gets its own table
    // name. The first is BrelChosenIds1 and the second BrelChosenIds2, so two open reports never
    // clear each other's ids.
    static int windows = 0;
    m_idTable = QStringLiteral("BrelChosenIds%1").arg(++windows);
    // Without a data module QReport stays null; the code below and the destructor check for that.
    if (TDM *dm = dataModule())
        QReport = new DataSet(dm->DbBase, this);
    if (QReport) {
        QReport->setObjectName(QStringLiteral("QReport"));
        QReport->setReadOnly(true);
    }
    QuickRep1.setDataSet(QReport);
    QuickRep1.title.height = 20;
    // setTitle and title read the first item of the title band, so this label must stay the first
    // one added.
    QuickRep1.title.add(ReportItem::label({0, 4, Report::PageWidth, 14}, QString(), 22, true, Qt::AlignCenter)).name =
        QStringLiteral("lbTitle");

    Ui::TQChildFm ui;
    ui.setupUi(this);
    pnTop = ui.pnTop;
    btnPrev = ui.btnPrev;
    btnNext = ui.btnNext;
    lbPage = ui.lbPage;
    edPage = ui.edPage;
    btnPrint = ui.btnPrint;
    btnPdf = ui.btnPdf;
    btnRefresh = ui.btnRefresh;
    Label1 = ui.Label1;
    edForm = ui.edForm;
    Label2 = ui.Label2;
    edTo = ui.edTo;
    QRPreview1 = ui.QRPreview1;
    // The date range belongs to the statistics; the sheets hide it.
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, edForm, Label2, edTo})
        w->hide();
    // The page box's keys reach eventFilter through the application-wide
    // filter every window of this kind has; a filter on the box as well
    // would handle each key twice.

    connect(btnPrev, &QPushButton::clicked, this, &TQChildFm::priorPage);
    connect(btnNext, &QPushButton::clicked, this, &TQChildFm::nextPage);
    connect(btnPrint, &QPushButton::clicked, this, &TQChildFm::printReport);
    connect(btnPdf, &QPushButton::clicked, this, &TQChildFm::exportPdf);
    connect(btnRefresh, &QPushButton::clicked, this, &TQChildFm::refreshReport);
    setFirstControl(btnNext);
}

TQChildFm::~TQChildFm()
{
    // The preview draws from the report; it must not paint once the report goes.
    QRPreview1->setReport(nullptr);
    // The statement reading the chosen ids goes before their table.
    if (QReport)
        QReport->close();
    dropIdTable();
}

void TQChildFm::LoadReport(const IdList &ids)
{
    // Stored as given. refreshReport hands the same value back, so a refresh keeps the selection.
    ReportIds = ids;
}

Sql TQChildFm::IdFilter() const
{
    // With no list, no condition is added and the statement keeps every row it selects.
    if (!ReportIds)
        return Sql();
    // An empty selection matches no record rather than every one.
    if (ReportIds->isEmpty())
        return Sql(QStringLiteral(" AND 1=0"));
    // One bound value per id would stop at the engine's limit of values in a
    // statement (a thousand chosen rows and the preview failed); a table of
    // its own holds any number and is read by the key like a list. It lives
    // in the connection's temporary space: nothing reaches the data file.
    Database &db = *dataModule()->DbBase;
    const QString table = QStringLiteral("temp.") + m_idTable;
    db.execute(Sql(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (Id)").arg(m_idTable)));
    // The delete and every insert are committed together, only after the last chunk has gone in.
    Savepoint fill(db);
    db.execute(Sql(QStringLiteral("DELETE FROM %1").arg(table)));
    // Each INSERT binds at most 500 values: 1200 ids go in as 500, 500 and 200.
    constexpr int Chunk = 500;
    const QStringList &ids = *ReportIds;
    for (qsizetype start = 0; start < ids.size(); start += Chunk) {
        const qsizetype n = qMin<qsizetype>(Chunk, ids.size() - start);
        QVariantList values;
        values.reserve(n);
        for (qsizetype i = start; i < start + n; ++i) {
            bool number = false;
            const qint64 value = ids.at(i).trimmed().toLongLong(&number);
            // Ids that read as integers after trimming are stored as numbers, so they compare as
            // numbers with the Id column. Any other id goes in as its original text.
            values << (number ? QVariant(value) : QVariant(ids.at(i)));
        }
        QStringList marks(n, QStringLiteral("(?)"));
        db.execute(
            Sql(QStringLiteral("INSERT INTO %1 (Id) VALUES %2").arg(table, marks.join(QLatin1Char(','))), values));
    }
    fill.commit();
    return Sql(QStringLiteral(" AND Id IN (SELECT Id FROM %1)").arg(table));
}

void TQChildFm::dropIdTable()
{
    TDM *dm = dataModule();
    // Nothing is dropped when there is no data module or the data file is already closed.
    if (!dm || !dm->DbBase->isOpen())
        return;
    try {
        dm->DbBase->execute(Sql(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(m_idTable)));
    } catch (const EngineError &e) {
        // Temporary: it goes with the connection anyway.
        logDroppedError(tr("报表所选记录的临时表未能删除，关闭数据文件时自动删除"), e);
    }
}

void TQChildFm::openReport(const Sql &sql)
{
    // The preview is detached before the query's rows change, so it never paints from a query that
    // is being reopened.
    QRPreview1->setReport(nullptr);
    dataModule()->OpenQuery(QReport, sql);
}

void TQChildFm::previewReport()
{
    // Disabling pnTop blocks the page, print, PDF and refresh controls while the layout runs.
    m_running = true;
    pnTop->setEnabled(false);
    // 取消 in the progress window stops the layout after the current record.
    QMetaObject::Connection cancel;
    if (TPBarFm *bar = TPBarFm::current())
        cancel = connect(bar, &TPBarFm::cancelRequested, this, [this] { QuickRep1.stop(); });
    // EndRun's destructor runs on a normal return and on an exception alike, so the progress
    // window closes and the controls come back either way.
    struct EndRun {
        TQChildFm *form;
        ~EndRun()
        {
            endProgress();
            form->m_running = false;
            form->pnTop->setEnabled(true);
        }
    } endRun{this};
    try {
        QuickRep1.prepare();
    } catch (...) {
        // On failure the preview still gets the report, and PageCount the pages laid out so far;
        // the exception then passes on to the caller.
        QRPreview1->setReport(&QuickRep1);
        PageCount = QuickRep1.pageCount();
        throw;
    }
    QRPreview1->setReport(&QuickRep1);
    PageCount = QuickRep1.pageCount();
    edPage->setText(QStringLiteral("1"));
    // With a single page both buttons stay off while the box shows 1.
    btnNext->setEnabled(PageCount > 1);
    btnPrev->setEnabled(false);
}

void TQChildFm::GoToPage(int n)
{
    // setPage refuses a page out of range, and then the buttons keep their state. The page box is
    // not written here, because the typed text already shows n.
    if (!QRPreview1->setPage(n))
        return;
    btnNext->setEnabled(n != PageCount);
    btnPrev->setEnabled(n != 1);
}

void TQChildFm::priorPage()
{
    const int page = QRPreview1->page() - 1;
    if (!QRPreview1->setPage(page))
        return;
    edPage->setText(QString::number(page));
    btnPrev->setEnabled(page != 1);
    // After moving back a later page exists, so 下一页 is enabled in every case.
    btnNext->setEnabled(true);
}

void TQChildFm::nextPage()
{
    const int page = QRPreview1->page() + 1;
    if (!QRPreview1->setPage(page))
        return;
    btnNext->setEnabled(page != PageCount);
    btnPrev->setEnabled(true);
    edPage->setText(QString::number(page));
}

void TQChildFm::pageEntered()
{
    const QString text = edPage->text();
    // Text that is not an integer is reported by Messages::check and nothing moves. With PageCount
    // 5, typing 7 gives the too-large message, 0 the too-small one, and 3 shows page 3.
    if (!Messages::check(CheckInteger(tr("页数"), text)))
        return;
    const int n = text.trimmed().toInt();
    if (n > PageCount)
        Messages::information(tr("输入页数大于最大页数，请重新输入。"));
    else if (n < 1)
        Messages::information(tr("输入页数小于最小页数，请重新输入。"));
    else
        GoToPage(n);
}

void TQChildFm::enterPressed(QWidget *control)
{
    if (control == edPage) {
        pageEntered();
        // Focus goes back to the box so another number can be typed; the base class still sees the
        // Enter afterwards.
        edPage->setFocus(Qt::OtherFocusReason);
    }
    TChildFm::enterPressed(control);
}

bool TQChildFm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edPage && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Paging keys act on release, so one press moves one page.
        if (event->type() == QEvent::KeyRelease) {
            if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_Up)
                priorPage();
            else if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Down)
                nextPage();
        } else if (!enter && !NumericKeyFilter(edPage->text(), key->text())) {
            // A key press that NumericKeyFilter rejects is swallowed, which keeps non-digits out
            // of the box. Enter is let through to reach enterPressed.
            return true;
        }
    }
    return TChildFm::eventFilter(watched, event);
}

bool TQChildFm::printReport()
{
    // Nothing has been laid out yet, so no dialog is shown.
    if (PageCount < 1)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    Report::setUpDevice(printer);
    printer.setFromTo(1, PageCount);
    if (!printDialog()(printer, PageCount, this))
        return false;
    // QPrinter reports fromPage 0 when no range was set, so that case prints every page just as
    // AllPages does. Choosing 2 to 3 of 5 pages prints pages 2 and 3.
    const bool all = printer.printRange() == QPrinter::AllPages || printer.fromPage() == 0;
    bool printed = false;
    try {
        printed = QuickRep1.print(printer, all ? 1 : printer.fromPage(), all ? PageCount : printer.toPage());
    } catch (const std::exception &) {
        // A row that cannot be read while printing is a failed print like any other.
        printed = false;
    }
    // A false return and a caught exception end in the same message.
    if (!printed)
        Messages::information(tr("打印出错！请检查您的打印机设置。"));
    return printed;
}

QString TQChildFm::pdfFileName() const
{
    return windowTitle() + QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".pdf");
}

bool TQChildFm::exportPdf()
{
    if (PageCount < 1)
        return false;
    // Falls back to the home folder when the platform gives no documents location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = FileDialogs::getSaveFileName(tr("导出PDF"), QDir(folder).filePath(pdfFileName()),
                                                {tr("PDF 文件 (*.pdf)")}, QStringLiteral("pdf"));
    if (path.isEmpty())
        return false;
    // A name typed without a suffix, such as "月报", is saved as "月报.pdf".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // Every page is written, and a failure is reported through Messages::check.
    return Messages::check(QuickRep1.writePdf(path, 1, PageCount));
}

void TQChildFm::refreshReport()
{
    // Reruns the descendant's LoadReport with the same ids, so a report built from a selection
    // stays limited to it.
    LoadReport(ReportIds);
}

} // namespace brel
