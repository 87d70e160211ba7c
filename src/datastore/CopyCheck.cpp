#include "datastore/CopyCheck.h"

#include "datastore/Captions.h"

#include "datastore/Engine.h"
#include "datastore/FieldValue.h"
#include "datastore/ListingState.h"
#include "datastore/PasswordHash.h"
#include "datastore/Schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

// A shared copy comes from a server nobody here controls. Before a row of it
// reaches a branch file, its tables must be the program's own and every value
// one the windows could have stored: a value the windows refuse would be shown
// as something else, counted wrong, or (a plain-text password) let a stranger
// log in.

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CopyCheck", text);
}

// ---------------------------------------------------------------------------
// The rules for values. A column's rule follows from its type in the schema,
// except for the columns listed in Specials. Every rule is tested inside the
// engine, in the one statement per table that looks for the first refused
// row, so good rows are never read into the program: most rules by a small
// function the statement calls once per value (the engine's own typeof(),
// length() and date() cost several calls per value, more than reading the
// row), the owner of a right by a look-up in the copy's users.

enum class Rule { Counter, Integer, Money, Date, Bit, Text, Memo, StateCode, Flag, UserRef, Password };

using ValueTest = bool (*)(sqlite3_value *value, int size);

struct RuleDef {
    Rule rule;
    ValueTest valid;    ///< the test of a non-null value; nullptr when sql says it
    const char *sql;    ///< SQL true when the non-null value %1 is refused (%2: the copy's schema)
    const char *reason; ///< what is wrong, after the column's name and value
    bool blankIsEmpty;  ///< blank text is an empty value (as the program reads it)
};

QByteArrayView textOf(sqlite3_value *v)
{
    return QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

bool isBlank(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    for (char c : textOf(v))
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    return true;
}

bool isInteger(sqlite3_value *v, qint64 low, qint64 high)
{
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return false;
    const qint64 n = sqlite3_value_int64(v);
    return n >= low && n <= high;
}

/// Digits at t[from, from + count) as a number; -1 when one is no digit.
int digits(QByteArrayView t, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        n = n * 10 + (t[i] - '0');
    }
    return n;
}

bool validCounter(sqlite3_value *v, int)
{
    return isInteger(v, 1, std::numeric_limits<qint64>::max());
}

bool validInteger(sqlite3_value *v, int)
{
    return isInteger(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

bool validFlag(sqlite3_value *v, int)
{
    return isInteger(v, 0, 1);
}

// Amounts are kept exactly below 2^39 (MoneyStorageLimit).
bool validMoney(sqlite3_value *v, int)
{
    constexpr qint64 limit = MoneyStorageLimit / Money::Scale;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return std::abs(sqlite3_value_int64(v)) < limit;
    case SQLITE_FLOAT:
        return std::fabs(sqlite3_value_double(v)) < double(limit);
    default:
        return false;
    }
}

// Dates are text in the form the program writes, "yyyy-MM-dd" or
// "yyyy-MM-dd HH:mm:ss", a day of the calendar from the year 1 on.
bool validDate(sqlite3_value *v, int)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const QByteArrayView t = textOf(v);
    if ((t.size() != 10 && t.size() != 19) || t[4] != '-' || t[7] != '-')
        return false;
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth())
        return false;
    if (t.size() == 10)
        return true;
    if (t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Sizes count characters, as the windows do: UTF-8 bytes other than continuation bytes.
bool validText(sqlite3_value *v, int size)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    int count = 0;
    for (char c : textOf(v))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > size)
            return false;
    return true;
}

bool validMemo(sqlite3_value *v, int)
{
    return sqlite3_value_type(v) == SQLITE_TEXT;
}

// An empty code is read as an offer by the windows.
bool validStateCode(sqlite3_value *v, int)
{
    return sqlite3_value_type(v) == SQLITE_TEXT && listingStateOf(QString::fromLatin1(textOf(v))).has_value();
}

bool validPassword(sqlite3_value *v, int)
{
    return sqlite3_value_type(v) == SQLITE_TEXT && PasswordHash::isHashed(QString::fromUtf8(textOf(v)));
}

