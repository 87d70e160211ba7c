/*
 * Drives the ten listing sheets through every way of opening them: the main window's print
 * commands, printSheet with an id list, a management window's print menu and a search window's
 * print items. Each way ends in a free-standing TQSheetFm found with sheetWindow. Tests read that
 * window's QReport data set, the pages and texts of QuickRep1, and printed or exported PDFs, and
 * they check the collected messages and whether the main window is enabled. The print dialog hook
 * set through TQChildFm is cleared in cleanup before the fixture stops the reports. A hook one
 * test installs therefore never reaches the next.
 */
#include "reports/PBarForm.h"
#include "reports/SheetForm.h"
#include "support/ReportFixture.h"

#include "components/widgets/DataGrid.h"
#include "components/widgets/ReportPreview.h"
#include "listings/RentalManageForm.h"
#include "listings/RequestManageForm.h"
#include "listings/SaleManageForm.h"
#include "search/RegisterSearchForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace brel;
using namespace brel::test;

// Registered so that Sheet can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(brel::Sheet)

// The ten listing sheets through the main window's print commands, their
// windows' page controls, print and PDF, id lists and the progress window.
class TestSheets : public QObject, public ReportFixture {
    Q_OBJECT
private slots:
    void init() { startReports(); }
    void cleanup()
    {
        // The hook is set through the class rather than one window. Leaving it in place would let
        // one test's fake dialog answer the next test's print.
        TQChildFm::setPrintDialog(nullptr);
        stopReports();
    }

    void sheetPrintsAsTheReference_data();
    void sheetPrintsAsTheReference();
    void sheetWindowIsFreeStandingAndReused();
    void pageControls();
    void pageBoxKeys();
    void idFilterMatchesTheChosenIds_data();
    void idFilterMatchesTheChosenIds();
    void tenThousandChosenRentalsPreview();
    void selectionPrintsOnlyItsRecordsInState_data();
    void selectionPrintsOnlyItsRecordsInState();
    void refreshReloadsTheKeptIds();
    void companyDetailsFollowRowOne();
    void progressStepsToTheEnd();
    void cancelledRunEnablesTheMainWindow();
    void printUsesTheDialogsRange();
    void printerErrorIsReported();
    void pdfIsNamedAfterCaptionAndDate();
    void managementWindowPrintsThroughTheCommands();
    void sheetsPrintOnlyWhatTheUserMaySee_data();
    void sheetsPrintOnlyWhatTheUserMaySee();
    void sheetsComeInReceiptOrder_data();
    void sheetsComeInReceiptOrder();
    void saleArchivePrintsTheCommissionInItsUnit();
    void pageBoxHandlesEachKeyOnce_data();
    void pageBoxHandlesEachKeyOnce();

private:
    /// The texts of every page of the sheet window's report, in print order.
    static QString renderedText(TQSheetFm *form)
    {
        QStringList texts;
        // Pages are numbered from 1 up to and including PageCount.
        for (int page = 1; page <= form->PageCount; ++page)
            texts << form->QuickRep1.pageTexts(page);
        return texts.join(QLatin1Char('\n'));
    }

    TQSheetFm *print(const char *command)
    {
        // this-> is needed because the parameter named command hides the fixture's command
        // function.
        QAction *a = this->command(command);
        a->trigger();
        // The sheet is looked up from the command's name, and the result is dereferenced, so only
        // commands that map to a sheet may be passed.
        return sheetWindow(*sheetOfCommand(QString::fromLatin1(command)));
    }
};

void TestSheets::sheetPrintsAsTheReference_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("records");
    // Three houses for rent not yet let: two rental notices per page.
    QTest::newRow("rental notice") << "atRentalRelease" << 2 << 3;
    QTest::newRow("rental receipt") << "atRentalReturn" << 2 << 3;
    // The office file has one let house, 104, which is the only record the rental archive prints.
    QTest::newRow("rental archive") << "atRentalSave" << 1 << 1;
    QTest::newRow("sale notice") << "atSaleRelease" << 1 << 1;
    QTest::newRow("sale receipt") << "atSaleReturn" << 1 << 1;
    QTest::newRow("sale archive") << "atSaleSave" << 1 << 1;
    QTest::newRow("rent request notice") << "atQQRentalRelease" << 1 << 1;
    QTest::newRow("rent request receipt") << "atQQRentalReturn" << 1 << 1;
    QTest::newRow("buy request notice") << "atQBuyRelease" << 1 << 1;
    QTest::newRow("buy request receipt") << "atQBuyReturn" << 1 << 1;
}

void TestSheets::sheetPrintsAsTheReference()
{
    QFETCH(QString, command);
    QFETCH(int, pages);
    QFETCH(int, records);
    TQSheetFm *form = print(command.toLatin1().constData());
    QVERIFY(form);
    // The SheetInfo supplies the caption, window class and reference names that the rest of the
    // test compares with.
    const SheetInfo &info = sheetOf(form->sheet());
    QCOMPARE(form->windowTitle(), info.caption);
    QCOMPARE(form->objectName(), info.windowClass);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(form->QReport->recordCount(), records);
    QCOMPARE(form->PageCount, pages);
    const QString pdf = exportPdf(form, info.windowClass + QStringLiteral(".pdf"));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pdfPageCount(pdf), pages);
    const QString diff = checkPdf(pdf, QStringLiteral("sheet-") + info.windowClass);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The exported PDF must carry its fonts, not rely on fonts installed where it is opened.
    QVERIFY(!embeddedFonts(pdf).isEmpty());
    if (const QString png = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
        !png.isEmpty() && command == "atRentalRelease")
        QVERIFY(form->grab().save(QString(png).replace(QLatin1String(".png"), QStringLiteral("-preview.png"))));
}

