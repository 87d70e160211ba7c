/*
 * Turns a prepared statement's result columns into the data set's field descriptions, decides
 * which columns its pages read, and answers field values and shown texts. describe() keeps, finds
 * or builds a Described for the statement text. It reuses one from a per-thread cache of at most
 * 64 only when sameResult confirms the same columns and declared types. describeAnew fills a new
 * one through describeColumn, which types each column from the schema or its declared type.
 * layoutFor keeps one page layout per order, worked out by pageLayout, and applyColumnsRead turns
 * shownFields and askedFields into the pager's read mask.
 */
#include "datastore/DataSetPrivate.h"

#include "datastore/OperationLog.h"
#include "datastore/SqlText.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <map>

namespace brel {

namespace {

// Counter and Integer both become Integer; a value outside the listed cases falls through to
// Unknown.
FieldType typeOfColumn(ColType t)
{
    switch (t) {
    case ColType::Counter:
    case ColType::Integer:
        return FieldType::Integer;
    case ColType::Money:
        return FieldType::Money;
    case ColType::Date:
        return FieldType::Date;
    case ColType::Bit:
        return FieldType::Bool;
    case ColType::Text:
        return FieldType::Text;
    case ColType::Memo:
        return FieldType::Memo;
    }
    return FieldType::Unknown;
}

/// Types a column without a schema entry by its declared type.
FieldType typeOfDecl(const QString &decl, int *size)
{
    // Upper-casing after trimming makes " money " match MONEY; an empty declaration, as an
    // expression column has, gives Unknown and leaves *size untouched.
    const QString d = decl.trimmed().toUpper();
    if (d.isEmpty())
        return FieldType::Unknown;
    if (d == QLatin1String("MONEY") || d == QLatin1String("CURRENCY"))
        return FieldType::Money;
    if (d == QLatin1String("DATE") || d == QLatin1String("DATETIME"))
        return FieldType::Date;
    if (d == QLatin1String("BIT") || d == QLatin1String("BOOLEAN"))
        return FieldType::Bool;
    if (d == QLatin1String("MEMO"))
        return FieldType::Memo;
    // Any declaration that starts with INT, such as INTEGER, counts as an integer.
    if (d.startsWith(QLatin1String("INT")) || d == QLatin1String("COUNTER"))
        return FieldType::Integer;
    if (d == QLatin1String("REAL") || d == QLatin1String("FLOAT") || d == QLatin1String("DOUBLE"))
        return FieldType::Float;
    // For "VARCHAR(40)" the pattern captures 40 and *size becomes 40; a plain "TEXT" leaves *size
    // as the caller set it.
    if (d.startsWith(QLatin1String("TEXT")) || d.contains(QLatin1String("CHAR"))) {
        static const QRegularExpression sizeRx(QStringLiteral("\\((\\d+)\\)"));
        const auto m = sizeRx.match(d);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
        return FieldType::Text;
    }
    return FieldType::Unknown;
}

/// The schema's columns by table and column name as the engine reports them
/// (the names the tables were made with), built once: opening a result looks
/// up every column. Other spellings fall back to the schema's own search.
const ColumnDef *schemaColumn(const QString &table, const QString &column)
{
    using Columns = QHash<QString, const ColumnDef *>;
    // A function-local static is built once, on the first call, and its start-up is thread-safe.
    // Both lookups are exact and case-sensitive, so a miss in either level goes to Schema::column.
    static const QHash<QString, Columns> byName = [] {
        QHash<QString, Columns> h;
        for (const TableDef &t : Schema::tables()) {
            Columns &cols = h[t.name];
            for (const ColumnDef &c : t.columns)
                cols.insert(c.name, &c);
        }
        return h;
    }();
    const auto t = byName.constFind(table);
    if (t != byName.constEnd()) {
        const auto c = t->constFind(column);
        if (c != t->constEnd())
            return *c;
    }
    return Schema::column(table, column);
}

} // namespace

// The data set's rows keep the engine's values (fromStorage turns them into
// the program's); these describe the columns.

FieldInfo describeColumn(const Statement &st, int col, const FieldInfo *previous, bool *notNull, QString *declared)
{
    FieldInfo f;
    // The name is the result's label; table and origin are the column's source, empty for an
    // expression or a constant.
    f.name = st.columnName(col);
    f.table = st.columnTable(col);
    f.column = st.columnOrigin(col);
    // Most columns come from one table under their own names: share the
    // texts instead of keeping a copy of each.
    if (previous && f.table == previous->table)
        f.table = previous->table;
    // Assigning the equal text shares one QString buffer through implicit sharing, so a column
    // selected under its own name holds one text for both.
    if (f.column == f.name)
        f.column = f.name;
    // Without a source table there is nothing to look up in the schema.
    const ColumnDef *def = f.table.isEmpty() ? nullptr : schemaColumn(f.table, f.column);
    if (def) {
        f.type = typeOfColumn(def->type);
        // Only text columns carry a size; a money column, for one, always gets 0.
        f.size = def->type == ColType::Text ? def->size : 0;
    } else {
        // An expression has no declared type, so decl is a null string and describeAnew records
        // nothing for it.
        const QString decl = st.columnDeclType(col);
        f.type = typeOfDecl(decl, &f.size);
        if (declared)
            *declared = decl;
    }
    // True only when the schema knows the column and declares it NOT NULL; a column typed by its
    // declaration is never not-null here.
    if (notNull)
        *notNull = def && def->notNull;
    return f;
}

// A match needs the same base table, column count and every column name in order. It also needs
// each declared type recorded at description time to be unchanged; columns typed by the schema are
// not checked again.
bool DataSet::Private::Described::sameResult(const Statement &st, const QString &base) const
{
    const int n = st.columnCount();
    if (baseTable != base || names.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (names.at(i) != st.columnName(i))
            return false;
    // A table the schema does not know may have been made again with other types.
    for (auto c = declared.cbegin(); c != declared.cend(); ++c)
        if (c.value() != st.columnDeclType(c.key()))
            return false;
    return true;
}

// Keeps the current description when the text and result still match, else takes a cached one for
// the text, else builds one. When the cache reaches 64 entries it is emptied whole before the new
// one goes in. Data sets still holding a description keep it through their shared_ptr.
void DataSet::Private::describe(const Statement &st, const Sql &sql)
{
    // A handful of statements per window: a long run of others starts over.
    static thread_local QHash<QString, std::shared_ptr<Described>> known;
    static std::atomic<quint64> stamps{0};
    if (!described || described->text != sql.text || !described->sameResult(st, q->m_baseTable)) {
        const auto found = known.constFind(sql.text);
        if (found != known.constEnd() && (*found)->sameResult(st, q->m_baseTable)) {
            described = *found;
        } else {
            auto k = std::make_shared<Described>();
            k->text = sql.text;
            k->baseTable = q->m_baseTable;
            // The counter is shared by all threads, so every new description gets a different
            // stamp; applyColumnsRead compares it with readStamp to notice a new field list.
            k->stamp = ++stamps;
            describeAnew(*k, st, sql);
            if (known.size() >= 64)
                known.clear();
            // This replaces an entry for the same text whose result no longer matched.
            known.insert(sql.text, k);
            described = std::move(k);
        }
    }
    const Described &k = *described;
    q->m_fields = k.fields;
    q->m_fieldsStamp = k.stamp;
    fieldKeys = k.fieldKeys;
    distinctNames = k.distinctNames;
    idField = k.idField;
    table = k.table;
}

// Fills k from the prepared statement. Its base table is chosen before the fields, because each
// field's read-only flag and the key depend on it.
void DataSet::Private::describeAnew(Described &k, const Statement &st, const Sql &sql) const
{
    const int n = st.columnCount();
    QString idTable;
    for (int i = 0; i < n; ++i) {
        // The first column whose origin is ID in any case and that comes from a table names the
        // table to use when the data set has no base table.
        if (st.columnOrigin(i).compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 && !st.columnTable(i).isEmpty()) {
            idTable = st.columnTable(i);
            break;
        }
    }
    // The order of choice is the data set's base table, then the ID column's table, then the table
    // SqlText::baseTable finds in the text.
    k.table = q->m_baseTable.isEmpty() ? idTable : q->m_baseTable;
    if (k.table.isEmpty())
        k.table = SqlText::baseTable(sql.text);
    k.notNull.fill(false, n);
    k.fields.reserve(n);
    k.fieldKeys.reserve(n);
    k.names.reserve(n);
    QSet<QString> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i) {
        bool schemaNotNull = false;
        QString declared;
        // Passing the previous field lets describeColumn share its table text.
        FieldInfo f = describeColumn(st, i, i > 0 ? &k.fields.constLast() : nullptr, &schemaNotNull, &declared);
        if (!declared.isNull())
            k.declared.insert(i, declared);
        QString key = f.name.toLower();
        // Keys are lower case, so "Name" and "NAME" count as the same name; once false,
        // distinctNames stays false.
        if (k.distinctNames && keys.contains(key))
            k.distinctNames = false;
        keys.insert(key);
        k.fieldKeys.append(std::move(key));
        // With orders as base table and both orders.ID and customers.ID in the result, the first
        // orders ID becomes idField. Both ID columns are read-only.
        const bool isId = !f.table.isEmpty() && f.column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
        const bool own = f.table.compare(k.table, Qt::CaseInsensitive) == 0;
        if (isId && own && k.idField < 0)
            k.idField = i;
        f.readOnly = f.table.isEmpty() || !own || isId;
        // A key column with no known type is taken as an integer.
        if (isId && f.type == FieldType::Unknown)
            f.type = FieldType::Integer;
        // The key counts as not-null whatever the schema says.
        k.notNull[i] = isId || schemaNotNull;
        k.names.append(f.name);
        k.fields.append(std::move(f));
    }
}

// Needs describe() to have run, since it reads described. Layouts are cached by the order text in
// the shared description, so every data set of the thread opening the same result and order reuses
// one.
const RowPager::Layout &DataSet::Private::layoutFor(const Sql &sql)
{
    QHash<QString, RowPager::Layout> &layouts = described->layouts;
    auto it = layouts.constFind(sql.orderBy);
    if (it != layouts.constEnd())
        return *it;
    // A window sorts by a handful of columns; a long run of orders starts over.
    if (layouts.size() >= 32)
        layouts.clear();
    // The layout is built with the description's not-null flags.
    return *layouts.insert(sql.orderBy, pageLayout(sql, described->notNull));
}

// ------------------------------------------------------- What pages read

void DataSet::Private::applyColumnsRead()
{
    const QVector<FieldInfo> &fields = q->m_fields;
    // Pages are not narrowed without fields, without a list of shown fields, or without a key.
    // Columns a page leaves out are later read by the key.
    if (fields.isEmpty() || shownFields.isEmpty() || idField < 0) {
        pager.setColumnsRead({});
        return;
    }
    // Names given twice cannot be asked of the wrapped statement, so all columns are read.
    if (!distinctNames) {
        pager.setColumnsRead({});
        return;
    }
    // The same result with the same fields asked reads the same columns.
    if (readStamp != q->m_fieldsStamp || readGeneration != askedGeneration) {
        read.fill(false, fields.size());
        for (int f = 0; f < fields.size(); ++f) {
            const QString &key = fieldKeys.at(f);
            // A field is read when its lower-case key is shown or was asked.
            read[f] = shownFields.contains(key) || askedFields.contains(key);
        }
        readStamp = q->m_fieldsStamp;
        readGeneration = askedGeneration;
    }
    pager.setColumnsRead(read);
}

// A field once asked stays in askedFields, so every later page reads it. Moving the generation
// forces applyColumnsRead to work out the mask again.
void DataSet::Private::ensureRead(int field)
{
    if (pager.reads(field))
        return;
    askedFields.insert(fieldKeys.at(field));
    ++askedGeneration;
    applyColumnsRead();
}

// Starts from a plain layout of names and key. It is returned unchanged when there is no key or
// the key name appears more than once. The same holds when the text has its own top-level LIMIT,
// or an ORDER in the text stands without a separate order. Otherwise pages are read by key when
// every order term is a single result column, else by OFFSET.
RowPager::Layout DataSet::Private::pageLayout(const Sql &sql, const QVector<bool> &notNull) const
{
    const QVector<FieldInfo> &m_fields = q->m_fields;
    RowPager::Layout l;
    l.columns = int(m_fields.size());
    l.idField = idField;
    for (const FieldInfo &f : m_fields)
        l.names << f.name;
    if (idField < 0)
        return l;
    l.idName = m_fields.at(idField).name;
    // Counts case-insensitively: a join giving two "ID" columns counts 2, and the layout stays
    // plain.
    auto nameCount = [&m_fields](const QString &name) {
        int n = 0;
        for (const FieldInfo &f : m_fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                ++n;
        return n;
    };
    // An order or a LIMIT left inside the text is the statement's own: pages
    // keep it as written.
    if (nameCount(l.idName) != 1 || SqlText::findTopLevel(sql.text, QLatin1String("LIMIT")) >= 0 ||
        (sql.orderBy.isEmpty() && SqlText::findTopLevel(sql.text, QLatin1String("ORDER")) >= 0))
        return l;
    // Read by OFFSET, ties are still broken by the key: the engine sorts a
    // page with a LIMIT in its own way, and pages must not overlap.
    auto byOffset = [&]() {
        // Without a separate order there is nothing to extend, and the layout is returned as it
        // is.
        if (sql.orderBy.trimmed().isEmpty())
            return l;
        // An order "Name DESC" becomes "Name DESC, " followed by the quoted key name.
        const QString order = sql.orderBy + QStringLiteral(", ") + SqlText::quoteName(l.idName);
        try {
            // Preparing the wrapped statement tests that the order still works outside the inner
            // text; the statement itself is dropped at once. offsetOrder is set only when that
            // succeeds.
            prepare(Sql(QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql.text, order), sql.values));
            l.offsetOrder = order;
        } catch (const EngineError &e) {
            // Terms naming the statement's own tables: pages keep its order.
            traceFallback("pages in the key's order", e);
        }
        return l;
    };
    const QList<SqlText::OrderTerm> terms = SqlText::parseOrderBy(sql.orderBy);
    // An order text that gives no terms is read by OFFSET.
    if (terms.isEmpty() && !sql.orderBy.trimmed().isEmpty())
        return byOffset();
    // Read by key, every term must be a column of the result for its values
    // to be known.
    RowPager::Layout keyed = l;
    bool total = false;
    for (const SqlText::OrderTerm &t : terms) {
        const QString column = SqlText::termColumn(t);
        // A term must name exactly one column of the result, else the whole order goes by OFFSET.
        const int f = column.isEmpty() ? -1 : q->fieldIndex(column);
        if (f < 0 || nameCount(column) != 1)
            return byOffset();
        keyed.keyFields << f;
        keyed.keyNames << m_fields.at(f).name;
        keyed.keyCollations << t.collate;
        keyed.keyDescending << t.descending;
        // A column is nullable unless the description marks it not-null.
        keyed.keyNullable << !notNull.at(f);
        // Once the key itself is a term, the order is total and later terms are left out: "ID,
        // Name" keys on ID only.
        if (f == idField) {
            total = true;
            break;
        }
    }
    if (!total) {
        // The key breaks ties, so every row has one place and pages can be
        // read from either end.
        keyed.keyFields << idField;
        keyed.keyNames << l.idName;
        keyed.keyCollations << QString();
        keyed.keyDescending << false;
        keyed.keyNullable << false;
    }
    return keyed;
}

// ------------------------------------------------------------------- Fields

int DataSet::fieldCount() const
{
    return int(m_fields.size());
}

// A linear, case-insensitive search that returns the first match, so with names given twice the
// first wins; -1 when none.
int DataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const FieldInfo &DataSet::fieldInfo(int index) const
{
    // Out of range throws here, while value(int) and valueAt answer a null variant.
    if (index < 0 || index >= m_fields.size())
        throw EngineError(tr("字段序号 %1 超出范围。").arg(index));
    return m_fields.at(index);
}

QVariant DataSet::value(const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw EngineError(tr("结果中没有字段“%1”。").arg(field));
    return value(f);
}

// While editing, the buffer answers with program values and skips fromStorage.
QVariant DataSet::value(int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QVariant();
    if (isEditing())
        return m_d->buffer.value(field);
    // An empty currentRead means the row holds every column; otherwise a column the page left out
    // makes completeCurrent read the rest first.
    if (!m_d->currentRead.isEmpty() && !m_d->currentRead.value(field))
        m_d->completeCurrent();
    return fromStorage(m_d->current.value(field), m_fields.at(field).type);
}

QString DataSet::asText(const QString &field) const
{
    return valueText(value(field));
}

int DataSet::asInt(const QString &field) const
{
    // The 64-bit value is cut to int by the cast.
    return int(asInt64(field));
}

qint64 DataSet::asInt64(const QString &field) const
{
    return int64Value(value(field));
}

Money DataSet::asMoney(const QString &field) const
{
    return moneyValue(value(field));
}

QDate DataSet::asDate(const QString &field) const
{
    return asDateTime(field).date();
}

QDateTime DataSet::asDateTime(const QString &field) const
{
    return dateTimeValue(value(field));
}

bool DataSet::asBool(const QString &field) const
{
    return boolValue(value(field));
}

bool DataSet::isNull(const QString &field) const
{
    return value(field).isNull();
}

qint64 DataSet::currentId() const
{
    // 0 with no key column or when inactive.
    if (m_d->idField < 0 || !isActive())
        return 0;
    // During an edit the key comes from the buffer; a null value there gives 0.
    if (isEditing())
        return m_d->buffer.value(m_d->idField).toLongLong();
    return m_d->current.integer(m_d->idField);
}

void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw EngineError(tr("结果中没有字段“%1”。").arg(field));
    setValue(f, value);
}

