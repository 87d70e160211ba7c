#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "listings/PicBrowserForm.h"
#include "listings/RentalManageForm.h"
#include "support/JpegFiles.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace brel;
using namespace brel::test;

class TestRentalManage : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newRowDefaults_data();
    void newRowDefaults();
    void checksBeforeSaving_data();
    void checksBeforeSaving();
    void roughAddress_data();
    void roughAddress();
    void enterMovesToNextBox();
    void numericKeyFilter_data();
    void numericKeyFilter();
    void stateCommands_data();
    void stateCommands();
    void commission_data();
    void commission();
    void rentAgain_data();
    void rentAgain();
    void rightsAndMasking_data();
    void rightsAndMasking();
    void closing();
    void opensOnHandedOverRow();
    void printMenuAndPictures();
    void floorPlansEditedAndSaved();
    void fitsCommonScreens();

private:
    TRentalManageFm *open(qint64 passId = 0);
    qint64 addRental(const QVariantMap &values) { return insertRow(*m_dm, QStringLiteral("TbRental"), values); }
    QStringList logLines() { return test::logLines(*m_dm); }
    DataSet *rows() const { return m_window->NavigatorDataSet(); }
    template <typename T = QLineEdit> T *box(const char *name) const
    {
        T *w = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no box %s", name);
        return w;
    }
    QWidget *focused() const { return m_form->focusWidget(); }

    QPointer<TRentalManageFm> m_window;
};

void TestRentalManage::init()
{
    startMainWindow();
    TMainFm::RegisterChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    // Another window to switch to, so the rental window is closed by the main window.
    TMainFm::RegisterChild(QStringLiteral("atLoan"), [](QWidget *parent) { return new TChildFm(parent); });
}

void TestRentalManage::cleanup()
{
    stopMainWindow();
}

TRentalManageFm *TestRentalManage::open(qint64 passId)
{
    if (passId == 0)
        command("atRentalManage")->trigger();
    else
        m_form->OpenChild(QStringLiteral("atRentalManage"), {passId, false});
    m_window = dynamic_cast<TRentalManageFm *>(m_form->CurrentChild());
    return m_window;
}

// A row of the own branch entered by the current clerk, ready to be let.
static QVariantMap landlordRow(const QString &sjh)
{
    return {{QStringLiteral("SJH"), sjh},
            {QStringLiteral("FWDZ"), QStringLiteral("解放路12号")},
            {QStringLiteral("ZJ"), 1500.0},
            {QStringLiteral("LXR"), QStringLiteral("王先生")},
            {QStringLiteral("LXRDH1"), QStringLiteral("13900001111")},
            {QStringLiteral("ZTW"), QStringLiteral("00")},
            {QStringLiteral("LRR"), QStringLiteral("admin")},
            {QStringLiteral("CZJG"), 0.0},
            {QStringLiteral("YJJE"), 0.0}};
}

void TestRentalManage::newRowDefaults_data()
{
    QTest::addColumn<bool>("numbering");
    QTest::addColumn<QString>("receiptNo");
    QTest::newRow("automatic numbers") << true << QStringLiteral("00000008");
    QTest::newRow("manual numbers") << false << QString();
}

void TestRentalManage::newRowDefaults()
{
    QFETCH(bool, numbering);
    QFETCH(QString, receiptNo);
    SysOptions.ZDSJH = numbering;
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row[QStringLiteral("ID")] = 7;
    addRental(row);
    setUser(2, QStringLiteral("lisi"), QStringLiteral("东城店"), "amdpt");
    QVERIFY(open());
    command("btnAdd")->trigger();
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    QCOMPARE(rows()->asText(QStringLiteral("SJH")), receiptNo);
    QCOMPARE(box("edSJH")->text(), receiptNo);
    QCOMPARE(rows()->asText(QStringLiteral("LRR")), QStringLiteral("lisi"));
    QCOMPARE(rows()->asDate(QStringLiteral("LRRQ")), QDate::currentDate());
    QCOMPARE(rows()->asDate(QStringLiteral("JFRQ")), QDate::currentDate());
    QCOMPARE(rows()->asText(QStringLiteral("SSFD")), QStringLiteral("东城店"));
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    QCOMPARE(rows()->asMoney(QStringLiteral("CZJG")), Money());
    QVERIFY(!rows()->isNull(QStringLiteral("YJJE")));
    QVERIFY(rows()->isNull(QStringLiteral("GZBJBZ")));
    QCOMPARE(box("edLRR")->text(), QStringLiteral("lisi"));
    // A new row shows the landlord section only.
    QVERIFY(box("edZJ")->isEnabled());
    QVERIFY(!box("edCZRXM")->isEnabled());
    QVERIFY(!box("edLRR")->isEnabled());
    QVERIFY(m_messages->messages.isEmpty());
}

