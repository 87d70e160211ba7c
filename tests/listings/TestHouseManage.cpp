// What the two house registers share, run on both windows: houses for rent
// and houses for sale. What only one window does is in its own test.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "listings/PicBrowserForm.h"
#include "support/HouseWindows.h"
#include "support/JpegFiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>

using namespace brel;
using namespace brel::test;

// Each test slot pairs with a _data slot that adds one row per register, either by looping over
// HouseWindowNames or through bothHouseWindows, so every check runs on both windows. The
// HouseWindowFixture base supplies the shared helpers used here: open, box, button, command, rows,
// stored, addRow, count, logLines and the recorded m_messages.
class TestHouseManage : public QObject, private HouseWindowFixture {
    Q_OBJECT

private slots:
    // Runs before every data row, so each row starts from newly started house windows rather than
    // from whatever the previous row left open.
    void init();
    // Runs after every data row and stops the main window, so m_window, its data set and the
    // recorded messages do not carry over into the next row.
    void cleanup();

    void newRowDefaults_data();
    void newRowDefaults();
    void checksBeforeSaving_data();
    void checksBeforeSaving();
    void roughAddress_data();
    void roughAddress();
    void enterMovesToNextBox_data();
    void enterMovesToNextBox();
    void numericKeyFilter_data();
    void numericKeyFilter();
    void stateCommands_data();
    void stateCommands();
    void dealIsUndoneByCancelling_data();
    void dealIsUndoneByCancelling();
    void commission_data();
    void commission();
    void rightsAndMasking_data();
    void rightsAndMasking();
    void recordChangesAreLogged_data();
    void recordChangesAreLogged();
    void closing_data();
    void closing();
    void opensOnHandedOverRow_data();
    void opensOnHandedOverRow();
    void printMenuAndLabels_data();
    void printMenuAndLabels();
    void floorPlansEditedAndSaved_data();
    void floorPlansEditedAndSaved();
    void fitsCommonScreens_data();
    void fitsCommonScreens();
};

void TestHouseManage::init()
{
    startHouseWindows();
}

void TestHouseManage::cleanup()
{
    stopMainWindow();
}

void TestHouseManage::newRowDefaults_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("numbering");
    QTest::addColumn<QString>("receiptNo");
    for (const char *w : HouseWindowNames) {
        QTest::addRow("%s, automatic numbers", w) << QString::fromLatin1(w) << true << QStringLiteral("00000008");
        QTest::addRow("%s, manual numbers", w) << QString::fromLatin1(w) << false << QString();
    }
}

void TestHouseManage::newRowDefaults()
{
    QFETCH(QString, window);
    QFETCH(bool, numbering);
    QFETCH(QString, receiptNo);
    const HouseWindow &w = houseWindow(window);
    // The numbering switch is global, so it is set before the window is opened and before btnAdd
    // creates the new row.
    SysOptions.ZDSJH = numbering;
    QVariantMap row = offerRow(w, QStringLiteral("A1"));
    // A fixed ID ties the expected automatic receipt number to this stored row.
    row[QStringLiteral("ID")] = 7;
    addRow(w, row);
    setUser(2, QStringLiteral("lisi"), QStringLiteral("东城店"), "amdpt");
    QVERIFY(open(w));
    QCOMPARE(m_window->windowTitle(), w.caption);
    QCOMPARE(m_window->RightsGroupIndex, w.rightsGroup);
    QCOMPARE(box<QLabel>("lbZTWTXT")->text(), w.openText);
    command("btnAdd")->trigger();
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    QCOMPARE(rows()->asText(QStringLiteral("SJH")), receiptNo);
    QCOMPARE(box("edSJH")->text(), receiptNo);
    QCOMPARE(rows()->asText(QStringLiteral("LRR")), QStringLiteral("lisi"));
    QCOMPARE(rows()->asDate(QStringLiteral("LRRQ")), QDate::currentDate());
    QCOMPARE(rows()->asDate(QStringLiteral("JFRQ")), QDate::currentDate());
    QCOMPARE(rows()->asText(QStringLiteral("SSFD")), QStringLiteral("东城店"));
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    // Dropping the two-letter box prefix gives the field name, so edYJJE becomes YJJE. Agreed
    // price and commission start as zero money rather than null, while every follow-up field
    // starts null.
    for (const QString &field : {w.agreedBox.mid(2), QStringLiteral("YJJE")}) {
        QVERIFY2(!rows()->isNull(field), qPrintable(field));
        QCOMPARE(rows()->asMoney(field), Money());
    }
    for (const QString &name : w.followBoxes)
        QVERIFY2(rows()->isNull(name.mid(2)), qPrintable(name));
    QCOMPARE(box("edLRR")->text(), QStringLiteral("lisi"));
    // A new row shows the owner's section only.
    for (const QString &name : w.ownerBoxes)
        QVERIFY2(box<QWidget>(name)->isEnabled(), qPrintable(name));
    // Deal, follow-up and clerk boxes stay disabled until a deal is started; checksBeforeSaving
    // clicks the deal button first for that reason.
    for (const QString &name : w.dealBoxes + w.followBoxes + ClerkBoxes)
        QVERIFY2(!box<QWidget>(name)->isEnabled(), qPrintable(name));
    // Opening the window and adding a row must raise no message of any kind.
    QVERIFY(m_messages->messages.isEmpty());
}