// Checks run before edit(), so a read-only field or a value that does not convert never starts an
// edit. The changed flag marks the field for the post.
void DataSet::setValue(int field, const QVariant &value)
{
    const FieldInfo &f = fieldInfo(field);
    if (f.readOnly)
        throw EngineError(tr("“%1”不能修改。").arg(f.name));
    const FieldInput typed = toFieldValue(value, f.type, f.name);
    if (!typed.ok())
        throw EngineError(typed.message());
    if (!isEditing())
        edit();
    m_d->buffer[field] = typed.value();
    m_d->changed[field] = true;
    emit dataChanged(field);
}

// The row being edited answers from its buffer; any other row comes from the pager, and a row it
// does not have gives a null variant.
QVariant DataSet::valueAt(int row, int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QVariant();
    if (isEditing() && row == m_row)
        return m_d->buffer.value(field);
    // A field asked of any row is read by the pages from now on, so a walk
    // over the rows costs no statement per row.
    m_d->ensureRead(field);
    const Row *r = m_d->pager.row(row);
    return r ? fromStorage(r->value(field), m_fields.at(field).type) : QVariant();
}

namespace {

/// The shown text of a stored field for the forms nearly every cell takes,
/// without the typed value in between; nullopt sends the cell the long way.
std::optional<QString> directShownText(const Row &r, int field, FieldType type, const QString &format)
{
    // A null shows as empty text for every type.
    if (r.isNull(field))
        return QString();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        // A text shows as it is stored, whatever the format.
        if (r.isText(field))
            return r.text(field);
        break;
    case FieldType::Date:
        // Only the default or ISO format with a stored ISO day text takes the short way, and the
        // stored bytes are the text.
        if ((format.isEmpty() || format == QLatin1String("yyyy-MM-dd")) && isIsoDayText(r.textBytes(field)))
            return QString::fromLatin1(r.textBytes(field));
        break;
    case FieldType::Money:
        if (r.isDouble(field))
            return storedMoneyText(r.real(field), format);
        if (r.isInteger(field))
            return storedMoneyText(r.integer(field), format);
        break;
    case FieldType::Integer:
        if (r.isInteger(field))
            return QString::number(r.integer(field));
        break;
    // Bool, Float and any other type always take the long way.
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

// The row being edited always goes through valueAt and displayText; other rows try the stored form
// first.
QString DataSet::shownTextAt(int row, int field, const QString &format) const
{
    if (field < 0 || field >= m_fields.size())
        return {};
    if (!(isEditing() && row == m_row)) {
        m_d->ensureRead(field);
        const Row *r = m_d->pager.row(row);
        if (!r)
            return {};
        if (const auto text = directShownText(*r, field, m_fields.at(field).type, format))
            return *text;
    }
    return displayText(valueAt(row, field), format);
}

int DataSet::fetchedRowCount() const
{
    return m_d->pager.fetched();
}

int DataSet::availableRows(int upTo) const
{
    // An inactive data set has no rows available.
    if (!isActive())
        return 0;
    return m_d->pager.available(upTo);
}

// Empty names are dropped and the rest lower-cased, so order, case and repeats do not matter. An
// unchanged set returns before the generation moves.
void DataSet::setShownFields(const QStringList &fields)
{
    QSet<QString> names;
    for (const QString &f : fields)
        if (!f.isEmpty())
            names.insert(f.toLower());
    if (names == m_d->shownFields)
        return;
    m_d->shownFields = names;
    ++m_d->askedGeneration;
    m_d->applyColumnsRead();
}

void DataSet::setReadAhead(int rows)
{
    m_d->pager.setReadAhead(rows);
}

int DataSet::readAhead() const
{
    return m_d->pager.readAhead();
}

void DataSet::setPageSize(int rows)
{
    m_d->pager.setPageSize(rows);
}

int DataSet::pageSize() const
{
    return m_d->pager.pageSize();
}

void DataSet::setCacheLimit(int pages)
{
    m_d->pager.setCacheLimit(pages);
}

} // namespace brel
