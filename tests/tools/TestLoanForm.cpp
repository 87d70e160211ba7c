/*
 * GUI tests of the loan calculator window TLoanFm, opened through its atLoan command inside the
 * main-window fixture. init and cleanup run around every test, so each one starts from a fresh
 * main window and calculator. fill and chooseOption drive the window as a user would: typing into
 * the boxes that take input and clicking an option's radio button. Each test then presses btnOk
 * and reads the recorded messages, the box texts and LoanSchedule's text. The three options
 * compute a payment table, a loan sum or a term. The tests cover switching options, the key
 * filter, the order of input checks, the layout of the table, keeping a rate as typed, exports and
 * the invalid-input error.
 */
#include "datastore/Globalvar.h"
#include "support/FileDialogRecorder.h"
#include "support/GoldenFile.h"
#include "support/MainWindowFixture.h"
#include "tools/LoanForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

using namespace brel;

namespace {
// The one error every unusable input must raise, the same text LoanCalc's refusals carry.
const QString Invalid = QStringLiteral("输入数据无效，无法计算出结果");
// What a read-only result box shows once an option makes it the answer.
const QString ResultText = QStringLiteral("计算结果");
} // namespace

class TestLoanForm : public QObject, public test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensFromItsCommand();
    void optionSwitching_data();
    void optionSwitching();
    void keyFilter_data();
    void keyFilter();
    void checksInOrder_data();
    void checksInOrder();
    void exampleTable();
    void rateKeptAsTyped_data();
    void rateKeptAsTyped();
    void loanSumAndTerm_data();
    void loanSumAndTerm();
    void unusableInput_data();
    void unusableInput();
    void tableExports();

private:
    void fill(const QString &sum, const QString &rate, const QString &years, const QString &freq,
              const QString &payment = QString());
    void chooseOption(int option);

    // Set by init from the main window's current child, and cleared again in cleanup.
    TLoanFm *m_window = nullptr;
};

void TestLoanForm::init()
{
    startMainWindow();
    TMainFm::registerChild(QStringLiteral("atLoan"), [](QWidget *parent) { return new TLoanFm(parent); });
    // Registration comes first because triggering the command is what opens the window.
    // CurrentChild then yields it, and qobject_cast gives null, failing the test, for any other
    // type.
    command("atLoan")->trigger();
    m_window = qobject_cast<TLoanFm *>(m_form->CurrentChild());
    QVERIFY(m_window);
    // The window is shown asynchronously, so QTRY polls until it is visible.
    QTRY_VERIFY(m_window->isVisible());
}

void TestLoanForm::cleanup()
{
    // Cleared before the main window stops, so the pointer does not outlive the test.
    m_window = nullptr;
    stopMainWindow();
}

void TestLoanForm::fill(const QString &sum, const QString &rate, const QString &years, const QString &freq,
                        const QString &payment)
{
    // Boxes are taken in sum, rate, years, frequency, payment order, the same order the data rows'
    // boxes lists use.
    const QList<std::pair<QLineEdit *, QString>> boxes = {{m_window->edSum, sum},
                                                          {m_window->edRate, rate},
                                                          {m_window->edYears, years},
                                                          {m_window->edFreq, freq},
                                                          {m_window->edPayment, payment}};
    for (const auto &[box, text] : boxes) {
        // Boxes that are read-only or disabled under the current option are skipped and keep the
        // text the window gave them.
        if (!box->isReadOnly() && box->isEnabled()) {
            // Each box is emptied with select-all and Backspace before typing, so an earlier fill
            // leaves nothing behind; an empty string just clears it.
            test::clearBox(box);
            test::typeText(box, text);
        }
    }
}

void TestLoanForm::chooseOption(int option)
{
    // Radio buttons are found by the object names rbOption1 to rbOption3.
    auto *item = m_window->findChild<QRadioButton *>(QStringLiteral("rbOption%1").arg(option));
    QVERIFY(item);
    // On the indicator: a radio button takes clicks on its indicator and text only.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    // The click must actually have switched the window to that option.
    QCOMPARE(m_window->option(), option);
}