void TestHouseManage::checksBeforeSaving_data()
{
    // Seven rows per register. Each names one box, what is typed into it after it is emptied, and
    // the error expected when saving. The stored row "A1" makes both "A1" and "a1" duplicates.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("boxName"); // the box emptied or typed into
    QTest::addColumn<QString>("typed");   // what is typed there after emptying it
    QTest::addColumn<QString>("message");
    for (const char *name : HouseWindowNames) {
        const QString window = QString::fromLatin1(name);
        const HouseWindow &w = houseWindow(window);
        QTest::addRow("%s: receipt number empty", name) << window << "edSJH"
                                                        << "" << notEmptyMessage(QStringLiteral("收件号"));
        QTest::addRow("%s: receipt number taken", name) << window << "edSJH"
                                                        << "A1" << receiptNoExistsMessage(QStringLiteral("A1"));
        // "a1" differs from the stored "A1" only in case and is still rejected; the message quotes
        // the text as it was typed.
        QTest::addRow("%s: receipt number taken, other case", name)
            << window << "edSJH"
            << "a1" << receiptNoExistsMessage(QStringLiteral("a1"));
        QTest::addRow("%s: asking price empty", name) << window << w.priceBox << "" << incorrectMessage(w.priceCaption);
        QTest::addRow("%s: contact empty", name) << window << "edLXR"
                                                 << "" << notEmptyMessage(QStringLiteral("联系人"));
        QTest::addRow("%s: agreed price empty", name)
            << window << w.agreedBox << "" << incorrectMessage(w.agreedCaption);
        QTest::addRow("%s: commission empty", name) << window << "edYJJE"
                                                    << "" << incorrectMessage(QStringLiteral("佣金金额"));
    }
}

void TestHouseManage::checksBeforeSaving()
{
    // Fills in address, price and contact so that only the chosen box fails, then saves. The save
    // must show an Error message, stay in Insert, put focus on the failing box, keep every entry
    // and write nothing.
    QFETCH(QString, window);
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const HouseWindow &w = houseWindow(window);
    addRow(w, offerRow(w, QStringLiteral("A1")));
    QVERIFY(open(w));
    command("btnAdd")->trigger();
    typeText(box("edFWDZ"), QStringLiteral("人民路8号"));
    typeText(box(w.priceBox), QStringLiteral("95"));
    typeText(box("edLXR"), QStringLiteral("张"));
    // The deal: the tenant's or buyer's and the handling boxes become usable.
    button(w.dealButton)->click();
    // The deal boxes become usable only after the deal button, which is why it is clicked before
    // the agreed-price or commission box is emptied.
    auto *target = box(boxName);
    clearBox(target);
    typeText(target, typed);
    // Clearing here drops any message raised while emptying the box (emptying the agreed price
    // raises one, see commission), so lastText is the save's own message.
    m_messages->clear();
    command("btnSave")->trigger();
    QCOMPARE(m_messages->lastText(), message);
    QCOMPARE(m_messages->messages.last().icon, Messages::Icon::Error);
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    QCOMPARE(focused(), target);
    // Everything typed is still there, and nothing was written.
    QCOMPARE(rows()->asText(QStringLiteral("FWDZ")), QStringLiteral("人民路8号"));
    QCOMPARE(target->text(), typed);
    // One row means only the stored "A1": the failed save added nothing.
    QCOMPARE(count(w), 1);
}

void TestHouseManage::roughAddress_data()
{
    // Expected rough addresses: 13 bytes are kept whole, 14 bytes give the first 8, 30 bytes give
    // the first 20, and seven Chinese characters give the first four.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("rough");
    for (const char *name : HouseWindowNames) {
        const QString window = QString::fromLatin1(name);
        QTest::addRow("%s: 13 bytes whole", name) << window << "1234567890123"
                                                  << "1234567890123";
        QTest::addRow("%s: 14 bytes", name) << window << "12345678901234"
                                            << "12345678";
        QTest::addRow("%s: 30 bytes", name) << window << "123456789012345678901234567890"
                                            << "12345678901234567890";
        QTest::addRow("%s: seven characters", name) << window << "北京市海淀区路"
                                                    << "北京市海";
    }
}

void TestHouseManage::roughAddress()
{
    QFETCH(QString, window);
    QFETCH(QString, address);
    QFETCH(QString, rough);
    QVERIFY(open(houseWindow(window)));
    command("btnAdd")->trigger();
    typeText(box("edFWDZ"), address);
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), rough);
    QCOMPARE(box("edDGDZ")->text(), rough);
    // Typed by hand, then overwritten by the next change of the address.
    clearBox(box("edDGDZ"));
    typeText(box("edDGDZ"), QStringLiteral("nearby"));
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), QStringLiteral("nearby"));
    // typeText appends without clearing, so the address becomes address + '9'. For the 13-byte row
    // that makes 14 bytes, which MakeRoughAddress cuts to "12345678", matching the second data
    // row.
    typeText(box("edFWDZ"), QStringLiteral("9"));
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), MakeRoughAddress(address + QLatin1Char('9')));
}

void TestHouseManage::enterMovesToNextBox_data()
{
    // Adds the single window column with one row per register.
    bothHouseWindows();
}

