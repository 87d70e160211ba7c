// What only the sale window does; what it shares with the rental window is
// tested on both in TestHouseManage.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "support/HouseWindows.h"

#include <QPushButton>

using namespace brel;
using namespace brel::test;

class TestSaleManage : public QObject, private HouseWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoDealFailingACheck();

private:
    const HouseWindow &m_sale = houseWindow(QStringLiteral("sale"));
};

void TestSaleManage::init()
{
    startHouseWindows();
}

void TestSaleManage::cleanup()
{
    stopMainWindow();
}

void TestSaleManage::undoDealFailingACheck()
{
    QVariantMap row = closedRow(m_sale, QStringLiteral("A1"), QStringLiteral("01"));
    row.remove(QStringLiteral("LXR"));
    const qint64 id = addRow(m_sale, row);
    QVERIFY(open(m_sale));
    button("btnReSale")->click();
    QCOMPARE(m_messages->lastText(), notEmptyMessage(QStringLiteral("联系人")));
    // Left editing with the buyer already emptied, and no log line.
    QVERIFY(rows()->isEditing());
    QCOMPARE(rows()->asText(QStringLiteral("GMRXM")), QString());
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("00"));
    QCOMPARE(focused(), box("edLXR"));
    QVERIFY(logLines().isEmpty());
    // Cancelling restores the sold row.
    command("btnCancel")->trigger();
    QCOMPARE(rows()->asText(QStringLiteral("ZTW")), QStringLiteral("01"));
    QCOMPARE(rows()->asText(QStringLiteral("GMRXM")), QStringLiteral("买主"));
    QCOMPARE(stored(m_sale, id, QStringLiteral("GMRXM")), QStringLiteral("买主"));
}

QTEST_MAIN(TestSaleManage)
#include "TestSaleManage.moc"
