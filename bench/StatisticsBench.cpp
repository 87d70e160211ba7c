// The staff statistics (收件统计报表) over the million-row rental file: a year
// of one clerk and of every clerk, and the empty month the window opens on.

#include "BareSqlite.h"
#include "Benchmarks.h"

#include "datastore/DataSet.h"
#include "datastore/Engine.h"
#include "datastore/SchemaStatistics.h"
#include "reports/ReportLayouts.h"

#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

// Odd, so index Runs / 2 is a single middle value: with 5 runs it is the third of the sorted
// times.
constexpr int Runs = 5;

/// The median of Runs runs, the product and the bare side taking turns so
/// that the other builds on the machine weigh on both alike.
std::pair<double, double> alternate(const std::function<double()> &app, const std::function<double()> &bare)
{
    std::vector<double> a, b;
    for (int i = 0; i < Runs; ++i) {
        a.push_back(app());
        b.push_back(bare());
    }
    // Each side is sorted and its median taken on its own, so a slow run on one side is not
    // matched to a run on the other. For example, times 9, 3, 4, 5, 20 sort to 3, 4, 5, 9, 20, and
    // the median is 5.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[Runs / 2], b[Runs / 2]};
}

/// The best statement for the same figures, by hand: each part a plain
/// range of the covering index, rows read straight from the engine.
QString bareStatement(bool oneUser, bool dateFunction = false)
{
    // One arm of the UNION ALL. The arm groups by the who column, labels its rows with the
    // category text, counts rows of the table over the date column's range and sums the commission
    // expression; deals also adds a status filter.
    struct Part {
        const char *who, *category, *table, *date, *commission;
        bool deals;
    };
    // Deal arms group by SLR over SLRQ and sum YJJE (the sale sum is scaled by 10000 and rounded
    // to 4 places). Register arms group by LRR over LRRQ with a commission of 0.
    static const Part parts[] = {
        {"SLR", "房屋出租小计", "TbRental", "SLRQ", "SUM(YJJE)", true},
        {"LRR", "出租信息登记", "TbRental", "LRRQ", "0", false},
        {"SLR", "房屋出售小计", "TbSale", "SLRQ", "ROUND(SUM(YJJE) * 10000, 4)", true},
        {"LRR", "出售信息登记", "TbSale", "LRRQ", "0", false},
        {"LRR", "求租信息登记", "TbQRental", "LRRQ", "0", false},
        {"LRR", "求购信息登记", "TbQBuy", "LRRQ", "0", false},
    };
    QStringList selects;
    for (const Part &p : parts) {
        const QString who = QString::fromLatin1(p.who), date = QString::fromLatin1(p.date);
        QString where = p.deals ? QStringLiteral("ZTW='01' AND ") : QString();
        where += oneUser ? who + QStringLiteral("=:user") : who + QStringLiteral(" IS NOT NULL");
        where += dateFunction ? QStringLiteral(" AND date(%1) BETWEEN :first AND :last").arg(date)
                              : QStringLiteral(" AND %1>=:first AND %1<:after").arg(date);
        // Every arm yields the same four columns, with the who column always aliased SLR, so the
        // union lines up column for column.
        selects << QStringLiteral(
                       "SELECT %1 AS SLR, '%2' AS BJ, COUNT(SJH) AS SJS, %3 AS YJXJ FROM %4 WHERE %5 GROUP BY %1")
                       .arg(who, QString::fromUtf8(p.category), QString::fromLatin1(p.commission),
                            QString::fromLatin1(p.table), where);
    }
    // The ORDER BY applies to the whole union, sorting by clerk and then by category.
    return selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1, 2");
}

