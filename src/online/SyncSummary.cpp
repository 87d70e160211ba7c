#include "online/SyncSummary.h"

#include "datastore/ContactFields.h"
#include "datastore/Globalvar.h"
#include "datastore/Replica.h"
#include "search/RegisterSearchForm.h"

#include <QCoreApplication>
#include <QDir>

namespace brel {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("brel::SyncSummary", text); }

} // namespace

QString SyncTableName(const QString &table)
{
    static const QMap<QString, const char *> names = {
        {QStringLiteral("TbRental"), QT_TRANSLATE_NOOP("brel::SyncSummary", "出租登记")},
        {QStringLiteral("TbSale"), QT_TRANSLATE_NOOP("brel::SyncSummary", "出售登记")},
        {QStringLiteral("TbQRental"), QT_TRANSLATE_NOOP("brel::SyncSummary", "求租登记")},
        {QStringLiteral("TbQBuy"), QT_TRANSLATE_NOOP("brel::SyncSummary", "求购登记")},
        {QStringLiteral("TbUser"), QT_TRANSLATE_NOOP("brel::SyncSummary", "用户")},
        {QStringLiteral("TbRes"), QT_TRANSLATE_NOOP("brel::SyncSummary", "用户权限")},
        {QStringLiteral("TbBranch"), QT_TRANSLATE_NOOP("brel::SyncSummary", "分店")},
        {QStringLiteral("TbCompanyInfo"), QT_TRANSLATE_NOOP("brel::SyncSummary", "公司信息")},
        {QStringLiteral("TbFee"), QT_TRANSLATE_NOOP("brel::SyncSummary", "费率")},
        {QStringLiteral("TbStyle"), QT_TRANSLATE_NOOP("brel::SyncSummary", "房型")},
        {QStringLiteral("TbDirection"), QT_TRANSLATE_NOOP("brel::SyncSummary", "朝向")},
        {QStringLiteral("TbArea"), QT_TRANSLATE_NOOP("brel::SyncSummary", "区域")},
        {QStringLiteral("TbFitment"), QT_TRANSLATE_NOOP("brel::SyncSummary", "装修情况")},
        {QStringLiteral("TbEquip"), QT_TRANSLATE_NOOP("brel::SyncSummary", "房屋设施")},
        {QStringLiteral("TbAmbience"), QT_TRANSLATE_NOOP("brel::SyncSummary", "周围环境")}};
    const char *name = names.value(table);
    return name ? tr(name) : table;
}

QString SyncFieldCaption(const QString &table, const QString &column)
{
    Q_UNUSED(table)
    return TRegisterSearchFm::FieldCaption(column);
}

QString SyncShownValue(const QString &column, const QString &value)
{
    if (CurrentUser.Id != 1 && (ContactFields().contains(column) || column == QLatin1String("FWDZ")))
        return Starred(value);
    return value;
}

QString SyncSummaryText(const SyncOutcome &outcome)
{
    QStringList lines;
    const SyncResult &r = outcome.exchanged;
    if (r.tables.isEmpty())
        lines << tr("两边的数据已经一致，没有需要交换的记录。");
    for (auto it = r.tables.cbegin(); it != r.tables.cend(); ++it) {
        const TableExchange &t = it.value();
        lines << tr("%1：收到 %2 条，发出 %3 条，本店删除 %4 条，共享数据删除 %5 条")
                     .arg(SyncTableName(it.key()))
                     .arg(t.received)
                     .arg(t.sent)
                     .arg(t.deletedHere)
                     .arg(t.deletedThere);
    }
    if (!r.receipts.isEmpty()) {
        lines << tr("收件号重复，已重新编号 %1 个：").arg(r.receipts.size());
        for (const ReceiptChange &c : r.receipts)
            lines << tr("    %1 “%2”改为“%3”").arg(SyncTableName(c.table), c.oldNo, c.newNo);
    }
    if (!r.conflictNotes.isEmpty()) {
        lines << tr("两边都修改过的内容 %1 处（保留较晚的修改，被替换的值记入冲突记录和操作日志）：").arg(r.conflictNotes.size());
        for (const ConflictNote &n : r.conflictNotes)
            lines << tr("    %1 %2 %3：保留“%4”（%5），替换“%6”")
                         .arg(SyncTableName(n.table), n.receipt, SyncFieldCaption(n.table, n.field),
                              SyncShownValue(n.field, n.kept), n.workingWon ? tr("本店的修改") : tr("其他分店的修改"),
                              SyncShownValue(n.field, n.lost));
    }
    if (!outcome.backupPath.isEmpty())
        lines << tr("同步前的数据文件已备份到：%1").arg(QDir::toNativeSeparators(outcome.backupPath));
    return lines.join(QLatin1Char('\n'));
}

} // namespace brel
