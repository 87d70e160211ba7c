/*
 * Implements an editable cursor over one SELECT: rows come from the pager, and the Private helper
 * prepares every statement, binding a detail's named parameters from its master's current row.
 * Every move first calls leaveRow(), which posts a pending edit and lets details veto through
 * beforeScroll. edit() and append() fill a typed buffer with per-field changed flags. post()
 * writes only the changed fields to the base table by ID inside a transaction or savepoint,
 * re-reads the stored row and pins it at its position. Shared state is m_row, the bof/eof flags,
 * Private::current (the current row, possibly only partly read) and the buffer; open() must come
 * before any move or edit.
 */
#include "datastore/DataSetPrivate.h"

#include "datastore/OperationLog.h"
#include "datastore/RegisterCounts.h"
#include "datastore/SqlText.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>

namespace brel {

namespace {

/// Rows written but not yet re-read in place; past this many the data set
/// reads its result again rather than grow every page statement.
constexpr int MaxPinned = 400;

} // namespace

// ------------------------------------------------------------------ Private

DataSet::Private::Private(DataSet *q) : q(q), pager([this](const Sql &sql) { return prepare(sql); })
{
}

// Every statement goes through here, including the pager's page statements (see the constructor's
// lambda). Parameters with an empty name or a name starting with a digit are skipped. A named
// parameter gets the master field of the same name, or a null QVariant when there is no master,
// the master is closed or empty, or it has no such field.
std::unique_ptr<Statement> DataSet::Private::prepare(const Sql &sql) const
{
    auto st = q->m_db->prepare(sql);
    // Named parameters of a detail take the fields of the same name of the
    // master's current row.
    for (int i = 0; i < st->parameterCount(); ++i) {
        const QString name = st->parameterName(i);
        if (name.isEmpty() || name.at(0).isDigit())
            continue;
        QVariant value;
        if (q->m_master && q->m_master->isActive() && !q->m_master->isEmpty()) {
            const int f = q->m_master->fieldIndex(name);
            if (f >= 0)
                value = q->m_master->value(f);
        }
        st->bind(i, value);
    }
    return st;
}

// Returns false when this data set's own post was abandoned, or when a detail set the veto in
// beforeScroll. An EngineError raised by post() passes through to the caller, and the row is not
// left.
bool DataSet::Private::leaveRow()
{
    if (q->isEditing() && !q->post())
        return false;
    PostVeto veto;
    emit q->beforeScroll(&veto);
    return !veto.abandon;
}

void DataSet::Private::setCurrent(int view, const Row &r)
{
    q->m_row = view;
    takeCurrent(r);
}

// Remembers which columns the pager actually read for this row, so that completeCurrent() can fill
// in the others later.
void DataSet::Private::takeCurrent(const Row &r)
{
    current = r;
    currentRead = pager.columnsRead();
}

// Replaces only the fields flagged as unread, so values already read stay as they are. Clearing
// currentRead makes any second call do nothing. Without an ID field the row stays partly read.
void DataSet::Private::completeCurrent()
{
    if (currentRead.isEmpty() || current.isEmpty() || idField < 0)
        return;
    // The same reading as after a write: the statement's own row, or the
    // table's when the row no longer matches.
    const Row full = reread(current.integer(idField));
    for (int f = 0; f < currentRead.size() && f < full.size(); ++f)
        if (!currentRead.at(f))
            current.set(f, full.value(f));
    currentRead.clear();
}

// Tries three sources in turn: the pager's statement restricted to this ID, then the statement
// without its condition (accepted only when its column count matches the fields and it yields a
// row), and finally the base table itself. The last source is also used after a row stops matching
// the statement.
Row DataSet::Private::reread(qint64 id)
{
    // Running the statement again for this row recomputes computed columns.
    try {
        Row r = pager.readById(id);
        if (!r.isEmpty())
            return r;
    } catch (const EngineError &e) {
        // A statement that cannot be wrapped falls back to the base table.
        traceFallback("row read by its key", e);
    }
    // The row no longer matches the statement: compute its columns without
    // the statement's condition.
    const Sql unfiltered = SqlText::rowStatement(q->m_sql, table, id);
    if (!unfiltered.text.isEmpty()) {
        try {
            auto st = prepare(unfiltered);
            if (st->columnCount() == q->m_fields.size() && st->step())
                return pager.readRow(*st);
        } catch (const EngineError &e) {
            // An alias or a join the key condition does not fit: read the table.
            traceFallback("row read without the condition", e);
        }
    }
    // During post() the buffer holds the typed values, so fields the table lacks, such as computed
    // ones, keep what was typed. With an empty buffer they stay null.
    Row r(q->m_fields.size());
    for (int f = 0; f < buffer.size() && f < r.size(); ++f)
        r.set(f, toStorage(buffer.at(f)));
    auto st = q->m_db->prepare(Sql(QStringLiteral("SELECT * FROM %1 WHERE ID=?").arg(table), {id}));
    if (st->step()) {
        for (int c = 0; c < st->columnCount(); ++c) {
            const QString col = st->columnName(c);
            // A column is copied into every field naming this table and column,
            // case-insensitively, so a column listed twice fills both fields.
            for (int f = 0; f < q->m_fields.size(); ++f) {
                const FieldInfo &fi = q->m_fields.at(f);
                if (fi.table.compare(table, Qt::CaseInsensitive) == 0 &&
                    fi.column.compare(col, Qt::CaseInsensitive) == 0)
                    r.set(f, st->value(c));
            }
        }
    }
    // The key is set last, so it holds id even when the table read found no row.
    r.set(idField, id);
    return r;
}

// Compares every base-table field in the result except the ID, not only the changed ones, with the
// row as it was read. edit() completed that row first. A missing row and any differing value raise
// different errors. With no such fields, only ID is selected, so only the row's existence is
// checked.
void DataSet::Private::checkUnchanged(qint64 id) const
{
    QStringList columns;
    QVector<int> fields;
    for (int f = 0; f < q->m_fields.size(); ++f) {
        const FieldInfo &fi = q->m_fields.at(f);
        if (f != idField && !fi.column.isEmpty() && fi.table.compare(table, Qt::CaseInsensitive) == 0) {
            columns << SqlText::quoteName(fi.column);
            fields << f;
        }
    }
    const QString list = columns.isEmpty() ? QStringLiteral("ID") : columns.join(QLatin1Char(','));
    auto st = q->m_db->prepare(Sql(QStringLiteral("SELECT %1 FROM %2 WHERE ID=?").arg(list, table), {id}));
    if (!st->step())
        throw EngineError(tr("此记录已被其他用户删除，请取消后刷新。"));
    for (int i = 0; i < fields.size(); ++i) {
        if (!sameStored(st->value(i), current.value(fields.at(i))))
            throw EngineError(tr("此记录已被其他用户修改，请取消后刷新，再重新输入。"));
    }
}

// Callers that need a current row (edit, remove) pass a message. append() passes none, because it
// creates its own row.
void DataSet::Private::checkWritable(const QString &noRow) const
{
    if (!q->isActive())
        throw EngineError(tr("数据集没有打开。"));
    if (!q->canModify())
        throw EngineError(tr("这个结果不能修改。"));
    if (!noRow.isEmpty() && q->m_row < 0)
        throw EngineError(noRow);
}

// ------------------------------------------------------------------ DataSet

DataSet::DataSet(Database *db, QObject *parent) : QObject(parent), m_d(std::make_unique<Private>(this)), m_db(db)
{
    // Closing the database closes this data set first.
    if (m_db)
        connect(m_db, &Database::aboutToClose, this, &DataSet::close);
    // Every result of the connection with the same statement and file state
    // shares one count: a re-sort or a reopening does not count again. A
    // detail's statement takes values from its master the key does not hold.
    m_d->pager.setCounter([this](const Sql &sql, bool rememberedOnly) -> qint64 {
        // A detail's statement depends on master values that the SQL key does not hold, so a
        // detail never shares a count. It returns -1 instead.
        if (!m_db || m_master)
            return -1;
        return rememberedOnly ? RegisterCounts::rememberedCount(*m_db, sql) : RegisterCounts::countRows(*m_db, sql);
    });
}

DataSet::~DataSet() = default;

void DataSet::setSql(const Sql &sql)
{
    m_sql = sql;
}

void DataSet::setBaseTable(const QString &table)
{
    m_baseTable = table;
}

QString DataSet::baseTable() const
{
    // Precedence is the explicitly set table, then the table found when the result was described,
    // then the table parsed from the SQL text.
    if (!m_baseTable.isEmpty())
        return m_baseTable;
    if (!m_d->table.isEmpty())
        return m_d->table;
    return SqlText::baseTable(m_sql.text);
}

void DataSet::setMaster(DataSet *master)
{
    // Links to a previous master are dropped first, so after a switch only the new master drives
    // this data set.
    for (const auto &c : m_d->masterLinks)
        disconnect(c);
    m_d->masterLinks.clear();
    m_master = master;
    if (!master)
        return;
    auto rerun = [this](bool always) {
        if (!m_master || !m_master->isActive()) {
            close();
            return;
        }
        const qint64 id = m_master->currentId();
        // With always false the rerun is skipped when already bound to the same master row.
        // Example: the master refreshes and stays on ID 12, boundMasterId is 12, so nothing
        // reruns.
        if (!always && isActive() && m_d->masterBound && id == m_d->boundMasterId)
            return;
        // The master's move posted this edit already; one still pending
        // here (the master's key changed under it) is kept, never dropped.
        if (isEditing() && !post())
            return;
        close();
        open();
    };
    // Before the master leaves its row, an edit here is posted; when that
    // post is abandoned the master stays where it is.
    m_d->masterLinks << connect(master, &DataSet::beforeScroll, this, [this](DataSet::PostVeto *veto) {
        // A veto already set by another handler is respected, and no post is tried.
        if (!veto->abandon && isEditing() && !post())
            veto->abandon = true;
    });
    m_d->masterLinks << connect(master, &DataSet::afterScroll, this, [rerun] { rerun(true); });
    // A single field change on the master (field >= 0) does not rerun the detail; only a
    // whole-record change does.
    m_d->masterLinks << connect(master, &DataSet::dataChanged, this, [rerun](int field) {
        if (field < 0)
            rerun(false);
    });
    m_d->masterLinks << connect(master, &DataSet::afterClose, this, &DataSet::close);
}

void DataSet::open()
{
    if (isActive())
        return;
    if (!m_db)
        throw EngineError(tr("数据集没有连接到数据库。"));
    // The field description is reset here so that describe() builds it anew from the statement.
    m_fields.clear();
    m_fieldsStamp = 0;
    m_d->idField = -1;
    m_d->table.clear();
    const Sql sql = SqlText::splitOrderBy(m_sql);
    // Prepared for its columns only: stepping is left to the page statements.
    auto st = m_d->prepare(sql);
    m_d->describe(*st, sql);
    st.reset();
    m_d->pager.setStatement(sql, m_d->layoutFor(sql));
    m_d->applyColumnsRead();
    if (m_master) {
        m_d->masterBound = true;
        // With the master closed, the bound ID is 0.
        m_d->boundMasterId = m_master->isActive() ? m_master->currentId() : 0;
    }

    m_state = State::Browse;
    const Row *r = m_d->pager.row(0);
    // An empty result leaves the position at -1. bof is always true after opening, while eof is
    // true only for an empty result.
    m_row = r ? 0 : -1;
    m_d->takeCurrent(r ? *r : Row());
    m_bof = true;
    m_eof = r == nullptr;
    emit stateChanged(m_state);
    emit afterOpen();
    emit afterScroll();
    emit dataChanged(-1);
}

void DataSet::close()
{
    if (!isActive())
        return;
    // A pending edit is dropped here without being posted.
    m_d->pager.clear();
    m_d->buffer.clear();
    m_d->current.clear();
    m_d->masterBound = false;
    m_state = State::Inactive;
    m_row = -1;
    m_bof = m_eof = true;
    emit stateChanged(m_state);
    emit afterClose();
}

void DataSet::reopen(const Sql &sql)
{
    // While this flag is set, views can tell the afterClose emitted by close() from a final one.
    m_reopening = true;
    try {
        close();
        setSql(sql);
        open();
    } catch (...) {
        m_reopening = false;
        // Closed for good: views let their rows go, once the failed work
        // is over (a statement stopped by 取消 may still be unwinding).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isActive())
                    emit afterClose();
            },
            Qt::QueuedConnection);
        throw;
    }
    m_reopening = false;
}