void TestSheets::sheetWindowIsFreeStandingAndReused()
{
    TQSheetFm *form = print("atRentalRelease");
    // Unlike the statistics form, a sheet window is a top-level window and not the main window's
    // current child.
    QVERIFY(form->isWindow());
    QVERIFY(form->windowState() & Qt::WindowMaximized);
    QVERIFY(m_form->CurrentChild() != form);
    QVERIFY(!form->Label1->isVisible() && !form->edForm->isVisible() && !form->edTo->isVisible());
    form->showMinimized();
    // Printing again while the window is minimized returns the same window and maximizes it again.
    QCOMPARE(print("atRentalRelease"), form);
    QVERIFY(form->windowState() & Qt::WindowMaximized);
    QPointer<TQSheetFm> closed = form;
    form->close();
    // The QPointer clears only once the object is actually deleted, which may happen after events
    // are processed, so the check retries.
    QTRY_VERIFY(closed.isNull());
    // After the old window is gone, printing again builds a new one with the same two pages.
    TQSheetFm *again = print("atRentalRelease");
    QVERIFY(again);
    QCOMPARE(again->PageCount, 2);
}

void TestSheets::pageControls()
{
    TQSheetFm *form = print("atRentalRelease");
    QCOMPARE(form->PageCount, 2);
    QVERIFY(!form->btnPrev->isEnabled());
    QVERIFY(form->btnNext->isEnabled());
    // The page box starts on page 1, matching the preview.
    QCOMPARE(form->edPage->text(), QStringLiteral("1"));
    form->btnNext->click();
    QCOMPARE(form->QRPreview1->page(), 2);
    QCOMPARE(form->edPage->text(), QStringLiteral("2"));
    QVERIFY(!form->btnNext->isEnabled());
    QVERIFY(form->btnPrev->isEnabled());
    form->btnPrev->click();
    QCOMPARE(form->QRPreview1->page(), 1);
    QVERIFY(!form->btnPrev->isEnabled());

    // Enter in the page box: the checks and the two messages.
    struct Case {
        const char *typed;
        QString message;
        int page;
    };
    // 0 is below the first page, 3 is past the two pages, and an empty box is not a number. All
    // three keep page 1 with their message, while 2 moves there silently.
    const Case cases[] = {
        {"0", QStringLiteral("输入页数小于最小页数，请重新输入。"), 1},
        {"3", QStringLiteral("输入页数大于最大页数，请重新输入。"), 1},
        {"", incorrectMessage(QStringLiteral("页数")), 1},
        {"2", QString(), 2},
    };
    for (const Case &c : cases) {
        m_messages->clear();
        form->edPage->setText(QString::fromLatin1(c.typed));
        form->edPage->setFocus();
        QTest::keyClick(form->edPage, Qt::Key_Return);
        // For "2" the expected message is an empty QString: nothing is said after the clear.
        QCOMPARE(m_messages->lastText(), c.message);
        QCOMPARE(form->QRPreview1->page(), c.page);
    }
    // The buttons follow a page reached through the box just as they follow the page buttons.
    QVERIFY(!form->btnNext->isEnabled());
    QVERIFY(form->btnPrev->isEnabled());

    // A one-page report starts with both page buttons disabled.
    TQSheetFm *archive = print("atRentalSave");
    // With one page, neither button can move anywhere.
    QCOMPARE(archive->PageCount, 1);
    QVERIFY(!archive->btnPrev->isEnabled());
    QVERIFY(!archive->btnNext->isEnabled());
}

void TestSheets::pageBoxKeys()
{
    TQSheetFm *form = print("atRentalRelease");
    form->edPage->setFocus();
    // PageDown and Down move forward, PageUp and Up move back, while the box keeps focus.
    QTest::keyClick(form->edPage, Qt::Key_PageDown);
    QCOMPARE(form->QRPreview1->page(), 2);
    QTest::keyClick(form->edPage, Qt::Key_Up);
    QCOMPARE(form->QRPreview1->page(), 1);
    QTest::keyClick(form->edPage, Qt::Key_Down);
    QCOMPARE(form->QRPreview1->page(), 2);
    QTest::keyClick(form->edPage, Qt::Key_PageUp);
    QCOMPARE(form->QRPreview1->page(), 1);
    // Only digits and one decimal point go into the box.
    form->edPage->clear();
    // Letters and the minus sign are refused, as is a second point, so "1a.-.2" ends as "1.2".
    QTest::keyClicks(form->edPage, "1a.-.2");
    QCOMPARE(form->edPage->text(), QStringLiteral("1.2"));
}

void TestSheets::idFilterMatchesTheChosenIds_data()
{
    QTest::addColumn<IdList>("ids");
    QTest::addColumn<QVariantList>("matched");
    const QVariantList all{101, 102, 103, 104, 105};
    // An IdList built without a list applies no filter, and every rental is returned.
    QTest::newRow("none") << IdList() << all;
    QTest::newRow("one") << IdList(QStringList{QStringLiteral("102")}) << QVariantList{102};
    // 130 does not exist and drops out. The order given does not matter, because the result is
    // sorted.
    QTest::newRow("several, one unknown")
        << IdList(QStringList{QStringLiteral("103"), QStringLiteral("101"), QStringLiteral("130")})
        << QVariantList{101, 103};
    // Spaces around a number still match its id.
    QTest::newRow("spaces around a number") << IdList(QStringList{QStringLiteral(" 104 ")}) << QVariantList{104};
    // Texts shaped like statements are compared as values and match no id.
    QTest::newRow("pasted text stays a value")
        << IdList(QStringList{QStringLiteral("1) OR (1=1"), QStringLiteral("105' OR '1'='1")}) << QVariantList();
    // An empty list differs from no list: it matches nothing.
    QTest::newRow("empty list") << IdList(QStringList()) << QVariantList();
}