void TestHouseManage::enterMovesToNextBox()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    QVERIFY(open(w));
    command("btnAdd")->trigger();
    box("edSJH")->setFocus();
    // Return in the receipt-number box moves focus on to the address box.
    QTest::keyClick(box("edSJH"), Qt::Key_Return);
    QCOMPARE(focused(), box("edFWDZ"));
    // In a numeric box too: Enter first, then the key filter.
    box(w.priceBox)->setFocus();
    // Return in a numeric box must still move focus, so the numeric key filter must not swallow
    // it. Only the fact that focus left the box is checked, not where it went.
    QTest::keyClick(box(w.priceBox), Qt::Key_Return);
    QVERIFY(focused() != box(w.priceBox));
}

void TestHouseManage::numericKeyFilter_data()
{
    // Keys typed and the text expected to remain. "1a2.5.0-" gives "12.50": the letter, the second
    // dot and the minus are dropped. "8 0x.5" gives "80.5" with the space and x dropped, and "1e2"
    // gives "12".
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    for (const char *name : HouseWindowNames) {
        const QString window = QString::fromLatin1(name);
        QTest::addRow("%s: asking price", name) << window << houseWindow(window).priceBox << "1a2.5.0-"
                                                << "12.50";
        QTest::addRow("%s: area", name) << window << "edJZMJ"
                                        << "8 0x.5"
                                        << "80.5";
        QTest::addRow("%s: floor", name) << window << "edLC"
                                         << "1e2"
                                         << "12";
    }
}

void TestHouseManage::numericKeyFilter()
{
    QFETCH(QString, window);
    QFETCH(QString, boxName);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QVERIFY(open(houseWindow(window)));
    command("btnAdd")->trigger();
    auto *target = box(boxName);
    QTest::keyClicks(target, keys);
    QCOMPARE(target->text(), shown);
    QTest::keyClick(target, Qt::Key_Backspace);
    QCOMPARE(target->text(), shown.chopped(1));
    QVERIFY(m_messages->messages.isEmpty());
}

void TestHouseManage::stateCommands_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("stateBefore");
    QTest::addColumn<QString>("command"); // deal, void or again
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("withContact");     // without, the save of 房屋作废 fails
    QTest::addColumn<QStringList>("messages"); // the question first, where one is asked
    QTest::addColumn<QString>("stateAfter");
    QTest::addColumn<bool>("editing"); // left unsaved
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("dealEnabled");   // the tenant's or buyer's boxes
    QTest::addColumn<bool>("followEnabled"); // the follow-up alert, where the window has one
    QTest::addColumn<bool>("againEnabled");  // 再次出租 / 取消操作; the deal and 房屋作废 the opposite
    const QString details = QStringLiteral("收件号：A1");
    const QStringList voidQuestion{QStringLiteral("您真的要作废当前房屋信息吗？")};
    const QStringList undoQuestion{QStringLiteral("您真的要取消当前已经出售或者作废的房屋信息吗？")};
    const QStringList voidFailing = voidQuestion + QStringList{notEmptyMessage(QStringLiteral("联系人"))};
    for (const char *name : HouseWindowNames) {
        const QString window = QString::fromLatin1(name);
        const HouseWindow &w = houseWindow(window);
        QTest::addRow("%s: deal", name) << window << "00"
                                        << "deal" << true << true << QStringList() << "01" << true
                                        << QStringList{w.dealAction + QLatin1Char('|') + details} << true << true
                                        << true;
        QTest::addRow("%s: void", name) << window << "00"
                                        << "void" << true << true << voidQuestion << "02" << false
                                        << QStringList{QStringLiteral("房屋作废|") + details} << false << true << true;
        QTest::addRow("%s: void declined", name)
            << window << "00"
            << "void" << false << true << voidQuestion << "00" << false << QStringList() << false << false << false;
        QTest::addRow("%s: void failing a check", name)
            << window << "00"
            << "void" << true << false << voidFailing << "02" << true << QStringList() << false << false << true;
        // Windows whose again button does not undo skip the three undo rows.
        if (!w.againUndoes)
            continue;
        // Undoing from "01" or "02" returns the row to "00", saves it and logs 取消操作. Declining
        // leaves "01" with the closed-row buttons and boxes.
        QTest::addRow("%s: undo a deal", name)
            << window << "01"
            << "again" << true << true << undoQuestion << "00" << false
            << QStringList{QStringLiteral("取消操作|") + details} << false << false << false;
        QTest::addRow("%s: undo a voiding", name)
            << window << "02"
            << "again" << true << true << undoQuestion << "00" << false
            << QStringList{QStringLiteral("取消操作|") + details} << false << false << false;
        QTest::addRow("%s: undo declined", name)
            << window << "01"
            << "again" << false << true << undoQuestion << "01" << false << QStringList() << true << true << true;
    }
}