void TestLoanForm::opensFromItsCommand()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("按揭贷款计算器"));
    // The window opens on option 1, the payment table, with the sum box focused and the payment
    // box disabled.
    QCOMPARE(m_window->option(), int(TLoanFm::PaymentOption));
    QCOMPARE(QApplication::focusWidget(), m_window->edSum);
    QVERIFY(!m_window->edPayment->isEnabled());
    QVERIFY(m_window->LoanSchedule->isReadOnly());
    QCOMPARE(m_window->LoanSchedule->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Every box is named by its label.
    const QMap<QLineEdit *, QString> labels = {{m_window->edSum, QStringLiteral("贷款总额：")},
                                               {m_window->edRate, QStringLiteral("年利率：")},
                                               {m_window->edYears, QStringLiteral("贷款期限：")},
                                               {m_window->edFreq, QStringLiteral("偿还频率：")},
                                               {m_window->edPayment, QStringLiteral("每期还款额：")}};
    // Only labels whose buddy is a QLineEdit are checked. A box missing from the map gives an
    // empty expected text, so any such label fails.
    for (QLabel *label : m_window->findChildren<QLabel *>())
        if (auto *box = qobject_cast<QLineEdit *>(label->buddy()))
            QCOMPARE(label->text(), labels.value(box));
    // Nothing to print or export before a table exists.
    QVERIFY(!m_window->btnPrint->isEnabled());
    QVERIFY(!command("btnExp")->isEnabled());
    checkFitsCommonScreens(m_window);
}

void TestLoanForm::optionSwitching_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("sumReadOnly");
    QTest::addColumn<QString>("years");
    QTest::addColumn<bool>("yearsReadOnly");
    QTest::addColumn<bool>("paymentEnabled");
    // Option 1 leaves sum and years editable with the payment disabled. Options 2 and 3 put the
    // result text into a read-only sum or years box and enable the payment.
    QTest::newRow("1 payment and table") << 1 << QString() << false << QString() << false << false;
    QTest::newRow("2 loan amount") << 2 << ResultText << true << QString() << false << true;
    QTest::newRow("3 term") << 3 << QString() << false << ResultText << true << true;
}

// Switching clears the boxes and sets them for the option; the table stays.
void TestLoanForm::optionSwitching()
{
    QFETCH(int, option);
    QFETCH(QString, sum);
    QFETCH(bool, sumReadOnly);
    QFETCH(QString, years);
    QFETCH(bool, yearsReadOnly);
    QFETCH(bool, paymentEnabled);
    // A table is computed first so the test can show that switching leaves it in place.
    fill(QStringLiteral("100000"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("1"));
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    const QString table = m_window->LoanSchedule->toPlainText();
    QVERIFY(!table.isEmpty());
    // Starting from another option makes the switch to option a real change: option 1 is reached
    // from 2, the others from 1.
    chooseOption(option == 1 ? 2 : 1);
    // Every box that takes input holds "5", so empty boxes after the switch prove the switch
    // cleared them.
    fill(QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("5"));

    chooseOption(option);
    QCOMPARE(m_window->edSum->text(), sum);
    QCOMPARE(m_window->edSum->isReadOnly(), sumReadOnly);
    QCOMPARE(m_window->edYears->text(), years);
    QCOMPARE(m_window->edYears->isReadOnly(), yearsReadOnly);
    QCOMPARE(m_window->edPayment->isEnabled(), paymentEnabled);
    QCOMPARE(m_window->edRate->text(), QString());
    QCOMPARE(m_window->edFreq->text(), QString());
    QCOMPARE(m_window->edPayment->text(), QString());
    QCOMPARE(m_window->LoanSchedule->toPlainText(), table);
}

void TestLoanForm::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << QStringLiteral("300000") << QStringLiteral("300000");
    // Only the first point survives, letters and signs are dropped, and a "\b" in the data stands
    // for a Backspace key.
    QTest::newRow("one point only") << QStringLiteral("4.9.5") << QStringLiteral("4.95");
    QTest::newRow("letters and signs dropped") << QStringLiteral("1a2-3+e4 ,5") << QStringLiteral("12345");
    QTest::newRow("backspace passes") << QStringLiteral("12\b3") << QStringLiteral("13");
}

void TestLoanForm::keyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // Option 3 makes years the read-only result and enables payment, so all four boxes looped over
    // take typing.
    chooseOption(3);
    for (QLineEdit *box : {m_window->edSum, m_window->edRate, m_window->edFreq, m_window->edPayment}) {
        box->setFocus();
        for (QChar c : typed) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClicks(box, QString(c));
        }
        QCOMPARE(box->text(), shown);
    }
    // Enter still moves on from a box.
    m_window->edSum->setFocus();
    QTest::keyClick(m_window->edSum, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_window->edRate);
}

