/*
 * Builds the four register search windows, each from one Kind holding its captions, column lists,
 * grid keys, matched register, commands and sheets. Static helpers turn a starred field list into
 * grid columns with caption, width and amount format. They also give an offer register's state
 * range and a table's listing statement, which carries state text for offer registers. The
 * constructor passes each part of the Kind to the base window's setters and sets the search,
 * advanced search and match base statements. The alert search reuses the column and statement
 * helpers.
 */
#include "search/RegisterSearchForm.h"

#include "datastore/Captions.h"
#include "datastore/Rights.h"
#include "datastore/Schema.h"
#include "listings/ManageChildForm.h"

#include <QHash>

namespace brel {

// Looks first at the three words of its own, then at the first register table that has the column,
// and falls back to the field name itself.
QString TRegisterSearchFm::fieldCaption(const QString &field)
{
    // The search grids word three columns their own way: the rough address
    // stands for the address, and the state is its text.
    static const QHash<QString, const char *> own = {
        {QStringLiteral("DGDZ"), QT_TR_NOOP("房屋地址")},
        {QStringLiteral("LXRSFZH"), QT_TR_NOOP("联系人身份证号")},
        {QStringLiteral("ZTW_TXT"), QT_TR_NOOP("状态位")},
    };
    // value() gives nullptr for any other field, which falls through to the tables; tr runs at
    // lookup, so the caption follows the current translation.
    if (const char *caption = own.value(field))
        return tr(caption);
    // The order of registerTables decides which caption wins when several tables share a field.
    for (const QString &table : Schema::registerTables())
        if (Schema::column(table, field))
            return columnCaption(table, field);
    return field;
}

// Example: "SJH* CZRXM" gives SJH with tag 1 and width 90, then CZRXM with tag 0 and the default
// width 80.
GridColumns TRegisterSearchFm::columnsOf(const QString &fields)
{
    static const QHash<QString, int> widths = {{QStringLiteral("DGDZ"), 180},   {QStringLiteral("FWSS"), 140},
                                               {QStringLiteral("ZWHJ"), 140},   {QStringLiteral("LXRSFZH"), 150},
                                               {QStringLiteral("LXRDH1"), 110}, {QStringLiteral("SJH"), 90}};
    static const QStringList amounts = {QStringLiteral("JZMJ"), QStringLiteral("ZJ"),   QStringLiteral("SJ"),
                                        QStringLiteral("CZJG"), QStringLiteral("GMJG"), QStringLiteral("YJJE"),
                                        QStringLiteral("SYNX")};
    GridColumns out;
    // Split on single spaces with empty parts skipped, so doubled spaces add no column; the field
    // is taken by value so chop can change it.
    for (QString field : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool main = field.endsWith(QLatin1Char('*'));
        if (main)
            field.chop(1);
        GridColumn c;
        c.caption = fieldCaption(field);
        c.field = field;
        c.tag = main ? 1 : 0;
        c.width = widths.value(field, 80);
        // Areas, prices, rents and fees show two decimals.
        if (amounts.contains(field))
            c.format = QStringLiteral("#0.00");
        out << c;
    }
    return out;
}

QStringList TRegisterSearchFm::stateRange(OfferRegister offers)
{
    // 全部 sits at index 0 and each state follows in ListingStates order, so range index i > 0 is
    // state i - 1, the StateCode(stateIndex - 1) that ConditionBuilder uses.
    QStringList items{tr("全部")};
    for (ListingState state : ListingStates)
        items << listingStateText(state, offers);
    return items;
}

Sql TRegisterSearchFm::listStatement(const QString &table)
{
    // A code the program does not know shows no text here.
    if (offerRegisterOf(table))
        return TManageChildFm::stateTextSql(table, TManageChildFm::UnknownState::Blank);
    // Request registers have no state, so they are listed as they are.
    return Sql(QStringLiteral("SELECT * FROM ") + table);
}

TRegisterSearchFm::TRegisterSearchFm(Kind kind, QWidget *parent) : TSearchChildFm(parent), m_kind(std::move(kind))
{
    // The table name without its first two characters: "TbRental" gives "RentalSearchFm".
    setObjectName(m_kind.table.mid(2) + QStringLiteral("SearchFm"));
    setWindowTitle(m_kind.caption);
    setHint(m_kind.hint);
    setAreaItems(m_kind.areaItems, m_kind.areaDefault);
    setSearchColumns(columnsOf(m_kind.searchColumns), m_kind.searchKey);
    setMatchColumns(columnsOf(m_kind.matchColumns), m_kind.matchKey, m_kind.matchGroup);
    setMatchOperator(m_kind.matchOperator);
    setManageCommands(m_kind.manage, m_kind.matchManage);
    setPrintCommands(m_kind.sheets[0], m_kind.sheets[1], m_kind.sheets[2]);
    setRecordActivities(m_kind.activities);
    SearchBaseSql = listStatement(m_kind.table);
    // The advanced search starts from the same statement as the plain search.
    AdvanceBaseSql = SearchBaseSql;
    // Matching lists the opposite register, with its state text when that register is an offer
    // register.
    MatchBaseSql = listStatement(m_kind.matchTable);
    startFromEarliestEntry(m_kind.table);
}

// Rentals open at range index 1, the first state after 全部, and match rental requests in TbQRental
// with ">=" on numbers.
TRentalSearchFm::TRentalSearchFm(QWidget *parent)
    : TRegisterSearchFm(
          {tr("房屋出租查询"),
           tr("房屋出租"),
           QStringLiteral("TbRental"),
           QStringLiteral("TbQRental"),
           stateRange(OfferRegister::Rental),
           1,
           QStringLiteral("SJH* DGDZ* JZMJ* FX* CX* LC* QY* ZJ* LXR* LRR* LRRQ* CZRXM CZJG SLR SLRQ YJJE "
                          "ZTW_TXT SSFD*"),
           QStringLiteral("SJH DGDZ* JZMJ* FX* CX* LC* QY* ZJ* FWSS* ZXQK* JTQK* ZWHJ* LXR LXRDH1 LXRSFZH LRR "
                          "LRRQ SSFD"),
           QStringLiteral("dgRentalSearch"),
           QStringLiteral("dgQRentalMatch"),
           GroupRequest,
           QStringLiteral(">="),
           QStringLiteral("atRentalManage"),
           QStringLiteral("atQRentalManage"),
           {QStringLiteral("atRentalRelease"), QStringLiteral("atRentalReturn"), QStringLiteral("atRentalSave")},
           {tr("新增出租单"), tr("修改出租单"), tr("删除出租单")}},
          parent)
{
}

// Sales mirror rentals with the sale fields and match purchase requests in TbQBuy.
TSaleSearchFm::TSaleSearchFm(QWidget *parent)
    : TRegisterSearchFm(
          {tr("房屋出售查询"),
           tr("房屋出售"),
           QStringLiteral("TbSale"),
           QStringLiteral("TbQBuy"),
           stateRange(OfferRegister::Sale),
           1,
           QStringLiteral("SJH* DGDZ* JZMJ* FX* CX* LC* CB* SJ* QY* JGRQ* SYNX* LXR* GMRXM LRR* LRRQ* GMJG GMRQ "
                          "SLR SLRQ YJJE ZTW_TXT SSFD*"),
           QStringLiteral("SJH* DGDZ* JZMJ* FX* CX* LC* CB SJ* QY* JGRQ SYNX FWSS* JTQK* ZXQK ZWHJ LXR LXRDH1 "
                          "LXRSFZH LRR LRRQ SSFD"),
           QStringLiteral("dgSaleSearch"),
           QStringLiteral("dgQBuyMatch"),
           GroupRequest,
           QStringLiteral(">="),
           QStringLiteral("atSaleManage"),
           QStringLiteral("atQBuyManage"),
           {QStringLiteral("atSaleRelease"), QStringLiteral("atSaleReturn"), QStringLiteral("atSaleSave")},
           {tr("新增销售单"), tr("修改销售单"), tr("删除销售单")}},
          parent)
{
}

// Rental requests have only 全部 at index 0, so a search adds no state condition; there is no
// archive sheet, and matching lists TbRental under GroupRental with "<=".
TQRentalSearchFm::TQRentalSearchFm(QWidget *parent)
    : TRegisterSearchFm(
          {tr("房屋求租查询"),
           tr("求租求购"),
           QStringLiteral("TbQRental"),
           QStringLiteral("TbRental"),
           {tr("全部")},
           0,
           QStringLiteral("SJH* DGDZ* JZMJ* FX* CX* LC* QY* ZJ* FWSS ZXQK JTQK ZWHJ LXR* LXRDH1 LXRSFZH LRR* "
                          "LRRQ* SSFD*"),
           QStringLiteral("SJH DGDZ* JZMJ* FX* CX* LC* QY* ZJ* LXR LRR LRRQ CZRXM CZJG SLR SLRQ YJJE ZTW_TXT "
                          "SSFD"),
           QStringLiteral("dgQRentalSearch"),
           QStringLiteral("dgRentalMatch"),
           GroupRental,
           QStringLiteral("<="),
           QStringLiteral("atQRentalManage"),
           QStringLiteral("atRentalManage"),
           {QStringLiteral("atQQRentalRelease"), QStringLiteral("atQQRentalReturn"), QString()},
           {tr("新增求租单"), tr("修改求租单"), tr("删除求租单")}},
          parent)
{
}

// Purchase requests mirror rental requests, matching TbSale under GroupSale.
TQBuySearchFm::TQBuySearchFm(QWidget *parent)
    : TRegisterSearchFm(
          {tr("房屋求购查询"),
           tr("求租求购"),
           QStringLiteral("TbQBuy"),
           QStringLiteral("TbSale"),
           {tr("全部")},
           0,
           QStringLiteral("SJH* DGDZ* JZMJ* FX* CX* LC* CB* SJ* QY* JGRQ* SYNX* FWSS JTQK ZXQK ZWHJ LXR* LXRDH1 "
                          "LXRSFZH LRR* LRRQ* SSFD*"),
           QStringLiteral("SJH DGDZ* JZMJ* FX* CX* LC* CB SJ* QY* JGRQ SYNX LXR GMRXM LRR LRRQ GMJG GMRQ SLR SLRQ "
                          "YJJE ZTW_TXT SSFD*"),
           QStringLiteral("dgQBuySearch"),
           QStringLiteral("dgSaleMatch"),
           GroupSale,
           QStringLiteral("<="),
           QStringLiteral("atQBuyManage"),
           QStringLiteral("atSaleManage"),
           {QStringLiteral("atQBuyRelease"), QStringLiteral("atQBuyReturn"), QString()},
           {tr("新增求购单"), tr("修改求购单"), tr("删除求购单")}},
          parent)
{
}

} // namespace brel