void TestHouseManage::stateCommands()
{
    QFETCH(QString, window);
    QFETCH(QString, stateBefore);
    QFETCH(QString, command);
    QFETCH(bool, answerYes);
    QFETCH(bool, withContact);
    QFETCH(QStringList, messages);
    QFETCH(QString, stateAfter);
    QFETCH(bool, editing);
    QFETCH(QStringList, log);
    QFETCH(bool, dealEnabled);
    QFETCH(bool, followEnabled);
    QFETCH(bool, againEnabled);
    const HouseWindow &w = houseWindow(window);
    // Offer rows start at "00"; closedRow builds a let or sold row, or a voided one, in the given
    // state.
    QVariantMap row = stateBefore == QLatin1String("00") ? offerRow(w, QStringLiteral("A1"))
                                                         : closedRow(w, QStringLiteral("A1"), stateBefore);
    // Without LXR the save that follows voiding fails on the empty-contact check, which is what
    // the "void failing a check" rows expect.
    if (!withContact)
        row.remove(QStringLiteral("LXR"));
    const qint64 id = addRow(w, row);
    QVERIFY(open(w));
    // Before anything is pressed the buttons follow the stored state: again only on a closed row,
    // deal only on an offer.
    QCOMPARE(button(w.againButton)->isEnabled(), stateBefore != QLatin1String("00"));
    QCOMPARE(button(w.dealButton)->isEnabled(), stateBefore == QLatin1String("00"));
    // The queued answer is used by the question when one is asked; the deal asks none and leaves
    // it unused.
    m_messages->setNextAnswer(answerYes ? Messages::Answer::Yes : Messages::Answer::No);
    // The void command is reached through the btnCancel button.
    const QString pressed = command == QLatin1String("deal")   ? w.dealButton
                            : command == QLatin1String("void") ? QStringLiteral("btnCancel")
                                                               : w.againButton;
    button(pressed)->click();
    // Texts are compared in order: the question comes first, then any failing-check message.
    QCOMPARE(m_messages->texts(), messages);
    if (!messages.isEmpty()) {
        QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Information);
        QCOMPARE(m_messages->messages.first().buttons, Messages::Buttons::YesNo);
    }
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), stateAfter);
    QCOMPARE(rows()->isEditing(), editing);
    // Written whether or not the operation log is kept.
    QCOMPARE(logLines(), log);
    // The stored state is checked only once the row has left editing; a deal that is left unsaved
    // is not compared against storage.
    if (!editing)
        QCOMPARE(stored(w, id, QStringLiteral("ZTW")), stateAfter);
    for (const QString &name : w.dealBoxes)
        QCOMPARE(box<QWidget>(name)->isEnabled(), dealEnabled);
    for (const QString &name : w.followBoxes)
        QCOMPARE(box<QWidget>(name)->isEnabled(), followEnabled);
    // Clerk boxes stay disabled in every state, while owner boxes stay enabled.
    for (const QString &name : ClerkBoxes)
        QVERIFY2(!box<QWidget>(name)->isEnabled(), qPrintable(name));
    for (const QString &name : w.ownerBoxes)
        QVERIFY2(box<QWidget>(name)->isEnabled(), qPrintable(name));
    QCOMPARE(button(w.againButton)->isEnabled(), againEnabled);
    QCOMPARE(button(w.dealButton)->isEnabled(), !againEnabled);
    QCOMPARE(button("btnCancel")->isEnabled(), !againEnabled);
    // The 已作废 label appears only after a void that was saved.
    if (stateAfter == QLatin1String("02") && !editing)
        QCOMPARE(box<QLabel>("lbZTWTXT")->text(), QStringLiteral("已作废"));
    // After a successful undo the same row is reused rather than copied: one row, same receipt
    // number, deal fields emptied, agreed price and commission zero. The owner's contact, clerk
    // and entry date keep the values the row was stored with.
    if (command == QLatin1String("again") && answerYes) {
        // On offer again in place: same row, same receipt number, no deal.
        QCOMPARE(count(w), 1);
        QCOMPARE(stored(w, id, QStringLiteral("SJH")), QStringLiteral("A1"));
        for (const QString &field : w.dealFields)
            QVERIFY2(stored(w, id, field).isEmpty(), qPrintable(field));
        QCOMPARE(rows()->asMoney(w.agreedBox.mid(2)), Money());
        QCOMPARE(rows()->asMoney(QStringLiteral("YJJE")), Money());
        QCOMPARE(box<QLabel>("lbZTWTXT")->text(), w.openText);
        // The owner's side stays as it was.
        QCOMPARE(stored(w, id, QStringLiteral("LXR")), QStringLiteral("王先生"));
        QCOMPARE(stored(w, id, QStringLiteral("LRR")), QStringLiteral("admin"));
        QCOMPARE(rows()->asDate(QStringLiteral("LRRQ")), QDate(2026, 1, 5));
    }
}

void TestHouseManage::dealIsUndoneByCancelling_data()
{
    bothHouseWindows();
}