void TestLoanForm::checksInOrder_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("boxes"); // sum, rate, years, freq, payment
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("focused");
    // e is the empty text used for blank boxes.
    const QString e;
    // Option 1 checks sum, rate, term and frequency in that order. The first bad box names the
    // message and receives focus.
    QTest::newRow("1: sum first") << 1 << QStringList{e, e, e, e, e} << QStringLiteral("贷款总额") << "edSum";
    QTest::newRow("1: then rate") << 1 << QStringList{"1", e, e, e, e} << QStringLiteral("年利率") << "edRate";
    QTest::newRow("1: then term") << 1 << QStringList{"1", "1", e, "1", e} << QStringLiteral("贷款期限") << "edYears";
    // A term of 1.5 years is refused, so the term must be a whole number.
    QTest::newRow("1: term is whole") << 1 << QStringList{"1", "1", "1.5", "1", e} << QStringLiteral("贷款期限")
                                      << "edYears";
    // A lone point is not a number and fails as the frequency.
    QTest::newRow("1: then frequency") << 1 << QStringList{"1", "1", "1", ".", e} << QStringLiteral("偿还频率")
                                       << "edFreq";
    // In option 2 the sum is the result, so checking starts at the rate and the payment comes
    // last.
    QTest::newRow("2: rate first") << 2 << QStringList{e, e, e, e, e} << QStringLiteral("年利率") << "edRate";
    QTest::newRow("2: payment last") << 2 << QStringList{e, "1", "1", "1", e} << QStringLiteral("每期还款额")
                                     << "edPayment";
    // In option 3 the term is the result, so its empty box passes and the empty frequency is the
    // first to fail.
    QTest::newRow("3: term not checked") << 3 << QStringList{"1", "1", e, e, "1"} << QStringLiteral("偿还频率")
                                         << "edFreq";
    QTest::newRow("3: payment last") << 3 << QStringList{"1", "1", e, "1", "."} << QStringLiteral("每期还款额")
                                     << "edPayment";
}

void TestLoanForm::checksInOrder()
{
    QFETCH(int, option);
    QFETCH(QStringList, boxes);
    QFETCH(QString, caption);
    QFETCH(QString, focused);
    chooseOption(option);
    // In option 2 the sum box shows the result text; a failed check must leave it as it was.
    const QString sumBefore = m_window->edSum->text();
    fill(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
    // Earlier messages are cleared so that exactly the messages from this click are compared.
    m_messages->clear();
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{incorrectMessage(caption)});
    // The one message must be shown as an error.
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // A failed check writes no table, and the window is fresh from init, so the schedule stays
    // empty.
    QCOMPARE(m_window->LoanSchedule->toPlainText(), QString());
    if (option == 2)
        QCOMPARE(m_window->edSum->text(), sumBefore);
}