bool DataSet::refresh()
{
    if (!isActive()) {
        open();
        return true;
    }
    if (!m_d->leaveRow())
        return false;
    const qint64 id = currentId();
    const int oldRow = m_row;
    // Clearing the pager also drops the rows pinned by post(), so posted rows that no longer match
    // disappear here.
    m_d->pager.clear();
    // The old position is tried first. Only when its ID differs does the code search by ID, then
    // fall back to the old index if it still exists, then to the last row. Example: row 5 with ID
    // 40 is gone and 3 rows remain, so the search fails, row 5 does not exist, and the cursor goes
    // to row 2. An empty result ends at -1.
    const Row *r = oldRow >= 0 ? m_d->pager.row(oldRow) : nullptr;
    if (r && m_d->idField >= 0 && r->integer(m_d->idField) == id) {
        m_d->takeCurrent(*r);
    } else {
        int found = id != 0 ? m_d->pager.locate(id) : -1;
        if (found < 0)
            found = oldRow >= 0 && m_d->pager.exists(oldRow) ? oldRow : std::max(0, m_d->pager.count() - 1);
        r = m_d->pager.row(found);
        m_row = r ? found : -1;
        m_d->takeCurrent(r ? *r : Row());
    }
    m_bof = m_row <= 0;
    m_eof = m_row < 0 || !m_d->pager.exists(m_row + 1);
    emit afterScroll();
    emit dataChanged(-1);
    return true;
}