void TestRentalManage::checksBeforeSaving_data()
{
    QTest::addColumn<QString>("boxName"); // the box emptied or typed into
    QTest::addColumn<QString>("typed");   // what is typed there after emptying it
    QTest::addColumn<QString>("message");
    QTest::newRow("receipt number empty") << "edSJH"
                                          << "" << NotEmptyMessage(QStringLiteral("收件号"));
    QTest::newRow("receipt number taken") << "edSJH"
                                          << "A1" << ReceiptNoExistsMessage(QStringLiteral("A1"));
    QTest::newRow("rent empty") << "edZJ"
                                << "" << IncorrectMessage(QStringLiteral("租金"));
    QTest::newRow("contact empty") << "edLXR"
                                   << "" << NotEmptyMessage(QStringLiteral("联系人"));
    QTest::newRow("agreed rent empty") << "edCZJG"
                                       << "" << IncorrectMessage(QStringLiteral("承租价格"));
    QTest::newRow("commission empty") << "edYJJE"
                                      << "" << IncorrectMessage(QStringLiteral("佣金金额"));
}

void TestRentalManage::checksBeforeSaving()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    addRental(landlordRow(QStringLiteral("A1")));
    QVERIFY(open());
    command("btnAdd")->trigger();
    typeText(box("edFWDZ"), QStringLiteral("人民路8号"));
    typeText(box("edZJ"), QStringLiteral("2000"));
    typeText(box("edLXR"), QStringLiteral("张"));
    // Let: the tenant and handling boxes become usable.
    box<QPushButton>("btnRental")->click();
    auto *target = box(boxName.toLatin1().constData());
    clearBox(target);
    typeText(target, typed);
    m_messages->clear();
    command("btnSave")->trigger();
    QCOMPARE(m_messages->lastText(), message);
    QCOMPARE(m_messages->messages.last().icon, Messages::Icon::Error);
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    QCOMPARE(focused(), target);
    // Everything typed is still there, and nothing was written.
    QCOMPARE(rows()->asText(QStringLiteral("FWDZ")), QStringLiteral("人民路8号"));
    QCOMPARE(target->text(), typed);
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("1"));
}

void TestRentalManage::roughAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("rough");
    QTest::newRow("13 bytes whole") << "1234567890123"
                                    << "1234567890123";
    QTest::newRow("14 bytes") << "12345678901234"
                              << "12345678";
    QTest::newRow("30 bytes") << "123456789012345678901234567890"
                              << "12345678901234567890";
    QTest::newRow("seven characters") << "北京市海淀区路"
                                      << "北京市海";
}

void TestRentalManage::roughAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, rough);
    QVERIFY(open());
    command("btnAdd")->trigger();
    typeText(box("edFWDZ"), address);
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), rough);
    QCOMPARE(box("edDGDZ")->text(), rough);
    // Typed by hand, then overwritten by the next change of the address.
    clearBox(box("edDGDZ"));
    typeText(box("edDGDZ"), QStringLiteral("nearby"));
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), QStringLiteral("nearby"));
    typeText(box("edFWDZ"), QStringLiteral("9"));
    QCOMPARE(rows()->asText(QStringLiteral("DGDZ")), MakeRoughAddress(address + QLatin1Char('9')));
}