void TestLoanForm::exampleTable()
{
    fill(QStringLiteral("100000"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("1"));
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList());
    // A final newline is added because toPlainText drops it; the golden file is the same one
    // TestLoanCalc uses.
    const QByteArray shown = (m_window->LoanSchedule->toPlainText() + QLatin1Char('\n')).toUtf8();
    const QString diff = test::compareWithGolden(QStringLiteral("loan-schedule.txt"), shown);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The table is shown from its top, not scrolled to the end.
    QCOMPARE(m_window->LoanSchedule->verticalScrollBar()->value(), 0);
    // The columns stand under the Chinese titles: the header's 剩余本金 ends
    // (its 13th character) where the rows' remaining principal ends (their 19th).
    auto x = [this](int line, int position) {
        // Gives the pixel x of a character: the block's start position plus the character offset,
        // mapped through cursorRect.
        QTextCursor cursor(m_window->LoanSchedule->document()->findBlockByNumber(line));
        cursor.setPosition(cursor.position() + position);
        return m_window->LoanSchedule->cursorRect(cursor).x();
    };
    // Block 10 is the header and block 12 the first row, the same rows the calculator test reads
    // at index 12.
    QCOMPARE(m_window->LoanSchedule->document()->findBlockByNumber(10).text().left(13),
             QStringLiteral(" -期次-----剩余本金"));
    // A one-pixel tolerance allows for rounding in the font metrics; the two x values are printed
    // when they differ.
    QVERIFY2(qAbs(x(10, 13) - x(12, 19)) <= 1, qPrintable(QStringLiteral("%1 %2").arg(x(10, 13)).arg(x(12, 19))));
    QVERIFY(qAbs(x(10, 46) - x(12, 64)) <= 1); // the lines' ends: 64 columns, 18 of the 46 characters Chinese
    QVERIFY(m_window->btnPrint->isEnabled());
    QVERIFY(command("btnExp")->isEnabled());
    // Only when BRELVANTO_SCREENSHOT is set is the main window saved, with ".png" turned into
    // "-table.png".
    if (const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT"); !out.isEmpty())
        QVERIFY(m_form->grab().save(QString(out).replace(QLatin1String(".png"), QStringLiteral("-table.png"))));
}

void TestLoanForm::rateKeptAsTyped_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("shownRate");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QString>("interest");
    // 85470 over 6 months, one payment a month; a rate cut to four places
    // would give 1030.88 for the first two and 968.96 for the third.
    QTest::newRow("six places") << "4.123456"
                                << "4.123456"
                                << "14416.81"
                                << "1030.86";
    // Five places are shown padded to six as 4.123450 and give the same sums as the six-place
    // rate.
    QTest::newRow("five places") << "4.12345"
                                 << "4.123450"
                                 << "14416.81"
                                 << "1030.86";
    // Eight places are shown as six, and the interest 968.97 differs from the 968.96 a four-place
    // rate would give.
    QTest::newRow("eight places") << "3.87654321"
                                  << "3.876543"
                                  << "14406.50"
                                  << "968.97";
    // Here the typed rate already has four places, so 1030.88 is the right interest.
    QTest::newRow("four places") << "4.1235"
                                 << "4.123500"
                                 << "14416.81"
                                 << "1030.88";
    // A leading point is read as 0.5 and shown as 0.500000.
    QTest::newRow("point first") << ".5"
                                 << "0.500000"
                                 << "14265.78"
                                 << "124.68";
}

// The rate is used as typed, in the table's head and in every sum.
void TestLoanForm::rateKeptAsTyped()
{
    QFETCH(QString, rate);
    QFETCH(QString, shownRate);
    QFETCH(QString, payment);
    QFETCH(QString, interest);
    fill(QStringLiteral("85470"), rate, QStringLiteral("6"), QStringLiteral("1"));
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList());
    const QStringList lines = m_window->LoanSchedule->toPlainText().split(QLatin1Char('\n'));
    // Returns the trimmed text after the first line that starts with head, or "(no line)", so a
    // missing line fails with readable output.
    auto valueOf = [&lines](const QString &head) {
        for (const QString &line : lines)
            if (line.startsWith(head))
                return line.mid(head.size()).trimmed();
        return QStringLiteral("(no line)");
    };
    QCOMPARE(valueOf(QStringLiteral(" 贷款年利率(%)    = ")), shownRate);
    QCOMPARE(valueOf(QStringLiteral(" 每期付款额 = ")), payment);
    QCOMPARE(valueOf(QStringLiteral(" 利息金额    = ")), interest);
    // The rate box keeps exactly what was typed.
    QCOMPARE(m_window->edRate->text(), rate);
}

void TestLoanForm::loanSumAndTerm_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("boxes"); // sum, rate, years, freq, payment
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("result");
    // PV(4.9 % / 12, 240, -1963.33) = 299999.6719; NPER(4.9 % / 12, -2000, 300000) = 232.647.
    QTest::newRow("loan amount") << 2 << QStringList{"", "4.9", "240", "1", "1963.33"} << "edSum"
                                 << QStringLiteral("299999.67");
    // A rate cut to four places would carry 85469.98.
    QTest::newRow("loan amount, rate of six places")
        << 2 << QStringList{"", "4.123456", "6", "1", "14416.81"} << "edSum" << QStringLiteral("85470.00");
    // NPER 232.647 is rounded up to 233 payments, shown in the years box.
    QTest::newRow("term") << 3 << QStringList{"300000", "4.9", "", "1", "2000"} << "edYears" << QStringLiteral("233");
    // A payment below the 500 of monthly interest gives 0, as paymentCount returns for the same
    // case.
    QTest::newRow("payment below the interest")
        << 3 << QStringList{"100000", "6", "", "1", "499.99"} << "edYears" << QStringLiteral("0");
}