bool DataSet::canModify() const
{
    return isActive() && !m_readOnly && m_d->idField >= 0 && !m_d->table.isEmpty();
}

void DataSet::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

// ------------------------------------------------------------------- Cursor

bool DataSet::first()
{
    if (!isActive())
        return false;
    if (!m_d->leaveRow())
        return false;
    const int old = m_row;
    const Row *r = m_d->pager.row(0);
    m_bof = true;
    m_eof = r == nullptr;
    // An empty result, or one already on row 0, updates the flags but emits no signals.
    if (!r || old == 0)
        return true;
    m_d->setCurrent(0, *r);
    emit afterScroll();
    emit dataChanged(-1);
    return true;
}

bool DataSet::prior()
{
    return m_d->stepBy(-1);
}

bool DataSet::next()
{
    return m_d->stepBy(1);
}

bool DataSet::Private::stepBy(int delta)
{
    if (!q->isActive())
        return false;
    if (!leaveRow())
        return false;
    // Running off either end only sets the flag; the current row stays.
    bool &edge = delta < 0 ? q->m_bof : q->m_eof;
    const int target = q->m_row + delta;
    // At position -1 (an empty result) no row is read. Example: on row 0, prior() finds no target,
    // sets bof, stays on row 0 and still returns true.
    const Row *r = q->m_row >= 0 && target >= 0 ? pager.row(target) : nullptr;
    if (!r) {
        edge = true;
        return true;
    }
    setCurrent(target, *r);
    q->m_bof = false;
    q->m_eof = false;
    emit q->afterScroll();
    emit q->dataChanged(-1);
    return true;
}