void TestSheets::idFilterMatchesTheChosenIds()
{
    QFETCH(IdList, ids);
    QFETCH(QVariantList, matched);
    auto chosen = [this](const TQChildFm &form) {
        QVariantList out;
        auto st = m_dm->DbBase->prepare(
            Sql(QStringLiteral("SELECT ID FROM TbRental WHERE ID<>0")).followedBy(form.IdFilter()));
        while (st->step())
            out << int(st->int64(0));
        // Sorted by number, because the filter says nothing about order.
        std::sort(out.begin(), out.end(), [](const QVariant &a, const QVariant &b) { return a.toInt() < b.toInt(); });
        return out;
    };
    TQSheetFm form(Sheet::RentalRelease);
    // The base class's LoadReport is called directly with the ids, so only the filter the window
    // keeps is tested here.
    form.TQChildFm::LoadReport(ids);
    QCOMPARE(chosen(form), matched);
    // Two windows keep their lists apart, and a second list replaces the first.
    TQSheetFm other(Sheet::RentalRelease);
    // The second window's list must not leak into the first one's filter.
    other.TQChildFm::LoadReport(QStringList{QStringLiteral("105")});
    QCOMPARE(chosen(other), QVariantList{105});
    QCOMPARE(chosen(form), matched);
    // Loading again replaces the list: 105 is no longer matched.
    other.TQChildFm::LoadReport(QStringList{QStringLiteral("101")});
    QCOMPARE(chosen(other), QVariantList{101});
}

void TestSheets::tenThousandChosenRentalsPreview()
{
    // 12,000 houses on offer besides the five of the office; receipt numbers
    // run against the ids, so receipt order is not the order they were chosen.
    exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<12000) "
         "INSERT INTO TbRental (ID, SJH, FWDZ, DGDZ, ZJ, QY, LRR, LRRQ, ZTW) "
         "SELECT 1000+x, printf('R%05d', 20000-x), '人民路' || x || '号', '人民路', 1000+x, '城东', '张三', "
         "'2003-01-02', '00' FROM c");
    // Every house but each sixth, and a let house that the notice leaves out;
    // handed over in a scrambled order, as a grid selection may come.
    QStringList ids;
    // Receipts are R%05d of 20000-x. So x=1 gives R19999 and x=12000 gives R08000, falling as the
    // ids rise.
    QStringList receipts;
    for (int x = 1; x <= 12000; ++x) {
        // Skipping every sixth house leaves 12000 - 2000 = 10000 ids, as the compare below
        // confirms.
        if (x % 6 == 0)
            continue;
        ids << QString::number(1000 + x);
        receipts << QStringLiteral("R%1").arg(20000 - x, 5, 10, QLatin1Char('0'));
    }
    QCOMPARE(ids.size(), 10000);
    // 104 is let, so the rental notice has to leave it out even though it is chosen.
    ids << QStringLiteral("104");
    // Swapping every seventh pair from the two ends scrambles the order without adding or losing
    // any id.
    for (qsizetype i = 0; i < ids.size() / 2; i += 7)
        ids.swapItemsAt(i, ids.size() - 1 - i);
    printSheet(Sheet::RentalRelease, ids, m_form);
    TQSheetFm *form = sheetWindow(Sheet::RentalRelease);
    QCOMPARE(m_messages->texts(), QStringList());
    QStringList printed;
    // first() returning false marks an empty set, so the loop stops then as well as at eof.
    for (bool more = form->QReport->first(); more && !form->QReport->eof(); more = form->QReport->next())
        printed << form->QReport->asText(QStringLiteral("SJH"));
    // Only the chosen houses on offer, each once, in receipt order.
    QCOMPARE(printed.size(), receipts.size());
    // Ascending receipt order, which here is the reverse of id order.
    QStringList expected = receipts;
    expected.sort();
    QCOMPARE(printed, expected);
    // Ten thousand notices at two per page give thousands of pages. The check only asks for more
    // than 1000.
    QVERIFY(form->PageCount > 1000);
    // The last page still carries detail bands, so the layout ran to the end and did not stop
    // early.
    QCOMPARE(form->QuickRep1.bandsOnPage(form->PageCount, Report::BandKind::Detail) > 0, true);
    QVERIFY(m_form->isEnabled());
}

void TestSheets::selectionPrintsOnlyItsRecordsInState_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("receipts");
    QTest::addColumn<QString>("message");
    QTest::newRow("one house") << "atRentalRelease" << QStringList{"102"} << QStringList{"00000102"} << QString();
    // 104 is let, so the rental receipt keeps only 101 and 103 of the three chosen houses.
    QTest::newRow("three of five") << "atRentalReturn" << QStringList{"101", "103", "104"}
                                   << QStringList{"00000101", "00000103"} << QString();
    // Both chosen houses are let, so nothing is printed and the no-record message is shown.
    QTest::newRow("only let houses") << "atRentalRelease" << QStringList{"104", "105"} << QStringList()
                                     << "没有房屋出租信息！无法打印。";
    // The archive prints let houses only, so of 101 and 104 just 104 remains.
    QTest::newRow("archive of a let house")
        << "atRentalSave" << QStringList{"101", "104"} << QStringList{"00000104"} << QString();
    // House 202 is sold, so the sale notice has nothing to print.
    QTest::newRow("sale notice of a sold house")
        << "atSaleRelease" << QStringList{"202"} << QStringList() << "没有房屋售租信息！无法打印。";
    QTest::newRow("request") << "atQBuyReturn" << QStringList{"401"} << QStringList{"00000401"} << QString();
}

