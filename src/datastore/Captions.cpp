#include "datastore/Captions.h"

#include "datastore/Schema.h"

#include <QCoreApplication>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CopyCheck", text);
}

// Names a clerk knows: tables by what they hold, columns by the captions of
// the windows that show them.

struct TableName {
    const char *table;
    const char *name;
};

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

struct Caption {
    const char *table; ///< nullptr: every register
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

} // namespace

QString TableCaption(const QString &table)
{
    for (const TableName &t : TableNames)
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return tr(t.name);
    return table;
}

QString ColumnCaption(const QString &table, const QString &column)
{
    const bool reg = Schema::registerTables().contains(table, Qt::CaseInsensitive);
    const char *fallback = nullptr;
    for (const Caption &c : Captions) {
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) != 0)
            continue;
        if (c.table && table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0)
            return tr(c.caption);
        if (!c.table && (reg || column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0))
            fallback = c.caption;
    }
    return fallback ? tr(fallback) : column;
}

} // namespace brel