bool DataSet::last()
{
    if (!isActive())
        return false;
    if (!m_d->leaveRow())
        return false;
    // count() may run the COUNT(*) through the counter set in the constructor.
    const int n = m_d->pager.count();
    const Row *r = n > 0 ? m_d->pager.row(n - 1) : nullptr;
    m_eof = true;
    m_bof = r == nullptr;
    if (!r || m_row == n - 1)
        return true;
    m_d->setCurrent(n - 1, *r);
    emit afterScroll();
    emit dataChanged(-1);
    return true;
}

bool DataSet::isEmpty() const
{
    if (!isActive())
        return true;
    // A new row being inserted makes the data set non-empty, even when nothing is stored yet.
    if (m_state == State::Insert)
        return false;
    return m_row < 0;
}

int DataSet::recordCount() const
{
    if (!isActive())
        return 0;
    return m_d->pager.count();
}

int DataSet::knownRecordCount() const
{
    return isActive() ? m_d->pager.knownCount() : 0;
}

bool DataSet::moveTo(int row)
{
    if (!isActive())
        return false;
    if (!m_d->leaveRow())
        return false;
    // An index out of range returns false after any pending edit has already been posted.
    const Row *r = m_d->pager.row(row);
    if (!r)
        return false;
    m_bof = m_eof = false;
    if (row == m_row)
        return true;
    m_d->setCurrent(row, *r);
    emit afterScroll();
    emit dataChanged(-1);
    return true;
}

