/*
 * Opens a keyed SQLite file straight through the sqlite3 API and prepares, binds and reads
 * statements on it, so the benchmarks can time the engine with none of the program's layers in
 * between. The constructor finds the page size the file was written with before anything else
 * runs. `prepare` and `search` hand back statements the caller must step and finalize, while
 * `readAll` steps and finalizes the statement itself. `readRow` copies every value into `Value`
 * structs, so bare timings also pay for taking the results out of the engine.
 */
#include "BareSqlite.h"

#include <QFile>
#include <QStringList>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

const QString BenchPassword = QStringLiteral("381957");
// The state is bound as the first parameter and the lowest entry date as the second; the CASE adds
// the state's text as the computed column ZTW_TXT.
const QString SearchText = QStringLiteral(
    "SELECT *, CASE ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END AS ZTW_TXT "
    "FROM TbRental WHERE ZTW=? AND LRRQ>=?");
const QString SearchOrder = QStringLiteral("SJH");

BareSqlite::BareSqlite(const QString &path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray key = BenchPassword.toUtf8();
    sqlite3_key(m_db, key.constData(), int(key.size()));
    // The file's own page size, as the program reads it: the current one, or
    // the one of files written by earlier builds.
    bool keyed = false;
    // Reading sqlite_master is the first statement that decrypts a page, and it succeeds only when
    // the key and the page size fit. So the loop stops at the first size that reads: 4096 before
    // 1024.
    for (const char *pageSize : {"PRAGMA cipher_page_size=4096", "PRAGMA cipher_page_size=1024"}) {
        sqlite3_exec(m_db, pageSize, nullptr, nullptr, nullptr);
        if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
            keyed = true;
            break;
        }
    }
    // Neither size read: the key is wrong or the file is not one of these.
    if (!keyed)
        qFatal("cannot key %s", qPrintable(path));
}

BareSqlite::~BareSqlite()
{
    sqlite3_close(m_db);
}

// The caller owns the returned statement and must finalize it. `since` is bound with
// SQLITE_TRANSIENT, so the engine keeps its own copy and the byte array may go away.
sqlite3_stmt *BareSqlite::search(const QByteArray &since, bool ordered)
{
    const QByteArray sql = (SearchText + (ordered ? QStringLiteral(" ORDER BY ") + SearchOrder : QString())).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(m_db));
    sqlite3_bind_text(st, 1, "00", 2, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, since.constData(), int(since.size()), SQLITE_TRANSIENT);
    return st;
}

namespace {

void readValue(sqlite3_stmt *st, int c, BareSqlite::Value &v)
{
    // The column's storage type decides which member is filled. NULL fills none, and text and
    // blobs both go to `text` with their byte length.
    v.type = sqlite3_column_type(st, c);
    switch (v.type) {
    case SQLITE_INTEGER:
        v.i = sqlite3_column_int64(st, c);
        break;
    case SQLITE_FLOAT:
        v.d = sqlite3_column_double(st, c);
        break;
    case SQLITE_NULL:
        break;
    default:
        v.text.assign(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c)));
        break;
    }
}

} // namespace

BareSqlite::Row BareSqlite::readRow(sqlite3_stmt *st)
{
    const int n = sqlite3_column_count(st);
    Row row(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        readValue(st, c, row[size_t(c)]);
    return row;
}

// An index of -1, as `columnsNamed` gives for a missing name, leaves that slot as constructed.
BareSqlite::Row BareSqlite::readRow(sqlite3_stmt *st, const std::vector<int> &columns)
{
    Row row(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] >= 0)
            readValue(st, columns[i], row[i]);
    return row;
}

// Names match case-insensitively, and the first matching column wins. For example, names {"id",
// "X"} on a statement whose column 0 is ID give {0, -1}.
std::vector<int> BareSqlite::columnsNamed(sqlite3_stmt *st, const QStringList &names)
{
    std::vector<int> out;
    const int n = sqlite3_column_count(st);
    for (const QString &name : names) {
        int found = -1;
        for (int c = 0; c < n && found < 0; ++c)
            if (name.compare(QString::fromUtf8(sqlite3_column_name(st, c)), Qt::CaseInsensitive) == 0)
                found = c;
        out.push_back(found);
    }
    return out;
}

sqlite3_stmt *BareSqlite::prepare(const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(m_db));
    // Values bind in order to the 1-based parameters. Int and LongLong bind as 64-bit integers,
    // Double as a float, and an invalid QVariant as NULL. Any other type binds as its string in
    // UTF-8.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        case QMetaType::UnknownType:
            sqlite3_bind_null(st, i + 1);
            break;
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }
    return st;
}

// Every row is copied out before the count is returned, so a timing of this call includes reading
// each value. The statement is finalized here, not by the caller.
int BareSqlite::readAll(sqlite3_stmt *st)
{
    std::vector<Row> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(readRow(st));
    sqlite3_finalize(st);
    return int(rows.size());
}

QByteArray BareSqlite::earliestEntry()
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT MIN(LRRQ) FROM TbRental", -1, &st, nullptr);
    QByteArray out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

} // namespace brel::bench
