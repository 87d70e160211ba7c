#include "datastore/ReplicaExchange.h"

#include "datastore/Captions.h"
#include "datastore/CopyCheck.h"
#include "datastore/OperationLog.h"

#include <QDateTime>
#include <QFileInfo>

#include <sqlite3.h>

namespace brel {

namespace replica {

namespace {

/// The values of a row that tell it from another, as one text: every
/// stored column but the ID (numbered apart by each file), references by
/// the identity of the row they point at.
QString valuesKey(const QString &schema, const QString &alias, const QString &table, const QStringList &cols)
{
    QStringList parts;
    for (const QString &c : cols) {
        if (c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 || secretColumn(table, c))
            continue;
        QString part = QStringLiteral("quote(%1.%2)").arg(alias, c);
        for (const Reference &r : references())
            if (r.table == table && r.column.compare(c, Qt::CaseInsensitive) == 0)
                part = QStringLiteral("quote((SELECT g.Guid FROM %1.RpRow g WHERE g.Tb='%2' AND g.RowId=%3.%4))")
                           .arg(schema, r.target, alias, c);
        parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("''") : parts.join(QStringLiteral("||char(31)||"));
}

} // namespace

void Exchange::checkpoint()
{
    if (m_callbacks.progress)
        m_callbacks.progress();
    if (m_callbacks.cancelled && m_callbacks.cancelled())
        stopped(tr("同步已取消，数据没有改变。"));
}

SyncResult Exchange::run()
{
    installLayer(m_db, QStringLiteral("main"));
    installLayer(m_db, QStringLiteral("shared"));
    m_at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m_ownId = scalar(m_db, Sql("SELECT ReplicaId FROM main.RpInfo")).toString();
    const QString peer = scalar(m_db, Sql("SELECT ReplicaId FROM shared.RpInfo")).toString();
    const qint64 peerClock = scalar(m_db, Sql("SELECT Clock FROM shared.RpInfo")).toLongLong();
    {
        auto st = m_db.prepare(Sql("SELECT PeerId, OwnSeq, PeerSeq, Clock, PeerStamp FROM main.RpInfo"));
        st->step();
        const QString stamp = st->value(4).toString();
        // Every exchange leaves a stamp of its own in the shared copy, and
        // the working file keeps the stamp it left. Another copy, this copy
        // set back to an older state, or one whose history lacks the stamp
        // (the copy met last never reached the server): no count can be
        // trusted and every row is compared.
        const bool descends =
            !stamp.isEmpty() &&
            scalar(m_db, Sql("SELECT count(*) FROM shared.RpHistory WHERE Stamp=?", {stamp})).toInt() > 0;
        m_full = st->value(0).toString() != peer || st->int64(2) > peerClock || !descends;
        if (!m_full) {
            m_ownFrom = st->int64(1);
            m_peerFrom = st->int64(2);
        }
        m_ownSeq = st->int64(3) + 1;
        m_peerSeq = peerClock + 1;
    }
    execute(Sql(QStringLiteral("PRAGMA shared.cache_size=%1").arg(ExchangeCache)));
    // The exchange's own writes are not edits: they keep the versions they carry.
    execute(Sql("UPDATE main.RpInfo SET Busy=1"));
    execute(Sql("UPDATE shared.RpInfo SET Busy=1"));
    execute(
        Sql("CREATE TEMP TABLE IF NOT EXISTS RpPlan (Guid TEXT PRIMARY KEY, Tb TEXT NOT NULL, WId INTEGER, "
            "SId INTEGER, WVer TEXT, SVer TEXT, Base TEXT, ToW INTEGER NOT NULL, Restore INTEGER NOT NULL DEFAULT 0)"));
    execute(Sql("CREATE INDEX IF NOT EXISTS temp.IxRpPlanTb ON RpPlan (Tb, ToW)"));
    execute(Sql("DELETE FROM temp.RpPlan"));
    takeBranchNumber();

    std::vector<Table> tables;
    for (const QString &t : replicatedTables()) {
        if (!tableIn(m_db, QStringLiteral("main"), t) || !tableIn(m_db, QStringLiteral("shared"), t))
            continue;
        const QStringList scols = columnsIn(m_db, QStringLiteral("shared"), t);
        Table table{t, {}};
        for (const QString &c : columnsIn(m_db, QStringLiteral("main"), t))
            if (scols.contains(c, Qt::CaseInsensitive))
                table.cols << c;
        tables.push_back(table);
    }
    // First what goes where, for every table; nothing of the registers is
    // written before the one running the exchange has agreed to deletions.
    for (const Table &t : tables) {
        checkpoint();
        planTable(t);
    }
    // What comes from the server is checked by the windows' rules before
    // any of it reaches the working file.
    for (const Table &t : tables) {
        checkpoint();
        const Outcome valid = checkCopyValues(
            m_db, QStringLiteral("shared"), t.name,
            QStringLiteral("SELECT SId FROM temp.RpPlan WHERE Tb='%1' AND ToW=1 AND SId IS NOT NULL").arg(t.name));
        if (!valid)
            throw EngineError(valid.message());
    }
    askBeforeMassDeletion();
    for (const Table &t : tables) {
        checkpoint();
        noteConflicts(t);
        applyTable(t);
    }
    freshenRestoredRows();
    for (const QString &t : Schema::registerTables())
        settleReceiptClashes(t);
    hashPlainPasswords();
    exchangeConflictList();

    execute(Sql("UPDATE main.RpInfo SET Busy=0"));
    execute(Sql("UPDATE shared.RpInfo SET Busy=0"));
    execute(Sql("DROP TABLE temp.RpPlan"));
    execute(Sql("DROP TABLE IF EXISTS temp.RpMove"));
    // A run that found nothing to do leaves both files as they were.
    if (!m_result.changedNothing() || m_result.conflicts > 0 || m_full) {
        const QString stamp = scalar(m_db, Sql("SELECT lower(hex(randomblob(16)))")).toString();
        execute(Sql("UPDATE main.RpInfo SET Clock=?, PeerId=?, OwnSeq=?, PeerSeq=?, PeerStamp=?",
                    {m_ownSeq, peer, m_ownSeq, m_peerSeq, stamp}));
        execute(Sql("UPDATE shared.RpInfo SET Clock=?", {m_peerSeq}));
        execute(Sql("INSERT INTO shared.RpHistory (Stamp) VALUES (?)", {stamp}));
        m_result.sharedChanged = true;
    }
    return m_result;
}

// Every file that meets the copy learns the branch numbers handed out so
// far; one without a number takes the next free one. Should two files hold
// the same number (the copy on the server was lost and made anew) the one
// with the larger replica id moves on to a free one.
void Exchange::takeBranchNumber()
{
    execute(Sql("INSERT OR IGNORE INTO main.RpBranch (ReplicaId, No) SELECT ReplicaId, No FROM shared.RpBranch"));
    const int own = scalar(m_db, Sql("SELECT No FROM main.RpBranch WHERE ReplicaId=?", {m_ownId})).toInt();
    const bool taken =
        own > 0 &&
        scalar(m_db, Sql("SELECT count(*) FROM main.RpBranch WHERE No=? AND ReplicaId<?", {own, m_ownId})).toInt() > 0;
    if (own == 0 || taken) {
        m_result.sharedChanged = true;
        const int next = scalar(m_db, Sql("SELECT ifnull(max(No),0)+1 FROM main.RpBranch")).toInt();
        execute(Sql("INSERT OR REPLACE INTO main.RpBranch (ReplicaId, No) VALUES (?, ?)", {m_ownId, next}));
    }
    execute(Sql("INSERT OR REPLACE INTO shared.RpBranch (ReplicaId, No) SELECT ReplicaId, No FROM main.RpBranch"));
    const int no = scalar(m_db, Sql("SELECT No FROM main.RpBranch WHERE ReplicaId=?", {m_ownId})).toInt();
    if (no >= 1 && no <= MaxBranchNumber)
        m_branch = QStringLiteral("%1").arg(no, 2, 10, QLatin1Char('0'));
}

void Exchange::planTable(const Table &t)
{
    if (m_full) {
        pairPreLayerRows(t);
        settleSameRows(t);
    }
    renumberClashes(t.name);
    if (m_full)
        adoptCopyValues(t);
    // A row the other side lacks goes across; of a row both hold in
    // different versions, the later version goes across, except that a row
    // still alive on one side wins against its deletion on the other when
    // it was changed since they last met: nothing typed is lost to a
    // deletion made elsewhere.
    const QString toWorking =
        QStringLiteral("CASE WHEN w.Guid IS NULL THEN 1 "
                       "WHEN w.RowId IS NULL AND s.RowId IS NOT NULL AND w.Ver<>w.Base AND s.Ver<>w.Base THEN 1 "
                       "WHEN s.RowId IS NULL AND w.RowId IS NOT NULL AND w.Ver<>w.Base AND s.Ver<>w.Base THEN 0 "
                       "WHEN s.Ver > w.Ver THEN 1 ELSE 0 END");
    const QString restore = QStringLiteral("CASE WHEN w.Guid IS NOT NULL AND (w.RowId IS NULL) <> (s.RowId IS NULL) "
                                           "AND w.Ver<>w.Base AND s.Ver<>w.Base THEN 1 ELSE 0 END");
    execute(Sql(QStringLiteral("INSERT INTO temp.RpPlan (Guid, Tb, WId, SId, WVer, SVer, Base, ToW, Restore) "
                               "SELECT s.Guid, s.Tb, w.RowId, s.RowId, w.Ver, s.Ver, w.Base, %1, %2 "
                               "FROM shared.RpRow s LEFT JOIN main.RpRow w ON w.Guid=s.Guid "
                               "WHERE s.Tb=? AND s.Seq>? AND (w.Guid IS NULL OR w.Ver<>s.Ver)")
                    .arg(toWorking, restore),
                {t.name, m_peerFrom}));
    const QString fromWorking =
        QStringLiteral("CASE WHEN s.Guid IS NULL THEN 0 "
                       "WHEN w.RowId IS NULL AND s.RowId IS NOT NULL AND w.Ver<>w.Base AND s.Ver<>w.Base THEN 1 "
                       "WHEN s.RowId IS NULL AND w.RowId IS NOT NULL AND w.Ver<>w.Base AND s.Ver<>w.Base THEN 0 "
                       "WHEN s.Ver > w.Ver THEN 1 ELSE 0 END");
    execute(Sql(QStringLiteral("INSERT OR IGNORE INTO temp.RpPlan (Guid, Tb, WId, SId, WVer, SVer, Base, ToW, Restore) "
                               "SELECT w.Guid, w.Tb, w.RowId, s.RowId, w.Ver, s.Ver, w.Base, %1, %2 "
                               "FROM main.RpRow w LEFT JOIN shared.RpRow s ON s.Guid=w.Guid "
                               "WHERE w.Tb=? AND w.Seq>? AND (s.Guid IS NULL OR s.Ver<>w.Ver)")
                    .arg(fromWorking, QString(restore).replace(QStringLiteral("w.Guid IS NOT NULL"),
                                                               QStringLiteral("s.Guid IS NOT NULL"))),
                {t.name, m_ownFrom}));
}

// Rows from before either file met anyone carry identities of their own.
// Two of them are one row only when every stored value is equal (copies of
// one older file); the working file's row takes the copy's identity then.
// A working row whose identity the copy uses for a row of other values (a
// file of an older build made identities from the ID and receipt number)
// takes a new one: the two rows are both kept.
void Exchange::pairPreLayerRows(const Table &t)
{
    execute(Sql("CREATE TEMP TABLE IF NOT EXISTS RpCand (Side INTEGER, Guid TEXT, K TEXT, N INTEGER)"));
    execute(Sql("CREATE INDEX IF NOT EXISTS temp.IxRpCandKey ON RpCand (Side, K, Guid)"));
    execute(Sql("CREATE INDEX IF NOT EXISTS temp.IxRpCandGuid ON RpCand (Guid)"));
    execute(Sql("CREATE TEMP TABLE IF NOT EXISTS RpGuid (Old TEXT PRIMARY KEY, New TEXT NOT NULL)"));
    execute(Sql("DELETE FROM temp.RpCand"));
    execute(Sql("DELETE FROM temp.RpGuid"));
    const QString candidates =
        QStringLiteral("INSERT INTO temp.RpCand (Side, Guid, K, N) SELECT %1, r.Guid, %2, 0 FROM %3.RpRow r JOIN %3.%4 "
                       "x ON x.ID=r.RowId "
                       "WHERE r.Tb=? AND r.Ver=? AND NOT (%6) "
                       "AND NOT EXISTS (SELECT 1 FROM %5.RpRow o WHERE o.Guid=r.Guid AND o.Ver<>?)");
    execute(
        Sql(candidates.arg(QStringLiteral("0"), valuesKey(QStringLiteral("main"), QStringLiteral("x"), t.name, t.cols),
                           QStringLiteral("main"), t.name, QStringLiteral("shared"),
                           fixedRowCondition(t.name, QStringLiteral("x"))),
            {t.name, PreLayerVersion, PreLayerVersion}));
    execute(Sql(candidates.arg(QStringLiteral("1"),
                               valuesKey(QStringLiteral("shared"), QStringLiteral("x"), t.name, t.cols),
                               QStringLiteral("shared"), t.name, QStringLiteral("main"),
                               fixedRowCondition(t.name, QStringLiteral("x"))),
                {t.name, PreLayerVersion, PreLayerVersion}));
    // Rows already one (same identity, same values) stay out of the pairing.
    execute(Sql("DELETE FROM temp.RpCand WHERE Guid IN (SELECT a.Guid FROM temp.RpCand a JOIN temp.RpCand b "
                "ON b.Guid=a.Guid AND b.K=a.K AND a.Side=0 AND b.Side=1)"));
    // Equal rows held twice on one side pair one to one, in identity order.
    execute(Sql("UPDATE temp.RpCand SET N=(SELECT count(*) FROM temp.RpCand c WHERE c.Side=RpCand.Side "
                "AND c.K=RpCand.K AND c.Guid<=RpCand.Guid)"));
    execute(Sql("INSERT INTO temp.RpGuid (Old, New) SELECT a.Guid, b.Guid FROM temp.RpCand a JOIN temp.RpCand b "
                "ON b.Side=1 AND b.K=a.K AND b.N=a.N WHERE a.Side=0 AND a.Guid<>b.Guid"));
    execute(
        Sql("INSERT OR IGNORE INTO temp.RpGuid (Old, New) SELECT a.Guid, lower(hex(randomblob(16))) FROM temp.RpCand a "
            "WHERE a.Side=0 AND NOT EXISTS (SELECT 1 FROM temp.RpCand b WHERE b.Side=1 AND b.K=a.K AND b.N=a.N) "
            "AND EXISTS (SELECT 1 FROM shared.RpRow s WHERE s.Guid=a.Guid)"));
    // Through marked identities: a row may take the identity another leaves.
    execute(Sql("UPDATE main.RpRow SET Guid='~'||Guid WHERE Guid IN (SELECT Old FROM temp.RpGuid)"));
    execute(Sql("UPDATE main.RpRow SET Guid=(SELECT g.New FROM temp.RpGuid g WHERE '~'||g.Old=RpRow.Guid) "
                "WHERE Guid IN (SELECT '~'||Old FROM temp.RpGuid)"));
}

// Rows both files hold under one identity, both never changed since the
// layer came, whose values still differ: a row the program reads by its ID
// (the administrator, the company, the fees) changed on one side before the
// files met, or a user whose password alone differs. The office's values
// in the copy stand, so a blank file joining the exchange takes them (it
// must never hand its empty administrator password to every branch) —
// except a password the copy still holds as typed (a copy of an older
// build, a blank default), which the working file's own value replaces.
// The values that give way are listed as lost.
void Exchange::settleSameRows(const Table &t)
{
    if (t.name != QLatin1String("TbUser"))
        return;
    QStringList differs;
    for (const QString &c : t.cols)
        differs << QStringLiteral("a.%1 IS NOT b.%1").arg(c);
    execute(Sql(QStringLiteral(
                    "UPDATE main.RpRow SET Ver=%1, Seq=? WHERE Tb=? AND Ver=? AND Guid IN ("
                    "SELECT w.Guid FROM main.RpRow w JOIN shared.RpRow s ON s.Guid=w.Guid "
                    "JOIN main.%2 a ON a.ID=w.RowId JOIN shared.%2 b ON b.ID=s.RowId "
                    "WHERE w.Tb=? AND w.Ver=? AND s.Ver=? AND (%3) AND ifnull(b.YHMM,'') NOT LIKE 'pbkdf2-sha256$%')")
                    .arg(newVersion(QStringLiteral("main")), t.name, differs.join(QStringLiteral(" OR "))),
                {m_ownSeq, t.name, PreLayerVersion, t.name, PreLayerVersion, PreLayerVersion}));
}

// The rest of those rows take the copy's values as they are, versions
// untouched: nothing changed in the office's data, so no other branch has
// anything to learn, and a later edit anywhere is no conflict with this.
void Exchange::adoptCopyValues(const Table &t)
{
    QStringList differs;
    for (const QString &c : t.cols)
        differs << QStringLiteral("a.%1 IS NOT b.%1").arg(c);
    std::vector<qint64> ids;
    {
        auto st = m_db.prepare(Sql(QStringLiteral("SELECT a.ID FROM main.RpRow w JOIN shared.RpRow s ON s.Guid=w.Guid "
                                                  "JOIN main.%1 a ON a.ID=w.RowId JOIN shared.%1 b ON b.ID=s.RowId "
                                                  "WHERE w.Tb=? AND w.Ver=? AND s.Ver=? AND a.ID=b.ID AND (%2)")
                                       .arg(t.name, differs.join(QStringLiteral(" OR "))),
                                   {t.name, PreLayerVersion, PreLayerVersion}));
        while (st->step())
            ids.push_back(st->int64(0));
    }
    const QString list = t.cols.join(QLatin1Char(','));
    for (qint64 id : ids) {
        noteDifferences(t, QStringLiteral("shared"), id, QStringLiteral("main"), id);
        execute(Sql(
            QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) SELECT %2 FROM shared.%1 WHERE ID=?").arg(t.name, list),
            {id}));
    }
}

// The shared copy's IDs stand. A row this file shares with the copy under
// another ID (a copy of the same older row, numbered anew on the branch
// that met the copy first) takes the copy's ID; a row the copy lacks whose
// ID the copy uses for another row moves to an ID neither file has used.
// The rows that point at a moved row follow it. Every file that meets the
// copy does the same, so in the end each row has one ID everywhere.
void Exchange::renumberClashes(const QString &table)
{
    execute(
        Sql("CREATE TEMP TABLE IF NOT EXISTS RpMove (Old INTEGER PRIMARY KEY, New INTEGER, Fresh INTEGER NOT NULL)"));
    execute(Sql("DELETE FROM temp.RpMove"));
    // Once from each side's changes, so each look-up walks its own index.
    execute(Sql("INSERT OR IGNORE INTO temp.RpMove (Old, New, Fresh) SELECT w.RowId, s.RowId, 0 "
                "FROM main.RpRow w JOIN shared.RpRow s ON s.Guid=w.Guid WHERE w.Tb=? AND w.Seq>? "
                "AND w.RowId IS NOT NULL AND s.RowId IS NOT NULL AND w.RowId<>s.RowId",
                {table, m_ownFrom}));
    execute(Sql("INSERT OR IGNORE INTO temp.RpMove (Old, New, Fresh) SELECT w.RowId, s.RowId, 0 "
                "FROM shared.RpRow s JOIN main.RpRow w ON w.Guid=s.Guid WHERE s.Tb=? AND s.Seq>? "
                "AND w.RowId IS NOT NULL AND s.RowId IS NOT NULL AND w.RowId<>s.RowId",
                {table, m_peerFrom}));
    execute(Sql(QStringLiteral("INSERT OR IGNORE INTO temp.RpMove (Old, New, Fresh) SELECT w.RowId, NULL, 1 "
                               "FROM main.RpRow w WHERE w.Tb=? AND w.Seq>? AND w.RowId IS NOT NULL "
                               "AND NOT EXISTS (SELECT 1 FROM shared.RpRow s WHERE s.Guid=w.Guid) "
                               "AND EXISTS (SELECT 1 FROM shared.%1 x WHERE x.ID=w.RowId)")
                    .arg(table),
                {table, m_ownFrom}));
    std::vector<qint64> fresh;
    {
        auto st = m_db.prepare(Sql("SELECT Old FROM temp.RpMove WHERE Fresh=1 ORDER BY Old"));
        while (st->step())
            fresh.push_back(st->int64(0));
    }
    const int moves = scalar(m_db, Sql("SELECT count(*) FROM temp.RpMove")).toInt();
    if (moves == 0)
        return;
    qint64 next = 0;
    for (const QString &schema : {QStringLiteral("main"), QStringLiteral("shared")}) {
        next = std::max(
            next,
            scalar(m_db, Sql(QStringLiteral("SELECT ifnull(max(ID),0) FROM %1.%2").arg(schema, table))).toLongLong());
        next = std::max(
            next,
            scalar(m_db,
                   Sql(QStringLiteral("SELECT ifnull(max(seq),0) FROM %1.sqlite_sequence WHERE name=?").arg(schema),
                       {table}))
                .toLongLong());
    }
    {
        auto set = m_db.prepare(Sql("UPDATE temp.RpMove SET New=? WHERE Old=?", {0, 0}));
        for (qint64 old : fresh) {
            set->bind(0, ++next);
            set->bind(1, old);
            set->exec();
            set->reset();
        }
    }
    // Through negative IDs: a row may move to the ID another moving row leaves.
    // The outer column is named with its table: inside the sub-select a bare
    // "RowId" would be the move table's own row id.
    const QString moved = QStringLiteral("(SELECT m.New FROM temp.RpMove m WHERE m.Old=-%1)");
    execute(Sql(QStringLiteral("UPDATE main.%1 SET ID=-ID WHERE ID IN (SELECT Old FROM temp.RpMove)").arg(table)));
    execute(Sql(
        QStringLiteral("UPDATE main.%1 SET ID=%2 WHERE ID<0").arg(table, moved.arg(table + QStringLiteral(".ID")))));
    execute(Sql("UPDATE main.RpRow SET RowId=-RowId WHERE Tb=? AND RowId IN (SELECT Old FROM temp.RpMove)", {table}));
    execute(Sql(QStringLiteral("UPDATE main.RpRow SET RowId=%1 WHERE Tb=? AND RowId<0")
                    .arg(moved.arg(QStringLiteral("RpRow.RowId"))),
                {table}));
    // Moving rows by hand does not advance the engine's numbering.
    execute(Sql(QStringLiteral("UPDATE main.sqlite_sequence SET seq=(SELECT max(ID) FROM main.%1) "
                               "WHERE name=? AND seq<(SELECT max(ID) FROM main.%1)")
                    .arg(table),
                {table}));
    for (const Reference &r : references()) {
        if (r.target != table)
            continue;
        // Rows pointing at a row only this file knew change: a new version
        // sends the new reference across.
        execute(Sql(QStringLiteral("UPDATE main.RpRow SET Ver=%3, Seq=? WHERE Tb=? AND RowId IN "
                                   "(SELECT ID FROM main.%1 WHERE %2 IN (SELECT Old FROM temp.RpMove WHERE Fresh=1))")
                        .arg(r.table, r.column, newVersion(QStringLiteral("main"))),
                    {m_ownSeq, r.table}));
        execute(Sql(QStringLiteral("UPDATE main.%1 SET %2=(SELECT m.New FROM temp.RpMove m WHERE m.Old=%1.%2) "
                                   "WHERE %2 IN (SELECT Old FROM temp.RpMove)")
                        .arg(r.table, r.column)));
    }
    m_result.renumbered += moves;
}

// A tenth of a register going at once is more often a damaged or hostile
// copy than a day's work: the one running the exchange decides.
void Exchange::askBeforeMassDeletion()
{
    QStringList lines;
    for (const QString &t : Schema::registerTables()) {
        for (const bool here : {true, false}) {
            const QString schema = here ? QStringLiteral("main") : QStringLiteral("shared");
            const int gone = scalar(m_db, Sql(here ? "SELECT count(*) FROM temp.RpPlan WHERE Tb=? AND ToW=1 AND SId IS "
                                                     "NULL AND WId IS NOT NULL"
                                                   : "SELECT count(*) FROM temp.RpPlan WHERE Tb=? AND ToW=0 AND WId IS "
                                                     "NULL AND SId IS NOT NULL",
                                              {t}))
                                 .toInt();
            if (gone == 0)
                continue;
            const int rows = scalar(m_db, Sql(QStringLiteral("SELECT count(*) FROM %1.%2").arg(schema, t))).toInt();
            if (gone * 10 > rows)
                lines << (here ? tr("本店数据文件的%1将删除 %2 条（共 %3 条）")
                               : tr("共享数据的%1将删除 %2 条（共 %3 条）"))
                             .arg(tableCaption(t))
                             .arg(gone)
                             .arg(rows);
        }
    }
    if (lines.isEmpty() || !m_callbacks.confirmDeletions)
        return;
    const QString question =
        tr("本次同步将删除大量记录：\n%1。\n\n删除超过了十分之一，可能是共享数据出了问题。是否继续同步？")
            .arg(lines.join(QStringLiteral("；\n")));
    if (!m_callbacks.confirmDeletions(question))
        stopped(tr("同步已停止，数据没有改变。"));
}

void Exchange::applyTable(const Table &t)
{
    const int toW = apply(t, true);
    const int toS = apply(t, false);
    m_result.toWorking += toW;
    m_result.toShared += toS;
    // Both sides now hold these versions: the base of the next comparison.
    if (m_full) {
        execute(Sql("UPDATE main.RpRow SET Base=Ver WHERE Tb=? AND Base<>Ver", {t.name}));
    } else {
        execute(
            Sql("UPDATE main.RpRow SET Base=Ver WHERE Base<>Ver AND Guid IN (SELECT Guid FROM temp.RpPlan WHERE Tb=?)",
                {t.name}));
        execute(Sql("UPDATE main.RpRow SET Base=Ver WHERE Tb=? AND Seq>? AND Base<>Ver", {t.name, m_ownFrom}));
    }
}

int Exchange::apply(const Table &t, bool toWorking)
{
    const QString to = toWorking ? QStringLiteral("main") : QStringLiteral("shared");
    const QString from = toWorking ? QStringLiteral("shared") : QStringLiteral("main");
    const QString toId = toWorking ? QStringLiteral("WId") : QStringLiteral("SId");
    const QString fromId = toWorking ? QStringLiteral("SId") : QStringLiteral("WId");
    const QString fromVer = toWorking ? QStringLiteral("SVer") : QStringLiteral("WVer");
    const int dir = toWorking ? 1 : 0;
    const QString list = t.cols.join(QLatin1Char(','));
    const int deleted = execute(Sql(QStringLiteral("DELETE FROM %1.%2 WHERE ID IN (SELECT %3 FROM temp.RpPlan "
                                                   "WHERE Tb=? AND ToW=? AND %4 IS NULL AND %3 IS NOT NULL)")
                                        .arg(to, t.name, toId, fromId),
                                    {t.name, dir}));
    const int written =
        execute(Sql(QStringLiteral("INSERT OR REPLACE INTO %1.%2 (%3) SELECT %3 FROM %4.%2 WHERE ID IN "
                                   "(SELECT %5 FROM temp.RpPlan WHERE Tb=? AND ToW=? AND %5 IS NOT NULL)")
                        .arg(to, t.name, list, from, fromId),
                    {t.name, dir}));
    // Tombstones travel too, so a third file still learns of the deletion.
    // In the copy the count marks what the next branch has not seen yet.
    execute(Sql(QStringLiteral("INSERT OR REPLACE INTO %1.RpRow (Guid, Tb, RowId, Ver, Base, Seq) "
                               "SELECT Guid, Tb, %2, %3, %3, ? FROM temp.RpPlan WHERE Tb=? AND ToW=?")
                    .arg(to, fromId, fromVer),
                {toWorking ? m_ownSeq : m_peerSeq, t.name, dir}));
    if (deleted + written > 0) {
        TableExchange &counts = m_result.tables[t.name];
        (toWorking ? counts.received : counts.sent) += written;
        (toWorking ? counts.deletedHere : counts.deletedThere) += deleted;
    }
    const int tombstones = scalar(m_db, Sql(QStringLiteral("SELECT count(*) FROM temp.RpPlan WHERE Tb=? AND ToW=? "
                                                           "AND %1 IS NULL AND %2 IS NULL")
                                                .arg(fromId, toId),
                                            {t.name, dir}))
                               .toInt();
    return deleted + written + tombstones;
}

// A row that came back against a deletion gets a version later than the
// deletion's, in both files: a third branch that already took the deletion
// takes the row back too.
void Exchange::freshenRestoredRows()
{
    execute(Sql(QStringLiteral("UPDATE main.RpRow SET Ver=%1, Base=%1, Seq=? WHERE Guid IN "
                               "(SELECT Guid FROM temp.RpPlan WHERE Restore=1)")
                    .arg(newVersion(QStringLiteral("main"))),
                {m_ownSeq}));
    execute(Sql("UPDATE shared.RpRow SET Ver=(SELECT w.Ver FROM main.RpRow w WHERE w.Guid=RpRow.Guid), Seq=? "
                "WHERE Guid IN (SELECT Guid FROM temp.RpPlan WHERE Restore=1)",
                {m_peerSeq}));
}

void Exchange::bumpVersion(const QString &table, qint64 id)
{
    execute(Sql(QStringLiteral("UPDATE main.RpRow SET Ver=%1, Base=%1, Seq=? WHERE Tb=? AND RowId=?")
                    .arg(newVersion(QStringLiteral("main"))),
                {m_ownSeq, table, id}));
    execute(Sql("UPDATE shared.RpRow SET Ver=(SELECT w.Ver FROM main.RpRow w WHERE w.Tb=? AND w.RowId=?), Seq=? "
                "WHERE Tb=? AND RowId=?",
                {table, id, m_peerSeq, table, id}));
}

// After the exchange both files hold the same rows of the register. A
// receipt number two of them hold (typed alike, or given alike before the
// branches had numbers) stays with the row the copy held first; each other
// row takes this branch's next number, in both files, with a new version so
// every branch learns it, and the change is listed for every branch.

} // namespace replica

using namespace replica;

namespace {

void detachAfterFailure(Database &db)
{
    db.rollback();
    try {
        db.execute(Sql("DETACH DATABASE shared"));
    } catch (const EngineError &e) {
        // Not to the operation log: this connection need not be the working
        // file's, and the first error is passed on to the caller anyway.
        qWarning("the shared copy stays attached after a failed exchange: %s", qPrintable(e.message()));
    }
}

/// Calls progress every so many engine steps for as long as it lives, and
/// interrupts the statement under way once the exchange is cancelled.
class ProgressCalls {
public:
    ProgressCalls(Database &db, const SyncCallbacks &callbacks) : m_db(db.handle()), m_callbacks(callbacks)
    {
        if (callbacks.progress || callbacks.cancelled)
            sqlite3_progress_handler(m_db, 50000, &call, this);
    }
    ~ProgressCalls() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressCalls(const ProgressCalls &) = delete;
    ProgressCalls &operator=(const ProgressCalls &) = delete;

private:
    static int call(void *self)
    {
        const auto *calls = static_cast<ProgressCalls *>(self);
        if (calls->m_callbacks.progress)
            calls->m_callbacks.progress();
        return calls->m_callbacks.cancelled && calls->m_callbacks.cancelled() ? 1 : 0;
    }
    sqlite3 *m_db;
    const SyncCallbacks &m_callbacks;
};

} // namespace

SyncResult synchronise(Database &working, const QString &sharedCopyPath, const QString &password,
                       const std::function<void()> &progress)
{
    SyncCallbacks callbacks;
    callbacks.progress = progress;
    return synchronise(working, sharedCopyPath, password, callbacks);
}

SyncResult synchronise(Database &working, const QString &sharedCopyPath, const QString &password,
                       const SyncCallbacks &callbacks)
{
    const QString failed = tr("同步数据失败：");
    if (!QFileInfo(sharedCopyPath).isFile())
        throw EngineError(failed + tr("找不到共享数据文件“%1”。").arg(sharedCopyPath));
    if (working.inTransaction())
        throw EngineError(failed + tr("数据文件正在使用中，请稍后再试。"));
    working.ensureOpen();
    // The working file's own cache size comes back when the exchange ends.
    const qint64 cache = scalar(working, Sql("PRAGMA main.cache_size")).toLongLong();
    const Sql restoreCache(QStringLiteral("PRAGMA main.cache_size=%1").arg(cache));
    working.execute(Sql(QStringLiteral("PRAGMA main.cache_size=%1").arg(ExchangeCache)));
    SyncResult result;
    try {
        // A copy keeps the page size it was written with: older peers read it.
        working.attach(sharedCopyPath, QStringLiteral("shared"), password);
        // A wrong key shows only at the first read.
        scalar(working, Sql("SELECT count(*) FROM shared.sqlite_master"));
        // Nothing of a copy whose tables, columns or triggers are not the
        // program's own is read, let alone written.
        const Outcome sound =
            checkCopyStructure(working, QStringLiteral("shared"), {replicaLayerTables(), &isReplicaLayerTrigger});
        if (!sound)
            throw EngineError(sound.message());
        Transaction tx(working);
        const ProgressCalls calls(working, callbacks);
        result = Exchange(working, callbacks).run();
        tx.commit();
    } catch (const EngineError &e) {
        detachAfterFailure(working);
        working.execute(restoreCache);
        if (e.code() == SyncStoppedCode)
            throw;
        // A statement the progress handler interrupted: the exchange was cancelled.
        if ((e.code() & 0xff) == SQLITE_INTERRUPT && callbacks.cancelled && callbacks.cancelled())
            throw EngineError(tr("同步已取消，数据没有改变。"), SyncStoppedCode);
        throw EngineError(failed + e.message(), e.code());
    } catch (...) {
        detachAfterFailure(working);
        working.execute(restoreCache);
        throw;
    }
    working.execute(Sql("DETACH DATABASE shared"));
    working.execute(restoreCache);
    return result;
}

} // namespace brel