const RuleDef Rules[] = {
    {Rule::Counter, validCounter, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是正整数编号"), false},
    {Rule::Integer, validInteger, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是整数"), true},
    {Rule::Money, validMoney, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是有效的金额"), true},
    {Rule::Date, validDate, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是 yyyy-MM-dd 格式的有效日期"), true},
    {Rule::Bit, validFlag, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是“是”或“否”（1 或 0）"), true},
    {Rule::Text, validText, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是文字"), false},
    {Rule::Memo, validMemo, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是文字"), false},
    {Rule::StateCode, validStateCode, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是有效的状态（应为 00、01 或 02）"),
     false},
    {Rule::Flag, validFlag, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是有效的权限（应为 1 或 0）"), false},
    {Rule::UserRef, nullptr, "typeof(%1)<>'integer' OR NOT EXISTS (SELECT 1 FROM %2.TbUser u WHERE u.ID=%1)",
     QT_TRANSLATE_NOOP("CopyCheck", "没有对应的用户"), false},
    {Rule::Password, validPassword, nullptr, QT_TRANSLATE_NOOP("CopyCheck", "不是加密保存的密码"), false},
};

const char *const RefusedFunction = "brel_copy_refused";

/// brel_copy_refused(rule, size, value): 1 when the value is refused by the
/// rule (its index in Rules; plus 256 when blank text counts as empty).
void refusedFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    const int code = sqlite3_value_int(args[0]);
    const int index = code & 0xFF;
    if (index < 0 || index >= int(std::size(Rules)) || !Rules[index].valid) {
        sqlite3_result_error(context, "unknown rule", -1);
        return;
    }
    const bool blankIsEmpty = (code & 0x100) != 0;
    const bool ok = (blankIsEmpty && isBlank(args[2])) || Rules[index].valid(args[2], sqlite3_value_int(args[1]));
    sqlite3_result_int(context, ok ? 0 : 1);
}

/// Makes the test function known to the connection unless it is already.
void ensureRefusedFunction(Database &db)
{
    sqlite3 *handle = db.handle();
    sqlite3_stmt *probe = nullptr;
    const QByteArray text = QByteArray("SELECT ") + RefusedFunction + "(0,0,1)";
    const bool known = sqlite3_prepare_v2(handle, text.constData(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (known)
        return;
    const int rc = sqlite3_create_function_v2(handle, RefusedFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              &refusedFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc);
}

struct Special {
    const char *table;
    const char *column;
    Rule rule;
    bool notNull;
};

// Columns whose values mean more than their type: the state of an offer, the
// rights flags and their owner, and the password, which must be a salted
// hash (a plain text, the empty one too, would be accepted at login as it is).
const Special Specials[] = {
    {"TbRental", "ZTW", Rule::StateCode, false}, {"TbSale", "ZTW", Rule::StateCode, false},
    {"TbUser", "YHMM", Rule::Password, true},    {"TbRes", "LLQX", Rule::Flag, true},
    {"TbRes", "XZQX", Rule::Flag, true},         {"TbRes", "XGQX", Rule::Flag, true},
    {"TbRes", "SCQX", Rule::Flag, true},         {"TbRes", "DYQX", Rule::Flag, true},
    {"TbRes", "DHQX", Rule::Flag, true},         {"TbRes", "GLQX", Rule::Flag, true},
    {"TbRes", "YHID", Rule::UserRef, true},
};

struct ColumnRule {
    const ColumnDef *column;
    const RuleDef *def;
    bool notNull;
};

const RuleDef &ruleDef(Rule rule)
{
    for (const RuleDef &d : Rules)
        if (d.rule == rule)
            return d;
    Q_UNREACHABLE();
}

ColumnRule columnRule(const TableDef &table, const ColumnDef &col)
{
    for (const Special &s : Specials)
        if (table.name == QLatin1String(s.table) && col.name.compare(QLatin1String(s.column), Qt::CaseInsensitive) == 0)
            return {&col, &ruleDef(s.rule), s.notNull || col.notNull};
    switch (col.type) {
    case ColType::Counter:
        return {&col, &ruleDef(Rule::Counter), true};
    case ColType::Integer:
        return {&col, &ruleDef(Rule::Integer), col.notNull};
    case ColType::Money:
        return {&col, &ruleDef(Rule::Money), col.notNull};
    case ColType::Date:
        return {&col, &ruleDef(Rule::Date), col.notNull};
    case ColType::Bit:
        return {&col, &ruleDef(Rule::Bit), col.notNull};
    case ColType::Text:
        return {&col, &ruleDef(col.size > 0 ? Rule::Text : Rule::Memo), col.notNull};
    case ColType::Memo:
        return {&col, &ruleDef(Rule::Memo), col.notNull};
    }
    Q_UNREACHABLE();
}

QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

/// SQL true when the column's value in a row is refused.
QString refusedSql(const ColumnRule &r, const QString &schema)
{
    const QString col = r.column->name;
    QString cond;
    if (r.def->valid) {
        const int code = int(r.def - Rules) | (r.def->blankIsEmpty && !r.notNull ? 0x100 : 0);
        cond =
            QStringLiteral("%1(%2,%3,%4)").arg(QLatin1String(RefusedFunction)).arg(code).arg(r.column->size).arg(col);
    } else {
        cond = QString::fromLatin1(r.def->sql).arg(col, schema);
    }
    return r.notNull ? QStringLiteral("(%1 IS NULL OR %2)").arg(col, cond)
                     : QStringLiteral("(%1 IS NOT NULL AND (%2))").arg(col, cond);
}

/// The value as a message shows it: short, on one line.
QString shownValue(const QVariant &value)
{
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return tr("（二进制数据）");
    case QMetaType::Double:
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    default:
        text = value.toString();
        break;
    }
    static const QRegularExpression breaks(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    text.replace(breaks, QStringLiteral(" "));
    constexpr int Shown = 20;
    if (characterCount(text) > Shown)
        text = leftCharacters(text, Shown) + QStringLiteral("…");
    return text;
}

QString reasonText(const ColumnRule &r, const QVariant &value)
{
    if (value.isNull())
        return tr("不能为空");
    if (r.def->rule == Rule::Text && value.metaType().id() == QMetaType::QString)
        return tr("超过了 %1 个字").arg(r.column->size);
    return tr(r.def->reason);
}

/// Tables the engine keeps for itself: the counters of AUTOINCREMENT keys and
/// the statistics of ANALYZE.
bool isEngineTable(const QString &name)
{
    return name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("sqlite_stat"), Qt::CaseInsensitive);
}

} // namespace

Outcome checkCopyStructure(Database &db, const QString &schema, const CopyLayout &layout)
{
    QStringList problems;
    QSet<QString> seen; // lower-cased names of the schema's tables found
    struct Entry {
        QString type, name, table, sql;
    };
    std::vector<Entry> entries;
    {
        auto st = db.prepare(
            Sql(QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master").arg(quoted(schema))));
        while (st->step())
            entries.push_back(
                {st->value(0).toString(), st->value(1).toString(), st->value(2).toString(), st->value(3).toString()});
    }
    static const QRegularExpression virtualTable(QStringLiteral("^\\s*CREATE\\s+VIRTUAL\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    for (const Entry &e : entries) {
        if (e.type == QLatin1String("table")) {
            const TableDef *def = Schema::table(e.name);
            if (def) {
                // A virtual table runs code of its own behind the schema's name.
                if (virtualTable.match(e.sql).hasMatch())
                    problems << tr("数据表“%1”不是普通的数据表").arg(tableCaption(def->name));
                seen.insert(def->name.toLower());
            } else if (!isEngineTable(e.name) && !layout.layerTables.contains(e.name, Qt::CaseInsensitive)) {
                problems << tr("含有本程序不认识的数据表“%1”").arg(e.name);
            }
        } else if (e.type == QLatin1String("view")) {
            problems << tr("含有视图“%1”").arg(e.name);
        } else if (e.type == QLatin1String("trigger")) {
            if (!layout.triggerAllowed || !layout.triggerAllowed(e.name, e.table, e.sql))
                problems << tr("含有不允许的触发器“%1”").arg(e.name);
        }
        // Indexes change no value; the layer and the schema make their own.
    }
    for (const TableDef &t : Schema::tables()) {
        if (!seen.contains(t.name.toLower())) {
            problems << tr("缺少数据表“%1”").arg(tableCaption(t.name));
            continue;
        }
        QStringList present;
        auto st = db.prepare(Sql(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoted(schema), quoted(t.name))));
        bool keyed = false;
        bool otherKey = false;
        while (st->step()) {
            const QString name = st->value(1).toString();
            const ColumnDef *c = t.column(name);
            if (c)
                present << name;
            else
                problems << tr("数据表“%1”多出本程序不认识的列“%2”").arg(tableCaption(t.name), name);
            // Rows are told apart by ID alone, in the copy as in a branch file.
            if (st->int64(5) != 0) {
                if (c && c->type == ColType::Counter)
                    keyed = true;
                else
                    otherKey = true;
            }
        }
        if ((!keyed || otherKey) && present.contains(QStringLiteral("ID"), Qt::CaseInsensitive))
            problems << tr("数据表“%1”的“编号”不是唯一的主键").arg(tableCaption(t.name));
        for (const ColumnDef &c : t.columns)
            if (!present.contains(c.name, Qt::CaseInsensitive))
                problems << tr("数据表“%1”缺少“%2”一栏").arg(tableCaption(t.name), columnCaption(t.name, c.name));
    }
    if (problems.isEmpty())
        return {};
    constexpr int Listed = 5;
    QStringList shown = problems.mid(0, Listed);
    if (problems.size() > Listed)
        shown << tr("另有 %1 处不符").arg(problems.size() - Listed);
    return Outcome::refused(
        tr("共享数据文件的结构与本程序的数据文件不符，不能使用：\n%1。").arg(shown.join(QStringLiteral("；\n"))));
}

Outcome checkCopyValues(Database &db, const QString &schema, const QString &table, const QString &rowIds)
{
    const TableDef *def = Schema::table(table);
    if (!def)
        return Outcome::refused(tr("共享数据文件中的数据表“%1”不是本程序的数据表。").arg(table));
    const QString from = QStringLiteral("%1.%2").arg(quoted(schema), def->name);

    ensureRefusedFunction(db);
    std::vector<ColumnRule> rules;
    QStringList refused;
    for (const ColumnDef &c : def->columns) {
        rules.push_back(columnRule(*def, c));
        refused << refusedSql(rules.back(), quoted(schema));
    }
    const bool hasReceipt = def->column(QStringLiteral("SJH")) != nullptr;

    // The row's key and receipt number, one flag per column, then the values:
    // only the row found is read out, the others are tested inside the engine.
    QStringList select{QStringLiteral("ID"), hasReceipt ? QStringLiteral("SJH") : QStringLiteral("NULL")};
    for (const QString &r : std::as_const(refused))
        select << r;
    for (const ColumnDef &c : def->columns)
        select << c.name;
    QString where = QLatin1Char('(') + refused.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!rowIds.trimmed().isEmpty())
        where = QStringLiteral("ID IN (%1) AND %2").arg(rowIds, where);
    auto st = db.prepare(Sql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY ID LIMIT 1")
                                 .arg(select.join(QLatin1Char(',')), from, where)));
    if (st->step()) {
        const int n = int(def->columns.size());
        int bad = 0;
        while (bad < n - 1 && st->int64(2 + bad) == 0)
            ++bad;
        const ColumnRule &r = rules[bad];
        const QVariant value = st->value(2 + n + bad);
        const QString receipt = st->isNull(1) ? QString() : st->value(1).toString().trimmed();
        const QString row =
            receipt.isEmpty() ? tr("编号 %1").arg(shownValue(st->value(0))) : tr("收件号“%1”").arg(shownValue(receipt));
        const QString caption = columnCaption(def->name, r.column->name);
        const QString reason = reasonText(r, value);
        const QString place = tr("共享数据文件中的%1（%2）").arg(tableCaption(def->name), row);
        // Not even a refused password is shown: it may be someone's real one.
        if (value.isNull() || r.def->rule == Rule::Password)
            return Outcome::refused(tr("%1：“%2”%3，不能同步。").arg(place, caption, reason));
        return Outcome::refused(tr("%1：“%2”的值“%3”%4，不能同步。").arg(place, caption, shownValue(value), reason));
    }
    return {};
}

} // namespace brel