// Parameters are bound by name, and a name the statement lacks (index 0) is skipped. This lets one
// call serve every variant: only the plain form has :after, only the date-function form has :last,
// and the every-clerk form has no :user. SQLITE_TRANSIENT makes SQLite copy the text before utf8
// goes out of scope.
sqlite3_stmt *bind(BareSqlite &bare, const QString &text, const QString &user, const QDate &from, const QDate &to)
{
    sqlite3_stmt *st = bare.prepare(text, {});
    auto set = [st](const char *name, const QString &value) {
        const int i = sqlite3_bind_parameter_index(st, name);
        if (i > 0) {
            const QByteArray utf8 = value.toUtf8();
            sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    };
    set(":user", user);
    set(":first", from.toString(QStringLiteral("yyyy-MM-dd")));
    set(":last", to.toString(QStringLiteral("yyyy-MM-dd")));
    set(":after", to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    return st;
}

void printPlan(QTextStream &out, const QString &name, sqlite3_stmt *st)
{
    out << "plan " << name << ":" << Qt::endl;
    // Column 3 of each EXPLAIN QUERY PLAN row is its detail text.
    while (sqlite3_step(st) == SQLITE_ROW)
        out << "    " << reinterpret_cast<const char *>(sqlite3_column_text(st, 3)) << Qt::endl;
    // The statement is finalized here, so the caller must not use it afterwards.
    sqlite3_finalize(st);
}

} // namespace

void runStatisticsBenchmark(const QString &dataFile, QTextStream &out)
{
    BareSqlite bare(dataFile);
    {
        // What the first opening of a file without them does once
        // (BRELVANTO_BENCH_REMAKE: dropped first, to measure the making).
        if (qEnvironmentVariableIsSet("BRELVANTO_BENCH_REMAKE"))
            sqlite3_exec(bare.handle(),
                         "DROP INDEX IF EXISTS IxStatTbRentalEntered; DROP INDEX IF EXISTS IxStatTbRentalDeals; "
                         "DROP INDEX IF EXISTS IxStatTbSaleEntered; DROP INDEX IF EXISTS IxStatTbSaleDeals; "
                         "DROP INDEX IF EXISTS IxStatTbQRentalEntered; DROP INDEX IF EXISTS IxStatTbQBuyEntered",
                         nullptr, nullptr, nullptr);
        QElapsedTimer t;
        t.start();
        for (const QString &table : {QStringLiteral("TbRental"), QStringLiteral("TbSale"), QStringLiteral("TbQRental"),
                                     QStringLiteral("TbQBuy")})
            for (const QString &ix : Schema::statisticsIndexSql(table))
                sqlite3_exec(bare.handle(), ix.toUtf8().constData(), nullptr, nullptr, nullptr);
        // Only the creation loop is timed, and the results of sqlite3_exec are not checked. When
        // the indexes already exist, the figure measures finding them.
        out << "statistics_indexes_made_or_found_ms: " << QString::number(t.nsecsElapsed() / 1e6, 'f', 0) << Qt::endl;
    }
    Database db;
    db.open(dataFile, BenchPassword);
    const QString user = QStringLiteral("小王");
    struct Case {
        const char *name;
        bool oneUser;
        QDate from, to;
    };
    const Case cases[] = {
        {"statistics_one_clerk_one_year", true, QDate(2020, 1, 1), QDate(2020, 12, 31)},
        {"statistics_every_clerk_one_year", false, QDate(2020, 1, 1), QDate(2020, 12, 31)},
        {"statistics_window_opening_empty_month", true, QDate(2030, 1, 1), QDate(2030, 1, 31)},
    };
    for (const Case &c : cases) {
        // nullopt asks for every clerk, matching bareStatement(false).
        const Sql sql = pieceStatStatement(c.oneUser ? std::optional<QString>(user) : std::nullopt, c.from, c.to);
        const QString bareText = bareStatement(c.oneUser);
        {
            // The program's statement is explained with its own bound values. The plan object is
            // released when this scope ends, before any timing starts.
            auto plan = db.prepare(Sql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.text, sql.values));
            out << "plan " << c.name << " (program):" << Qt::endl;
            while (plan->step())
                out << "    " << plan->value(3).toString() << Qt::endl;
        }
        printPlan(out, QStringLiteral("%1 (bare)").arg(QLatin1String(c.name)),
                  bind(bare, QStringLiteral("EXPLAIN QUERY PLAN ") + bareText, user, c.from, c.to));
        // Both counters are overwritten on every run, so the check below compares the last run of
        // each side.
        int appRows = 0, bareRows = 0;
        const auto [app, best] = alternate(
            [&] {
                QElapsedTimer t;
                t.start();
                DataSet q(&db);
                q.setReadOnly(true);
                q.setSql(sql);
                q.open();
                appRows = 0;
                // Every field of every row is read through valueAt, so the time includes fetching
                // the values and not just stepping through rows.
                for (bool more = q.first(); more && !q.eof(); more = q.next()) {
                    for (int f = 0; f < q.fieldCount(); ++f)
                        (void)q.valueAt(q.recNo(), f);
                    ++appRows;
                }
                return t.nsecsElapsed() / 1e6;
            },
            [&] {
                QElapsedTimer t;
                t.start();
                bareRows = BareSqlite::readAll(bind(bare, bareText, user, c.from, c.to));
                return t.nsecsElapsed() / 1e6;
            });
        // The comparison is meaningful only if both sides return the same rows, so any difference
        // stops the benchmark.
        if (appRows != bareRows)
            qFatal("%s: the program read %d rows, the bare side %d", c.name, appRows, bareRows);
        printRatio(out, QString::fromLatin1(c.name), app, best);
        // The statement as it was, whole days by the engine's date function:
        // the figure before the plain ranges.
        QElapsedTimer t;
        t.start();
        // This variant runs once rather than taking a median; its figure is printed alone, with
        // its row count.
        const int oldRows = BareSqlite::readAll(bind(bare, bareStatement(c.oneUser, true), user, c.from, c.to));
        out << c.name << "_with_date_function_ms: " << QString::number(t.nsecsElapsed() / 1e6, 'f', 1) << " ("
            << oldRows << " rows)" << Qt::endl;
    }
}

} // namespace brel::bench