void TestSheets::selectionPrintsOnlyItsRecordsInState()
{
    QFETCH(QString, command);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, receipts);
    QFETCH(QString, message);
    printSheet(*sheetOfCommand(command), ids, m_form);
    TQSheetFm *form = sheetWindow(*sheetOfCommand(command));
    QStringList printed;
    // Receipts are read only when there are rows.
    if (!form->QReport->isEmpty()) {
        for (form->QReport->first(); !form->QReport->eof(); form->QReport->next())
            printed << form->QReport->asText(QStringLiteral("SJH"));
    }
    printed.sort();
    QCOMPARE(printed, receipts);
    QCOMPARE(m_messages->lastText(), message);
    // With no record the window stays open with an empty report: the title alone.
    QVERIFY(form->isVisible());
    QCOMPARE(form->PageCount, 1);
    // The number of detail bands equals the receipts printed, 0 when none is printed.
    QCOMPARE(form->QuickRep1.bandsOnPage(1, Report::BandKind::Detail), int(receipts.size()));
    // Even an empty result leaves the main window enabled.
    QVERIFY(m_form->isEnabled());
}

void TestSheets::refreshReloadsTheKeptIds()
{
    TQSheetFm *form = nullptr;
    {
        // The search window's list is gone once it has handed it over.
        QStringList selected{QStringLiteral("101"), QStringLiteral("102")};
        // The list goes out of scope right after the call. The window must therefore keep its own
        // list, as ReportIds shows later.
        form = PrintRentalRelease(selected);
    }
    // Called without the main window: the window goes with it all the same.
    form->setMainWindow(m_form);
    QCOMPARE(form->QReport->recordCount(), 2);
    // 106 is on offer but not in the kept list, so it must not appear after the refresh.
    addRental(106, "00000106", "00", QString());
    // Once let, 102 drops out, leaving 101 alone.
    exec("UPDATE TbRental SET ZTW='01' WHERE ID=102");
    form->btnRefresh->click();
    QCOMPARE(*form->ReportIds, (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    QCOMPARE(form->QReport->recordCount(), 1);
    QCOMPARE(form->QReport->asText(QStringLiteral("SJH")), QStringLiteral("00000101"));
    // Without a list 刷新 prints every house again.
    TQSheetFm *all = PrintRentalRelease();
    // Without a list the same window is reused.
    QCOMPARE(all, form);
    all->btnRefresh->click();
    // Three houses: 101, 103 and the added 106 are on offer, while 102 is now let.
    QCOMPARE(all->QReport->recordCount(), 3);
}

void TestSheets::companyDetailsFollowRowOne()
{
    TQSheetFm *form = print("atSaleRelease");
    QCOMPARE(form->QReport->asText(QStringLiteral("GSMC")), QStringLiteral("安居房产经纪"));
    // The company row with ID 1 supplies the name and the phone the sheet prints.
    exec("UPDATE TbCompanyInfo SET QYMC='新名字', LXDH='123' WHERE ID=1");
    form->btnRefresh->click();
    QCOMPARE(form->QReport->asText(QStringLiteral("GSMC")), QStringLiteral("新名字"));
    QCOMPARE(form->QReport->asText(QStringLiteral("SLDH")), QStringLiteral("123"));
    // With no company row the name prints empty, but the sheet still lays out its page.
    exec("DELETE FROM TbCompanyInfo");
    form->btnRefresh->click();
    QCOMPARE(form->QReport->asText(QStringLiteral("GSMC")), QString());
    QCOMPARE(form->PageCount, 1);
}

void TestSheets::progressStepsToTheEnd()
{
    // Twenty more houses on offer, ids 110 to 129, with receipts 00000110 to 00000129.
    for (int id = 110; id < 130; ++id)
        addRental(id, QByteArray::number(id).prepend("00000").constData(), "00", QString());
    // What the progress window and the main window show while the records are laid out.
    int maximum = -1, seenAt = -1;
    // The values below start out so that the asserts fail if the timer never fires while the
    // progress window is up.
    bool mainEnabled = true;
    // A zero timer fires the first time events are processed. The asserts show that this happens
    // while the records are being laid out under the progress window.
    QTimer::singleShot(0, this, [&] {
        if (TPBarFm *bar = TPBarFm::current()) {
            maximum = bar->ProgressBar->maximum();
            seenAt = bar->ProgressBar->value();
            mainEnabled = m_form->isEnabled();
        }
    });
    TQSheetFm *form = print("atRentalRelease");
    // The maximum equals the 23 records: the office's three houses on offer plus the twenty added.
    QCOMPARE(maximum, 23);
    QVERIFY(seenAt >= 1 && seenAt < 23);
    // The main window is disabled while the layout runs, and enabled again once it ends.
    QVERIFY(!mainEnabled);
    QVERIFY(!TPBarFm::current());
    QVERIFY(m_form->isEnabled());
    // 23 records at two per page give 12 pages: 11 full and one holding a single notice.
    QCOMPARE(form->PageCount, 12);
    QVERIFY(!form->QuickRep1.stoppedEarly());
}

void TestSheets::cancelledRunEnablesTheMainWindow()
{
    for (int id = 110; id < 130; ++id)
        addRental(id, QByteArray::number(id).prepend("00000").constData(), "00", QString());
    // The cancel button is clicked from within the run, as soon as events are processed.
    QTimer::singleShot(0, this, [] {
        if (TPBarFm *bar = TPBarFm::current())
            bar->btnCancel->click();
    });
    TQSheetFm *form = print("atRentalRelease");
    QVERIFY(form->QuickRep1.stoppedEarly());
    // Stopping early leaves fewer than the 12 pages of a full run.
    QVERIFY(form->PageCount < 12);
    QVERIFY(!TPBarFm::current());
    QVERIFY(m_form->isEnabled());
    // After the cancel, the window's top panel and the main window both work again.
    QVERIFY(form->pnTop->isEnabled());
    // The next run lays every record out.
    form->btnRefresh->click();
    // The counters of a cancelled run do not carry over: a refresh lays out every page.
    QCOMPARE(form->PageCount, 12);
}

void TestSheets::printUsesTheDialogsRange()
{
    TQSheetFm *form = print("atRentalRelease");
    const QString file = m_dir->filePath(QStringLiteral("打印.pdf"));
    int offered = 0;
    // The hook stands in for the dialog. It records the page count it is offered and sends page 2
    // alone to a PDF file.
    TQChildFm::setPrintDialog([&](QPrinter &printer, int pageCount, QWidget *) {
        offered = pageCount;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        return true;
    });
    QVERIFY(form->printReport());
    QCOMPARE(offered, 2);
    // One page printed out of two. That page holds the third house, 00000103.
    QCOMPARE(pdfPageCount(file), 1);
    QVERIFY(QString::fromUtf8(pdfText(file)).contains(QStringLiteral("00000103")));
    QCOMPARE(m_messages->texts(), QStringList());
    // A cancelled dialog prints nothing and says nothing.
    TQChildFm::setPrintDialog([](QPrinter &, int, QWidget *) { return false; });
    // printReport reports false for a cancel without adding any message.
    QVERIFY(!form->printReport());
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestSheets::printerErrorIsReported()
{
    TQSheetFm *form = print("atRentalRelease");
    TQChildFm::setPrintDialog([this](QPrinter &printer, int, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A folder that does not exist makes the printer fail when it opens the output file.
        printer.setOutputFileName(m_dir->filePath(QStringLiteral("没有的文件夹/打印.pdf")));
        return true;
    });
    QVERIFY(!form->printReport());
    QCOMPARE(m_messages->lastText(), QStringLiteral("打印出错！请检查您的打印机设置。"));
    // The failed print leaves the laid-out report as it was.
    QCOMPARE(form->PageCount, 2);
}

void TestSheets::pdfIsNamedAfterCaptionAndDate()
{
    TQSheetFm *form = print("atSaleSave");
    // The first save dialog is cancelled, so only the proposed name is recorded.
    m_dialogs->setNextCancel();
    QVERIFY(!form->exportPdf());
    QCOMPARE(m_dialogs->requests.size(), 1);
    // Only the file part is compared. The folder the dialog proposes is not checked.
    const QString proposed = QFileInfo(m_dialogs->requests.first().fileName).fileName();
    QCOMPARE(proposed,
             QStringLiteral("房屋出售存档-%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // A name typed without its suffix gets one.
    m_dialogs->setNextFileName(m_dir->filePath(QStringLiteral("存档")));
    // The name typed without a suffix is saved as 存档.pdf.
    QVERIFY(form->exportPdf());
    QCOMPARE(pdfPageCount(m_dir->filePath(QStringLiteral("存档.pdf"))), 1);
}

void TestSheets::managementWindowPrintsThroughTheCommands()
{
    // Registering the factory makes openChild build the real rental management window.
    TMainFm::registerChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    QVERIFY(m_form->openChild(QStringLiteral("atRentalManage")));
    auto *print = m_form->CurrentChild()->findChild<QPushButton *>(QStringLiteral("btnPrint"));
    QVERIFY(print && print->menu());
    QAction *archive = nullptr;
    // The print menu item whose objectName is the archive command is picked. If none matches,
    // archive stays null.
    for (QAction *a : print->menu()->actions())
        archive = a->objectName() == QLatin1String("atRentalSave") ? a : archive;
    QVERIFY(archive);
    archive->trigger();
    TQSheetFm *form = sheetWindow(Sheet::RentalSave);
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->QReport->recordCount(), 1);
    // The item must reach the sheet and must not fall back to the not-yet text.
    QVERIFY(!m_messages->texts().contains(TMainFm::notYetText()));
}

namespace {

/// One house or request of a register, with everything about it that only
/// some users may read.
struct Listing {
    // Filled in from insertRow after the row is written.
    qint64 id = 0;
    // In turn these are SJH, FWDZ, DGDZ, CQZH, LXRDH1, LXRSFZH and the other party's phone and
    // identity number.
    QString receipt, address, rough, deed, phone, identity, partyPhone, partyIdentity;
};

// The four ways a sheet is reached. Pdf opens like Menu but reads its text from the exported PDF.
enum class Entry { Menu, Pdf, Management, Search };

/// The register behind a sheet: its table, windows and the state it prints.
struct Register {
    // state is the ZTW value the sheet prints, or null for requests, which have none.
    const char *table, *manage, *search, *state;
    bool request;
};

Register registerOf(Sheet sheet)
{
    // Rental and sale sheets map to their tables: archives print state 01, while notices and
    // receipts print 00. Every other rights group is taken as a request register.
    switch (sheetRightsGroup(sheet)) {
    case GroupRental:
        return {"TbRental", "atRentalManage", "atRentalSearch", sheet == Sheet::RentalSave ? "01" : "00", false};
    case GroupSale:
        return {"TbSale", "atSaleManage", "atSaleSearch", sheet == Sheet::SaleSave ? "01" : "00", false};
    default:
        break;
    }
    // Buy sheets go to TbQBuy, and every other request sheet goes to TbQRental.
    const bool buy = sheet == Sheet::QBuyRelease || sheet == Sheet::QBuyReturn;
    return {buy ? "TbQBuy" : "TbQRental", buy ? "atQBuyManage" : "atQRentalManage",
            buy ? "atQBuySearch" : "atQRentalSearch", nullptr, true};
}

/// Notice 0, receipt 1, archive 2: also the place of its search print item.
int kindOf(Sheet sheet)
{
    switch (sheet) {
    case Sheet::RentalRelease:
    case Sheet::SaleRelease:
    case Sheet::QQRentalRelease:
    case Sheet::QBuyRelease:
        return 0;
    case Sheet::RentalSave:
    case Sheet::SaleSave:
        return 2;
    default:
        break;
    }
    // Receipts of every register, requests included, fall through to 1.
    return 1;
}

} // namespace

// Registered so that Entry can be a QTest data column.
Q_DECLARE_METATYPE(Entry)

void TestSheets::sheetsPrintOnlyWhatTheUserMaySee_data()
{
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("printsOwn");
    QTest::addColumn<bool>("contactsInFull");
    QTest::addColumn<Entry>("entry");
    // Every row of 中州路总店 was entered by 张丽; the other branch's by 李娜.
    struct User {
        const char *name;
        int id;
        const char *userName, *flags;
        bool printsOwn, contactsInFull;
    };
    // The flag text goes to setUser as given. By these rows, a user with "p" lacking "t" sees
    // contacts in full only when they entered the rows or are the administrator, and a user
    // without "p" prints nothing.
    const User users[] = {
        {"clerk with telephone right", 3, "王强", "pt", true, true},
        {"clerk without telephone right", 3, "王强", "p", true, false},
        {"clerk who entered the rows", 2, "张丽", "p", true, true},
        {"administrator without telephone right", 1, "admin", "p", true, true},
        {"clerk without print right", 3, "王强", "t", false, false},
    };
    const std::pair<Entry, const char *> entries[] = {{Entry::Menu, "menu"},
                                                      {Entry::Pdf, "pdf"},
                                                      {Entry::Management, "management window"},
                                                      {Entry::Search, "search"}};
    // Every sheet times 5 users times 4 ways: 200 rows for the ten sheets.
    for (const SheetInfo &info : sheets()) {
        for (const User &u : users) {
            for (const auto &[entry, entryName] : entries)
                QTest::addRow("%s, %s, %s", qPrintable(info.windowClass), u.name, entryName)
                    << info.sheet << u.id << QString::fromUtf8(u.userName) << QString::fromLatin1(u.flags)
                    << u.printsOwn << u.contactsInFull << entry;
        }
    }
}

void TestSheets::sheetsPrintOnlyWhatTheUserMaySee()
{
    QFETCH(Sheet, sheet);
    QFETCH(int, userId);
    QFETCH(QString, userName);
    QFETCH(QString, flags);
    QFETCH(bool, printsOwn);
    QFETCH(bool, contactsInFull);
    QFETCH(Entry, entry);
    const Register reg = registerOf(sheet);
    const QString table = QString::fromLatin1(reg.table);
    const QString own = QStringLiteral("中州路总店"), other = QStringLiteral("涧西分店");
    // Every register is emptied first, so the rows added below are the only ones any sheet can
    // print.
    for (const char *t : {"TbRental", "TbSale", "TbQRental", "TbQBuy"})
        m_dm->ExecSql(Sql(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t))));
    // One row of each branch in the sheet's state and one in the other state.
    auto add = [&](int n, const QString &branch, const QString &clerk, const char *state) {
        // n=1 gives "01", so the receipt is SJH-01 and the phone 13900000001. Each field is
        // distinct per row, so a text found in the output points to its row.
        const QString digits = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        Listing l{0,
                  QStringLiteral("SJH-") + digits,
                  QStringLiteral("洛阳市中州中路%1号院3号楼2单元").arg(n),
                  QStringLiteral("中州中路%1号附近").arg(n),
                  QStringLiteral("洛房权证字第%1号").arg(n),
                  QStringLiteral("139000000") + digits,
                  QStringLiteral("4103021980010100") + digits,
                  QStringLiteral("137000000") + digits,
                  QStringLiteral("4103051990020200") + digits};
        QVariantMap row{{QStringLiteral("SJH"), l.receipt},
                        {QStringLiteral("FWDZ"), l.address},
                        {QStringLiteral("DGDZ"), l.rough},
                        {QStringLiteral("LXR"), QStringLiteral("房东")},
                        {QStringLiteral("LXRDH1"), l.phone},
                        {QStringLiteral("LXRSFZH"), l.identity},
                        {QStringLiteral("SSFD"), branch},
                        {QStringLiteral("LRR"), clerk},
                        {QStringLiteral("LRRQ"), QStringLiteral("2024-05-01")}};
        // Requests have no deed, state or other-party columns.
        if (!reg.request) {
            row.insert(QStringLiteral("CQZH"), l.deed);
            row.insert(QStringLiteral("ZTW"), QString::fromLatin1(state));
            // The other party's columns are CZR* for rentals and GMR* for sales.
            const bool rental = table == QLatin1String("TbRental");
            row.insert(rental ? QStringLiteral("CZRLXDH") : QStringLiteral("GMRLXDH"), l.partyPhone);
            row.insert(rental ? QStringLiteral("CZRSFZH") : QStringLiteral("GMRSFZH"), l.partyIdentity);
        }
        l.id = insertRow(*m_dm, table, row);
        return l;
    };
    // Requests have no state. Their "00" only serves to derive otherState, and add ignores it for
    // requests.
    const char *state = reg.state ? reg.state : "00";
    // The opposite state, so an archive (01) gets off-state rows in 00 and the others in 01.
    const char *otherState = QByteArray(state) == "00" ? "01" : "00";
    const Listing mine = add(1, own, QStringLiteral("张丽"), state);
    const Listing theirs = add(2, other, QStringLiteral("李娜"), state);
    // Only houses have a state, so the off-state rows exist for them alone.
    if (!reg.request) {
        add(3, own, QStringLiteral("张丽"), otherState);
        add(4, other, QStringLiteral("李娜"), otherState);
    }
    // The user belongs to the own branch, the one whose rows were entered by 张丽.
    setUser(userId, userName, own, flags.toLatin1().constData());

    const SheetInfo &info = sheetOf(sheet);
    const int kind = kindOf(sheet);
    switch (entry) {
    case Entry::Menu:
    case Entry::Pdf:
        // The main window's command for the sheet, as named in its SheetInfo.
        command(info.command.toLatin1().constData())->trigger();
        break;
    case Entry::Management: {
        TMainFm::registerChild(QStringLiteral("atRentalManage"), [](QWidget *p) { return new TRentalManageFm(p); });
        TMainFm::registerChild(QStringLiteral("atSaleManage"), [](QWidget *p) { return new TSaleManageFm(p); });
        TMainFm::registerChild(QStringLiteral("atQRentalManage"), [](QWidget *p) { return new TQRentalManageFm(p); });
        TMainFm::registerChild(QStringLiteral("atQBuyManage"), [](QWidget *p) { return new TQBuyManageFm(p); });
        // The register's own management window, whose print menu must offer this sheet's command.
        QVERIFY(m_form->openChild(QString::fromLatin1(reg.manage)));
        auto *button = m_form->CurrentChild()->findChild<QPushButton *>(QStringLiteral("btnPrint"));
        QVERIFY(button && button->menu());
        QAction *item = nullptr;
        for (QAction *a : button->menu()->actions())
            item = a->objectName() == info.command ? a : item;
        QVERIFY(item);
        item->trigger();
        break;
    }
    case Entry::Search: {
        TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) { return new TRentalSearchFm(p); });
        TMainFm::registerChild(QStringLiteral("atSaleSearch"), [](QWidget *p) { return new TSaleSearchFm(p); });
        TMainFm::registerChild(QStringLiteral("atQRentalSearch"), [](QWidget *p) { return new TQRentalSearchFm(p); });
        TMainFm::registerChild(QStringLiteral("atQBuySearch"), [](QWidget *p) { return new TQBuySearchFm(p); });
        command(reg.search)->trigger();
        auto *search = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
        QVERIFY(search);
        // Area 0 and Start fill the grid, and the own row is made current.
        search->setAreaIndex(0);
        search->btnStart->click();
        // Every row found is selected, the current one of the own branch.
        QVERIFY(search->QSearch->locate(mine.id));
        QItemSelectionModel *selection = search->dgSearch->selectionModel();
        // Every row found is selected, the other branch's too, so the sheet itself has to keep
        // that row out.
        for (int row = 0; row < search->dgSearch->model()->rowCount(); ++row)
            selection->select(search->dgSearch->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // kind picks the notice, receipt or archive item in that order.
        QAction *items[] = {search->pPrintRelease, search->pPrintReturn, search->pPrintSave};
        items[kind]->trigger();
        break;
    }
    }

    TQSheetFm *form = sheetWindow(sheet);
    QString text;
    // form stays null when no window opened, for example through the search without a print right.
    if (form) {
        if (entry == Entry::Pdf) {
            const QString pdf = exportPdf(form, QStringLiteral("sheet.pdf"));
            QVERIFY(!pdf.isEmpty());
            text = QString::fromUtf8(pdfText(pdf));
        } else {
            text = renderedText(form);
        }
    }
    const QString report = QStringLiteral("printed:\n") + text;
    // The other branch's row never prints, nor anything of it.
    for (const QString &secret : {theirs.receipt, theirs.address, theirs.rough, theirs.phone, theirs.identity,
                                  theirs.partyPhone, theirs.partyIdentity})
        QVERIFY2(!text.contains(secret), qPrintable(report));
    if (!printsOwn) {
        // Without the print right even the own row stays out. Through the search no window opens
        // at all. Every other way opens an empty window that shows the sheet's no-record message.
        QVERIFY2(!text.contains(mine.receipt), qPrintable(report));
        // No print right: the search's items stay shut, every other way says why.
        if (form)
            QCOMPARE(m_messages->lastText(), info.noRecordMessage);
        return;
    }
    // A user with the right always gets a window that shows the own row without any message.
    QVERIFY(form);
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY2(text.contains(mine.receipt), qPrintable(report));
    // What the sheet prints of the row's contacts: notices none, receipts
    // the owner's, archives the other party's too.
    QStringList contacts;
    if (kind == 1 || kind == 2) {
        contacts << mine.address << mine.phone << mine.identity;
        // Requests have no deed, so only houses add it.
        if (!reg.request)
            contacts << mine.deed;
    }
    if (kind == 2)
        contacts << mine.partyPhone << mine.partyIdentity;
    for (const QString &secret : std::as_const(contacts))
        QVERIFY2(text.contains(secret) == contactsInFull, qPrintable(secret + QLatin1Char('\n') + report));
    if (!contacts.isEmpty() && !contactsInFull) {
        QVERIFY2(text.contains(mine.rough), qPrintable(report));
        // Masked, the rough address stands in for the full one, and the phone prints as one star
        // per digit, for example 11 stars for 13900000001.
        QVERIFY2(text.contains(QString(mine.phone.size(), QLatin1Char('*'))), qPrintable(report));
    }
}

void TestSheets::sheetsComeInReceiptOrder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<IdList>("ids");
    QTest::addColumn<QStringList>("receipts");
    // The menu prints every house on offer by receipt: 150's 00000100 comes first although its id
    // is high, and 99's 00000160 comes last.
    QTest::newRow("menu") << "atRentalRelease" << IdList()
                          << QStringList{"00000100", "00000101", "00000102", "00000103", "00000160"};
    // Handed in as 99, 102, 150, 101, the houses come out in receipt order: 150, 101, 102, 99.
    QTest::newRow("selection handed in another order")
        << "atRentalReturn" << IdList(QStringList{"99", "102", "150", "101"})
        << QStringList{"00000100", "00000101", "00000102", "00000160"};
    // 302, added with receipt 00000300, comes before a request with 00000301.
    QTest::newRow("requests") << "atQQRentalRelease" << IdList() << QStringList{"00000300", "00000301"};
}

