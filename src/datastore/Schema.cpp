/*
 * Builds, once per process, the data dictionary of every table the data files hold. It records
 * each table's columns with their types, sizes and not-null flags, the indexes it gets, whether it
 * is a pick list, and the captions that nameAll attaches from two lookup arrays. tables() owns the
 * built list in a function-local static that is never changed afterwards, so the pointers that
 * table(), column() and TableDef::column() hand out point into it for the rest of the program. The
 * SQL text comes from the same entries: declaredType and createTableSql write each table, and
 * createIndexSql and statisticsIndexSql write its indexes. createAll runs all of these in one
 * transaction, before fillBlankContent writes a blank file's first rows.
 */
#include "datastore/Schema.h"
#include "datastore/SchemaStatistics.h"

#include "datastore/Engine.h"
#include "datastore/RegisterCounts.h"

#include <QDate>

namespace brel {

// Linear scan in declaration order: the first column whose name equals n, ignoring case, wins, and
// nullptr comes back for an unknown name.
const ColumnDef *TableDef::column(const QString &n) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace Schema {

namespace {

// The helpers below fill ColumnDef in its member order (name, type, size, notNull); members they
// leave out keep their defaults, so size stays 0 for every type but Text and caption stays nullptr
// until nameAll runs.
ColumnDef id()
{
    return {QStringLiteral("ID"), ColType::Counter};
}
ColumnDef text(const char *n, int size, bool notNull = false)
{
    return {QString::fromLatin1(n), ColType::Text, size, notNull};
}
ColumnDef memo(const char *n)
{
    return {QString::fromLatin1(n), ColType::Memo};
}
ColumnDef money(const char *n)
{
    return {QString::fromLatin1(n), ColType::Money};
}
ColumnDef integer(const char *n, bool notNull = false)
{
    return {QString::fromLatin1(n), ColType::Integer, 0, notNull};
}
ColumnDef date(const char *n, bool notNull = false)
{
    return {QString::fromLatin1(n), ColType::Date, 0, notNull};
}
ColumnDef bit(const char *n)
{
    return {QString::fromLatin1(n), ColType::Bit};
}

// A two-column table, ID then one text column, with no indexes; pickListSql and pickListColumns
// read the text column as columns[1], so the ID must stay first.
TableDef lookup(const char *table, const char *col, int size)
{
    return {QString::fromLatin1(table), {id(), text(col, size)}, {}};
}

// A lookup list whose texts the boxes of its column offer to pick from.
TableDef pickList(TableDef table)
{
    table.pickList = true;
    return table;
}

// Names a clerk knows: tables by what they hold, columns by the captions of
// the windows that show them.

struct TableName {
    // The dictionary name of the table, compared exactly (case-sensitively) in nameAll.
    const char *table;
    // The untranslated caption; QT_TRANSLATE_NOOP in the CopyCheck context marks it for the
    // translation tools while the array keeps the source text.
    const char *name;
};

// One entry for each of the tables build() pushes; a table without an entry would keep a nullptr
// caption.
const TableName TableNames[] = {
    {"TbRental", QT_TRANSLATE_NOOP("CopyCheck", "出租登记")},
    {"TbSale", QT_TRANSLATE_NOOP("CopyCheck", "出售登记")},
    {"TbQRental", QT_TRANSLATE_NOOP("CopyCheck", "求租登记")},
    {"TbQBuy", QT_TRANSLATE_NOOP("CopyCheck", "求购登记")},
    {"TbUser", QT_TRANSLATE_NOOP("CopyCheck", "用户")},
    {"TbRes", QT_TRANSLATE_NOOP("CopyCheck", "用户权限")},
    {"TbLog", QT_TRANSLATE_NOOP("CopyCheck", "操作日志")},
    {"TbBranch", QT_TRANSLATE_NOOP("CopyCheck", "分店")},
    {"TbSetings", QT_TRANSLATE_NOOP("CopyCheck", "系统选项")},
    {"TbVersion", QT_TRANSLATE_NOOP("CopyCheck", "版本信息")},
    {"TbCompanyInfo", QT_TRANSLATE_NOOP("CopyCheck", "企业信息")},
    {"TbFee", QT_TRANSLATE_NOOP("CopyCheck", "佣金比例")},
    {"TbStyle", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“房型”")},
    {"TbDirection", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“房屋朝向”")},
    {"TbArea", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“区域”")},
    {"TbFitment", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“装修情况”")},
    {"TbEquip", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“房屋设施”")},
    {"TbAmbience", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“周围环境”")},
    {"TbPropertyId", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“产权证头”")},
    {"TbPropertyType", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“产别”")},
    {"TbBank", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“贷款银行登记”")},
    {"TbPayMode", QT_TRANSLATE_NOOP("CopyCheck", "基础数据“付款方式”")},
};

// A column's caption, either for one named table or, with table null, for the same-named column of
// every register and for ID in every table (see nameAll).
struct Caption {
    const char *table; ///< nullptr: every register
    // Compared exactly with the column's dictionary spelling.
    const char *column;
    const char *caption;
};

// The registers' boxes are labelled alike; where two boxes of one window
// share a label (the owner's and the tenant's telephone), the message says
// whose it is.
const Caption Captions[] = {
    {nullptr, "ID", QT_TRANSLATE_NOOP("CopyCheck", "编号")},
    {nullptr, "SJH", QT_TRANSLATE_NOOP("CopyCheck", "收件号")},
    {nullptr, "FWDZ", QT_TRANSLATE_NOOP("CopyCheck", "房屋地址")},
    {nullptr, "DGDZ", QT_TRANSLATE_NOOP("CopyCheck", "大概地址")},
    {nullptr, "JZMJ", QT_TRANSLATE_NOOP("CopyCheck", "建筑面积")},
    {"TbSale", "JZMJ", QT_TRANSLATE_NOOP("CopyCheck", "面积")},
    {"TbQBuy", "JZMJ", QT_TRANSLATE_NOOP("CopyCheck", "面积")},
    {nullptr, "FX", QT_TRANSLATE_NOOP("CopyCheck", "房型")},
    {nullptr, "CX", QT_TRANSLATE_NOOP("CopyCheck", "朝向")},
    {nullptr, "LC", QT_TRANSLATE_NOOP("CopyCheck", "楼层")},
    {nullptr, "ZLC", QT_TRANSLATE_NOOP("CopyCheck", "总楼层")},
    {nullptr, "ZJ", QT_TRANSLATE_NOOP("CopyCheck", "租金")},
    {nullptr, "QY", QT_TRANSLATE_NOOP("CopyCheck", "区域")},
    {nullptr, "JGRQ", QT_TRANSLATE_NOOP("CopyCheck", "竣工日期")},
    {nullptr, "CQZH", QT_TRANSLATE_NOOP("CopyCheck", "产权证号")},
    {nullptr, "FWSS", QT_TRANSLATE_NOOP("CopyCheck", "房屋设施")},
    {nullptr, "ZXQK", QT_TRANSLATE_NOOP("CopyCheck", "装修情况")},
    {nullptr, "JTQK", QT_TRANSLATE_NOOP("CopyCheck", "交通情况")},
    {nullptr, "JFRQ", QT_TRANSLATE_NOOP("CopyCheck", "交房日期")},
    {nullptr, "ZWHJ", QT_TRANSLATE_NOOP("CopyCheck", "周围环境")},
    {nullptr, "LXR", QT_TRANSLATE_NOOP("CopyCheck", "联系人")},
    {nullptr, "LXRDH1", QT_TRANSLATE_NOOP("CopyCheck", "联系人电话")},
    {nullptr, "LXRDH2", QT_TRANSLATE_NOOP("CopyCheck", "联系人第二电话")},
    {nullptr, "LXRSFZH", QT_TRANSLATE_NOOP("CopyCheck", "身份证号码")},
    {nullptr, "CZFBZ1", QT_TRANSLATE_NOOP("CopyCheck", "出租备注")},
    {nullptr, "GGFB", QT_TRANSLATE_NOOP("CopyCheck", "公告发布")},
    {nullptr, "YS", QT_TRANSLATE_NOOP("CopyCheck", "钥匙")},
    {nullptr, "SSFD", QT_TRANSLATE_NOOP("CopyCheck", "所属分店")},
    {nullptr, "FXT", QT_TRANSLATE_NOOP("CopyCheck", "看房型图")},
    {nullptr, "LRR", QT_TRANSLATE_NOOP("CopyCheck", "录入人")},
    {nullptr, "LRRQ", QT_TRANSLATE_NOOP("CopyCheck", "录入日期")},
    {nullptr, "BJR", QT_TRANSLATE_NOOP("CopyCheck", "编辑人")},
    {nullptr, "BJRQ", QT_TRANSLATE_NOOP("CopyCheck", "编辑日期")},
    {nullptr, "CZRXM", QT_TRANSLATE_NOOP("CopyCheck", "承租人姓名")},
    {nullptr, "CZRLXDH", QT_TRANSLATE_NOOP("CopyCheck", "承租人联系电话")},
    {nullptr, "CZRSFZH", QT_TRANSLATE_NOOP("CopyCheck", "承租人身份证号码")},
    {nullptr, "CZJG", QT_TRANSLATE_NOOP("CopyCheck", "承租价格")},
    {nullptr, "CZRQ", QT_TRANSLATE_NOOP("CopyCheck", "承租日期")},
    {nullptr, "CZJZRQ", QT_TRANSLATE_NOOP("CopyCheck", "承租截止日期")},
    {nullptr, "CZFBZ2", QT_TRANSLATE_NOOP("CopyCheck", "承租备注")},
    {nullptr, "ZTW", QT_TRANSLATE_NOOP("CopyCheck", "状态位")},
    {nullptr, "SLR", QT_TRANSLATE_NOOP("CopyCheck", "受理人")},
    {nullptr, "SLRQ", QT_TRANSLATE_NOOP("CopyCheck", "受理日期")},
    {nullptr, "HTH", QT_TRANSLATE_NOOP("CopyCheck", "合同号")},
    {nullptr, "YJJE", QT_TRANSLATE_NOOP("CopyCheck", "佣金金额")},
    {nullptr, "GZBJBZ", QT_TRANSLATE_NOOP("CopyCheck", "跟踪报警标志")},
    {nullptr, "GZBJRQ", QT_TRANSLATE_NOOP("CopyCheck", "跟踪报警日期")},
    {nullptr, "CB", QT_TRANSLATE_NOOP("CopyCheck", "产别")},
    {nullptr, "SJ", QT_TRANSLATE_NOOP("CopyCheck", "售价")},
    {nullptr, "SYNX", QT_TRANSLATE_NOOP("CopyCheck", "使用年限")},
    {nullptr, "CSFBZ", QT_TRANSLATE_NOOP("CopyCheck", "出售备注")},
    {nullptr, "GMRXM", QT_TRANSLATE_NOOP("CopyCheck", "购买人姓名")},
    {nullptr, "GMRLXDH", QT_TRANSLATE_NOOP("CopyCheck", "购买人联系电话")},
    {nullptr, "GMRSFZH", QT_TRANSLATE_NOOP("CopyCheck", "购买人身份证号码")},
    {nullptr, "GMJG", QT_TRANSLATE_NOOP("CopyCheck", "购买价格")},
    {nullptr, "GMRQ", QT_TRANSLATE_NOOP("CopyCheck", "购买日期")},
    {nullptr, "GMFBZ", QT_TRANSLATE_NOOP("CopyCheck", "购买备注")},
    {nullptr, "BZ", QT_TRANSLATE_NOOP("CopyCheck", "备注")},
    {"TbUser", "YHDM", QT_TRANSLATE_NOOP("CopyCheck", "用户代码")},
    {"TbUser", "YHXM", QT_TRANSLATE_NOOP("CopyCheck", "用户登录名")},
    {"TbUser", "YHMM", QT_TRANSLATE_NOOP("CopyCheck", "用户密码")},
    {"TbUser", "SSFD", QT_TRANSLATE_NOOP("CopyCheck", "所属分店")},
    {"TbRes", "ZYMC", QT_TRANSLATE_NOOP("CopyCheck", "功能名称")},
    {"TbRes", "LLQX", QT_TRANSLATE_NOOP("CopyCheck", "浏览权限")},
    {"TbRes", "XZQX", QT_TRANSLATE_NOOP("CopyCheck", "新增权限")},
    {"TbRes", "XGQX", QT_TRANSLATE_NOOP("CopyCheck", "修改权限")},
    {"TbRes", "SCQX", QT_TRANSLATE_NOOP("CopyCheck", "删除权限")},
    {"TbRes", "DYQX", QT_TRANSLATE_NOOP("CopyCheck", "打印权限")},
    {"TbRes", "DHQX", QT_TRANSLATE_NOOP("CopyCheck", "电话权限")},
    {"TbRes", "GLQX", QT_TRANSLATE_NOOP("CopyCheck", "管理权限")},
    {"TbRes", "Sort", QT_TRANSLATE_NOOP("CopyCheck", "排列顺序")},
    {"TbRes", "YHID", QT_TRANSLATE_NOOP("CopyCheck", "所属用户")},
    {"TbLog", "CZSJ", QT_TRANSLATE_NOOP("CopyCheck", "操作时间")},
    {"TbLog", "CZHD", QT_TRANSLATE_NOOP("CopyCheck", "操作活动")},
    {"TbLog", "CZRY", QT_TRANSLATE_NOOP("CopyCheck", "操作人员")},
    {"TbLog", "XXQK", QT_TRANSLATE_NOOP("CopyCheck", "操作详细情况")},
    {"TbBranch", "FDMC", QT_TRANSLATE_NOOP("CopyCheck", "分店名称")},
    {"TbBranch", "FDDZ", QT_TRANSLATE_NOOP("CopyCheck", "分店地址")},
    {"TbBranch", "FDDH", QT_TRANSLATE_NOOP("CopyCheck", "分店电话")},
    {"TbSetings", "ZDSJH", QT_TRANSLATE_NOOP("CopyCheck", "系统自动产生收件号")},
    {"TbSetings", "WLTXZ", QT_TRANSLATE_NOOP("CopyCheck", "网络通行证")},
    {"TbSetings", "XSLJ", QT_TRANSLATE_NOOP("CopyCheck", "在软件标题条显示数据文件目录")},
    {"TbSetings", "CZRZ", QT_TRANSLATE_NOOP("CopyCheck", "自动记录每个用户的操作情况")},
    {"TbVersion", "BBH", QT_TRANSLATE_NOOP("CopyCheck", "版本号")},
    {"TbVersion", "FBRQ", QT_TRANSLATE_NOOP("CopyCheck", "升级日期")},
    {"TbCompanyInfo", "QYMC", QT_TRANSLATE_NOOP("CopyCheck", "企业名称")},
    {"TbCompanyInfo", "QYDZ", QT_TRANSLATE_NOOP("CopyCheck", "企业地址")},
    {"TbCompanyInfo", "LXDH", QT_TRANSLATE_NOOP("CopyCheck", "联系电话")},
    {"TbCompanyInfo", "WZ", QT_TRANSLATE_NOOP("CopyCheck", "网址")},
    {"TbCompanyInfo", "DZYJ", QT_TRANSLATE_NOOP("CopyCheck", "电子邮件")},
    {"TbFee", "CSMC", QT_TRANSLATE_NOOP("CopyCheck", "参数名称")},
    {"TbFee", "CSZ", QT_TRANSLATE_NOOP("CopyCheck", "参数值(%)")},
    {"TbStyle", "FX", QT_TRANSLATE_NOOP("CopyCheck", "房型")},
    {"TbDirection", "CX", QT_TRANSLATE_NOOP("CopyCheck", "房屋朝向")},
    {"TbArea", "QY", QT_TRANSLATE_NOOP("CopyCheck", "区域")},
    {"TbFitment", "ZXQK", QT_TRANSLATE_NOOP("CopyCheck", "装修情况")},
    {"TbEquip", "FWSS", QT_TRANSLATE_NOOP("CopyCheck", "房屋设施")},
    {"TbAmbience", "ZWHJ", QT_TRANSLATE_NOOP("CopyCheck", "周围环境")},
    {"TbPropertyId", "CQZH", QT_TRANSLATE_NOOP("CopyCheck", "产权证头")},
    {"TbPropertyType", "CB", QT_TRANSLATE_NOOP("CopyCheck", "产别")},
    {"TbBank", "YHMC", QT_TRANSLATE_NOOP("CopyCheck", "银行名称")},
    {"TbPayMode", "FKFS", QT_TRANSLATE_NOOP("CopyCheck", "付款方式")},
};

// Gives every table and column of the dictionary its caption.
void nameAll(std::vector<TableDef> &tables)
{
    for (TableDef &table : tables) {
        // Exact, case-sensitive comparison with the dictionary spelling of the table name.
        for (const TableName &t : TableNames)
            if (table.name == QLatin1String(t.table))
                table.caption = t.name;
        // Table-less captions apply only to the columns of the four registers, since other tables
        // reuse names such as FX or SSFD under labels of their own.
        const bool reg = registerTables().contains(table.name);
        for (ColumnDef &column : table.columns) {
            // Entries are scanned in array order: a generic match sets the caption and the scan
            // goes on, so a later table-specific entry can still replace it. Example: TbSale's
            // JZMJ first takes the generic caption, then the TbSale entry overwrites it and ends
            // the scan.
            for (const Caption &c : Captions) {
                if (column.name != QLatin1String(c.column))
                    continue;
                // A table-specific match is final, hence the break.
                if (c.table && table.name == QLatin1String(c.table)) {
                    column.caption = c.caption;
                    break;
                }
                // ID is the one exception to the register rule, so every table's counter gets the
                // generic caption. For TbUser, which is not a register, the generic SSFD is
                // skipped here and the TbUser entry sets it instead.
                if (!c.table && (reg || column.name == QLatin1String("ID")))
                    column.caption = c.caption;
            }
        }
    }
}

// Single-column indexes that every register gets, one on the receipt number and one on the entry
// date.
const QStringList registerIndexes = {QStringLiteral("SJH"), QStringLiteral("LRRQ")};
// The searches of offers ask for one state, entries since a date, in receipt
// order with the key breaking ties: this index gives the rows of a state in
// that order, and holds the date too, so the engine pages and counts them
// without sorting or reading rows it does not show.
const QString OfferStateIndex = QStringLiteral("ZTW,SJH,ID,LRRQ");
// The same for the searches re-sorted by the price (租金, 售价), the sort a
// clerk asks for most after the receipt number.
const QString RentalPriceIndex = QStringLiteral("ZTW,ZJ,ID,LRRQ");
const QString SalePriceIndex = QStringLiteral("ZTW,SJ,ID,LRRQ");
// Counting the rows of a state entered since a day: the narrowest index
// that answers it, read without touching a row. It holds the entry day (an
// expression), not LRRQ itself, so only a count asking for that day can use
// it: over LRRQ the engine would take it for the searches' pages as well and
// sort every row of the state for each page, where the indexes above give
// them in order. LRRQ itself comes last, so the count reads no row.
const QString StateDayIndex = QStringLiteral("ZTW,LRRQ");

// The push order is the dictionary's order: tables(), createAll and pickListColumns all follow it.
// The registers' column sets overlap but differ (TbSale has no ZJ, TbQRental no CB or SJ), so each
// table's index list names only columns that table has.
std::vector<TableDef> build()
{
    std::vector<TableDef> t;
    // Only TbRental also indexes GZBJRQ on its own, next to the receipt, state, price and
    // state-day indexes.
    t.push_back(
        {QStringLiteral("TbRental"),
         {id(),
          text("SJH", 10),
          text("FWDZ", 100),
          text("DGDZ", 100),
          money("JZMJ"),
          text("FX", 20),
          text("CX", 20),
          integer("LC"),
          integer("ZLC"),
          money("ZJ"),
          text("QY", 20),
          date("JGRQ"),
          text("CQZH", 50),
          text("FWSS", 200),
          text("ZXQK", 100),
          text("JTQK", 100),
          date("JFRQ"),
          text("ZWHJ", 200),
          text("LXR", 50),
          text("LXRDH1", 40),
          text("LXRDH2", 40),
          text("LXRSFZH", 20),
          text("CZFBZ1", 200),
          bit("GGFB"),
          bit("YS"),
          text("SSFD", 50),
          memo("FXT"),
          text("LRR", 20),
          date("LRRQ"),
          date("BJRQ"),
          text("BJR", 20),
          text("CZRXM", 20),
          text("CZRLXDH", 20),
          text("CZRSFZH", 20),
          money("CZJG"),
          date("CZRQ"),
          date("CZJZRQ"),
          text("CZFBZ2", 200),
          text("ZTW", 2),
          text("SLR", 20),
          date("SLRQ"),
          text("HTH", 20),
          money("YJJE"),
          bit("GZBJBZ"),
          date("GZBJRQ")},
         registerIndexes + QStringList{OfferStateIndex, RentalPriceIndex, StateDayIndex, QStringLiteral("GZBJRQ")}});
    // TbSale's price column is SJ, so it takes SalePriceIndex where TbRental takes the rental one.
    t.push_back({QStringLiteral("TbSale"),
                 {id(),
                  text("SJH", 10),
                  text("FWDZ", 100),
                  text("DGDZ", 100),
                  money("JZMJ"),
                  text("FX", 20),
                  text("CX", 20),
                  integer("LC"),
                  integer("ZLC"),
                  text("CB", 20),
                  money("SJ"),
                  text("QY", 20),
                  date("JGRQ"),
                  money("SYNX"),
                  text("CQZH", 50),
                  text("FWSS", 200),
                  text("ZXQK", 100),
                  text("JTQK", 100),
                  date("JFRQ"),
                  text("ZWHJ", 200),
                  text("LXR", 50),
                  text("LXRDH1", 40),
                  text("LXRDH2", 40),
                  text("LXRSFZH", 20),
                  text("CSFBZ", 200),
                  bit("GGFB"),
                  bit("YS"),
                  text("SSFD", 50),
                  memo("FXT"),
                  text("BJR", 20),
                  date("BJRQ"),
                  text("LRR", 20),
                  date("LRRQ"),
                  text("GMRXM", 20),
                  text("GMRLXDH", 20),
                  text("GMRSFZH", 20),
                  money("GMJG"),
                  date("GMRQ"),
                  text("GMFBZ", 200),
                  text("ZTW", 2),
                  text("SLR", 20),
                  date("SLRQ"),
                  text("HTH", 20),
                  money("YJJE")},
                 registerIndexes + QStringList{OfferStateIndex, SalePriceIndex, StateDayIndex}});
    // The two request registers have no ZTW column, so they get only the receipt-number and
    // entry-date indexes, with no state, price or state-day index.
    t.push_back({QStringLiteral("TbQRental"),
                 {id(),
                  text("SJH", 10),
                  text("FWDZ", 100),
                  text("DGDZ", 100),
                  money("JZMJ"),
                  text("FX", 20),
                  text("CX", 20),
                  integer("LC"),
                  money("ZJ"),
                  text("QY", 20),
                  text("FWSS", 200),
                  text("ZXQK", 100),
                  text("JTQK", 100),
                  text("ZWHJ", 200),
                  text("LXR", 50),
                  text("LXRDH1", 40),
                  text("LXRDH2", 40),
                  text("LXRSFZH", 20),
                  text("BZ", 200),
                  text("BJR", 20),
                  date("BJRQ"),
                  text("LRR", 20),
                  date("LRRQ"),
                  text("SSFD", 50)},
                 registerIndexes});
    t.push_back({QStringLiteral("TbQBuy"),
                 {id(),
                  text("SJH", 10),
                  text("FWDZ", 100),
                  text("DGDZ", 100),
                  money("JZMJ"),
                  text("FX", 20),
                  text("CX", 20),
                  integer("LC"),
                  text("CB", 20),
                  money("SJ"),
                  text("QY", 20),
                  date("JGRQ"),
                  money("SYNX"),
                  text("FWSS", 200),
                  text("ZXQK", 100),
                  text("JTQK", 100),
                  text("ZWHJ", 200),
                  text("LXR", 50),
                  text("LXRDH1", 40),
                  text("LXRDH2", 40),
                  text("LXRSFZH", 20),
                  text("BZ", 200),
                  text("BJR", 20),
                  date("BJRQ"),
                  text("LRR", 20),
                  date("LRRQ"),
                  text("SSFD", 50)},
                 registerIndexes});
    // YHMM holds a salted password hash, hence its room.
    t.push_back({QStringLiteral("TbUser"),
                 {id(), text("YHDM", 20), text("YHXM", 20), text("YHMM", 200), text("SSFD", 50)},
                 {}});
    // Every rights column is NOT NULL, so createTableSql gives each one DEFAULT 0; YHID, the
    // owning user's ID (see fillBlankContent), is the only indexed column.
    t.push_back({QStringLiteral("TbRes"),
                 {id(), text("ZYMC", 20, true), integer("LLQX", true), integer("XZQX", true), integer("XGQX", true),
                  integer("SCQX", true), integer("DYQX", true), integer("DHQX", true), integer("GLQX", true),
                  integer("Sort", true), integer("YHID", true)},
                 {QStringLiteral("YHID")}});
    // CZSJ is a not-null Date, which createTableSql defaults to an empty string rather than 0.
    t.push_back({QStringLiteral("TbLog"),
                 {id(), date("CZSJ", true), text("CZHD", 20, true), text("CZRY", 20, true), text("XXQK", 255, true)},
                 {QStringLiteral("CZSJ")}});
    t.push_back({QStringLiteral("TbBranch"), {id(), text("FDMC", 50), text("FDDZ", 100), text("FDDH", 40)}, {}});
    // The three integer switches are NOT NULL and default to 0; the table name keeps this spelling
    // in every statement that uses it.
    t.push_back({QStringLiteral("TbSetings"),
                 {id(), integer("ZDSJH", true), text("WLTXZ", 15), integer("XSLJ", true), integer("CZRZ", true)},
                 {}});
    t.push_back({QStringLiteral("TbVersion"), {id(), text("BBH", 20), date("FBRQ")}, {}});
    t.push_back({QStringLiteral("TbCompanyInfo"),
                 {id(), text("QYMC", 100), text("QYDZ", 100), text("LXDH", 40), text("WZ", 100), text("DZYJ", 100)},
                 {}});
    // The fee rows are not created here but by fillBlankContent, with fixed IDs 2 and 3.
    t.push_back({QStringLiteral("TbFee"), {id(), text("CSMC", 50), money("CSZ")}, {}});
    // Six of the ten lookups are pick lists; TbEquip, TbAmbience, TbBank and TbPayMode stay plain
    // lookups, so pickListSql finds nothing for their columns.
    t.push_back(pickList(lookup("TbStyle", "FX", 20)));
    t.push_back(pickList(lookup("TbDirection", "CX", 20)));
    t.push_back(pickList(lookup("TbArea", "QY", 20)));
    t.push_back(pickList(lookup("TbFitment", "ZXQK", 100)));
    t.push_back(lookup("TbEquip", "FWSS", 50));
    t.push_back(lookup("TbAmbience", "ZWHJ", 50));
    t.push_back(pickList(lookup("TbPropertyId", "CQZH", 50)));
    t.push_back(pickList(lookup("TbPropertyType", "CB", 20)));
    t.push_back(lookup("TbBank", "YHMC", 50));
    t.push_back(lookup("TbPayMode", "FKFS", 50));
    // Captions are attached last, in place, once every table and column exists.
    nameAll(t);
    return t;
}

} // namespace

// Built on the first call; C++ initialises a function-local static exactly once, even when several
// threads call at the same time.
const std::vector<TableDef> &tables()
{
    static const std::vector<TableDef> all = build();
    return all;
}

// Case-insensitive linear search; the result points into the static vector, or is nullptr when no
// table matches.
const TableDef *table(const QString &name)
{
    for (const TableDef &t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// nullptr when either the table or the column is unknown.
const ColumnDef *column(const QString &tableName, const QString &columnName)
{
    const TableDef *t = table(tableName);
    return t ? t->column(columnName) : nullptr;
}

// The first pick-list table whose text column matches supplies the statement, which names the
// column and the table in the dictionary's spelling. Example: "fx" gives SELECT FX AS TXT FROM
// TbStyle, while "FWSS" gives an empty Sql because TbEquip is not a pick list.
Sql pickListSql(const QString &columnName)
{
    for (const TableDef &t : tables())
        if (t.pickList && t.columns.size() == 2 && t.columns[1].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return Sql(QStringLiteral("SELECT %1 AS TXT FROM %2").arg(t.columns[1].name, t.name));
    return Sql();
}

// Reads columns[1] of each pick-list table, all of them built by lookup, which gives FX, CX, QY,
// ZXQK, CQZH and CB in that order.
QStringList pickListColumns()
{
    QStringList columns;
    for (const TableDef &t : tables())
        if (t.pickList)
            columns << t.columns[1].name;
    return columns;
}

// Returns 0 for an unknown table or column and for any column that is not Text, Memo included.
int textSize(const QString &tableName, const QString &columnName)
{
    const ColumnDef *c = column(tableName, columnName);
    return c && c->type == ColType::Text ? c->size : 0;
}

// Counter becomes SQLite's autoincrementing row key. SQLite does not enforce the n in TEXT(n), so
// that size matters only to callers of textSize. The return after the switch is reached only for a
// value outside the listed enumerators.
QString declaredType(const ColumnDef &col)
{
    switch (col.type) {
    case ColType::Counter:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColType::Integer:
        return QStringLiteral("INTEGER");
    case ColType::Money:
        return QStringLiteral("MONEY");
    case ColType::Date:
        return QStringLiteral("DATE");
    case ColType::Bit:
        return QStringLiteral("BIT");
    case ColType::Text:
        return QStringLiteral("TEXT(%1)").arg(col.size);
    case ColType::Memo:
        return QStringLiteral("MEMO");
    }
    return {};
}

// Joins the column definitions in dictionary order. Example: TbBranch gives CREATE TABLE TbBranch
// (ID INTEGER PRIMARY KEY AUTOINCREMENT,FDMC TEXT(50),FDDZ TEXT(100),FDDH TEXT(40)). The statement
// has no IF NOT EXISTS, so it fails on a file that already has the table.
QString createTableSql(const TableDef &t)
{
    QStringList cols;
    for (const ColumnDef &c : t.columns) {
        QString def = c.name + QLatin1Char(' ') + declaredType(c);
        if (c.notNull) {
            // SQLite needs a default to add such a column to a filled table later.
            def += c.type == ColType::Text || c.type == ColType::Date ? QStringLiteral(" NOT NULL DEFAULT ''")
                                                                      : QStringLiteral(" NOT NULL DEFAULT 0");
        }
        cols << def;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QLatin1Char(',')));
}

// One statement per entry of indexed, named Ix plus the table plus the entry with its commas
// turned into underscores. Example: OfferStateIndex on TbRental gives CREATE INDEX IF NOT EXISTS
// IxTbRentalZTW_SJH_ID_LRRQ ON TbRental (ZTW,SJH,ID,LRRQ).
QStringList createIndexSql(const TableDef &t)
{
    QStringList out;
    // StateDayIndex only selects the special case: its name still comes from ZTW,LRRQ, but its
    // columns become ZTW, then RegisterCounts' entry-day expression, then LRRQ.
    for (const QString &c : t.indexed)
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS Ix%1%2 ON %1 (%3)")
                   .arg(t.name, QString(c).replace(QLatin1Char(','), QLatin1Char('_')),
                        c == StateDayIndex ? QStringLiteral("ZTW,%1,LRRQ").arg(RegisterCounts::entryDayExpression())
                                           : c);
    return out;
}

// Matches the table name ignoring case but writes each entry's own spelling. TbRental and TbSale
// get two indexes each, TbQRental and TbQBuy one each, and any other table none.
QStringList statisticsIndexSql(const QString &table)
{
    // Who entered a row, when, and its receipt number (counted, so it must
    // be there): one clerk's registrations of a period.
    static const QString entered = QStringLiteral("(LRR,LRRQ,SJH)");
    // The houses let or sold: who handled the deal and when, the state, the
    // receipt number and the commission added up. The handler comes first so
    // that the names can be looked up one after the other, and so that no
    // search by state takes it for a state index.
    static const QString deals = QStringLiteral("(SLR,SLRQ,ZTW,SJH,YJJE)");
    // definition refers to one of the static strings above; both those strings and the array are
    // function statics, initialised in declaration order, so the strings exist before the array
    // refers to them.
    struct Ix {
        const char *table, *name;
        const QString &definition;
    };
    static const Ix indexes[] = {
        {"TbRental", "IxStatTbRentalEntered", entered},   {"TbRental", "IxStatTbRentalDeals", deals},
        {"TbSale", "IxStatTbSaleEntered", entered},       {"TbSale", "IxStatTbSaleDeals", deals},
        {"TbQRental", "IxStatTbQRentalEntered", entered}, {"TbQBuy", "IxStatTbQBuyEntered", entered},
    };
    QStringList out;
    for (const Ix &ix : indexes)
        if (table.compare(QLatin1String(ix.table), Qt::CaseInsensitive) == 0)
            out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 %3")
                       .arg(QLatin1String(ix.name), QLatin1String(ix.table), ix.definition);
    return out;
}

// Tables are created in dictionary order, each followed by its own indexes and its statistics
// indexes. All of it runs inside one transaction, committed only after the last statement has run.
void createAll(Database &db)
{
    Transaction tx(db);
    for (const TableDef &t : tables()) {
        db.execute(Sql(createTableSql(t)));
        for (const QString &ix : createIndexSql(t) + statisticsIndexSql(t.name))
            db.execute(Sql(ix));
    }
    tx.commit();
}

// The administrator is user 1. The three rights rows point to that user through YHID=1, each with
// every right set to 1 and with Sort 1 to 3 taken from the loop index. TbCompanyInfo gets only ID
// 1, so its other columns stay NULL, and the fee rows take fixed IDs 2 and 3.
void fillBlankContent(Database &db)
{
    Transaction tx(db);
    db.execute(
        Sql(QStringLiteral("INSERT INTO TbVersion (BBH, FBRQ) VALUES (?, ?)"), {CurrentBuild, QDate::currentDate()}));
    // Switches ZDSJH and XSLJ on (1), leaves CZRZ off (0) and WLTXZ NULL.
    db.execute(Sql("INSERT INTO TbSetings (ZDSJH, WLTXZ, XSLJ, CZRZ) VALUES (1, NULL, 1, 0)"));
    db.execute(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHDM, YHXM, YHMM, SSFD) VALUES (1, ?, ?, '', NULL)"),
                   {QStringLiteral("admin"), QStringLiteral("admin")}));
    const QStringList groups = {QStringLiteral("房屋出租"), QStringLiteral("房屋出售"), QStringLiteral("求租求购")};
    for (int i = 0; i < groups.size(); ++i)
        db.execute(Sql(QStringLiteral("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                                      "VALUES (?,1,1,1,1,1,1,1,?,1)"),
                       {groups[i], i + 1}));
    db.execute(Sql("INSERT INTO TbCompanyInfo (ID) VALUES (1)"));
    db.execute(
        Sql(QStringLiteral("INSERT INTO TbFee (ID, CSMC, CSZ) VALUES (2, ?, 2.0)"), {QStringLiteral("出售佣金比例")}));
    db.execute(
        Sql(QStringLiteral("INSERT INTO TbFee (ID, CSMC, CSZ) VALUES (3, ?, 50.0)"), {QStringLiteral("出租佣金比例")}));
    tx.commit();
}

// Builds a new list on every call, in the order build() pushes these tables; nameAll calls it once
// per table.
QStringList registerTables()
{
    return {QStringLiteral("TbRental"), QStringLiteral("TbSale"), QStringLiteral("TbQRental"),
            QStringLiteral("TbQBuy")};
}

} // namespace Schema
} // namespace brel
