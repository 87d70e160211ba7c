/*
 * Times the program's DataSet against hand-written calls to the SQLite C interface on the same
 * search. The operations compared are opening and reading the first rows, counting the matches,
 * going to the last row, jumping to the middle and moving to the next screen. Bare, built on
 * BareSqlite, issues each operation's equivalent statements directly. runDataSetBenchmarks
 * alternates app and bare runs and keeps the fastest time of each. It aborts if the counts or the
 * last row disagree, then prints query plans, ratios and the growth of peak resident memory read
 * from /proc.
 */
#include "BareSqlite.h"
#include "Benchmarks.h"

#include "datastore/DataSet.h"
#include "datastore/Money.h"
#include "datastore/RegisterCounts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

// Rows read by both sides when opening: readFirstRows on the data set, Bare::firstRows on the
// engine.
constexpr int FirstRows = 100;
// Passes of the second timing loop; every figure it produces is the minimum over these passes.
constexpr int Runs = 5;

// Sums the per-day counts kept in RcDay for TbRental rows with state ZTW from the given day on;
// ifnull turns the sum over no days, which is NULL, into 0.
const QString KeptCountText =
    QStringLiteral("SELECT ifnull(sum(N),0) FROM RcDay WHERE Tb='TbRental' AND ZTW=? AND Day>=?");

/// The data-set figures done with nothing but the engine's C interface.
class Bare : public BareSqlite {
public:
    using BareSqlite::BareSqlite;

