/*
 * Describes the two house register windows as function-local statics, built once and shared by
 * every test. It builds rows on offer and closed rows from those descriptions. A fixture registers
 * both registers and a plain window with the main window, opens a register by command or on a row
 * handed over, and reads stored values through m_dm.
 */
#include "support/HouseWindows.h"

#include "listings/RentalManageForm.h"
#include "listings/SaleManageForm.h"

namespace brel::test {

namespace {

/// Names separated by spaces, as a list.
QStringList nameList(const char *spaced)
{
    // Splits on single spaces only; two spaces in a row would yield an empty name.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '));
}

} // namespace

const HouseWindow &houseWindow(const QString &name)
{
    // Designated initialisers must follow HouseWindow's member order, and every field is listed so
    // nothing is left uninitialised.
    static const HouseWindow rental{
        .name = QStringLiteral("rental"),
        .command = "atRentalManage",
        .table = QStringLiteral("TbRental"),
        .caption = QStringLiteral("房屋出租管理"),
        .rightsGroup = 1,
        .feeId = 3,
        .otherFeeId = 2,
        .priceBox = QStringLiteral("edZJ"),
        .priceCaption = QStringLiteral("租金"),
        .price = 1500,
        .agreedBox = QStringLiteral("edCZJG"),
        .agreedCaption = QStringLiteral("承租价格"),
        .dealButton = QStringLiteral("btnRental"),
        .dealAction = QStringLiteral("房屋出租"),
        .dealDate = QStringLiteral("CZRQ"),
        .againButton = QStringLiteral("btnReRental"),
        .againUndoes = false,
        .openText = QStringLiteral("未出租"),
        .editedLog = QStringLiteral("修改出租单"),
        .ownerBoxes = nameList("edZJ edLXR edJZMJ"),
        .dealBoxes = nameList("edCZRXM edCZJG edCZRQ edHTH edYJJE"),
        .followBoxes = nameList("edGZBJBZ edGZBJRQ"),
        .partyPhoneBox = QStringLiteral("edCZRLXDH"),
        .ownerValues = {},
        .dealValues = {{QStringLiteral("CZRXM"), QStringLiteral("租客")},
                       {QStringLiteral("CZRLXDH"), QStringLiteral("13811112222")},
                       {QStringLiteral("CZRSFZH"), QStringLiteral("410301199001011234")},
                       {QStringLiteral("CZJG"), 1400.0},
                       {QStringLiteral("CZRQ"), QStringLiteral("2026-02-01")},
                       {QStringLiteral("CZJZRQ"), QStringLiteral("2027-01-31")},
                       {QStringLiteral("HTH"), QStringLiteral("ZL1")},
                       {QStringLiteral("CZFBZ2"), QStringLiteral("押一付三")},
                       {QStringLiteral("YJJE"), 42.0},
                       {QStringLiteral("SLR"), QStringLiteral("zhao")},
                       {QStringLiteral("SLRQ"), QStringLiteral("2026-02-01")}},
        // 再次出租 leaves the let row as it is.
        .dealFields = {},
        .unitLabels = {QStringLiteral("lbZJUnit=(元/月)"), QStringLiteral("lbYJJEUnit=(元)")},
        .printItems = {QStringLiteral("atRentalRelease=出租信息公告"), QStringLiteral("atRentalReturn=出租登记回执"),
                       QStringLiteral("atRentalSave=出租完成存档")},
        .fields = nameList("SJH FWDZ QY DGDZ JZMJ FX CX ZJ LC ZLC JGRQ JFRQ CQZH ZXQK JTQK ZWHJ FWSS LXR LXRDH1 "
                           "LXRSFZH CZFBZ1 GGFB YS LRR LRRQ CZRXM CZRLXDH CZRSFZH CZJG CZRQ CZJZRQ CZFBZ2 SLR SLRQ "
                           "HTH YJJE GZBJBZ GZBJRQ ZTW_TXT"),
    };
    // Unlike rental, againUndoes is true and dealFields lists what taking the deal back empties;
    // followBoxes stays empty.
    static const HouseWindow sale{
        .name = QStringLiteral("sale"),
        .command = "atSaleManage",
        .table = QStringLiteral("TbSale"),
        .caption = QStringLiteral("房屋出售管理"),
        .rightsGroup = 2,
        .feeId = 2,
        .otherFeeId = 3,
        .priceBox = QStringLiteral("edSJ"),
        .priceCaption = QStringLiteral("售价"),
        .price = 80,
        .agreedBox = QStringLiteral("edGMJG"),
        .agreedCaption = QStringLiteral("购买价格"),
        .dealButton = QStringLiteral("btnSale"),
        .dealAction = QStringLiteral("房屋出售"),
        .dealDate = QStringLiteral("GMRQ"),
        .againButton = QStringLiteral("btnReSale"),
        .againUndoes = true,
        .openText = QStringLiteral("未出售"),
        .editedLog = QStringLiteral("修改销售单"),
        // The property type and years of use stay usable in every state.
        .ownerBoxes = nameList("edSJ edLXR edCB edSYNX edJZMJ"),
        .dealBoxes = nameList("edGMRXM edGMJG edGMRQ edHTH edYJJE"),
        .followBoxes = {},
        .partyPhoneBox = QStringLiteral("edGMRLXDH"),
        .ownerValues = {{QStringLiteral("CB"), QStringLiteral("商品房")}, {QStringLiteral("SYNX"), 70.0}},
        .dealValues = {{QStringLiteral("GMRXM"), QStringLiteral("买主")},
                       {QStringLiteral("GMRLXDH"), QStringLiteral("13811112222")},
                       {QStringLiteral("GMRSFZH"), QStringLiteral("410301199001011234")},
                       {QStringLiteral("GMJG"), 78.0},
                       {QStringLiteral("GMRQ"), QStringLiteral("2026-02-01")},
                       {QStringLiteral("HTH"), QStringLiteral("MM1")},
                       {QStringLiteral("GMFBZ"), QStringLiteral("按揭")},
                       {QStringLiteral("YJJE"), 1.56},
                       {QStringLiteral("SLR"), QStringLiteral("zhao")},
                       {QStringLiteral("SLRQ"), QStringLiteral("2026-02-01")}},
        .dealFields = nameList("GMRXM GMRLXDH GMRSFZH GMRQ HTH GMFBZ SLR SLRQ"),
        // Prices and the commission computed from them share one unit, and say so.
        .unitLabels = {QStringLiteral("lbSJUnit=(万元)"), QStringLiteral("lbGMJGUnit=(万元)"),
                       QStringLiteral("lbYJJEUnit=(万元)")},
        .printItems = {QStringLiteral("atSaleRelease=出售信息公告"), QStringLiteral("atSaleReturn=出售登记回执"),
                       QStringLiteral("atSaleSave=出售完成存档")},
        .fields =
            nameList("SJH FWDZ DGDZ JZMJ LC ZLC SJ SYNX CB QY FX CX CQZH ZWHJ ZXQK FWSS JTQK JGRQ JFRQ LXR LXRDH1 "
                     "LXRSFZH CSFBZ GGFB YS LRR LRRQ GMRXM GMRLXDH GMRSFZH GMJG GMRQ HTH GMFBZ YJJE SLR SLRQ "
                     "ZTW_TXT"),
    };
    // Any name other than "sale", including an empty or misspelt one, yields the rental window.
    return name == QLatin1String("sale") ? sale : rental;
}

QVariantMap offerRow(const HouseWindow &w, const QString &sjh)
{
    // mid(2) drops the two-letter box prefix, so "edZJ" becomes column "ZJ" and "edGMJG" becomes
    // "GMJG". The agreed price and YJJE start at 0.0 for a row with no deal.
    QVariantMap row = {{QStringLiteral("SJH"), sjh},
                       {QStringLiteral("FWDZ"), QStringLiteral("解放路12号")},
                       {w.priceBox.mid(2), w.price},
                       {QStringLiteral("LXR"), QStringLiteral("王先生")},
                       {QStringLiteral("LXRDH1"), QStringLiteral("13900001111")},
                       {QStringLiteral("ZTW"), QStringLiteral("00")},
                       {QStringLiteral("LRR"), QStringLiteral("admin")},
                       {QStringLiteral("LRRQ"), QStringLiteral("2026-01-05")},
                       {w.agreedBox.mid(2), 0.0},
                       {QStringLiteral("YJJE"), 0.0}};
    // Keys from ownerValues replace equal keys already present. For rental the map is empty, so
    // nothing changes; for sale it adds CB and SYNX.
    row.insert(w.ownerValues);
    return row;
}

QVariantMap closedRow(const HouseWindow &w, const QString &sjh, const QString &state)
{
    QVariantMap row = offerRow(w, sjh);
    // dealValues overwrites the zeroes set by offerRow. For rental, CZJG goes from 0.0 to 1400.0
    // and YJJE from 0.0 to 42.0.
    row.insert(w.dealValues);
    // Set last so the given state replaces the "00" from offerRow.
    row[QStringLiteral("ZTW")] = state;
    return row;
}

void bothHouseWindows()
{
    // Creates one data column, "window", and one row tagged with each name. A test fetches that
    // value and passes it to houseWindow.
    QTest::addColumn<QString>("window");
    for (const char *w : HouseWindowNames)
        QTest::newRow(w) << QString::fromLatin1(w);
}

void HouseWindowFixture::startHouseWindows()
{
    startMainWindow();
    // Registered after startMainWindow has set up the main window; atLoan gets a plain TChildFm.
    TMainFm::registerChild(QStringLiteral("atRentalManage"),
                           [](QWidget *parent) { return new TRentalManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atSaleManage"), [](QWidget *parent) { return new TSaleManageFm(parent); });
    TMainFm::registerChild(QStringLiteral("atLoan"), [](QWidget *parent) { return new TChildFm(parent); });
}

TManageChildFm *HouseWindowFixture::open(const HouseWindow &w, qint64 passId)
{
    // passId 0 opens through the menu command; any other id goes straight to openChild with that
    // row.
    if (passId == 0)
        command(w.command)->trigger();
    else
        m_form->openChild(QString::fromLatin1(w.command), {passId, false});
    // If the current child is not a TManageChildFm, m_window becomes nullptr, and callers must
    // check for that.
    m_window = dynamic_cast<TManageChildFm *>(m_form->CurrentChild());
    return m_window;
}

QString HouseWindowFixture::stored(const HouseWindow &w, qint64 id, const QString &field)
{
    // The field and table names are spliced into the SQL text; only id is bound as a parameter.
    return m_dm->GetValue(Sql(QStringLiteral("SELECT %1 AS V FROM %2 WHERE ID=?").arg(field, w.table), {id}),
                          QStringLiteral("V"));
}

int HouseWindowFixture::count(const HouseWindow &w)
{
    // Counts every row of the register's table, whatever its state.
    return m_dm->GetValue(Sql(QStringLiteral("SELECT COUNT(*) AS N FROM ") + w.table), QStringLiteral("N")).toInt();
}

} // namespace brel::test
