// What only the rental window does; what it shares with the sale window is
// tested on both in TestHouseManage.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "support/HouseWindows.h"

#include <QPushButton>

using namespace brel;
using namespace brel::test;

class TestRentalManage : public QObject, private HouseWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rentAgain_data();
    void rentAgain();

private:
    // The rental window's description from the fixture, looked up once when the test object is
    // built.
    const HouseWindow &m_rental = houseWindow(QStringLiteral("rental"));
};

void TestRentalManage::init()
{
    startHouseWindows();
}

void TestRentalManage::cleanup()
{
    stopMainWindow();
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
    // ZDSJH decides whether the re-rent row gets an automatic receipt number.
    SysOptions.ZDSJH = numbering;
    // A let row (ZTW 01) with a tenant, agreed rent, commission and an alert mark with its date,
    // so re-renting has deal fields to clear.
    QVariantMap row = offerRow(m_rental, QStringLiteral("A1"));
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
    const qint64 old = addRow(m_rental, row);
    QVERIFY(open(m_rental));
    button("btnReRental")->click();
    QCOMPARE(m_messages->messages.first().text,
             QStringLiteral("您真的要再次出租当前房屋吗？\r\r再次出租将取消此房屋设置的“报警跟踪标记”。"));
    QCOMPARE(rows()->state(), DataSet::State::Insert);
    // With automatic numbers, the new receipt number is the one after the old row's ID; with
    // manual numbers the field stays empty.
    const QString receipt = numbering ? FormatReceiptNo(old + 1) : QString();
    QCOMPARE(rows()->asText(QStringLiteral("SJH")), receipt);
    // House details, contact, entering clerk and entry date are copied from the old row.
    for (const char *kept : {"FWDZ", "ZJ", "LXR", "LXRDH1", "LRR", "LRRQ", "FXT"})
        QCOMPARE(rows()->asText(QString::fromLatin1(kept)), row.value(QString::fromLatin1(kept)).toString());
    // The deal fields are reset: status goes back to 00, tenant, handling clerk, alert date,
    // agreed rent and commission are emptied, and the alert mark is cleared.
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    QCOMPARE(rows()->asText(QStringLiteral("CZRXM")), QString());
    QCOMPARE(rows()->asText(QStringLiteral("SLR")), QString());
    QCOMPARE(rows()->asText(QStringLiteral("GZBJRQ")), QString());
    QCOMPARE(rows()->asMoney(QStringLiteral("CZJG")), Money());
    QCOMPARE(rows()->asMoney(QStringLiteral("YJJE")), Money());
    QCOMPARE(rows()->asBool(QStringLiteral("GZBJBZ")), false);
    // The re-rent is logged as soon as it starts, with the new receipt number and before any save.
    // The log line is therefore kept even when the row is cancelled.
    QCOMPARE(logLines(), QStringList{QStringLiteral("再次出租|收件号：") + receipt});
    m_messages->clear();
    command("btnSave")->trigger();
    if (numbering) {
        QCOMPARE(rows()->state(), DataSet::State::Browse);
        QCOMPARE(count(m_rental), 2);
    } else {
        // Without automatic numbers, the empty receipt number blocks saving.
        QCOMPARE(m_messages->lastText(), notEmptyMessage(QStringLiteral("收件号")));
        // Cancelled: no trace but the log line.
        command("btnCancel")->trigger();
        QCOMPARE(count(m_rental), 1);
    }
    // The old row is unchanged: still let, tenant and alert kept.
    QCOMPARE(stored(m_rental, old, QStringLiteral("ZTW")), QStringLiteral("01"));
    QCOMPARE(stored(m_rental, old, QStringLiteral("CZRXM")), QStringLiteral("租客"));
    QCOMPARE(stored(m_rental, old, QStringLiteral("GZBJBZ")), QStringLiteral("1"));
}

QTEST_MAIN(TestRentalManage)
#include "TestRentalManage.moc"