void TestRentalManage::enterMovesToNextBox()
{
    QVERIFY(open());
    command("btnAdd")->trigger();
    box("edSJH")->setFocus();
    QTest::keyClick(box("edSJH"), Qt::Key_Return);
    QCOMPARE(focused(), box("edFWDZ"));
    // In a numeric box too: Enter first, then the key filter.
    box("edZJ")->setFocus();
    QTest::keyClick(box("edZJ"), Qt::Key_Return);
    QVERIFY(focused() != box("edZJ"));
}

void TestRentalManage::numericKeyFilter_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("rent") << "edZJ"
                          << "1a2.5.0-"
                          << "12.50";
    QTest::newRow("area") << "edJZMJ"
                          << "8 0x.5"
                          << "80.5";
    QTest::newRow("floor") << "edLC"
                           << "1e2"
                           << "12";
}

void TestRentalManage::numericKeyFilter()
{
    QFETCH(QString, boxName);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QVERIFY(open());
    command("btnAdd")->trigger();
    auto *target = box(boxName.toLatin1().constData());
    QTest::keyClicks(target, keys);
    QCOMPARE(target->text(), shown);
    QTest::keyClick(target, Qt::Key_Backspace);
    QCOMPARE(target->text(), shown.chopped(1));
    QVERIFY(m_messages->messages.isEmpty());
}

void TestRentalManage::stateCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("contact"); // empty: the save of 房屋作废 fails
    QTest::addColumn<QString>("stateAfter");
    QTest::addColumn<bool>("editing"); // left unsaved
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("tenantEnabled");
    QTest::addColumn<bool>("followEnabled");
    QTest::addColumn<bool>("reRentEnabled");
    const QString details = QStringLiteral("收件号：A1");
    QTest::newRow("rent out") << "btnRental" << true << "王"
                              << "01" << true << QStringList{QStringLiteral("房屋出租|") + details} << true << true
                              << true;
    QTest::newRow("void") << "btnCancel" << true << "王"
                          << "02" << false << QStringList{QStringLiteral("房屋作废|") + details} << false << true
                          << true;
    QTest::newRow("void declined") << "btnCancel" << false << "王"
                                   << "00" << false << QStringList() << false << false << false;
    QTest::newRow("void failing a check") << "btnCancel" << true << ""
                                          << "02" << true << QStringList() << false << false << true;
}

void TestRentalManage::stateCommands()
{
    QFETCH(QString, button);
    QFETCH(bool, answerYes);
    QFETCH(QString, contact);
    QFETCH(QString, stateAfter);
    QFETCH(bool, editing);
    QFETCH(QStringList, log);
    QFETCH(bool, tenantEnabled);
    QFETCH(bool, followEnabled);
    QFETCH(bool, reRentEnabled);
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row[QStringLiteral("LXR")] = contact.isEmpty() ? QVariant() : QVariant(contact);
    addRental(row);
    QVERIFY(open());
    QVERIFY(box<QPushButton>("btnRental")->isEnabled());
    QVERIFY(!box<QPushButton>("btnReRental")->isEnabled());
    m_messages->setNextAnswer(answerYes ? Messages::Answer::Yes : Messages::Answer::No);
    box<QPushButton>(button.toLatin1().constData())->click();
    if (button == QLatin1String("btnCancel")) {
        QCOMPARE(m_messages->messages.first().text, QStringLiteral("您真的要作废当前房屋信息吗？"));
        QCOMPARE(m_messages->messages.first().buttons, Messages::Buttons::YesNo);
    } else {
        QVERIFY(m_messages->messages.isEmpty());
    }
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), stateAfter);
    QCOMPARE(rows()->isEditing(), editing);
    QCOMPARE(logLines(), log);
    QCOMPARE(box("edCZRXM")->isEnabled(), tenantEnabled);
    QCOMPARE(box("edYJJE")->isEnabled(), tenantEnabled);
    QCOMPARE(box("edGZBJRQ")->isEnabled(), followEnabled);
    QCOMPARE(box<QPushButton>("btnReRental")->isEnabled(), reRentEnabled);
    QCOMPARE(box<QPushButton>("btnRental")->isEnabled(), !reRentEnabled);
    QVERIFY(!box("edSLR")->isEnabled());
    if (stateAfter == QLatin1String("02") && !editing)
        QCOMPARE(box<QLabel>("lbZTWTXT")->text(), QStringLiteral("已作废"));
    if (button == QLatin1String("btnRental")) {
        // Cancelling restores the row; the log line stays.
        command("btnCancel")->trigger();
        QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
        QVERIFY(!box("edCZRXM")->isEnabled());
        QCOMPARE(logLines(), log);
    }
}