void TestHouseManage::dealIsUndoneByCancelling()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    const qint64 id = addRow(w, offerRow(w, QStringLiteral("A1")));
    // The user is named admin so that edSLR can be checked against that name.
    setUser(2, QStringLiteral("admin"), QString(), "amdp");
    QVERIFY(open(w));
    button(w.dealButton)->click();
    QCOMPARE(rows()->asText(w.agreedBox.mid(2)), QString::number(w.price));
    QCOMPARE(rows()->asDate(w.dealDate), QDate::currentDate());
    QCOMPARE(rows()->asDate(QStringLiteral("SLRQ")), QDate::currentDate());
    QCOMPARE(box("edSLR")->text(), QStringLiteral("admin"));
    for (const QString &name : w.dealBoxes)
        QVERIFY2(box<QWidget>(name)->isEnabled(), qPrintable(name));
    command("btnCancel")->trigger();
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    QCOMPARE(rows()->asText(QStringLiteral("SLR")), QString());
    for (const QString &name : w.dealBoxes + w.followBoxes)
        QVERIFY2(!box<QWidget>(name)->isEnabled(), qPrintable(name));
    QVERIFY(button(w.dealButton)->isEnabled());
    QCOMPARE(stored(w, id, QStringLiteral("ZTW")), QStringLiteral("00"));
    // The log line stays.
    QCOMPARE(logLines(), QStringList{w.dealAction + QStringLiteral("|收件号：A1")});
}

void TestHouseManage::commission_data()
{
    // Worked numbers. 1500 at 3% is 45. A typed 1234.5 at 2.5% is 30.8625, kept as 30.86. A typed
    // 1.5 at 2.5% is 0.0375, kept as 0.04. Sale prices are in 万元: 80 at 1.5% is 1.2, and a copied
    // 123.45 gives 1.85175, kept as 1.8518 (four decimals), while the same price typed gives 1.85.
    // With no rate row the label shows 0.00% and the commission is 0.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariant>("rate");  // null: no rate row
    QTest::addColumn<QVariant>("price"); // null: no asking price
    QTest::addColumn<QString>("agreed"); // typed afterwards; empty: none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("copied"); // the agreed price the deal takes from the asking price
    QTest::addColumn<QString>("commission");
    QTest::newRow("rental: rent out at 3%") << "rental" << QVariant(3.0) << QVariant(1500.0) << ""
                                            << "当前佣金比例为3.00%"
                                            << "1500"
                                            << "45";
    QTest::newRow("rental: agreed rent at 2.5%") << "rental" << QVariant(2.5) << QVariant(1000.0) << "1234.5"
                                                 << "当前佣金比例为2.50%"
                                                 << "1000"
                                                 << "30.86";
    QTest::newRow("rental: half a cent to even") << "rental" << QVariant(2.5) << QVariant(1000.0) << "1.5"
                                                 << "当前佣金比例为2.50%"
                                                 << "1000"
                                                 << "0.04";
    QTest::newRow("rental: no rate row") << "rental" << QVariant() << QVariant(1500.0) << "1800"
                                         << "当前佣金比例为0.00%"
                                         << "1500"
                                         << "0";
    // In the unit of the price (万元), no conversion to 元.
    QTest::newRow("sale: 80 at 1.5%") << "sale" << QVariant(1.5) << QVariant(80.0) << ""
                                      << "当前佣金比例为1.50%"
                                      << "80"
                                      << "1.2";
    QTest::newRow("sale: four decimals, half to even") << "sale" << QVariant(1.5) << QVariant(123.45) << ""
                                                       << "当前佣金比例为1.50%"
                                                       << "123.45"
                                                       << "1.8518";
    QTest::newRow("sale: typed price, two decimals") << "sale" << QVariant(1.5) << QVariant(80.0) << "123.45"
                                                     << "当前佣金比例为1.50%"
                                                     << "80"
                                                     << "1.85";
    QTest::newRow("sale: no asking price") << "sale" << QVariant(2.0) << QVariant() << ""
                                           << "当前佣金比例为2.00%"
                                           << ""
                                           << "0";
    QTest::newRow("sale: no rate row") << "sale" << QVariant() << QVariant(80.0) << ""
                                       << "当前佣金比例为0.00%"
                                       << "80"
                                       << "0";
}

void TestHouseManage::commission()
{
    QFETCH(QString, window);
    QFETCH(QVariant, rate);
    QFETCH(QVariant, price);
    QFETCH(QString, agreed);
    QFETCH(QString, label);
    QFETCH(QString, copied);
    QFETCH(QString, commission);
    const HouseWindow &w = houseWindow(window);
    // A null rate deletes this register's TbFee row rather than storing a null, which is the "no
    // rate row" case.
    if (rate.isNull())
        m_dm->ExecSql(Sql("DELETE FROM TbFee WHERE ID = ?", {w.feeId}));
    else
        m_dm->ExecSql(Sql("UPDATE TbFee SET CSZ = ? WHERE ID = ?", {rate, w.feeId}));
    // The other register's rate must not leak into this one.
    m_dm->ExecSql(Sql("UPDATE TbFee SET CSZ = 50 WHERE ID = ?", {w.otherFeeId}));
    QVariantMap row = offerRow(w, QStringLiteral("A1"));
    // A null price stores no asking price; the deal then copies an empty agreed price and the
    // commission is 0.
    row[w.priceBox.mid(2)] = price;
    addRow(w, row);
    QVERIFY(open(w));
    QCOMPARE(box<QLabel>("lbRate")->text(), label);
    for (const QString &unit : w.unitLabels)
        QCOMPARE(box<QLabel>(unit.section(QLatin1Char('='), 0, 0))->text(), unit.section(QLatin1Char('='), 1));
    button(w.dealButton)->click();
    QCOMPARE(rows()->asText(w.agreedBox.mid(2)), copied);
    if (!agreed.isEmpty()) {
        clearBox(box(w.agreedBox));
        // The empty box is no amount: its message, and the commission stays.
        QCOMPARE(m_messages->lastText(), incorrectMessage(w.agreedCaption));
        m_messages->clear();
        typeText(box(w.agreedBox), agreed);
    }
    // Copying an empty asking price is no typing mistake, and every step of
    // typing a valid amount is accepted: no message.
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(rows()->asText(w.agreedBox.mid(2)), agreed.isEmpty() ? copied : agreed);
    QCOMPARE(rows()->asText(QStringLiteral("YJJE")), commission);
    // A commission typed by hand gives way to the next change of the agreed price.
    clearBox(box("edYJJE"));
    typeText(box("edYJJE"), QStringLiteral("7"));
    QCOMPARE(rows()->asText(QStringLiteral("YJJE")), QStringLiteral("7"));
    clearBox(box(w.agreedBox));
    typeText(box(w.agreedBox), QStringLiteral("100"));
    // The expected value comes from the window's own commissionFor, so this step checks only that
    // the hand-typed 7 was replaced, not the arithmetic.
    QCOMPARE(rows()->asMoney(QStringLiteral("YJJE")), m_window->commissionFor(Money::fromInt(100)));
}