bool DataSet::locate(qint64 id)
{
    if (!isActive() || m_d->idField < 0)
        return false;
    if (!m_d->leaveRow())
        return false;
    // The current row is matched without searching. The m_row check is needed because currentId()
    // is 0 when there is no row.
    if (id == currentId() && m_row >= 0) {
        m_bof = m_eof = false;
        return true;
    }
    const int found = m_d->pager.locate(id);
    const Row *r = found >= 0 ? m_d->pager.row(found) : nullptr;
    if (!r)
        return false;
    m_bof = m_eof = false;
    m_d->setCurrent(found, *r);
    emit afterScroll();
    emit dataChanged(-1);
    return true;
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    if (!isActive())
        return false;
    const int f = fieldIndex(field);
    if (f < 0)
        throw EngineError(tr("结果中没有字段“%1”。").arg(field));
    if (!m_d->leaveRow())
        return false;
    m_d->ensureRead(f);
    const FieldType type = m_fields.at(f).type;
    // The wanted value is converted through storage into the field's own type, so it compares like
    // a value read from that field. A null value matches only null fields.
    const QVariant wanted = value.isNull() ? QVariant() : fromStorage(toStorage(value), type);
    // A linear scan from row 0 that reads pages until the pager has no more rows.
    for (int i = 0;; ++i) {
        const Row *r = m_d->pager.row(i);
        if (!r)
            return false;
        const QVariant v = fromStorage(r->at(f), type);
        // Plain values of different types (a typed number against the text of
        // a computed column) compare by text; program types only by value.
        const bool plain = v.metaType().id() < QMetaType::User && wanted.metaType().id() < QMetaType::User;
        const bool same = wanted.isNull()
                              ? v.isNull()
                              : (!v.isNull() && (v == wanted || (plain && v.toString() == wanted.toString())));
        if (same) {
            const Row copy = *r;
            m_bof = m_eof = false;
            if (m_row != i) {
                m_d->setCurrent(i, copy);
                emit afterScroll();
                emit dataChanged(-1);
            }
            return true;
        }
    }
}

DataSet::Bookmark DataSet::bookmark() const
{
    return currentId();
}

bool DataSet::gotoBookmark(Bookmark mark)
{
    // Bookmark 0 means none and returns false without posting or moving.
    return mark != 0 && locate(mark);
}

// ------------------------------------------------------------------ Editing