void TestRentalManage::commission_data()
{
    QTest::addColumn<QVariant>("rate"); // null: no rate row
    QTest::addColumn<QString>("rent");
    QTest::addColumn<QString>("agreed"); // typed afterwards; empty: none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("commission");
    QTest::newRow("rent out at 3%") << QVariant(3.0) << "1500"
                                    << ""
                                    << "当前佣金比例为3.00%"
                                    << "45";
    QTest::newRow("agreed rent at 2.5%") << QVariant(2.5) << "1000"
                                         << "1234.5"
                                         << "当前佣金比例为2.50%"
                                         << "30.86";
    QTest::newRow("half a cent to even") << QVariant(2.5) << "1000"
                                         << "1.5"
                                         << "当前佣金比例为2.50%"
                                         << "0.04";
    QTest::newRow("no rate row") << QVariant() << "1500"
                                 << "1800"
                                 << "当前佣金比例为0.00%"
                                 << "0";
}

void TestRentalManage::commission()
{
    QFETCH(QVariant, rate);
    QFETCH(QString, rent);
    QFETCH(QString, agreed);
    QFETCH(QString, label);
    QFETCH(QString, commission);
    if (rate.isNull())
        m_dm->ExecSql(Sql("DELETE FROM TbFee WHERE ID = 3"));
    else
        m_dm->ExecSql(Sql("UPDATE TbFee SET CSZ = ? WHERE ID = 3", {rate}));
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row[QStringLiteral("ZJ")] = rent.toDouble();
    addRental(row);
    QVERIFY(open());
    QCOMPARE(box<QLabel>("lbRate")->text(), label);
    box<QPushButton>("btnRental")->click();
    QCOMPARE(rows()->asText(QStringLiteral("CZJG")), rent);
    if (!agreed.isEmpty()) {
        clearBox(box("edCZJG"));
        // The empty box is no amount: its message, and the commission stays.
        QCOMPARE(m_messages->lastText(), IncorrectMessage(QStringLiteral("承租价格")));
        m_messages->clear();
        typeText(box("edCZJG"), agreed);
        // Every step of typing a valid amount is accepted without a word.
        QVERIFY(m_messages->messages.isEmpty());
    }
    QCOMPARE(rows()->asText(QStringLiteral("YJJE")), commission);
    // A commission typed by hand gives way to the next change of the agreed rent.
    clearBox(box("edYJJE"));
    typeText(box("edYJJE"), QStringLiteral("7"));
    QCOMPARE(rows()->asText(QStringLiteral("YJJE")), QStringLiteral("7"));
    clearBox(box("edCZJG"));
    typeText(box("edCZJG"), QStringLiteral("100"));
    QCOMPARE(rows()->asMoney(QStringLiteral("YJJE")), m_window->CommissionFor(Money::fromInt(100)));
}

void TestRentalManage::rentAgain_data()
{
    QTest::addColumn<bool>("numbering");
    QTest::newRow("automatic numbers") << true;
    QTest::newRow("manual numbers") << false;
}

