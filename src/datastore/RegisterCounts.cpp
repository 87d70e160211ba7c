#include "datastore/RegisterCounts.h"

#include "datastore/FieldValue.h"
#include "datastore/OperationLog.h"
#include "datastore/Schema.h"
#include "datastore/SqlText.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <map>
#include <optional>

namespace brel::RegisterCounts {

namespace {

// ---------------------------------------------------------------- triggers

const QStringList TriggerKinds = {QStringLiteral("Rep"), QStringLiteral("Ins"), QStringLiteral("Del"),
                                  QStringLiteral("Upd")};

QString triggerName(const QString &kind, const QString &table)
{
    return QStringLiteral("Rc") + kind + table;
}

struct Register {
    QString table;
    bool hasState = false;
};

/// A register of this file that has an entry date, with or without a state.
std::optional<Register> registerOf(Database &db, const QString &table)
{
    const QStringList columns = db.columnNames(table);
    if (!columns.contains(QStringLiteral("LRRQ"), Qt::CaseInsensitive))
        return std::nullopt;
    return Register{table, columns.contains(QStringLiteral("ZTW"), Qt::CaseInsensitive)};
}

QList<Register> registersOf(Database &db)
{
    QList<Register> out;
    for (const QString &t : Schema::registerTables())
        if (const auto r = registerOf(db, t))
            out.append(*r);
    return out;
}

/// The state of row `row` (new, old, an alias); requests have none.
QString stateOf(const Register &r, const QString &row)
{
    return r.hasState ? row + QStringLiteral(".ZTW") : QStringLiteral("NULL");
}

/// The entry day of a row: the first ten characters of a stored text
/// ("yyyy-MM-dd", with or without a time), anything else as stored. For a day
/// "yyyy-MM-dd" `day >= d` holds exactly when `LRRQ >= d` does.
QString dayOf(const QString &row)
{
    return QStringLiteral("CASE WHEN typeof(%1.LRRQ)='text' THEN substr(%1.LRRQ,1,10) ELSE %1.LRRQ END").arg(row);
}

QString bucket(const Register &r, const QString &state, const QString &day)
{
    return QStringLiteral("Tb='%1' AND ZTW IS %2 AND Day IS %3").arg(r.table, state, day);
}

QString addRow(const Register &r, const QString &state, const QString &day)
{
    const QString where = bucket(r, state, day);
    return QStringLiteral(
               "INSERT INTO %1 (Tb,ZTW,Day,N) SELECT '%2',%3,%4,0 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %5); "
               "UPDATE %1 SET N=N+1 WHERE %5; ")
        .arg(DayTable, r.table, state, day, where);
}

QString removeRow(const Register &r, const QString &state, const QString &day)
{
    const QString where = bucket(r, state, day);
    return QStringLiteral("UPDATE %1 SET N=N-1 WHERE %2; DELETE FROM %1 WHERE %2 AND N<=0; ").arg(DayTable, where);
}

QString triggerSql(const Register &r, const QString &kind)
{
    const QString t = r.table;
    const QString name = triggerName(kind, t);
    if (kind == QLatin1String("Rep")) {
        // INSERT OR REPLACE drops the row it replaces without a delete
        // trigger (recursive triggers stay off): its count goes here. An
        // insert that then fails takes this back with the rest of its statement.
        const QString state =
            r.hasState ? QStringLiteral("(SELECT ZTW FROM %1 WHERE ID=new.ID)").arg(t) : QStringLiteral("NULL");
        const QString day =
            QStringLiteral("(SELECT %2 FROM %1 o WHERE o.ID=new.ID)").arg(t, dayOf(QStringLiteral("o")));
        return QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN EXISTS (SELECT 1 FROM %2 WHERE ID=new.ID) "
                              "BEGIN %3END")
            .arg(name, t, removeRow(r, state, day));
    }
    if (kind == QLatin1String("Ins")) {
        return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3"
                              "UPDATE %4 SET MaxId=new.ID WHERE Tb='%2' AND MaxId<new.ID; END")
            .arg(name, t, addRow(r, stateOf(r, QStringLiteral("new")), dayOf(QStringLiteral("new"))), MarkTable);
    }
    if (kind == QLatin1String("Del"))
        return QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3END")
            .arg(name, t, removeRow(r, stateOf(r, QStringLiteral("old")), dayOf(QStringLiteral("old"))));
    const QString columns = r.hasState ? QStringLiteral("ZTW,LRRQ") : QStringLiteral("LRRQ");
    QString moved = QStringLiteral("%1 IS NOT %2").arg(dayOf(QStringLiteral("old")), dayOf(QStringLiteral("new")));
    if (r.hasState)
        moved = QStringLiteral("old.ZTW IS NOT new.ZTW OR ") + moved;
    return QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN %5%6END")
        .arg(name, columns, t, moved, removeRow(r, stateOf(r, QStringLiteral("old")), dayOf(QStringLiteral("old"))),
             addRow(r, stateOf(r, QStringLiteral("new")), dayOf(QStringLiteral("new"))));
}

