/*
 * Opens and reuses one free-standing window per listing sheet and loads it with the rows the
 * current user may print. printSheet finds the sheet's slot in a static table, makes the window
 * through makeWindow when the slot is empty, ties it to the main window, shows it maximised and
 * then calls LoadReport. LoadReport runs the sheet's statement with the Id filter and fits the
 * rows to the user. It then either opens the progress window for the rows laid out or shows the
 * sheet's no-record message, and previews in both cases. registerSheetCommands binds each sheet's
 * command to printSheet, passing the ids a search window hands over.
 */
#include "reports/SheetForm.h"

#include "base/Messages.h"
#include "datastore/DataSet.h"
#include "reports/PBarForm.h"
#include "search/SearchChildForm.h"
#include "shell/MainForm.h"

#include <QPointer>

namespace brel {

namespace {

QPointer<TQSheetFm> &window(Sheet sheet)
{
    // Ten slots, indexed by the Sheet value's place in the enum; QPointer reads null again once
    // its window is destroyed, so the next printSheet makes a fresh one.
    static QPointer<TQSheetFm> windows[10];
    return windows[int(sheet)];
}

TQSheetFm *makeWindow(Sheet sheet)
{
    switch (sheet) {
    case Sheet::RentalRelease:
        return new TQRentalReleaseFm;
    case Sheet::RentalReturn:
        return new TQRentalReturnFm;
    case Sheet::RentalSave:
        return new TQRentalSaveFm;
    case Sheet::SaleRelease:
        return new TQSaleReleaseFm;
    case Sheet::SaleReturn:
        return new TQSaleReturnFm;
    case Sheet::SaleSave:
        return new TQSaleSaveFm;
    case Sheet::QQRentalRelease:
        return new TQQRentalReleaseFm;
    case Sheet::QQRentalReturn:
        return new TQQRentalReturnFm;
    case Sheet::QBuyRelease:
        return new TQBuyReleaseFm;
    case Sheet::QBuyReturn:
        // QBuyReturn falls through to the return after the switch, so every path returns a window,
        // a value outside the enum included.
        break;
    }
    return new TQBuyReturnFm;
}

} // namespace

TQSheetFm::TQSheetFm(Sheet sheet, QWidget *parent) : TQChildFm(parent), m_sheet(sheet)
{
    const SheetInfo &info = sheetOf(sheet);
    setObjectName(info.windowClass);
    setWindowTitle(info.caption);
    setTitle(info.title);
    buildSheetLayout(QuickRep1, sheet);
    // Each detail band printed steps the progress window that LoadReport opens with the count of
    // rows laid out.
    QuickRep1.detail.beforePrint = [] { StepProgress(); };
}

void TQSheetFm::LoadReport(const IdList &ids)
{
    // While a load is running a further request is dropped, not queued.
    if (running())
        return;
    TQChildFm::LoadReport(ids);
    openReport(sheetStatement(m_sheet).followedBy(IdFilter()));
    // Whichever way the sheet was asked for, it prints what the user may
    // print and shows what the user may see.
    if (const int count = fitSheetToUser(QuickRep1, m_sheet); count > 0)
        ShowProgress(count, this, m_mainWindow);
    else
        Messages::warning(sheetOf(m_sheet).noRecordMessage);
    // Preview runs on both branches, so with no row the warning is followed by an empty report.
    previewReport();
}

TQSheetFm *sheetWindow(Sheet sheet)
{
    return window(sheet).data();
}

void TQSheetFm::setMainWindow(QWidget *mainWindow)
{
    // A null or repeated main window changes nothing, so the destroyed signal is never connected
    // twice for the same window.
    if (!mainWindow || m_mainWindow == mainWindow)
        return;
    m_mainWindow = mainWindow;
    // Free-standing, yet it goes with the main window: closed (and so freed)
    // as the main window goes, the program can end.
    connect(mainWindow, &QObject::destroyed, this, &TQSheetFm::close);
}

TQSheetFm *printSheet(Sheet sheet, const IdList &ids, QWidget *mainWindow)
{
    TQSheetFm *form = window(sheet).data();
    if (!form) {
        form = makeWindow(sheet);
        window(sheet) = form;
        // Set once, on creation: the flag makes the sheet a top-level window of its own instead of
        // a child widget.
        form->setWindowFlags(Qt::Window);
    }
    // The Print* wrappers pass no main window; setMainWindow then keeps whichever one the window
    // already goes with.
    form->setMainWindow(mainWindow);
    form->showMaximized();
    form->raise();
    form->activateWindow();
    form->LoadReport(ids);
    return form;
}

TQSheetFm *PrintRentalRelease(const IdList &ids)
{
    return printSheet(Sheet::RentalRelease, ids);
}
TQSheetFm *PrintRentalReturn(const IdList &ids)
{
    return printSheet(Sheet::RentalReturn, ids);
}
TQSheetFm *PrintRentalSave(const IdList &ids)
{
    return printSheet(Sheet::RentalSave, ids);
}
TQSheetFm *PrintSaleRelease(const IdList &ids)
{
    return printSheet(Sheet::SaleRelease, ids);
}
TQSheetFm *PrintSaleReturn(const IdList &ids)
{
    return printSheet(Sheet::SaleReturn, ids);
}
TQSheetFm *PrintSaleSave(const IdList &ids)
{
    return printSheet(Sheet::SaleSave, ids);
}
TQSheetFm *PrintQQRentalRelease(const IdList &ids)
{
    return printSheet(Sheet::QQRentalRelease, ids);
}
TQSheetFm *PrintQQRentalReturn(const IdList &ids)
{
    return printSheet(Sheet::QQRentalReturn, ids);
}
TQSheetFm *PrintQBuyRelease(const IdList &ids)
{
    return printSheet(Sheet::QBuyRelease, ids);
}
TQSheetFm *PrintQBuyReturn(const IdList &ids)
{
    return printSheet(Sheet::QBuyReturn, ids);
}

void registerSheetCommands()
{
    for (const SheetInfo &info : sheets())
        TMainFm::registerCommand(info.command, [sheet = info.sheet](QWidget *mainWindow) {
            // A search window's print item hands over its chosen rows while
            // the command runs; from a menu the sheet prints its state's rows.
            const QStringList &chosen = TSearchChildFm::sheetIds();
            // An empty choice is passed as IdList(), the no-list case, so the sheet prints every
            // record of its state rather than a list of zero ids.
            printSheet(sheet, chosen.isEmpty() ? IdList() : IdList(chosen), mainWindow);
        });
}

} // namespace brel