    /// The first rows with every field as the typed value the program
    /// works with (what the data set's values are): amounts as Money, days
    /// as QDate, whole numbers, texts; converted by the shortest hand-made way.
    qint64 firstRows(const QByteArray &since)
    {
        // Column kinds come from the declared type, computed once before stepping: 'm' for MONEY,
        // 'd' for DATE, 0 otherwise. An expression column has no declared type and gets 0.
        sqlite3_stmt *st = search(since, true);
        const int n = sqlite3_column_count(st);
        std::vector<char> kind(size_t(n), 0);
        for (int c = 0; c < n; ++c) {
            const char *decl = sqlite3_column_decltype(st, c);
            const QByteArray d = decl ? QByteArray(decl).toUpper() : QByteArray();
            kind[size_t(c)] = d == "MONEY" ? 'm' : d == "DATE" ? 'd' : 0;
        }
        std::vector<QVector<QVariant>> rows;
        rows.reserve(FirstRows);
        // Stops after FirstRows rows or at the first step that yields no row. Rows are kept so the
        // conversion and storage work matches what the data set holds.
        for (int i = 0; i < FirstRows && sqlite3_step(st) == SQLITE_ROW; ++i) {
            QVector<QVariant> row(n);
            for (int c = 0; c < n; ++c)
                row[c] = typedValue(st, c, kind[size_t(c)]);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        // Fewer than FirstRows when fewer rows match.
        return qint64(rows.size());
    }
    // Chooses by the cell's storage class, not its declared type. An integer that fits in int
    // becomes an int, otherwise a qint64, so 5 gives int and 3000000000 gives qint64. A float in a
    // money column is scaled by Money::Scale and rounded half away from zero to a raw Money.
    static QVariant typedValue(sqlite3_stmt *st, int c, char kind)
    {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, c);
            return v == qint64(int(v)) ? QVariant(int(v)) : QVariant(v);
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(st, c);
            return kind == 'm' ? QVariant::fromValue(Money::fromRaw(std::llround(v * double(Money::Scale))))
                               : QVariant(v);
        }
        // Text and blob cells. A date column's 10-byte text is read by digit position as
        // yyyy-MM-dd, without checking the digits; any other length is kept as a QString.
        default: {
            const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            const int bytes = sqlite3_column_bytes(st, c);
            if (kind == 'd' && bytes == 10)
                return QDate((t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0'),
                             (t[5] - '0') * 10 + (t[6] - '0'), (t[8] - '0') * 10 + (t[9] - '0'));
            return QString::fromUtf8(t, bytes);
        }
        }
    }
    // Counts rows with state '00' entered on or after since. SQLITE_TRANSIENT makes the engine
    // copy the bound text. A step that returns no row gives 0.
    qint64 count(const QByteArray &since)
    {
        const QByteArray sql = QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND LRRQ>=?").toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(handle(), sql.constData(), int(sql.size()), &st, nullptr);
        sqlite3_bind_text(st, 1, "00", 2, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, since.constData(), int(since.size()), SQLITE_TRANSIENT);
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    }
    /// The same count from the rows per state and day the triggers keep.
    qint64 keptCount(const QByteArray &since)
    {
        // Same two bound values as count, so the run can demand that both numbers are equal.
        sqlite3_stmt *st = prepare(KeptCountText, {QStringLiteral("00"), QString::fromLatin1(since)});
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    }
    // Takes column 0 of the top row in reversed order as the last row's id. It is compared with
    // the data set's currentId after last().
    qint64 lastId(const QByteArray &since)
    {
        sqlite3_stmt *st = prepare(SearchText + QStringLiteral(" ORDER BY SJH DESC, ID DESC LIMIT 1"),
                                   {QStringLiteral("00"), QString::fromLatin1(since)});
        const qint64 id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return id;
    }
    /// The last page: the reversed order with a LIMIT.
    int lastPage(const QByteArray &since, int rows)
    {
        return readAll(prepare(SearchText + QStringLiteral(" ORDER BY SJH DESC, ID DESC LIMIT ?"),
                               {QStringLiteral("00"), QString::fromLatin1(since), rows}));
    }
    /// The page after a row: one step by key from its order values.
    int pageAfter(const QByteArray &since, const QString &sjh, qint64 id, int rows)
    {
        // Keyed step past (sjh, id) in SJH, ID order. SJH >= ? gives the index a range start, and
        // the OR keeps only rows strictly after the key. After ("A7", 12), the rows ("A7", 13) and
        // ("A8", 1) qualify, but ("A7", 12) does not. sjh is bound once per placeholder.
        return readAll(prepare(
            SearchText + QStringLiteral(" AND SJH >= ? AND (SJH > ? OR (SJH = ? AND ID > ?)) ORDER BY SJH, ID LIMIT ?"),
            {QStringLiteral("00"), QString::fromLatin1(since), sjh, sjh, sjh, id, rows}));
    }
    /// A page in the middle: the row before it found by OFFSET along the
    /// index that covers the order and the condition, then one keyed step.
    int pageAt(const QByteArray &since, int offset, int rows)
    {
        // OFFSET offset - 1 fetches the row just before the page, so the keyed step that follows
        // starts the page at offset.
        sqlite3_stmt *st = prepare(
            QStringLiteral("SELECT SJH, ID FROM TbRental WHERE ZTW=? AND LRRQ>=? ORDER BY SJH, ID LIMIT 1 OFFSET ?"),
            {QStringLiteral("00"), QString::fromLatin1(since), offset - 1});
        // Aborts the whole benchmark when fewer than offset rows match.
        if (sqlite3_step(st) != SQLITE_ROW)
            qFatal("no row at %d", offset);
        const QString sjh = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        const qint64 id = sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        return pageAfter(since, sjh, id, rows);
    }
    /// What the engine plans for a statement, one line per step.
    QString plan(const QString &sql, const QVariantList &values)
    {
        // Column 3 of EXPLAIN QUERY PLAN output is the step's detail text.
        sqlite3_stmt *st = prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values);
        QStringList lines;
        while (sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return lines.join(QStringLiteral(" | "));
    }
};

// Counts non-null cells, touching every field of each first row so the data set must produce each
// value.
qint64 readFirstRows(DataSet &ds)
{
    qint64 sum = 0;
    for (int row = 0; row < FirstRows; ++row)
        for (int f = 0; f < ds.fieldCount(); ++f)
            sum += ds.valueAt(row, f).isNull() ? 0 : 1;
    return sum;
}

} // namespace

