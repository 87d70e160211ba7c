/*
 * Turns a finished synchronisation into readable lines, and stars contact values for every user
 * except Id 1.
 */
#include "online/SyncSummary.h"

#include "datastore/Captions.h"
#include "datastore/ContactFields.h"
#include "datastore/Globalvar.h"
#include "datastore/Replica.h"

#include <QCoreApplication>
#include <QDir>

namespace brel {

namespace {

QString tr(const char *text)
{
    // Free functions have no tr of their own; this gives their strings the translation context
    // brel::SyncSummary.
    return QCoreApplication::translate("brel::SyncSummary", text);
}

} // namespace

QString syncShownValue(const QString &column, const QString &value)
{
    // FWDZ is starred along with the contact fields; user Id 1 sees every value plain.
    if (CurrentUser.Id != 1 && (contactFields().contains(column) || column == QLatin1String("FWDZ")))
        return starred(value);
    return value;
}

QString syncSummaryText(const SyncOutcome &outcome)
{
    QStringList lines;
    const SyncResult &r = outcome.exchanged;
    // This line does not end the summary: receipt, conflict and backup lines can still follow.
    if (r.tables.isEmpty())
        lines << tr("两边的数据已经一致，没有需要交换的记录。");
    // In the order of the shared tables: the registers first, then the lists.
    for (const QString &table : replicatedTables()) {
        // Tables the run did not touch are skipped, and a table missing from replicatedTables is
        // never listed.
        if (!r.tables.contains(table))
            continue;
        const TableExchange &t = r.tables.value(table);
        lines << tr("%1：收到 %2 条，发出 %3 条，本店删除 %4 条，共享数据删除 %5 条")
                     .arg(tableCaption(table))
                     .arg(t.received)
                     .arg(t.sent)
                     .arg(t.deletedHere)
                     .arg(t.deletedThere);
    }
    if (!r.receipts.isEmpty()) {
        lines << tr("收件号重复，已重新编号 %1 个：").arg(r.receipts.size());
        for (const ReceiptChange &c : r.receipts)
            lines << tr("    %1 “%2”改为“%3”").arg(tableCaption(c.table), c.oldNo, c.newNo);
    }
    if (!r.conflictNotes.isEmpty()) {
        lines << tr("两边都修改过的内容 %1 处（保留较晚的修改，被替换的值记入冲突记录和操作日志）：")
                     .arg(r.conflictNotes.size());
        for (const ConflictNote &n : r.conflictNotes)
            lines << tr("    %1 %2 %3：保留“%4”（%5），替换“%6”")
                         .arg(tableCaption(n.table), n.receipt, columnCaption(n.table, n.field),
                              syncShownValue(n.field, n.kept), n.workingWon ? tr("本店的修改") : tr("其他分店的修改"),
                              syncShownValue(n.field, n.lost));
    }
    if (!outcome.backupPath.isEmpty())
        lines << tr("同步前的数据文件已备份到：%1").arg(QDir::toNativeSeparators(outcome.backupPath));
    // The lines are joined with newlines and no trailing newline; an empty list gives an empty
    // string.
    return lines.join(QLatin1Char('\n'));
}

} // namespace brel