bool DataSet::append()
{
    m_d->checkWritable();
    if (!m_d->leaveRow())
        return false;
    // The position is saved so that cancel() can return to it.
    m_d->returnRow = m_row;
    m_d->returnBof = m_bof;
    m_d->returnEof = m_eof;
    m_d->buffer = QVector<QVariant>(m_fields.size());
    m_d->changed = QVector<bool>(m_fields.size(), false);
    // The new row sits one past the last stored row, which may require counting the result.
    m_row = m_d->pager.count();
    m_bof = false;
    m_eof = true;
    m_state = State::Insert;
    emit stateChanged(m_state);
    emit newRecord();
    emit dataChanged(-1);
    return true;
}

void DataSet::edit()
{
    if (isEditing())
        return;
    m_d->checkWritable(tr("没有可以修改的记录。"));
    // Every field is written back and checked against the file: all of them are read.
    m_d->completeCurrent();
    m_d->buffer.clear();
    m_d->buffer.reserve(m_fields.size());
    // The buffer starts from the current row converted to typed values. With every changed flag
    // false, hasChanges() stays false until a field is set.
    for (int f = 0; f < m_fields.size(); ++f)
        m_d->buffer.append(fromStorage(m_d->current.value(f), m_fields.at(f).type));
    m_d->changed = QVector<bool>(m_fields.size(), false);
    m_state = State::Edit;
    emit stateChanged(m_state);
}

bool DataSet::hasChanges() const
{
    if (m_state == State::Insert)
        return true;
    if (m_state != State::Edit)
        return false;
    for (int f = 0; f < m_fields.size(); ++f) {
        // A field counts only if it was set and now differs from the value read. Example: a box
        // writing back its shown text leaves the row unchanged.
        if (m_d->changed.value(f) && m_d->buffer.value(f) != fromStorage(m_d->current.value(f), m_fields.at(f).type))
            return true;
    }
    return false;
}