// Parses a line such as "VmRSS:   1234 kB" and returns 1234 in kB. Returns 0 when the file cannot
// be opened or the key is absent.
qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void resetPeak()
{
    // On Linux, writing 5 here resets the peak resident size (VmHWM) to the current size.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void printRatio(QTextStream &out, const QString &name, double appMs, double bareMs)
{
    // app over bare, e.g. 3 ms and 2 ms print "1.50 x bare"; a zero bare time prints 0 rather than
    // dividing by zero.
    const double ratio = bareMs > 0 ? appMs / bareMs : 0;
    out << name << ": " << QString::number(ratio, 'f', 2) << " x bare (app " << QString::number(appMs, 'f', 2)
        << " ms, bare " << QString::number(bareMs, 'f', 2) << " ms)" << Qt::endl;
}

void runDataSetBenchmarks(const QString &dataFile, QTextStream &out)
{
    // Reset before reading the start size, so the printed peak minus start is growth during this
    // run only.
    resetPeak();
    const qint64 startKb = statusKb("VmRSS");

    Database db;
    db.open(dataFile, BenchPassword);
    // As the program's opening does: the rows per state and day, kept by triggers.
    if (RegisterCounts::ensure(db))
        out << "counts per state and day made" << Qt::endl;
    Bare bare(dataFile);
    // One earliest-entry day serves both sides: as text for the bare binds, as a QDate for the
    // app's Sql.
    const QByteArray since = bare.earliestEntry();
    const Sql search(
        SearchText, {QStringLiteral("00"), QDate::fromString(QString::fromLatin1(since), QStringLiteral("yyyy-MM-dd"))},
        SearchOrder);
    // Taken once; the later UPDATE rewrites ZJ only, so the last id stays valid for every pass.
    const qint64 lastId = bare.lastId(since);

    // App and bare runs alternate, and each figure is the best run, so a
    // busy machine hurts neither side more than the other.
    auto open = [&] {
        auto ds = std::make_unique<DataSet>(&db);
        ds->setSql(search);
        ds->open();
        readFirstRows(*ds);
        return ds;
    };
    auto timed = [](const std::function<void()> &work) {
        QElapsedTimer t;
        t.start();
        work();
        // Nanoseconds to milliseconds as a double.
        return t.nsecsElapsed() / 1e6;
    };
    // Huge starting values so the first std::min takes any real time.
    double appOpen = 1e100, bareOpen = 1e100;
    std::unique_ptr<DataSet> kept;
    for (int i = 0; i < 20; ++i) {
        // The previous data set is freed before the timed open, so its release is not timed. The
        // one from the last pass survives to report its fetched rows and read-ahead.
        kept.reset();
        appOpen = std::min(appOpen, timed([&] { kept = open(); }));
        bareOpen = std::min(bareOpen, timed([&] { bare.firstRows(since); }));
    }
    qint64 peakKb = statusKb("VmHWM");
    const int fetched = kept->fetchedRowCount();
    // The data set's read-ahead becomes the page size of every bare page read.
    const int page = kept->readAhead();
    kept.reset();

    auto readCurrent = [](DataSet &ds) {
        for (int f = 0; f < ds.fieldCount(); ++f)
            ds.value(f);
    };
    double appCount = 1e100, bareCount = 1e100, bareKept = 1e100, appCountAgain = 1e100, appLast = 1e100,
           bareLast = 1e100, appNext = 1e100, bareNext = 1e100, appMiddle = 1e100, bareMiddle = 1e100,
           appLastUncounted = 1e100;
    qint64 rows = 0;
    for (int i = 0; i < Runs; ++i) {
        auto ds = open();
        // A row written first: the count is taken anew, not the one kept
        // for the file state before.
        db.execute(Sql("UPDATE TbRental SET ZJ=ZJ WHERE ID=(SELECT min(ID) FROM TbRental)"));
        int counted = 0;
        appCount = std::min(appCount, timed([&] { counted = ds->recordCount(); }));
        bareCount = std::min(bareCount, timed([&] { rows = bare.count(since); }));
        qint64 kept = 0;
        bareKept = std::min(bareKept, timed([&] { kept = bare.keptCount(since); }));
        // Both counts must equal the engine's count, or the run aborts, so no ratio compares
        // differing work.
        if (counted != rows || kept != rows)
            qFatal("the data set counts %d rows, the engine %lld, the kept counts %lld", counted, rows, kept);
        // Another data set on the same statement and file state.
        auto again = open();
        appCountAgain = std::min(appCountAgain, timed([&] { again->recordCount(); }));

        // 末条 once the footer has counted the rows, as a search window has.
        appLast = std::min(appLast, timed([&] {
                               ds->last();
                               readCurrent(*ds);
                           }));
        // Checked outside the timing, against the id found by the reversed-order statement.
        if (ds->currentId() != lastId)
            qFatal("the last row is not the last row");
        bareLast = std::min(bareLast, timed([&] { bare.lastPage(since, page); }));
        auto fresh = open();
        // A fresh data set has not counted yet, so this time includes the count that last() needs.
        appLastUncounted = std::min(appLastUncounted, timed([&] { fresh->last(); }));

        // The next screen after a jump to the middle.
        const int middle = int(rows / 2);
        ds = open();
        ds->recordCount();
        appMiddle = std::min(appMiddle, timed([&] {
                                 ds->moveTo(middle);
                                 readCurrent(*ds);
                             }));
        // The bare page starts at a multiple of the page size. With rows 1000 and page 60, middle
        // 500 gives 480: the key of row 479, then 60 rows.
        bareMiddle = std::min(bareMiddle, timed([&] { bare.pageAt(since, middle / page * page, page); }));
        const int next = (middle / page + 1) * page;
        // Positioning on the row before the next page and reading its key happen outside the
        // timing. In the example, next is (8 + 1) * 60 = 540, so row 539's key is read.
        ds->moveTo(next - 1);
        const QString sjh = ds->asText(QStringLiteral("SJH"));
        const qint64 id = ds->currentId();
        appNext = std::min(appNext, timed([&] {
                               ds->moveTo(next);
                               readCurrent(*ds);
                           }));
        bareNext = std::min(bareNext, timed([&] { bare.pageAfter(since, sjh, id, page); }));
        // The peak is re-read each pass, so the largest value over all passes is kept.
        peakKb = std::max(peakKb, statusKb("VmHWM"));
    }

    out << "rows: " << rows << " matching of " << QFileInfo(dataFile).fileName() << Qt::endl;
    const QVariantList values{QStringLiteral("00"), QString::fromLatin1(since)};
    out << "plan_count: " << bare.plan(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND LRRQ>=?"), values)
        << Qt::endl;
    out << "plan_search_page: "
        << bare.plan(QStringLiteral("SELECT * FROM (%1) ORDER BY \"SJH\" ASC, \"ID\" ASC LIMIT 50").arg(SearchText),
                     values)
        << Qt::endl;
    out << "plan_next_page: "
        << bare.plan(
               QStringLiteral("SELECT * FROM (%1) WHERE \"SJH\" >= ? AND (\"SJH\" > ? OR (\"SJH\" = ? AND \"ID\" > ?)) "
                              "ORDER BY \"SJH\" ASC, \"ID\" ASC LIMIT 50")
                   .arg(SearchText),
               values + QVariantList{QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("5"), 1})
        << Qt::endl;
    out << "plan_far_page_key: "
        << bare.plan(
               QStringLiteral("SELECT \"SJH\",\"ID\" FROM (%1) ORDER BY \"SJH\" ASC, \"ID\" ASC LIMIT 1 OFFSET 400000")
                   .arg(SearchText),
               values)
        << Qt::endl;
    out << "plan_last_page: "
        << bare.plan(QStringLiteral("SELECT * FROM (%1) ORDER BY \"SJH\" DESC, \"ID\" DESC LIMIT 50").arg(SearchText),
                     values)
        << Qt::endl;
    printRatio(out, QStringLiteral("open_first_100"), appOpen, bareOpen);
    out << "plan_count_kept: " << bare.plan(KeptCountText, values) << Qt::endl;
    printRatio(out, QStringLiteral("record_count"), appCount, bareCount);
    printRatio(out, QStringLiteral("record_count_vs_kept_counts"), appCount, bareKept);
    // Not a same-work figure: the count of the same statement and file state is remembered.
    out << "record_count_same_state_ms: " << QString::number(appCountAgain, 'f', 3) << Qt::endl;
    printRatio(out, QStringLiteral("last_row"), appLast, bareLast);
    printRatio(out, QStringLiteral("next_screen"), appNext, bareNext);
    printRatio(out, QStringLiteral("jump_to_middle"), appMiddle, bareMiddle);
    // Not a same-work figure: the count comes first, as the row's place needs it.
    out << "last_row_with_its_count_ms: " << QString::number(appLastUncounted, 'f', 2) << Qt::endl;
    out << "rows_read_to_open: " << fetched << Qt::endl;
    // Growth of peak resident memory in MB, e.g. 51200 kB gives 50.0.
    out << "peak_memory_mb: " << QString::number((peakKb - startKb) / 1024.0, 'f', 1) << Qt::endl;
}

} // namespace brel::bench