void TestHouseManage::rightsAndMasking_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("rowBranch");
    QTest::addColumn<QString>("rowClerk");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canDelete");
    QTest::addColumn<bool>("canPrint");
    QTest::addColumn<bool>("masked");
    const QString own = QStringLiteral("东城店"), other = QStringLiteral("西城店");
    for (const char *name : HouseWindowNames) {
        const QString w = QString::fromLatin1(name);
        QTest::addRow("%s: own row", name) << w << 2 << "amdp" << own << "lisi"
                                           << "00" << false << true << true << true << false;
        QTest::addRow("%s: own closed row", name) << w << 2 << "amdp" << own << "lisi"
                                                  << "01" << false << true << true << true << false;
        QTest::addRow("%s: colleague's row", name) << w << 2 << "amdp" << own << "wang"
                                                   << "00" << false << false << false << true << true;
        QTest::addRow("%s: colleague's closed row", name) << w << 2 << "amdp" << own << "wang"
                                                          << "01" << false << false << false << true << true;
        QTest::addRow("%s: colleague's row, manager", name) << w << 2 << "amdpg" << own << "wang"
                                                            << "00" << false << true << true << true << true;
        QTest::addRow("%s: colleague's row, telephone", name) << w << 2 << "amdpt" << own << "wang"
                                                              << "00" << false << false << false << true << false;
        QTest::addRow("%s: other branch", name) << w << 2 << "amdptg" << other << "wang"
                                                << "00" << false << false << false << false << true;
        QTest::addRow("%s: administrator", name) << w << 1 << "amdp" << other << "wang"
                                                 << "00" << false << false << false << false << false;
        QTest::addRow("%s: administrator, voided row", name) << w << 1 << "amdp" << other << "wang"
                                                             << "02" << false << false << false << false << false;
        QTest::addRow("%s: no modify right", name) << w << 2 << "ap" << own << "lisi"
                                                   << "00" << false << false << false << true << false;
        QTest::addRow("%s: no add right", name) << w << 2 << "md" << own << "lisi"
                                                << "00" << false << true << true << false << false;
        QTest::addRow("%s: row being inserted", name) << w << 2 << "a" << own << "lisi"
                                                      << "00" << true << false << false << false << false;
    }
}

void TestHouseManage::rightsAndMasking()
{
    QFETCH(QString, window);
    QFETCH(int, userId);
    QFETCH(QString, flags);
    QFETCH(QString, rowBranch);
    QFETCH(QString, rowClerk);
    QFETCH(QString, state);
    QFETCH(bool, insert);
    QFETCH(bool, canEdit);
    QFETCH(bool, canDelete);
    QFETCH(bool, canPrint);
    QFETCH(bool, masked);
    const HouseWindow &w = houseWindow(window);
    // closedRow is used for every state, so the deal boxes, including the tenant's or buyer's
    // telephone, carry data that can be checked below.
    QVariantMap row = closedRow(w, QStringLiteral("A1"), state);
    // Inserting a map replaces the keys it shares with the row, so branch, clerk, certificate and
    // ID number override the fixture's values.
    row.insert({{QStringLiteral("SSFD"), rowBranch},
                {QStringLiteral("LRR"), rowClerk},
                {QStringLiteral("CQZH"), QStringLiteral("房证-123")},
                {QStringLiteral("LXRSFZH"), QStringLiteral("110101")}});
    addRow(w, row);
    setUser(userId, QStringLiteral("lisi"), QStringLiteral("东城店"), flags.toLatin1().constData());
    QVERIFY(open(w));
    // Typing one character after btnAdd leaves a new row being inserted; during an insert Edit and
    // Delete are expected disabled and the owner boxes writable.
    if (insert) {
        command("btnAdd")->trigger();
        typeText(box("edFWDZ"), QStringLiteral("x"));
    }
    QCOMPARE(command("btnEdit")->isEnabled(), canEdit && !insert);
    QCOMPARE(command("btnDel")->isEnabled(), canDelete && !insert);
    if (!insert)
        QCOMPARE(command("btnAdd")->isEnabled(), flags.contains(QLatin1Char('a')));
    QCOMPARE(button("btnPrint")->isEnabled(), canPrint);
    // The state commands follow the edit right first, then the state.
    const bool onOffer = state == QLatin1String("00");
    QCOMPARE(button(w.dealButton)->isEnabled(), canEdit && onOffer);
    QCOMPARE(button("btnCancel")->isEnabled(), canEdit && onOffer);
    QCOMPARE(button(w.againButton)->isEnabled(), canEdit && !onOffer);
    for (const QString &name : w.ownerBoxes) {
        if (auto *edit = qobject_cast<QLineEdit *>(box<QWidget>(name)))
            QCOMPARE(edit->isReadOnly(), !canEdit && !insert);
    }
    // A box counts as masked when it is non-empty and shows only '*'. The non-empty test keeps an
    // empty box from counting, and the "x" typed in the insert row is not all asterisks.
    for (const char *name : {"edFWDZ", "edLXRDH", "edLXRSFZH"}) {
        auto *b = box<DbEdit>(name);
        QCOMPARE(b->isMasked(), masked);
        QCOMPARE(!b->text().isEmpty() && b->text().count(QLatin1Char('*')) == b->text().size(), masked);
    }
    // The certificate pick box shows "******" when masked, nothing for a new row, and the stored
    // value otherwise.
    auto *certificate = box<DbMaskPickBox>("edCQZH");
    QCOMPARE(certificate->isMasked(), masked);
    QCOMPARE(certificate->currentText(), masked   ? QStringLiteral("******")
                                         : insert ? QString()
                                                  : QStringLiteral("房证-123"));
    QCOMPARE(box("edLXR")->text(), insert ? QString() : QStringLiteral("王先生"));
    // The tenant's or buyer's own telephone is not one of the masked boxes.
    QCOMPARE(box(w.partyPhoneBox)->text(), insert ? QString() : QStringLiteral("13811112222"));
}