void TestSheets::sheetsComeInReceiptOrder()
{
    QFETCH(QString, command);
    QFETCH(IdList, ids);
    QFETCH(QStringList, receipts);
    // Receipt numbers against the order of the rows: the first row has the
    // highest number, the last ones the lowest.
    addRental(99, "00000160", "00", QString());
    addRental(150, "00000100", "00", QString());
    exec("INSERT INTO TbQRental (ID, SJH, LRR, LRRQ) VALUES (302, '00000300', '张三', '2003-01-16')");
    const Sheet sheet = *sheetOfCommand(command);
    // A given list goes through printSheet. Without one, the menu command prints every record.
    if (ids)
        printSheet(sheet, ids, m_form);
    else
        this->command(command.toLatin1().constData())->trigger();
    TQSheetFm *form = sheetWindow(sheet);
    QVERIFY(form);
    QStringList printed;
    for (int page = 1; page <= form->PageCount; ++page) {
        for (const QString &text : form->QuickRep1.pageTexts(page)) {
            // Only page texts that start with 00000 are receipt numbers.
            if (text.startsWith(QLatin1String("00000")))
                printed << text;
        }
    }
    QCOMPARE(printed, receipts);
}

void TestSheets::saleArchivePrintsTheCommissionInItsUnit()
{
    // Sale commissions are stored in 万元. The archive shows 0.668 as stored, followed by its unit,
    // not converted to 元.
    exec("UPDATE TbSale SET YJJE=0.668 WHERE ID=202");
    TQSheetFm *form = print("atSaleSave");
    QVERIFY(renderedText(form).contains(QStringLiteral("0.668 (万元)")));
    const QString pdf = exportPdf(form, QStringLiteral("存档.pdf"));
    // The text tool drops the space before a unit now and then.
    const QString text = QString::fromUtf8(pdfText(pdf)).remove(QLatin1Char(' '));
    QVERIFY2(text.contains(QStringLiteral("佣金金额：0.668(万元)")), qPrintable(text));
}