void TestRentalManage::rentAgain()
{
    QFETCH(bool, numbering);
    SysOptions.ZDSJH = numbering;
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row.insert({{QStringLiteral("ZTW"), QStringLiteral("01")},
                {QStringLiteral("CZRXM"), QStringLiteral("租客")},
                {QStringLiteral("CZJG"), 1400.0},
                {QStringLiteral("YJJE"), 42.0},
                {QStringLiteral("GZBJBZ"), 1},
                {QStringLiteral("GZBJRQ"), QStringLiteral("2026-12-01")},
                {QStringLiteral("SLR"), QStringLiteral("zhao")},
                {QStringLiteral("LRR"), QStringLiteral("qian")},
                {QStringLiteral("LRRQ"), QStringLiteral("2025-03-04")},
                {QStringLiteral("SSFD"), QString()},
                {QStringLiteral("FXT"), QStringLiteral("a.jpg")}});
    const qint64 old = addRental(row);
    QVERIFY(open());
    box<QPushButton>("btnReRental")->click();
    QCOMPARE(m_messages->messages.first().text,
             QStringLiteral("您真的要再次出租当前房屋吗？\r\r再次出租将取消此房屋设置的“报警跟踪标记”。"));
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    const QString receipt = numbering ? FormatReceiptNo(old + 1) : QString();
    QCOMPARE(rows()->asText(QStringLiteral("SJH")), receipt);
    for (const char *kept : {"FWDZ", "ZJ", "LXR", "LXRDH1", "LRR", "LRRQ", "FXT"})
        QCOMPARE(rows()->asText(QString::fromLatin1(kept)), row.value(QString::fromLatin1(kept)).toString());
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    QCOMPARE(rows()->asText(QStringLiteral("CZRXM")), QString());
    QCOMPARE(rows()->asText(QStringLiteral("SLR")), QString());
    QCOMPARE(rows()->asText(QStringLiteral("GZBJRQ")), QString());
    QCOMPARE(rows()->asMoney(QStringLiteral("CZJG")), Money());
    QCOMPARE(rows()->asMoney(QStringLiteral("YJJE")), Money());
    QCOMPARE(rows()->asBool(QStringLiteral("GZBJBZ")), false);
    QCOMPARE(logLines(), QStringList{QStringLiteral("再次出租|收件号：") + receipt});
    m_messages->clear();
    command("btnSave")->trigger();
    if (numbering) {
        QCOMPARE(rows()->state(), DataSet::State::Browse);
        QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("2"));
    } else {
        QCOMPARE(m_messages->lastText(), NotEmptyMessage(QStringLiteral("收件号")));
        // Cancelled: no trace but the log line.
        command("btnCancel")->trigger();
        QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("1"));
    }
    // The old row is unchanged: still let, tenant and alert kept.
    const Sql oldRow("SELECT ZTW, CZRXM, GZBJBZ FROM TbRental WHERE ID = ?", {old});
    QCOMPARE(m_dm->GetValue(oldRow, QStringLiteral("ZTW")), QStringLiteral("01"));
    QCOMPARE(m_dm->GetValue(oldRow, QStringLiteral("CZRXM")), QStringLiteral("租客"));
    QCOMPARE(m_dm->GetValue(oldRow, QStringLiteral("GZBJBZ")), QStringLiteral("1"));
}

void TestRentalManage::rightsAndMasking_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("rowBranch");
    QTest::addColumn<QString>("rowClerk");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canDelete");
    QTest::addColumn<bool>("canPrint");
    QTest::addColumn<bool>("masked");
    const QString own = QStringLiteral("东城店"), other = QStringLiteral("西城店");
    QTest::newRow("own row") << 2 << "amdp" << own << "lisi" << false << true << true << true << false;
    QTest::newRow("colleague's row") << 2 << "amdp" << own << "wang" << false << false << false << true << true;
    QTest::newRow("colleague's row, manager") << 2 << "amdpg" << own << "wang" << false << true << true << true << true;
    QTest::newRow("colleague's row, telephone")
        << 2 << "amdpt" << own << "wang" << false << false << false << true << false;
    QTest::newRow("other branch") << 2 << "amdptg" << other << "wang" << false << false << false << false << true;
    QTest::newRow("administrator") << 1 << "amdp" << other << "wang" << false << false << false << false << false;
    QTest::newRow("no modify right") << 2 << "ap" << own << "lisi" << false << false << false << true << false;
    QTest::newRow("no add right") << 2 << "md" << own << "lisi" << false << true << true << false << false;
    QTest::newRow("row being inserted") << 2 << "a" << own << "lisi" << true << false << false << false << false;
}