bool usable(Database &db, const Register &r)
{
    QHash<QString, QString> stored;
    {
        auto st =
            db.prepare(Sql(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND tbl_name=? "
                                          "COLLATE NOCASE AND name LIKE 'Rc%'"),
                           {r.table}));
        while (st->step())
            stored.insert(st->value(0).toString(), st->value(1).toString());
    }
    for (const QString &kind : TriggerKinds)
        if (stored.value(triggerName(kind, r.table)) != triggerSql(r, kind))
            return false;
    if (!db.tableExists(DayTable) || !db.tableExists(MarkTable))
        return false;
    // Rows written while the triggers were away, put back since: keys past
    // the highest one the triggers saw.
    auto mark = db.prepare(Sql(
        QStringLiteral("SELECT MaxId >= (SELECT ifnull(max(ID),0) FROM %1) FROM %2 WHERE Tb=?").arg(r.table, MarkTable),
        {r.table}));
    return mark->step() && mark->int64(0) != 0;
}

void fill(Database &db, const QList<Register> &registers)
{
    Savepoint sp(db);
    for (const QString &t : Schema::registerTables())
        for (const QString &kind : TriggerKinds)
            db.execute(Sql(QStringLiteral("DROP TRIGGER IF EXISTS ") + triggerName(kind, t)));
    db.execute(Sql(QStringLiteral("DROP TABLE IF EXISTS ") + DayTable));
    db.execute(Sql(QStringLiteral("DROP TABLE IF EXISTS ") + MarkTable));
    // Day is declared as LRRQ is, so `Day >= ?` compares as `LRRQ >= ?` does.
    // One row per register, state and day: the triggers look it up (with IS,
    // for the NULLs) before they write one. The index holds N as well, so a
    // sum reads the index alone.
    db.execute(Sql(QStringLiteral("CREATE TABLE %1 (Tb TEXT NOT NULL, ZTW TEXT(2), Day DATE, N INTEGER NOT NULL, "
                                  "UNIQUE (Tb, ZTW, Day, N))")
                       .arg(DayTable)));
    db.execute(Sql(QStringLiteral("CREATE TABLE %1 (Tb TEXT PRIMARY KEY, MaxId INTEGER NOT NULL)").arg(MarkTable)));
    for (const Register &r : registers) {
        db.execute(
            Sql(QStringLiteral("INSERT INTO %1 (Tb,ZTW,Day,N) SELECT '%2', %3, %4, COUNT(*) FROM %2 r GROUP BY 2, 3")
                    .arg(DayTable, r.table, stateOf(r, QStringLiteral("r")), dayOf(QStringLiteral("r")))));
        db.execute(Sql(QStringLiteral("INSERT INTO %1 (Tb, MaxId) SELECT '%2', ifnull(max(ID),0) FROM %2")
                           .arg(MarkTable, r.table)));
        for (const QString &kind : TriggerKinds)
            db.execute(Sql(triggerSql(r, kind)));
    }
    sp.commit();
}

// ------------------------------------------------------------ count cache

/// What one connection remembers: counts of the file state `stamp`.
struct Remembered {
    qint64 stamp = -1;
    QHash<QString, qint64> counts;
    /// Registers whose kept counts were found sound, for the file state
    /// usableStamp: they stay sound through this connection's own writes,
    /// which fire the triggers, as long as the schema is the same
    /// (usableSchema); another connection's commit has them looked at again.
    QHash<QString, bool> usable;
    qint64 usableStamp = -1;
    qint64 usableData = -1;
    qint64 usableSchema = -1;
    quint64 run = 0;
    bool watched = false;
};

QMutex &cacheLock()
{
    static QMutex lock;
    return lock;
}

std::map<const Database *, Remembered> &cache()
{
    static std::map<const Database *, Remembered> all;
    return all;
}

void forget(const Database *db)
{
    QMutexLocker lock(&cacheLock());
    cache().erase(db);
}

/// The caller holds the lock.
Remembered &rememberedFor(Database &db)
{
    Remembered &r = cache()[&db];
    if (!r.watched) {
        r.watched = true;
        // Another file (or the same one reopened) starts its stamps anew.
        const Database *key = &db;
        QObject::connect(&db, &QObject::destroyed, [key] { forget(key); });
        QObject::connect(&db, &Database::aboutToClose, [key] {
            QMutexLocker lock(&cacheLock());
            auto it = cache().find(key);
            if (it != cache().end()) {
                it->second.counts.clear();
                it->second.stamp = -1;
                it->second.usable.clear();
                it->second.usableStamp = it->second.usableData = it->second.usableSchema = -1;
            }
        });
    }
    return r;
}