bool DataSet::post()
{
    if (!isEditing())
        return true;
    PostVeto veto;
    emit aboutToPost(&veto);
    if (veto.abandon)
        return false;
    emit beforePost(&veto);
    if (veto.abandon)
        return false;

    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_d->changed.at(i))
            continue;
        const FieldInfo &f = m_fields.at(i);
        const QVariant &v = m_d->buffer.at(i);
        // The length check runs before anything is written, so a too-long text raises with the
        // state and values unchanged.
        if ((f.type == FieldType::Text || f.type == FieldType::Unknown) && f.size > 0 && !v.isNull() &&
            characterCount(v.toString()) > f.size)
            throw EngineError(
                tr("“%1”的内容太长，最多 %2 个字符。").arg(f.column.isEmpty() ? f.name : f.column).arg(f.size));
        columns << f.column;
        values << v;
    }

    qint64 id = currentId();
    const bool inserting = m_state == State::Insert;
    // The row and what handlers of rowWritten write with it are one step,
    // also for every other connection (the unchanged check and the write).
    const bool writes = inserting || !columns.isEmpty();
    std::unique_ptr<Transaction> tx;
    std::unique_ptr<Savepoint> sp;
    // The post nests in a savepoint when the caller already holds a transaction. Otherwise it
    // opens its own. An edit with no changed fields writes nothing and opens neither.
    if (writes && m_db->inTransaction())
        sp = std::make_unique<Savepoint>(*m_db);
    else if (writes)
        tx = std::make_unique<Transaction>(*m_db);
    if (inserting) {
        if (columns.isEmpty()) {
            // An insert with no fields set still creates a row, using the table's defaults.
            m_db->execute(Sql(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_d->table)));
        } else {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            m_db->execute(Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(m_d->table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                              values));
        }
        id = m_db->lastInsertId();
    } else if (!columns.isEmpty()) {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=?");
        // The ID is appended after the SET values to fill the WHERE placeholder.
        values << id;
        // The check runs inside the transaction, just before the update.
        m_d->checkUnchanged(id);
        m_db->execute(
            Sql(QStringLiteral("UPDATE %1 SET %2 WHERE ID=?").arg(m_d->table, sets.join(QLatin1Char(','))), values));
    }
    // A throw from a handler of rowWritten skips the commit, so the savepoint or transaction goes
    // out of scope uncommitted.
    if (writes)
        emit rowWritten(id, inserting);
    if (sp)
        sp->commit();
    else if (tx)
        tx->commit();

    // From here the row is written: whatever happens, the data set must not
    // stay in its editing state, or a second post would write it again.
    if (writes) {
        Row r;
        try {
            r = m_d->reread(id);
        } catch (const EngineError &e) {
            // The row is stored; only its computed columns wait for the next read.
            traceFallback("row read after writing", e);
            // The fallback row is built from the typed buffer, with the new ID set in its key
            // field.
            r = Row(m_fields.size());
            for (int f = 0; f < m_fields.size(); ++f)
                r.set(f, toStorage(m_d->buffer.value(f)));
            r.set(m_d->idField, id);
        }
        // For an insert the pager gains a slot at m_row, which was one past the last row, and the
        // stored row is pinned there.
        if (m_state == State::Insert)
            m_d->pager.grow();
        m_d->pager.pin(m_row, r);
        m_d->current = r;
        m_d->currentRead.clear();
    }
    m_d->buffer.clear();
    m_bof = false;
    m_eof = false;
    m_state = State::Browse;
    // Past MaxPinned the cache is read again and the row searched by ID. If it no longer matches
    // the statement, m_row keeps its old index.
    if (m_d->pager.pinnedCount() > MaxPinned) {
        m_d->pager.clear();
        const int found = m_d->pager.locate(id);
        if (found >= 0)
            m_row = found;
    }
    emit stateChanged(m_state);
    emit afterPost();
    emit dataChanged(-1);
    return true;
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    // Only an insert moves the cursor back. An edit keeps its row, and current still holds the
    // values read, so they reappear.
    if (m_state == State::Insert) {
        m_row = m_d->returnRow;
        m_bof = m_d->returnBof;
        m_eof = m_d->returnEof;
    }
    m_d->buffer.clear();
    m_state = State::Browse;
    emit stateChanged(m_state);
    emit afterCancel();
    emit dataChanged(-1);
}

void DataSet::remove()
{
    // An unsaved new row is only cancelled; nothing is deleted.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    m_d->checkWritable(tr("没有可以删除的记录。"));
    PostVeto veto;
    // Details may veto the delete, but a pending edit of this data set is not posted: it is
    // discarded with the row.
    emit beforeScroll(&veto);
    if (veto.abandon)
        return;
    const qint64 id = currentId();
    {
        // Rows that handlers of aboutToDelete remove go with this one or stay with it.
        Savepoint sp(*m_db);
        emit aboutToDelete(id);
        // Zero deleted rows means the row was already gone, and the savepoint is left uncommitted.
        if (m_db->execute(Sql(QStringLiteral("DELETE FROM %1 WHERE ID=?").arg(m_d->table), {id})) == 0)
            throw EngineError(tr("此记录已被其他用户删除，请取消后刷新。"));
        sp.commit();
    }
    if (m_state == State::Edit) {
        m_d->buffer.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    m_d->pager.removeAt(m_row, id);
    // The cursor stays on the row that took the deleted row's place, or moves back one when the
    // deleted row was the last. Example: with 3 rows, deleting row 2 moves to row 1 and sets eof.
    // Deleting the only row leaves -1.
    const Row *r = m_d->pager.row(m_row);
    if (!r && m_row > 0) {
        --m_row;
        r = m_d->pager.row(m_row);
    }
    if (r) {
        m_d->takeCurrent(*r);
        m_bof = m_row == 0;
        m_eof = !m_d->pager.exists(m_row + 1);
    } else {
        m_row = -1;
        m_d->current.clear();
        m_bof = m_eof = true;
    }
    emit afterDelete();
    emit afterScroll();
    emit dataChanged(-1);
}

} // namespace brel
