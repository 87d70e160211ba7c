#include "datastore/ReplicaExchange.h"

#include "datastore/Captions.h"
#include "datastore/FieldValue.h"
#include "datastore/OperationLog.h"
#include "datastore/PasswordHash.h"

namespace brel::replica {

namespace {

/// Whether two stored passwords are known to be the same password.
bool samePassword(const QString &a, const QString &b)
{
    if (!PasswordHash::isHashed(a))
        return PasswordHash::verify(a, b);
    if (!PasswordHash::isHashed(b))
        return PasswordHash::verify(b, a);
    return PasswordHash::verify(QString(), a) && PasswordHash::verify(QString(), b);
}

} // namespace

QString Exchange::receiptOf(const QString &schema, const QString &table, qint64 id)
{
    if (Schema::registerTables().contains(table))
        return scalar(m_db, Sql(QStringLiteral("SELECT ifnull(SJH,'') FROM %1.%2 WHERE ID=?").arg(schema, table), {id}))
            .toString();
    // A user is known by his login name.
    if (table == QLatin1String("TbUser"))
        return scalar(m_db, Sql(QStringLiteral("SELECT ifnull(YHDM,'') FROM %1.TbUser WHERE ID=?").arg(schema), {id}))
            .toString();
    return QString::number(id);
}

void Exchange::record(const QString &table, const QString &receipt, const QString &field, const QString &kept,
                      const QString &lost)
{
    execute(Sql("INSERT INTO main.RpConflict (Guid, At, Replica, Branch, Tb, Receipt, Field, Kept, Lost) "
                "VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?, ?, ?, ?, ?)",
                {m_at, m_ownId, m_branch, table, receipt, field, kept, lost}));
}

// Both sides changed the row since this file last met the copy (or, at the
// first meeting, the two differ and nobody knows who changed it): the plan
// says which side wins; every field that differs is listed with both values.
void Exchange::noteConflicts(const Table &t)
{
    struct Pair {
        bool toW;
        QVariant w;
        QVariant s;
    };
    std::vector<Pair> pairs;
    {
        auto st = m_db.prepare(
            Sql("SELECT ToW, WId, SId FROM temp.RpPlan WHERE Tb=? AND WVer IS NOT NULL AND SVer IS NOT NULL "
                "AND WVer<>Base AND SVer<>Base AND WVer<>? AND SVer<>?",
                {t.name, PreLayerVersion, PreLayerVersion}));
        while (st->step())
            pairs.push_back({st->int64(0) != 0, st->value(1), st->value(2)});
    }
    for (const Pair &p : pairs) {
        if (p.w.isNull() && p.s.isNull())
            continue; // deleted on both sides
        const QString winner = p.toW ? QStringLiteral("shared") : QStringLiteral("main");
        const QVariant winnerId = p.toW ? p.s : p.w;
        const QVariant loserId = p.toW ? p.w : p.s;
        const QString loser = p.toW ? QStringLiteral("main") : QStringLiteral("shared");
        if (loserId.isNull()) {
            const QString receipt = receiptOf(winner, t.name, winnerId.toLongLong());
            noteAll({{t.name, receipt, deletionField(), tr("保留"), tr("删除"), !p.toW}});
        } else {
            noteDifferences(t, winner, winnerId.toLongLong(), loser, loserId.toLongLong());
        }
    }
}

void Exchange::noteDifferences(const Table &t, const QString &winner, qint64 winnerId, const QString &loser,
                               qint64 loserId)
{
    const QString receipt = receiptOf(winner, t.name, winnerId);
    auto a = m_db.prepare(Sql(QStringLiteral("SELECT * FROM %1.%2 WHERE ID=?").arg(winner, t.name), {winnerId}));
    auto b = m_db.prepare(Sql(QStringLiteral("SELECT * FROM %1.%2 WHERE ID=?").arg(loser, t.name), {loserId}));
    if (!a->step() || !b->step())
        return;
    QList<ConflictNote> notes;
    for (int c = 0; c < a->columnCount(); ++c) {
        const QString name = a->columnName(c);
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 || !t.cols.contains(name, Qt::CaseInsensitive))
            continue;
        const int bc = [&] {
            for (int i = 0; i < b->columnCount(); ++i)
                if (b->columnName(i).compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        }();
        if (bc < 0)
            continue;
        const QVariant kept = a->isNull(c) ? QVariant() : a->value(c);
        const QVariant lost = b->isNull(bc) ? QVariant() : b->value(bc);
        if (kept.isNull() == lost.isNull() && kept.toString() == lost.toString())
            continue;
        // The same password, once as typed and once hashed, or the empty
        // password of a new file hashed at two logins: no conflict.
        if (secretColumn(t.name, name) && samePassword(lost.toString(), kept.toString()))
            continue;
        notes.append({t.name, receipt, name, shownValue(t.name, name, kept), shownValue(t.name, name, lost),
                      winner == QLatin1String("main")});
    }
    noteAll(notes);
}

void Exchange::noteAll(const QList<ConflictNote> &notes)
{
    for (const ConflictNote &n : notes) {
        ++m_result.conflicts;
        m_result.conflictNotes.append(n);
        record(n.table, n.receipt, n.field, n.kept, n.lost);
        WriteLog(m_db, tr("同步冲突"),
                 tr("%1 %2 %3：保留“%4”，替换“%5”")
                     .arg(tableCaption(n.table), n.receipt, columnCaption(n.table, n.field), n.kept, n.lost));
    }
}

void Exchange::settleReceiptClashes(const QString &table)
{
    if (!tableIn(m_db, QStringLiteral("shared"), table))
        return;
    struct Row {
        qint64 id;
        QString sjh;
    };
    std::vector<Row> clashing;
    {
        auto st = m_db.prepare(Sql(
            QStringLiteral(
                "SELECT x.ID, x.SJH FROM shared.%1 x WHERE x.SJH IN ("
                "SELECT y.SJH FROM shared.%1 y WHERE y.ID IN (SELECT WId FROM temp.RpPlan WHERE Tb=? AND ToW=0 "
                "UNION SELECT SId FROM temp.RpPlan WHERE Tb=? AND ToW=1) AND ifnull(y.SJH,'')<>'') "
                "AND (SELECT count(*) FROM shared.%1 z WHERE z.SJH=x.SJH)>1 "
                "ORDER BY x.SJH, EXISTS (SELECT 1 FROM temp.RpPlan p WHERE p.Tb=? AND p.ToW=0 AND p.WId=x.ID), x.ID")
                .arg(table),
            {table, table, table}));
        QString last;
        while (st->step()) {
            const QString sjh = st->value(1).toString();
            if (sjh != last) {
                last = sjh; // the first of each number keeps it
                continue;
            }
            clashing.push_back({st->int64(0), sjh});
        }
    }
    for (const Row &r : clashing) {
        const QString fresh = nextReceiptNo(m_db, QStringLiteral("main.") + table);
        for (const QString &schema : {QStringLiteral("main"), QStringLiteral("shared")})
            execute(Sql(QStringLiteral("UPDATE %1.%2 SET SJH=? WHERE ID=?").arg(schema, table), {fresh, r.id}));
        bumpVersion(table, r.id);
        m_result.receipts.append({table, r.sjh, fresh});
        record(table, fresh, QStringLiteral("SJH"), fresh, r.sjh);
        WriteLog(m_db, tr("同步收件号重编"),
                 tr("%1 收件号“%2”重复，同步时改为“%3”").arg(tableCaption(table), r.sjh, fresh));
    }
}

// The copy travels through a server: a password goes there hashed only.
// Hashing is not an edit: the row keeps its version, so it never wins over
// a password changed elsewhere. A working file still holding the password
// as typed takes the copy's hash of that same password, so the stored
// forms agree in every file.
void Exchange::hashPlainPasswords()
{
    struct Pair {
        qint64 id;
        QString working;
        QString shared;
    };
    std::vector<Pair> pairs;
    {
        auto st =
            m_db.prepare(Sql("SELECT w.ID, ifnull(w.YHMM,''), ifnull(s.YHMM,'') FROM main.TbUser w "
                             "JOIN shared.TbUser s ON s.ID=w.ID WHERE ifnull(w.YHMM,'') NOT LIKE 'pbkdf2-sha256$%' "
                             "OR ifnull(s.YHMM,'') NOT LIKE 'pbkdf2-sha256$%'"));
        while (st->step())
            pairs.push_back({st->int64(0), st->value(1).toString(), st->value(2).toString()});
    }
    for (const Pair &p : pairs) {
        QString hashed = p.shared;
        if (!PasswordHash::isHashed(p.shared)) {
            hashed = PasswordHash::hash(p.shared);
            execute(Sql("UPDATE shared.TbUser SET YHMM=? WHERE ID=?", {hashed, p.id}));
            m_result.sharedChanged = true;
        }
        // The same text needs no second hashing to be known for the same password.
        if (!PasswordHash::isHashed(p.working) && (p.working == p.shared || PasswordHash::verify(p.working, hashed)))
            execute(Sql("UPDATE main.TbUser SET YHMM=? WHERE ID=?", {hashed, p.id}));
    }
}

// The conflict list travels both ways; what another branch recorded is
// written to this branch's log when it first arrives.
void Exchange::exchangeConflictList()
{
    std::vector<QStringList> arriving;
    {
        auto st = m_db.prepare(Sql("SELECT Tb, Receipt, Field, Kept, Lost, Branch FROM shared.RpConflict s "
                                   "WHERE NOT EXISTS (SELECT 1 FROM main.RpConflict w WHERE w.Guid=s.Guid)"));
        while (st->step()) {
            QStringList line;
            for (int c = 0; c < 6; ++c)
                line << leftCharacters(st->value(c).toString(), 60);
            arriving.push_back(line);
        }
    }
    execute(
        Sql("INSERT OR IGNORE INTO main.RpConflict SELECT Guid, At, Replica, Branch, Tb, Receipt, Field, Kept, Lost "
            "FROM shared.RpConflict"));
    const int sent =
        execute(Sql("INSERT OR IGNORE INTO shared.RpConflict SELECT Guid, At, Replica, Branch, Tb, Receipt, "
                    "Field, Kept, Lost FROM main.RpConflict"));
    for (const QStringList &l : arriving) {
        if (l[2] == QLatin1String("SJH"))
            WriteLog(m_db, tr("同步收件号重编"),
                     tr("%1 收件号“%2”重复，%3号分店同步时改为“%4”").arg(tableCaption(l[0]), l[4], l[5], l[3]));
        else
            WriteLog(m_db, tr("同步冲突"),
                     tr("%1 %2 %3：保留“%4”，替换“%5”（%6号分店）")
                         .arg(tableCaption(l[0]), l[1], columnCaption(l[0], l[2]), l[3], l[4], l[5]));
    }
    if (sent > 0 || !arriving.empty())
        m_result.sharedChanged = true;
}

// The first error is the one to report; one from letting the copy go is not.

} // namespace brel::replica