void TestHouseManage::recordChangesAreLogged_data()
{
    bothHouseWindows();
}

void TestHouseManage::recordChangesAreLogged()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    SysOptions.CZRZ = true;
    addRow(w, offerRow(w, QStringLiteral("A1")));
    QVERIFY(open(w));
    command("btnEdit")->trigger();
    command("btnCancel")->trigger();
    command("btnAdd")->trigger();
    command("btnCancel")->trigger();
    // Rows cancelled were never stored: nothing to log.
    QCOMPARE(logLines(), QStringList());
    command("btnEdit")->trigger();
    command("btnSave")->trigger();
    QCOMPARE(logLines(), QStringList{w.editedLog + QStringLiteral("|收件号：A1")});
}

void TestHouseManage::closing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("boxName"); // emptied in an edit
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typed"); // afterwards, and stored on leaving
    for (const char *name : HouseWindowNames) {
        const QString window = QString::fromLatin1(name);
        const HouseWindow &w = houseWindow(window);
        QTest::addRow("%s: contact", name) << window << "edLXR" << notEmptyMessage(QStringLiteral("联系人")) << "Li";
        QTest::addRow("%s: asking price", name) << window << w.priceBox << incorrectMessage(w.priceCaption) << "66.5";
    }
}

void TestHouseManage::closing()
{
    QFETCH(QString, window);
    QFETCH(QString, boxName);
    QFETCH(QString, message);
    QFETCH(QString, typed);
    const HouseWindow &w = houseWindow(window);
    const qint64 id = addRow(w, offerRow(w, QStringLiteral("A1")));
    QVERIFY(open(w));
    // An unsaved new row goes when the user answers 否 to the question.
    command("btnAdd")->trigger();
    typeText(box("edLXR"), QStringLiteral("x"));
    // A QPointer stays valid to compare even if leaving deletes the window.
    QPointer<TManageChildFm> first = m_window;
    m_messages->setNextAnswer(Messages::Answer::No);
    command("atLoan")->trigger();
    // Answering No to the unsaved-row question lets the window go and drops the new row, so the
    // count stays at the single stored row.
    QVERIFY(m_form->CurrentChild() != first);
    QCOMPARE(m_messages->texts(), QStringList{TMainFm::unsavedRowText()});
    QCOMPARE(count(w), 1);

    // An edit that fails a check keeps the window and what was typed.
    QVERIFY(open(w));
    command("btnEdit")->trigger();
    clearBox(box(boxName));
    command("atLoan")->trigger();
    // A failing check on leaving keeps this window current, still in Edit, with focus on the
    // emptied box.
    QCOMPARE(m_form->CurrentChild(), m_window.data());
    QCOMPARE(m_messages->lastText(), message);
    QCOMPARE(rows()->state(), DataSet::State::Edit);
    QCOMPARE(focused(), box(boxName));
    // Put right, the edit is saved on leaving.
    typeText(box(boxName), typed);
    command("atLoan")->trigger();
    QVERIFY(m_form->CurrentChild() != m_window.data());
    // The value typed afterwards is stored under the field named by the box, with its two-letter
    // prefix dropped.
    QCOMPARE(stored(w, id, boxName.mid(2)), typed);
}

void TestHouseManage::opensOnHandedOverRow_data()
{
    bothHouseWindows();
}

