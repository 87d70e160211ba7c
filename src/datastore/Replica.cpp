/*
 * Keeps a replication layer inside a database file. An info row holds the file's ReplicaId, a Busy
 * flag and a Clock. Triggers on every replicated table record each insert, update and delete in
 * the row table with a fresh version and the clock value. installLayer builds the layer once, and
 * installExtras adds the later tables and column to a layer that already exists. The file also
 * derives branch-prefixed receipt numbers and lists recorded conflicts.
 */
#include "datastore/Replica.h"

#include "datastore/Globalvar.h"
#include "datastore/ReplicaPrivate.h"
#include "datastore/Schema.h"

namespace brel {

namespace replica {

namespace {

// Each trigger runs Tick first and then reads Clock, so the Seq a write records is the clock value
// after its own increment.
const QString Tick = QStringLiteral("UPDATE RpInfo SET Clock=Clock+1;");
const QString Clock = QStringLiteral("(SELECT Clock FROM RpInfo)");
// Trigger names are "Rp" + kind + table, for example RpUpdTbSale.
const QString TriggerKinds[] = {QStringLiteral("Ins"), QStringLiteral("Upd"), QStringLiteral("Del")};

/// The trigger of kind (Ins, Upd, Del) on table as the layer makes it; at
/// (e.g. "shared.") names the file, and is not kept in the stored text.
QString triggerSql(const QString &at, const QString &table, const QString &kind)
{
    // With at "shared.", kind "Upd" and table "TbSale", this gives trigger shared.RpUpdTbSale
    // AFTER UPDATE ON TbSale. Writes made while Busy is nonzero are not recorded.
    const QString head =
        QStringLiteral("CREATE TRIGGER %1Rp%2%3 AFTER %4 ON %3 WHEN (SELECT Busy FROM RpInfo)=0 BEGIN %5 ")
            .arg(at, kind, table,
                 kind == QLatin1String("Ins")   ? QStringLiteral("INSERT")
                 : kind == QLatin1String("Upd") ? QStringLiteral("UPDATE")
                                                : QStringLiteral("DELETE"),
                 Tick);
    // The version is a UTC timestamp with fractional seconds, a space and this file's ReplicaId,
    // so two files writing at the same instant still give different versions.
    const QString version = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now')||' '||(SELECT ReplicaId FROM RpInfo)");
    // An insert gets a new 32-hex-digit Guid; OR REPLACE lets the unique (Tb, RowId) index drop
    // any leftover entry for the same table and ID.
    if (kind == QLatin1String("Ins"))
        return head + QStringLiteral("INSERT OR REPLACE INTO RpRow (Guid, Tb, RowId, Ver, Seq) "
                                     "VALUES (lower(hex(randomblob(16))), '%1', NEW.ID, %2, %3); END")
                          .arg(table, version, Clock);
    // An update keeps the Guid and moves RowId along if the ID itself changed.
    if (kind == QLatin1String("Upd"))
        return head +
               QStringLiteral("UPDATE RpRow SET RowId=NEW.ID, Ver=%2, Seq=%3 WHERE Tb='%1' AND RowId=OLD.ID; END")
                   .arg(table, version, Clock);
    // A delete keeps the entry with RowId NULL and a new version and Seq; the unique index allows
    // many NULL RowIds.
    return head + QStringLiteral("UPDATE RpRow SET RowId=NULL, Ver=%2, Seq=%3 WHERE Tb='%1' AND RowId=OLD.ID; END")
                      .arg(table, version, Clock);
}

// Each piece is added only when missing, so this runs safely on new and older layers alike; the
// PeerStamp column defaults to '' for the existing info row.
void installExtras(Database &db, const QString &schema)
{
    if (!tableIn(db, schema, HistoryTable))
        db.execute(Sql(QStringLiteral("CREATE TABLE %1.%2 (Stamp TEXT PRIMARY KEY)").arg(schema, HistoryTable)));
    if (!columnsIn(db, schema, InfoTable).contains(QStringLiteral("PeerStamp"), Qt::CaseInsensitive))
        db.execute(Sql(
            QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN PeerStamp TEXT NOT NULL DEFAULT ''").arg(schema, InfoTable)));
    if (!tableIn(db, schema, BranchTable))
        db.execute(Sql(QStringLiteral("CREATE TABLE %1.%2 (ReplicaId TEXT PRIMARY KEY, No INTEGER NOT NULL)")
                           .arg(schema, BranchTable)));
    if (!tableIn(db, schema, ConflictTable))
        db.execute(
            Sql(QStringLiteral("CREATE TABLE %1.%2 (Guid TEXT PRIMARY KEY, At TEXT NOT NULL, Replica TEXT NOT NULL, "
                               "Branch TEXT NOT NULL, Tb TEXT NOT NULL, Receipt TEXT NOT NULL, Field TEXT NOT NULL, "
                               "Kept TEXT NOT NULL, Lost TEXT NOT NULL)")
                    .arg(schema, ConflictTable)));
}

} // namespace

// With alias "a": TbUser gives "a.ID=1", TbCompanyInfo and TbFee give "1" (every row), and any
// other table gives "0" (no row).
QString fixedRowCondition(const QString &table, const QString &alias)
{
    const QString at = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    if (table == QLatin1String("TbUser"))
        return at + QStringLiteral("ID=1");
    if (table == QLatin1String("TbCompanyInfo") || table == QLatin1String("TbFee"))
        return QStringLiteral("1");
    return QStringLiteral("0");
}

// The name is matched case-insensitively; the result is true when at least one row comes back.
bool tableIn(Database &db, const QString &schema, const QString &table)
{
    auto st = db.prepare(
        Sql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type='table' AND name=? COLLATE NOCASE").arg(schema),
            {table}));
    return st->step();
}

// Column 1 of table_info is the column name; schema and table are formatted into the text, not
// bound.
QStringList columnsIn(Database &db, const QString &schema, const QString &table)
{
    QStringList names;
    auto st = db.prepare(Sql(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table)));
    while (st->step())
        names << st->value(1).toString();
    return names;
}

// Returns the first column of the first row, or a null QVariant when there is no row.
QVariant scalar(Database &db, const Sql &sql)
{
    auto st = db.prepare(sql);
    return st->step() ? st->value(0) : QVariant();
}

void installLayer(Database &db, const QString &schema)
{
    // An existing row table is taken as the sign that the layer is present, so only the extras are
    // added.
    if (tableIn(db, schema, RowTable)) {
        installExtras(db, schema);
        return;
    }
    db.execute(Sql(QStringLiteral("CREATE TABLE %1.%2 (ReplicaId TEXT NOT NULL, Busy INTEGER NOT NULL DEFAULT 0, "
                                  "Clock INTEGER NOT NULL DEFAULT 0, PeerId TEXT NOT NULL DEFAULT '', "
                                  "OwnSeq INTEGER NOT NULL DEFAULT 0, PeerSeq INTEGER NOT NULL DEFAULT 0)")
                       .arg(schema, InfoTable)));
    db.execute(Sql(QStringLiteral("INSERT INTO %1.%2 (ReplicaId, Busy) VALUES (lower(hex(randomblob(16))), 0)")
                       .arg(schema, InfoTable)));
    db.execute(Sql(QStringLiteral("CREATE TABLE %1.%2 (Guid TEXT PRIMARY KEY, Tb TEXT NOT NULL, RowId INTEGER, "
                                  "Ver TEXT NOT NULL, Base TEXT NOT NULL DEFAULT '', Seq INTEGER NOT NULL DEFAULT 0)")
                       .arg(schema, RowTable)));
    // The unique (Tb, RowId) index gives one entry per row, and (Tb, Seq) serves reading a table's
    // entries by sequence.
    db.execute(Sql(QStringLiteral("CREATE UNIQUE INDEX %1.IxRpRowTb ON %2 (Tb, RowId)").arg(schema, RowTable)));
    db.execute(Sql(QStringLiteral("CREATE INDEX %1.IxRpRowSeq ON %2 (Tb, Seq)").arg(schema, RowTable)));
    for (const QString &t : replicatedTables()) {
        // Tables absent from this file get neither entries nor triggers.
        if (!tableIn(db, schema, t))
            continue;
        // No base yet: this file has never agreed on a version with anyone.
        db.execute(Sql(QStringLiteral("INSERT INTO %1.%2 (Guid, Tb, RowId, Ver) "
                                      "SELECT CASE WHEN %4 THEN '%3-'||ID||'-' ELSE lower(hex(randomblob(16))) END, "
                                      "'%3', ID, ? FROM %1.%3")
                           .arg(schema, RowTable, t, fixedRowCondition(t, QString())),
                       {PreLayerVersion}));
        for (const QString &kind : TriggerKinds)
            db.execute(Sql(triggerSql(schema + QLatin1Char('.'), t, kind)));
    }
    installExtras(db, schema);
}

} // namespace replica

using namespace replica;

// Lists every schema table except the three local ones, in Schema::tables() order.
QStringList replicatedTables()
{
    static const QStringList local = {QStringLiteral("TbSetings"), QStringLiteral("TbVersion"),
                                      QStringLiteral("TbLog")};
    QStringList out;
    for (const TableDef &t : Schema::tables())
        if (!local.contains(t.name))
            out << t.name;
    return out;
}

QStringList replicaLayerTables()
{
    return {InfoTable, RowTable, HistoryTable, BranchTable, ConflictTable};
}

bool isReplicaLayerTrigger(const QString &name, const QString &table, const QString &sql)
{
    // A trigger counts as a layer trigger only when both its name and its stored text equal what
    // triggerSql makes without a file prefix.
    if (!replicatedTables().contains(table))
        return false;
    for (const QString &kind : TriggerKinds)
        if (name == QStringLiteral("Rp") + kind + table)
            return sql == triggerSql(QString(), table, kind);
    return false;
}

bool hasReplicaLayer(Database &db)
{
    return db.tableExists(RowTable);
}

void ensureReplicaLayer(Database &db)
{
    // The whole install in main happens under one savepoint that is committed only after
    // installLayer returns.
    Savepoint sp(db);
    installLayer(db, QStringLiteral("main"));
    sp.commit();
}

QString replicaId(Database &db)
{
    if (!hasReplicaLayer(db))
        return {};
    return scalar(db, Sql("SELECT ReplicaId FROM main.RpInfo")).toString();
}

int branchNumber(Database &db)
{
    // No branch table, no matching row (toInt of null gives 0) or a number outside
    // 1..MaxBranchNumber all give 0.
    if (!db.tableExists(BranchTable))
        return 0;
    const int no =
        scalar(db, Sql("SELECT b.No FROM main.RpBranch b JOIN main.RpInfo i ON i.ReplicaId=b.ReplicaId")).toInt();
    return no >= 1 && no <= MaxBranchNumber ? no : 0;
}

// Computes the numbers without storing them, so two calls before rows are written return the same
// numbers; a count of 0 gives an empty list.
QStringList nextReceiptNos(Database &db, const QString &table, int count)
{
    const qint64 maxId = scalar(db, Sql(QStringLiteral("SELECT ifnull(max(ID),0) FROM %1").arg(table))).toLongLong();
    const int branch = branchNumber(db);
    QString prefix;
    qint64 last = maxId;
    if (branch != 0) {
        // Branch 3 gives prefix "03".
        prefix = QStringLiteral("%1").arg(branch, 2, 10, QLatin1Char('0'));
        // Numbers of this branch are the prefix and eight digits; the range
        // condition lets the receipt-number index find the largest at once.
        const qint64 issued =
            scalar(db, Sql(QStringLiteral("SELECT ifnull(max(CAST(substr(SJH,3) AS INTEGER)),0) FROM %1 "
                                          "WHERE SJH>=? AND SJH<=? AND length(SJH)=10")
                               .arg(table),
                           {prefix + QStringLiteral("00000000"), prefix + QStringLiteral("99999999")}))
                .toLongLong();
        // Example: max ID 120 and largest issued "0300000150" give last 150, so the first number
        // is "03" + FormatReceiptNo(151). Without a branch, the numbering follows max ID alone.
        last = std::max(maxId, issued);
    }
    QStringList numbers;
    numbers.reserve(count);
    for (int i = 1; i <= count; ++i)
        numbers << prefix + FormatReceiptNo(last + i);
    return numbers;
}

QString nextReceiptNo(Database &db, const QString &table)
{
    // The list always holds exactly one number here.
    return nextReceiptNos(db, table, 1).constFirst();
}

QList<ConflictRecord> conflictList(Database &db)
{
    QList<ConflictRecord> out;
    if (!db.tableExists(ConflictTable))
        return out;
    // Conflicts come newest first by At, with ties ordered by Guid; the list is empty when the
    // conflict table is missing.
    auto st = db.prepare(
        Sql("SELECT At, Tb, Receipt, Field, Kept, Lost, Branch FROM main.RpConflict ORDER BY At DESC, Guid"));
    while (st->step())
        out.append({st->value(0).toString(), st->value(1).toString(), st->value(2).toString(), st->value(3).toString(),
                    st->value(4).toString(), st->value(5).toString(), st->value(6).toString()});
    return out;
}

} // namespace brel