void TestRentalManage::rightsAndMasking()
{
    QFETCH(int, userId);
    QFETCH(QString, flags);
    QFETCH(QString, rowBranch);
    QFETCH(QString, rowClerk);
    QFETCH(bool, insert);
    QFETCH(bool, canEdit);
    QFETCH(bool, canDelete);
    QFETCH(bool, canPrint);
    QFETCH(bool, masked);
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row.insert({{QStringLiteral("SSFD"), rowBranch},
                {QStringLiteral("LRR"), rowClerk},
                {QStringLiteral("CQZH"), QStringLiteral("房证-123")},
                {QStringLiteral("LXRSFZH"), QStringLiteral("110101")}});
    addRental(row);
    setUser(userId, QStringLiteral("lisi"), QStringLiteral("东城店"), flags.toLatin1().constData());
    QVERIFY(open());
    if (insert) {
        command("btnAdd")->trigger();
        typeText(box("edFWDZ"), QStringLiteral("x"));
    }
    QCOMPARE(command("btnEdit")->isEnabled(), canEdit && !insert);
    QCOMPARE(command("btnDel")->isEnabled(), canDelete && !insert);
    if (!insert)
        QCOMPARE(command("btnAdd")->isEnabled(), flags.contains(QLatin1Char('a')));
    QCOMPARE(box<QPushButton>("btnPrint")->isEnabled(), canPrint);
    // The state commands follow the edit right, whatever the state.
    QCOMPARE(box<QPushButton>("btnRental")->isEnabled(), canEdit);
    QCOMPARE(box<QPushButton>("btnCancel")->isEnabled(), canEdit);
    QCOMPARE(box("edLXR")->isReadOnly(), !canEdit && !insert);
    auto *certificate = box<DbMaskPickBox>("edCQZH");
    for (const char *name : {"edFWDZ", "edLXRDH", "edLXRSFZH"}) {
        auto *b = box<DbEdit>(name);
        QCOMPARE(b->isMasked(), masked);
        QCOMPARE(!b->text().isEmpty() && b->text().count(QLatin1Char('*')) == b->text().size(), masked);
    }
    QCOMPARE(certificate->isMasked(), masked);
    QCOMPARE(certificate->currentText(), masked   ? QStringLiteral("******")
                                         : insert ? QString()
                                                  : QStringLiteral("房证-123"));
    QCOMPARE(box("edLXR")->text(), insert ? QString() : QStringLiteral("王先生"));
}

void TestRentalManage::closing()
{
    const qint64 id = addRental(landlordRow(QStringLiteral("A1")));
    QVERIFY(open());
    // An unsaved new row goes when the user answers 否 to the question.
    command("btnAdd")->trigger();
    typeText(box("edLXR"), QStringLiteral("x"));
    QPointer<TRentalManageFm> first = m_window;
    m_messages->setNextAnswer(Messages::Answer::No);
    command("atLoan")->trigger();
    QVERIFY(m_form->CurrentChild() != first);
    QCOMPARE(m_messages->texts(), QStringList{TMainFm::UnsavedRowText()});
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbRental"), QStringLiteral("N")), QStringLiteral("1"));

    // An edit that fails a check keeps the window and what was typed.
    QVERIFY(open());
    command("btnEdit")->trigger();
    clearBox(box("edLXR"));
    command("atLoan")->trigger();
    QCOMPARE(m_form->CurrentChild(), m_window.data());
    QCOMPARE(m_messages->lastText(), NotEmptyMessage(QStringLiteral("联系人")));
    QCOMPARE(rows()->state(), DataSet::State::Edit);
    QCOMPARE(focused(), box("edLXR"));
    // Put right, the edit is saved on leaving.
    typeText(box("edLXR"), QStringLiteral("Li"));
    command("atLoan")->trigger();
    QVERIFY(m_form->CurrentChild() != m_window.data());
    QCOMPARE(m_dm->GetValue(Sql("SELECT LXR FROM TbRental WHERE ID = ?", {id}), QStringLiteral("LXR")),
             QStringLiteral("Li"));
}