void TestHouseManage::opensOnHandedOverRow()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    addRow(w, offerRow(w, QStringLiteral("A1")));
    const qint64 second = addRow(w, offerRow(w, QStringLiteral("A2")));
    QVERIFY(open(w, second));
    QCOMPARE(rows()->currentId(), second);
    QCOMPARE(box("edSJH")->text(), QStringLiteral("A2"));
    command("atLoan")->trigger();
    QVERIFY(open(w, second + 100));
    QCOMPARE(box("edSJH")->text(), QStringLiteral("A1"));
}

void TestHouseManage::printMenuAndLabels_data()
{
    bothHouseWindows();
}

void TestHouseManage::printMenuAndLabels()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    // mkpath also succeeds when the folder already exists, so repeated rows do not fail here.
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Picture")));
    for (const char *name : {"a.jpg", "c.jpg"}) {
        QFile f(pictureDir() + QLatin1Char('/') + QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Only the pictures still there count, wherever a missing one stands.
    QVariantMap row = offerRow(w, QStringLiteral("A1"));
    row[QStringLiteral("FXT")] = QStringLiteral("a.jpg,b.jpg,c.jpg,gone.jpg");
    addRow(w, row);
    QVERIFY(open(w));
    QCOMPARE(button("btnPicture")->text(), QStringLiteral("看房型图(2)"));
    QMenu *menu = button("btnPrint")->menu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(items, w.printItems);
    // Every box is named by its label, and every data box has one.
    QSet<QWidget *> labelled;
    for (QLabel *label : m_window->findChildren<QLabel *>()) {
        // Unit, rate, note and status labels name no box and are the only labels allowed to have
        // no buddy.
        if (label->objectName().endsWith(QLatin1String("Unit")) || label->objectName() == QLatin1String("lbRate") ||
            label->objectName() == QLatin1String("lbNote") || label->objectName() == QLatin1String("lbZTWTXT"))
            continue;
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
        labelled << label->buddy();
    }
    for (QWidget *b : m_window->findChildren<QWidget *>()) {
        // Every widget with a dataField property, buttons excepted, must be the buddy of some
        // label.
        if (b->property("dataField").isValid() && !qobject_cast<QAbstractButton *>(b))
            QVERIFY2(labelled.contains(b), qPrintable(b->objectName()));
    }
    // Every field the register lists must have a box that boxOf can find.
    for (const QString &field : w.fields)
        QVERIFY2(m_window->boxOf(field), qPrintable(field));
}

void TestHouseManage::floorPlansEditedAndSaved_data()
{
    bothHouseWindows();
}

void TestHouseManage::floorPlansEditedAndSaved()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Picture")));
    QVERIFY(saveJpeg(pictureDir() + QStringLiteral("/a.jpg"), floorPlan(80, 60)));
    const QString added = m_dir->filePath(QStringLiteral("新户型.jpg"));
    QVERIFY(saveJpeg(added, floorPlan(80, 60)));
    QVariantMap row = offerRow(w, QStringLiteral("A1"));
    row[QStringLiteral("FXT")] = QStringLiteral("a.jpg");
    const qint64 id = addRow(w, row);
    QVERIFY(open(w));
    // The browser adds a picture and is closed; the row is saved with the longer list at once.
    bool sawBrowser = false;
    QTimer::singleShot(0, [&] {
        auto *browser = qobject_cast<TPicBrowserFm *>(QApplication::activeModalWidget());
        sawBrowser = browser != nullptr;
        if (browser) {
            browser->addPicture(added);
            browser->close();
        }
    });
    button("btnPicture")->click();
    QVERIFY(sawBrowser);
    // Browse state after the click means the longer list was saved at once and no edit was left
    // open.
    QCOMPARE(rows()->state(), DataSet::State::Browse);
    const QString pictures = stored(w, id, QStringLiteral("FXT"));
    // Only the count and the first name are checked; the stored name of the added picture is not
    // fixed.
    QCOMPARE(pictures.split(QLatin1Char(',')).size(), 2);
    QVERIFY(pictures.startsWith(QStringLiteral("a.jpg,")));
    QCOMPARE(button("btnPicture")->text(), QStringLiteral("看房型图(2)"));
}

void TestHouseManage::fitsCommonScreens_data()
{
    bothHouseWindows();
}

void TestHouseManage::fitsCommonScreens()
{
    QFETCH(QString, window);
    const HouseWindow &w = houseWindow(window);
    // The sample file as a clerk sees it: the whole form inside the window
    // at two common screen sizes. BRELVANTO_SCREENSHOT names a file to keep
    // a picture of each.
    const QString sample = copyOfSampleFile();
    // Without the built program folder and its sample file the test is skipped rather than failed.
    if (sample.isEmpty())
        QSKIP("the built program folder with its sample file is not there");
    QVERIFY(m_dm->OpenWorkingFile(sample, true));
    // A let or sold row of the sample, so every section is filled.
    const QString closed = m_dm->GetValue(
        Sql(QStringLiteral("SELECT MIN(ID) AS ID FROM %1 WHERE ZTW='01'").arg(w.table)), QStringLiteral("ID"));
    QVERIFY(open(w, closed.toLongLong()));
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("01"));
    checkFitsCommonScreens(m_window, window);
}

// QTEST_MAIN provides main and the application object; the moc include is needed because this
// Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestHouseManage)
#include "TestHouseManage.moc"