/// A text telling the statement and its values apart from any other; empty
/// when a value is of a kind that is not remembered.
QString keyOf(const Sql &sql)
{
    QString key = QString::number(sql.text.size()) + QLatin1Char(':') + sql.text;
    for (const QVariant &v : sql.values) {
        if (v.isNull()) {
            key += QStringLiteral("|n");
            continue;
        }
        switch (v.userType()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            break;
        default:
            return {};
        }
        const QString text = v.toString();
        key += QStringLiteral("|%1:%2:").arg(v.userType()).arg(text.size()) + text;
    }
    return key;
}

constexpr int MaxRemembered = 64;

/// Exactly what the search windows ask for: a register alone (an alias at
/// most), one state and entries since a day, or entries since a day.
QRegularExpressionMatch sinceADay(const Sql &countStatement)
{
    static const QRegularExpression plain(QStringLiteral("^SELECT COUNT\\(\\*\\) FROM (\\w+)(?: AS \\w+| "
                                                         "(?!WHERE\\b)\\w+)? WHERE (ZTW ?= ?\\? AND )?LRRQ ?>= ?\\?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return plain.match(countStatement.text.simplified());
}

/// The condition of a count the search windows ask for, its values as the
/// engine is handed them (a date as its "yyyy-MM-dd" text).
struct DayCondition {
    QString table;
    bool byState = false;
    QVariant state;
    QVariant day;
};

Sql keptCountStatement(const DayCondition &c);
qint64 keptCount(Database &db, const DayCondition &c);

std::optional<DayCondition> dayCondition(const Sql &countStatement)
{
    const QRegularExpressionMatch m = sinceADay(countStatement);
    if (!m.hasMatch())
        return std::nullopt;
    DayCondition c;
    c.byState = !m.captured(2).isEmpty();
    if (countStatement.values.size() != (c.byState ? 2 : 1))
        return std::nullopt;
    // Only a whole day compares the same against the day part as against the stored text.
    static const QRegularExpression dayText(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    c.day = toStorage(countStatement.values.last());
    if (c.day.userType() != QMetaType::QString || !dayText.match(c.day.toString()).hasMatch())
        return std::nullopt;
    for (const QString &t : Schema::registerTables())
        if (t.compare(m.captured(1), Qt::CaseInsensitive) == 0)
            c.table = t;
    if (c.table.isEmpty())
        return std::nullopt;
    if (c.byState) {
        c.state = toStorage(countStatement.values.first());
        if (c.state.userType() != QMetaType::QString)
            return std::nullopt;
    }
    return c;
}

} // namespace

QString entryDayExpression()
{
    return QStringLiteral("CASE WHEN typeof(LRRQ)='text' THEN substr(LRRQ,1,10) ELSE LRRQ END");
}

bool isCountTrigger(const QString &name, const QString &table, const QString &sql)
{
    for (const QString &t : Schema::registerTables()) {
        if (t.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (const bool hasState : {true, false})
            for (const QString &kind : TriggerKinds)
                if (name == triggerName(kind, t) && sql == triggerSql({t, hasState}, kind))
                    return true;
    }
    return false;
}

bool usable(Database &db, const QString &table)
{
    for (const QString &t : Schema::registerTables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            if (const auto r = registerOf(db, t))
                return usable(db, *r);
    return false;
}

bool ensure(Database &db, bool rebuild, const std::function<void()> &beforeFilling)
{
    try {
        const QList<Register> registers = registersOf(db);
        bool sound = !rebuild && db.tableExists(DayTable) && db.tableExists(MarkTable);
        for (int i = 0; sound && i < registers.size(); ++i)
            sound = usable(db, registers.at(i));
        if (sound)
            return false;
        const bool present = db.tableExists(DayTable);
        bool empty = true;
        for (int i = 0; empty && i < registers.size(); ++i) {
            auto st = db.prepare(Sql(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(registers.at(i).table)));
            empty = !st->step();
        }
        // Nothing to count yet: a file just made stays as it is, and is
        // counted by its rows until it is opened with some.
        if (!present && empty)
            return false;
        if (beforeFilling)
            beforeFilling();
        fill(db, registers);
        return true;
    } catch (const EngineError &e) {
        // A file that cannot be written now is counted row by row.
        traceFallback("maintained counts", e);
        return false;
    }
}

Sql maintainedCountStatement(Database &db, const Sql &countStatement)
{
    const std::optional<DayCondition> c = dayCondition(countStatement);
    if (!c)
        return {};
    const auto reg = registerOf(db, c->table);
    if (!reg || (c->byState && !reg->hasState) || !usable(db, *reg))
        return {};
    return keptCountStatement(*c);
}

qint64 maintainedCount(Database &db, const Sql &countStatement)
{
    const Sql kept = maintainedCountStatement(db, countStatement);
    if (kept.text.isEmpty())
        return -1;
    auto st = db.prepare(kept);
    return st->step() ? st->int64(0) : 0;
}

namespace {

Sql keptCountStatement(const DayCondition &c)
{
    QVariantList values{c.table};
    if (c.byState)
        values << c.state;
    values << c.day;
    return Sql(QStringLiteral("SELECT ifnull(sum(N),0) FROM %1 WHERE Tb=? %2AND Day>=?")
                   .arg(DayTable, c.byState ? QStringLiteral("AND ZTW=? ") : QString()),
               values);
}

qint64 keptCount(Database &db, const DayCondition &c)
{
    auto st = db.prepare(keptCountStatement(c));
    return st->step() ? st->int64(0) : 0;
}

} // namespace

qint64 countRows(Database &db, const Sql &statement)
{
    const Sql counted = SqlText::countOf(Sql(statement.text, statement.values));
    const QString key = keyOf(counted);
    // A count taken inside a transaction may be rolled back with it, and the
    // stamp does not go back: such counts are not remembered.
    const qint64 stamp = db.isOpen() ? db.changeStamp() : -1;
    const bool remember = !key.isEmpty() && stamp >= 0 && !db.inTransaction();
    if (remember) {
        QMutexLocker lock(&cacheLock());
        Remembered &r = rememberedFor(db);
        if (r.stamp != stamp) {
            r.counts.clear();
            r.stamp = stamp;
        }
        const auto it = r.counts.constFind(key);
        if (it != r.counts.constEnd())
            return it.value();
    }
    const std::optional<DayCondition> c = dayCondition(counted);
    qint64 n = -1;
    if (c) {
        // Whether the kept counts hold is looked up once per file state,
        // and kept through this connection's own writes.
        std::optional<bool> sound;
        if (remember) {
            bool checked = false;
            {
                QMutexLocker lock(&cacheLock());
                checked = rememberedFor(db).usableStamp == stamp;
            }
            if (!checked) {
                auto pragma = [&db](const char *name) {
                    auto st = db.prepare(Sql(QStringLiteral("PRAGMA ") + QLatin1String(name)));
                    return st->step() ? st->int64(0) : -1;
                };
                const qint64 data = pragma("data_version");
                const qint64 schema = pragma("schema_version");
                QMutexLocker lock(&cacheLock());
                Remembered &r = rememberedFor(db);
                if (data < 0 || data != r.usableData || schema != r.usableSchema)
                    r.usable.clear();
                r.usableStamp = stamp;
                r.usableData = data;
                r.usableSchema = schema;
            }
            QMutexLocker lock(&cacheLock());
            Remembered &r = rememberedFor(db);
            if (r.usableStamp == stamp && r.usable.contains(c->table))
                sound = r.usable.value(c->table);
        }
        if (!sound) {
            const auto reg = registerOf(db, c->table);
            sound = reg && (!c->byState || reg->hasState) && usable(db, *reg);
            if (remember) {
                QMutexLocker lock(&cacheLock());
                Remembered &r = rememberedFor(db);
                if (r.usableStamp == stamp)
                    r.usable.insert(c->table, *sound);
            }
        }
        if (*sound)
            n = keptCount(db, *c);
    }
    if (n < 0) {
        Sql run = counted;
        // Since a whole day, the entry day compares as the stored text does:
        // so asked, the engine counts over the narrow state-and-day index.
        if (c && c->byState)
            run =
                Sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZTW=? AND %2>=?").arg(c->table, entryDayExpression()),
                    {c->state, c->day});
        auto st = db.prepare(run);
        n = st->step() ? st->int64(0) : 0;
    }
    QMutexLocker lock(&cacheLock());
    Remembered &r = rememberedFor(db);
    ++r.run;
    if (remember && r.stamp == stamp) {
        if (r.counts.size() >= MaxRemembered)
            r.counts.clear();
        r.counts.insert(key, n);
    }
    return n;
}

qint64 rememberedCount(Database &db, const Sql &statement)
{
    const QString key = keyOf(SqlText::countOf(Sql(statement.text, statement.values)));
    if (key.isEmpty() || !db.isOpen() || db.inTransaction())
        return -1;
    const qint64 stamp = db.changeStamp();
    QMutexLocker lock(&cacheLock());
    const Remembered &r = rememberedFor(db);
    if (r.stamp != stamp)
        return -1;
    return r.counts.value(key, -1);
}

quint64 countsRun(Database &db)
{
    QMutexLocker lock(&cacheLock());
    const auto it = cache().find(&db);
    return it == cache().end() ? 0 : it->second.run;
}

} // namespace brel::RegisterCounts