void TestLoanForm::loanSumAndTerm()
{
    QFETCH(int, option);
    QFETCH(QStringList, boxes);
    QFETCH(QString, box);
    QFETCH(QString, result);
    chooseOption(option);
    fill(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList());
    // The result box is found by its object name, edSum or edYears.
    QCOMPARE(m_window->findChild<QLineEdit *>(box)->text(), result);
}

void TestLoanForm::unusableInput_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("boxes"); // sum, rate, years, freq, payment
    // Each row passes the order checks in checksInOrder but is refused by the calculation itself.
    QTest::newRow("1: zero rate") << 1 << QStringList{"100000", "0", "12", "1", ""};
    QTest::newRow("1: zero frequency") << 1 << QStringList{"100000", "6", "12", "0", ""};
    QTest::newRow("1: zero term") << 1 << QStringList{"100000", "6", "0", "1", ""};
    QTest::newRow("2: zero rate") << 2 << QStringList{"", "0", "12", "1", "1000"};
    QTest::newRow("3: payment equal to the interest") << 3 << QStringList{"100000", "6", "", "1", "500"};
    QTest::newRow("3: zero payment") << 3 << QStringList{"100000", "6", "", "1", "0"};
}

// The error, and nothing else changes: the previous table stays.
void TestLoanForm::unusableInput()
{
    QFETCH(int, option);
    QFETCH(QStringList, boxes);
    // A table is made first so the test can show that the error leaves it untouched.
    fill(QStringLiteral("100000"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("1"));
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    const QString table = m_window->LoanSchedule->toPlainText();
    chooseOption(option);
    fill(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
    // Sum and years are read after filling because they are the result boxes for options 2 and 3,
    // and the error must not change them.
    const QString sum = m_window->edSum->text();
    const QString years = m_window->edYears->text();
    m_messages->clear();
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{Invalid});
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
    QCOMPARE(m_window->LoanSchedule->toPlainText(), table);
    QCOMPARE(m_window->edSum->text(), sum);
    QCOMPARE(m_window->edYears->text(), years);
}

// The PDF holds the whole table as text; the workbook holds the rows as numbers.
void TestLoanForm::tableExports()
{
    fill(QStringLiteral("100000"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("1"));
    QTest::mouseClick(m_window->btnOk, Qt::LeftButton);
    // One recorder answers both save dialogs in this test, the PDF and then the workbook.
    test::FileDialogRecorder dialogs;

    const QString pdf = m_dir->filePath(QStringLiteral("还款表.pdf"));
    dialogs.setNextFileName(pdf);
    QTest::mouseClick(m_window->btnPdf, Qt::LeftButton);
    // Exactly one save dialog must have been asked for.
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests.first().kind, FileDialogs::Kind::Save);
    if (QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT"); !out.isEmpty())
        QFile::copy(pdf, out.replace(QLatin1String(".png"), QStringLiteral("-table.pdf")));
    QProcess text;
    // pdftotext with -layout writes the text to standard output, keeping the columns, with a
    // 20-second limit.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // These values come from the 100000 / 6 % / 12 months table: the first balance, the last
    // interest, the last payment and the total paid.
    for (const char *part : {"按揭贷款分析", "按揭贷款还款表", "91893.36", "42.82", "8606.69", "103279.73"})
        QVERIFY2(printed.contains(QString::fromUtf8(part)), part);

    const QString book = m_dir->filePath(QStringLiteral("还款表.xlsx"));
    dialogs.setNextFileName(book);
    command("btnExp")->trigger();
    QProcess sheet;
    // unzip -p prints the first worksheet's XML straight from the xlsx archive.
    sheet.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(sheet.waitForFinished(20000));
    const QString xml = QString::fromUtf8(sheet.readAllStandardOutput());
    QVERIFY2(xml.contains(QStringLiteral("<v>91893.36</v>")), qPrintable(xml.left(2000)));
    QVERIFY(xml.contains(QStringLiteral("<v>42.82</v>")));
    // The sheet has 13 rows: the 12 payment rows plus one more.
    QCOMPARE(xml.count(QStringLiteral("<row ")), 13);

    // A cancelled dialog writes nothing.
    dialogs.setNextCancel();
    QVERIFY(!m_window->exportPdf());
}

// QTEST_MAIN creates the full QApplication these widgets need, unlike the GUI-less main of the
// calculator test.
QTEST_MAIN(TestLoanForm)
#include "TestLoanForm.moc"