void TestRentalManage::opensOnHandedOverRow()
{
    addRental(landlordRow(QStringLiteral("A1")));
    const qint64 second = addRental(landlordRow(QStringLiteral("A2")));
    QVERIFY(open(second));
    QCOMPARE(rows()->currentId(), second);
    QCOMPARE(box("edSJH")->text(), QStringLiteral("A2"));
    command("atLoan")->trigger();
    QVERIFY(open(second + 100));
    QCOMPARE(box("edSJH")->text(), QStringLiteral("A1"));
}

void TestRentalManage::printMenuAndPictures()
{
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Picture")));
    for (const char *name : {"a.jpg", "c.jpg"}) {
        QFile f(PictureDir() + QLatin1Char('/') + QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row[QStringLiteral("FXT")] = QStringLiteral("a.jpg,b.jpg,c.jpg");
    addRental(row);
    QVERIFY(open());
    QCOMPARE(box<QPushButton>("btnPicture")->text(), QStringLiteral("看房型图(2)"));
    QMenu *menu = box<QPushButton>("btnPrint")->menu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(items,
             (QStringList{QStringLiteral("atRentalRelease=出租信息公告"), QStringLiteral("atRentalReturn=出租登记回执"),
                          QStringLiteral("atRentalSave=出租完成存档")}));
    // Every box is named by its label.
    for (QLabel *label : m_window->findChildren<QLabel *>()) {
        if (label->objectName().endsWith(QLatin1String("Unit")) || label->objectName() == QLatin1String("lbRate") ||
            label->objectName() == QLatin1String("lbNote") || label->objectName() == QLatin1String("lbZTWTXT"))
            continue;
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }
}

void TestRentalManage::floorPlansEditedAndSaved()
{
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Picture")));
    QVERIFY(test::saveJpeg(PictureDir() + QStringLiteral("/a.jpg"), test::floorPlan(80, 60)));
    const QString added = m_dir->filePath(QStringLiteral("新户型.jpg"));
    QVERIFY(test::saveJpeg(added, test::floorPlan(80, 60)));
    QVariantMap row = landlordRow(QStringLiteral("A1"));
    row[QStringLiteral("FXT")] = QStringLiteral("a.jpg");
    const qint64 id = addRental(row);
    QVERIFY(open());
    // The browser adds a picture and is closed; the row is saved with the longer list at once.
    bool sawBrowser = false;
    QTimer::singleShot(0, [&] {
        auto *browser = qobject_cast<TPicBrowserFm *>(QApplication::activeModalWidget());
        sawBrowser = browser != nullptr;
        if (browser) {
            browser->AddPicture(added);
            browser->close();
        }
    });
    box<QPushButton>("btnPicture")->click();
    QVERIFY(sawBrowser);
    QCOMPARE(rows()->state(), DataSet::State::Browse);
    const QString stored = m_dm->GetValue(Sql("SELECT FXT FROM TbRental WHERE ID=?", {id}), QStringLiteral("FXT"));
    QCOMPARE(stored.split(QLatin1Char(',')).size(), 2);
    QVERIFY(stored.startsWith(QStringLiteral("a.jpg,")));
    QCOMPARE(box<QPushButton>("btnPicture")->text(), QStringLiteral("看房型图(2)"));
}

void TestRentalManage::fitsCommonScreens()
{
    // The sample file as a clerk sees it: the whole form inside the window
    // at two common screen sizes. BRELVANTO_SCREENSHOT names a file to keep
    // a picture of each.
    const QString sample = copyOfSampleFile();
    if (sample.isEmpty())
        QSKIP("the built program folder with its sample file is not there");
    QVERIFY(m_dm->OpenWorkingFile(sample, true));
    QVERIFY(open());
    checkFitsCommonScreens(m_window);
}

QTEST_MAIN(TestRentalManage)
#include "TestRentalManage.moc"