void TestSheets::pageBoxHandlesEachKeyOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("page");
    // Five houses: three pages, the box starts on page 1.
    QTest::newRow("below the first page")
        << "0" << int(Qt::Key_Return) << QStringList{"输入页数小于最小页数，请重新输入。"} << 1;
    // The keypad Enter acts like Return.
    QTest::newRow("above the last page") << "4" << int(Qt::Key_Enter)
                                         << QStringList{"输入页数大于最大页数，请重新输入。"} << 1;
    QTest::newRow("no number") << "" << int(Qt::Key_Return) << QStringList{incorrectMessage(QStringLiteral("页数"))}
                               << 1;
    QTest::newRow("a page") << "3" << int(Qt::Key_Return) << QStringList() << 3;
    // From page 1, PageDown moves to 2 with no message.
    QTest::newRow("page down") << "1" << int(Qt::Key_PageDown) << QStringList() << 2;
    QTest::newRow("down arrow") << "1" << int(Qt::Key_Down) << QStringList() << 2;
}

void TestSheets::pageBoxHandlesEachKeyOnce()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QStringList, messages);
    QFETCH(int, page);
    addRental(106, "00000106", "00", QString());
    addRental(107, "00000107", "00", QString());
    TQSheetFm *form = print("atRentalRelease");
    QCOMPARE(form->PageCount, 3);
    m_messages->clear();
    form->edPage->setText(typed);
    form->edPage->setFocus();
    QTest::keyClick(form->edPage, Qt::Key(key));
    // The whole list is compared, so one key press yields at most one message, and never the same
    // one twice.
    QCOMPARE(m_messages->texts(), messages);
    QCOMPARE(form->QRPreview1->page(), page);
}

QTEST_MAIN(TestSheets)
#include "TestSheets.moc"
