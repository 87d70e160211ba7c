#include "BareSqlite.h"
#include "BareView.h"
#include "Benchmarks.h"

#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/RegisterCounts.h"
#include "datastore/SqlText.h"
#include "datastore/Upgrade.h"
#include "search/RegisterSearchForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <functional>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

constexpr int RequestRows = 200000;
constexpr int Runs = 7;

const QString DayIndexCountText = QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND ") +
                                  RegisterCounts::entryDayExpression() + QStringLiteral(">=?");
const QString PageIndexCountText =
    QStringLiteral("SELECT COUNT(*) FROM TbRental INDEXED BY IxTbRentalZTW_SJH_ID_LRRQ WHERE ZTW=? AND LRRQ>=?");

/// The rentals of a state entered since a day, from the rows per state and
/// day the triggers keep: what the footer of the default search sums.
const QString MaintainedCountText =
    QStringLiteral("SELECT ifnull(sum(N),0) FROM RcDay WHERE Tb='TbRental' AND ZTW=? AND Day>=?");

/// Requests to rent as an office collects them: every district, rents and
/// sizes spread over the usual range. False when the file had them already.
bool addRequests(const QString &path, QTextStream &out)
{
    Database db;
    db.open(path, BenchPassword);
    {
        auto st = db.prepare(Sql("SELECT COUNT(*) FROM TbQRental"));
        if (st->step() && st->int64(0) >= RequestRows)
            return false;
    }
    out << "adding " << RequestRows << " requests to rent..." << Qt::endl;
    Transaction tx(db);
    db.execute(Sql("DELETE FROM TbQRental"));
    db.execute(Sql(
        QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
            "INSERT INTO TbQRental (SJH, FWDZ, DGDZ, JZMJ, FX, CX, LC, ZJ, QY, FWSS, ZXQK, LXR, LXRDH1, SSFD, LRR, "
            "LRRQ) "
            "SELECT printf('Q%07d', x), '人民路附近', '人民路', 30 + (x % 170), "
            "  CASE x % 4 WHEN 0 THEN '一室一厅' WHEN 1 THEN '两室一厅' WHEN 2 THEN '三室两厅' ELSE '四室两厅' END, "
            "  CASE x % 3 WHEN 0 THEN '朝南' WHEN 1 THEN '东西' ELSE '朝北' END, 1 + (x * 7) % 30, 500 + (x * 53) % "
            "9500, "
            "  CASE x % 6 WHEN 0 THEN '城东' WHEN 1 THEN '城西' WHEN 2 THEN '城南' WHEN 3 THEN '城北' WHEN 4 THEN "
            "'新区' "
            "   ELSE '城东,城南' END, '水,电', '简装修', '客户' || (x % 1000), '138' || printf('%08d', x), "
            "  CASE x % 3 WHEN 0 THEN '总店' WHEN 1 THEN '东城分店' ELSE '西城分店' END, 'admin', "
            "  date('2015-01-01', '+' || (x % 3650) || ' days') FROM c"),
        {RequestRows}));
    tx.commit();
    db.execute(Sql("ANALYZE"));
    return true;
}

double elapsedMs(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

/// The engine's plan of a statement, one line per step.
void printPlan(QTextStream &out, BareSqlite &bare, const QString &name, const QString &text, const QVariantList &values)
{
    sqlite3_stmt *st = bare.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + text, values);
    out << "plan " << name << ":" << Qt::endl;
    while (sqlite3_step(st) == SQLITE_ROW)
        out << "    " << reinterpret_cast<const char *>(sqlite3_column_text(st, 3)) << Qt::endl;
    sqlite3_finalize(st);
}

/// Steps st, keeping the given cells (every field when cells is empty) of up
/// to rows rows; the rows read.
int readScreen(sqlite3_stmt *st, const std::vector<int> &cells, int rows)
{
    std::vector<BareSqlite::Row> kept;
    while (int(kept.size()) < rows && sqlite3_step(st) == SQLITE_ROW)
        kept.push_back(cells.empty() ? BareSqlite::readRow(st) : BareSqlite::readRow(st, cells));
    sqlite3_finalize(st);
    return int(kept.size());
}

qint64 countOf(sqlite3_stmt *st)
{
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

} // namespace

bool prepareSearchFile(const QString &dataFile, QTextStream &out)
{
    bool changed = addRequests(dataFile, out);
    TDM dm;
    dm.DbBase->open(dataFile, BenchPassword);
    // A file made before the search indexes gains them as the program's
    // opening would, then statistics as the file was made with.
    if (!dm.HasRows(Sql("SELECT name FROM sqlite_master WHERE name='IxTbRentalZTW_ZJ_ID_LRRQ'")) ||
        !dm.HasRows(Sql("SELECT name FROM sqlite_master WHERE name='IxTbRentalZTW_LRRQ'")) ||
        !RegisterCounts::usable(*dm.DbBase, QStringLiteral("TbRental"))) {
        out << "adding the search indexes..." << Qt::endl;
        UpgradeDb();
        dm.DbBase->execute(Sql("ANALYZE"));
        changed = true;
    }
    return changed;
}

void runSearchBenchmarks(const QString &dataFile, QTextStream &out)
{
    prepareSearchFile(dataFile, out);
    TDM dm;
    dm.DbBase->open(dataFile, BenchPassword);
    CurrentUser.Id = 1;
    CurrentUser.YHXM = QStringLiteral("admin");
    const char *groups[] = {"房屋出租", "房屋出售", "求租求购"};
    for (int g = 1; g <= 3; ++g) {
        CurrentUser.Res[g].ZYMC = QString::fromUtf8(groups[g - 1]);
        CurrentUser.Res[g].LLQX = CurrentUser.Res[g].XZQX = CurrentUser.Res[g].XGQX = true;
        CurrentUser.Res[g].SCQX = CurrentUser.Res[g].DYQX = CurrentUser.Res[g].DHQX = CurrentUser.Res[g].GLQX = true;
    }
    BareSqlite bare(dataFile);
    const QString since = QString::fromLatin1(bare.earliestEntry());

    TRentalSearchFm window;
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    DataGrid &grid = *window.dgSearch;
    DataNavigator navigator;
    navigator.setDataSource(dm.dsNavigator);

    // The fields the grid shows, for the bare side to read the same cells.
    QStringList shownFields;
    for (int c : grid.columnsInShownOrder())
        if (grid.isColumnVisible(c))
            shownFields << grid.columns().at(c).field;

    // The bare statements: the same condition and order, the cells of one
    // screen, with nothing but the engine's C interface.
    const QString bareSelect = QStringLiteral(
        "SELECT A.*, CASE A.ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END "
        "AS ZTW_TXT FROM TbRental AS A WHERE ZTW=? AND LRRQ>=?");
    const QVariantList bareValues{QStringLiteral("00"), since};
    int screenRows = 0;
    std::vector<int> cells;
    {
        sqlite3_stmt *st = bare.prepare(bareSelect, bareValues);
        cells = BareSqlite::columnsNamed(st, shownFields);
        sqlite3_finalize(st);
    }
    // The screen shown: the same cells in a plain table view with the grid's
    // number of rows (all of them once the count is known).
    GridColumns shownColumns;
    for (int c : grid.columnsInShownOrder())
        if (grid.isColumnVisible(c))
            shownColumns << grid.columns().at(c);
    std::unique_ptr<BareView> bareView;
    auto bareShown = [&](const QString &order) {
        if (!bareView) {
            bareView = std::make_unique<BareView>(bare, QStringLiteral("TbRental"),
                                                  QStringLiteral("FROM TbRental AS A WHERE ZTW=? AND LRRQ>=?"),
                                                  bareValues, shownColumns);
            bareView->fit(screenRows);
        }
        return bareView->screen(screenRows, order, grid.model()->rowCount());
    };
    auto bareScreen = [&](const QString &order, bool wholeRows = false) {
        QElapsedTimer t;
        t.start();
        readScreen(bare.prepare(bareSelect + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ?"),
                                bareValues + QVariantList{screenRows}),
                   wholeRows ? std::vector<int>() : cells, screenRows);
        return elapsedMs(t);
    };

    // 1. The default search (未出租, every entry date) until its first screen is read.
    auto appSearch = [&] {
        QElapsedTimer t;
        t.start();
        window.btnStart->click();
        screenRows = layOutVisibleRows(grid);
        return elapsedMs(t);
    };
    appSearch();
    // BRELVANTO_BENCH_SEARCH_PROFILE=1: only the default search, many times, for profiling.
    if (qEnvironmentVariableIsSet("BRELVANTO_BENCH_SEARCH_PROFILE")) {
        double best = 1e100;
        for (int i = 0; i < 3000; ++i)
            best = std::min(best, appSearch());
        out << "search_default_first_screen_ms: " << QString::number(best, 'f', 3) << Qt::endl;
        return;
    }
    double appFirst = 1e100, bareFirst = 1e100, bareFirstEngine = 1e100, bareFirstWhole = 1e100;
    for (int i = 0; i < Runs; ++i) {
        appFirst = std::min(appFirst, appSearch());
        bareFirst = std::min(bareFirst, bareShown(QStringLiteral("SJH, ID")));
        bareFirstEngine = std::min(bareFirstEngine, bareScreen(QStringLiteral("SJH, ID")));
        bareFirstWhole = std::min(bareFirstWhole, bareScreen(QStringLiteral("SJH, ID"), true));
    }
    const Sql searched = window.QSearch->sql();

    // 2. The footer count of a new search: each run starts a day later, so
    // the count is not the one the window keeps for the statement shown.
    double appCount = 1e100, bareCount = 1e100, bareMaintained = 1e100;
    const QDate first = QDate::fromString(since, QStringLiteral("yyyy-MM-dd"));
    for (int i = 1; i <= Runs; ++i) {
        const QString day = first.addDays(i).toString(QStringLiteral("yyyy-MM-dd"));
        window.edLRRQ->setText(day);
        window.btnStart->click();
        // Each side goes first every other run: the first pays for pages
        // the system has not cached yet.
        int n = 0;
        qint64 m = 0;
        auto app = [&] {
            QElapsedTimer t;
            t.start();
            n = window.currentCount();
            appCount = std::min(appCount, elapsedMs(t));
        };
        auto bareSide = [&] {
            QElapsedTimer t;
            t.start();
            m = countOf(bare.prepare(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND LRRQ>=?"),
                                     {QStringLiteral("00"), day}));
            bareCount = std::min(bareCount, elapsedMs(t));
        };
        // The same count from the rows per state and day the triggers keep.
        qint64 k = 0;
        auto bareKept = [&] {
            QElapsedTimer t;
            t.start();
            k = countOf(bare.prepare(MaintainedCountText, {QStringLiteral("00"), day}));
            bareMaintained = std::min(bareMaintained, elapsedMs(t));
        };
        if (i % 2) {
            app();
            bareSide();
            bareKept();
        } else {
            bareKept();
            bareSide();
            app();
        }
        if (n != m || k != m)
            qFatal("the footer counts %d rows, the engine %lld, the kept counts %lld", n, m, k);
    }
    // The engine's own count when the kept counts cannot answer: over the
    // state-and-day index (the statement the program then runs), against
    // the index the searches' pages walk.
    double dayIndexCount = 1e100, pageIndexCount = 1e100;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 a = countOf(bare.prepare(DayIndexCountText, {QStringLiteral("00"), since}));
        dayIndexCount = std::min(dayIndexCount, elapsedMs(t));
        t.restart();
        const qint64 b = countOf(bare.prepare(PageIndexCountText, {QStringLiteral("00"), since}));
        pageIndexCount = std::min(pageIndexCount, elapsedMs(t));
        if (a != b)
            qFatal("the day index counts %lld rows, the page index %lld", a, b);
    }
    window.edLRRQ->setText(since);
    window.btnStart->click();

    // 3. 末条 through the navigator, the count known (the footer showed it).
    grid.gridModel()->finishCount();
    double appLast = 1e100, bareLast = 1e100;
    for (int i = 0; i < Runs; ++i) {
        navigator.press(DataNavigator::First);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        navigator.press(DataNavigator::Last);
        layOutVisibleRows(grid);
        appLast = std::min(appLast, elapsedMs(t));
        bareLast = std::min(bareLast, bareScreen(QStringLiteral("SJH DESC, ID DESC")));
    }

    // 4. A re-sort by 租金 (ascending, then descending: each click turns it).
    const int rentColumn = grid.columnOfField(QStringLiteral("ZJ"));
    double appResort = 1e100, bareResort = 1e100;
    QString resortOrder;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        grid.clickHeader(rentColumn);
        layOutVisibleRows(grid);
        appResort = std::min(appResort, elapsedMs(t));
        resortOrder = window.QSearch->sql().orderBy;
        const bool descending = resortOrder.endsWith(QLatin1String("DESC"));
        bareResort =
            std::min(bareResort, bareShown(descending ? QStringLiteral("ZJ DESC, ID DESC") : QStringLiteral("ZJ, ID")));
    }
    const Sql resorted = window.QSearch->sql();

    // 4b. The same re-sort until the window is idle: the grid's row count and
    // the footer included. The condition did not change, so its count is
    // known; the bare side is the ordered page alone.
    double appResortIdle = 1e100, bareResortIdle = 1e100;
    const quint64 countsBefore = RegisterCounts::countsRun(*dm.DbBase);
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        grid.clickHeader(rentColumn);
        layOutVisibleRows(grid);
        // Painting is the grid figures' business: the count is what is left.
        grid.gridModel()->finishCount();
        window.currentCount();
        appResortIdle = std::min(appResortIdle, elapsedMs(t));
        const bool descending = window.QSearch->sql().orderBy.endsWith(QLatin1String("DESC"));
        bareResortIdle = std::min(
            bareResortIdle, bareShown(descending ? QStringLiteral("ZJ DESC, ID DESC") : QStringLiteral("ZJ, ID")));
    }
    const quint64 resortCounts = RegisterCounts::countsRun(*dm.DbBase) - countsBefore;

    // 5. A match with four criteria ticked, on the first offer: the match
    // grid's first screen and its footer count.
    navigator.press(DataNavigator::First);
    window.setMatchPanelOpen(true);
    for (const char *c : {"区域", "建筑面积", "楼层", "租金"})
        window.setCriterionChecked(QString::fromUtf8(c), true);
    QCoreApplication::processEvents();
    const std::optional<Sql> matchWhere = window.matchWhere();
    const QString matchText = window.MatchBaseSql.text + matchWhere->text;
    const QVariantList matchValues = window.MatchBaseSql.values + matchWhere->values;
    int matchRows = 0;
    std::vector<int> matchCells;
    {
        QStringList fields;
        for (int c : window.dgMatch->columnsInShownOrder())
            fields << window.dgMatch->columns().at(c).field;
        sqlite3_stmt *st = bare.prepare(matchText, matchValues);
        matchCells = BareSqlite::columnsNamed(st, fields);
        sqlite3_finalize(st);
    }
    double appMatch = 1e100, bareMatch = 1e100;
    qint64 matched = 0;
    for (int i = 0; i < Runs; ++i) {
        // A row written first: the match is counted anew, not remembered
        // from the run before.
        dm.ExecSql(Sql("UPDATE TbQRental SET ZJ=ZJ WHERE ID=(SELECT min(ID) FROM TbQRental)"));
        QElapsedTimer t;
        t.start();
        window.btnMatch->click();
        matchRows = layOutVisibleRows(*window.dgMatch);
        const int footer = window.dgMatch->gridModel()->totalRowCount();
        appMatch = std::min(appMatch, elapsedMs(t));
        t.restart();
        matched = countOf(bare.prepare(SqlText::countOf(Sql(matchText, matchValues)).text, matchValues));
        readScreen(bare.prepare(matchText + QStringLiteral(" ORDER BY SJH, ID LIMIT ?"),
                                matchValues + QVariantList{matchRows}),
                   matchCells, matchRows);
        bareMatch = std::min(bareMatch, elapsedMs(t));
        if (footer != matched)
            qFatal("the match grid counts %d rows, the engine %lld", footer, matched);
    }

    // 5b. The same offer ranked against every request to rent: all eleven
    // criteria scored, nothing ticked, best first; against the engine
    // running the same scoring statement for the screen and the count.
    for (const char *c : {"区域", "建筑面积", "楼层", "租金"})
        window.setCriterionChecked(QString::fromUtf8(c), false);
    window.cbRanked->setChecked(true);
    QCoreApplication::processEvents();
    const std::optional<Sql> ranked = window.rankedMatch();
    if (!ranked)
        qFatal("no ranked match statement");
    int rankedRows = 0;
    std::vector<int> rankedCells;
    {
        QStringList fields;
        for (int c : window.dgMatch->columnsInShownOrder())
            fields << window.dgMatch->columns().at(c).field;
        sqlite3_stmt *st = bare.prepare(ranked->text, ranked->values);
        rankedCells = BareSqlite::columnsNamed(st, fields);
        sqlite3_finalize(st);
    }
    double appRanked = 1e100, bareRanked = 1e100;
    qint64 rankedCount = 0;
    for (int i = 0; i < Runs; ++i) {
        dm.ExecSql(Sql("UPDATE TbQRental SET ZJ=ZJ WHERE ID=(SELECT min(ID) FROM TbQRental)"));
        QElapsedTimer t;
        t.start();
        window.btnMatch->click();
        rankedRows = layOutVisibleRows(*window.dgMatch);
        const int footer = window.dgMatch->gridModel()->totalRowCount();
        appRanked = std::min(appRanked, elapsedMs(t));
        t.restart();
        rankedCount = countOf(bare.prepare(SqlText::countOf(Sql(ranked->text, ranked->values)).text, ranked->values));
        readScreen(bare.prepare(ranked->text + QStringLiteral(" ORDER BY PPD DESC, SJH, ID LIMIT ?"),
                                ranked->values + QVariantList{rankedRows}),
                   rankedCells, rankedRows);
        bareRanked = std::min(bareRanked, elapsedMs(t));
        if (footer != rankedCount)
            qFatal("the ranked match grid counts %d rows, the engine %lld", footer, rankedCount);
    }
    window.cbRanked->setChecked(false);

    // 6. Back to the window: hidden and shown again with nothing written, and
    // after a row of the file changed.
    navigator.press(DataNavigator::First);
    navigator.press(DataNavigator::Next);
    window.hide();
    window.show();
    int fetchedBefore = window.QSearch->fetchedRowCount();
    QElapsedTimer t;
    t.start();
    window.replaySearch();
    layOutVisibleRows(grid);
    const double replayKept = elapsedMs(t);
    const int replayKeptRows = window.QSearch->fetchedRowCount() - fetchedBefore;
    window.hide();
    dm.ExecSql(Sql("UPDATE TbRental SET ZJ=ZJ WHERE ID=?", {window.QSearch->currentId()}));
    window.show();
    fetchedBefore = window.QSearch->fetchedRowCount();
    t.restart();
    window.replaySearch();
    layOutVisibleRows(grid);
    const double replayChanged = elapsedMs(t);
    const int replayChangedRows = window.QSearch->fetchedRowCount() - fetchedBefore;

    out << "search_screen_rows: " << screenRows << ", match_screen_rows: " << matchRows << ", matched: " << matched
        << Qt::endl;
    // The screen shown, against the engine with the plainest table view.
    printRatio(out, QStringLiteral("search_default_first_screen"), appFirst, bareFirst);
    // Not ratios: the engine's own read of the screen's cells, and of whole rows.
    out << "search_default_first_screen_engine_alone_ms: " << QString::number(bareFirstEngine, 'f', 3)
        << ", whole_rows_ms: " << QString::number(bareFirstWhole, 'f', 3) << Qt::endl;
    printRatio(out, QStringLiteral("search_footer_count"), appCount, bareCount);
    printRatio(out, QStringLiteral("search_footer_count_vs_kept_counts"), appCount, bareMaintained);
    out << "count_over_day_index_ms: " << QString::number(dayIndexCount, 'f', 2)
        << ", count_over_page_index_ms: " << QString::number(pageIndexCount, 'f', 2) << Qt::endl;
    printRatio(out, QStringLiteral("search_last_row"), appLast, bareLast);
    printRatio(out, QStringLiteral("search_resort_by_rent"), appResort, bareResort);
    printRatio(out, QStringLiteral("search_resort_by_rent_until_idle"), appResortIdle, bareResortIdle);
    out << "search_resort_counts_run: " << resortCounts << " in " << Runs << " re-sorts" << Qt::endl;
    printRatio(out, QStringLiteral("search_match_four_criteria"), appMatch, bareMatch);
    printRatio(out, QStringLiteral("search_match_ranked_all_criteria"), appRanked, bareRanked);
    out << "ranked_matched: " << rankedCount << ", ranked_screen_rows: " << rankedRows << Qt::endl;
    out << "search_return_unchanged_ms: " << QString::number(replayKept, 'f', 2) << " (rows read " << replayKeptRows
        << ", no count)" << Qt::endl;
    out << "search_return_after_a_change_ms: " << QString::number(replayChanged, 'f', 2) << " (rows read "
        << replayChangedRows << ", counted again)" << Qt::endl;

    const QString pageOrder = QStringLiteral(", ID ASC LIMIT 50");
    printPlan(out, bare, QStringLiteral("search (first page)"), searched.fullText() + pageOrder, searched.values);
    const Sql counted = SqlText::countOf(searched);
    printPlan(out, bare, QStringLiteral("footer count"), counted.fullText(), counted.values);
    printPlan(out, bare, QStringLiteral("footer count (bare, narrow index)"),
              QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND LRRQ>=?"), {QStringLiteral("00"), since});
    printPlan(out, bare, QStringLiteral("footer count (kept counts)"), MaintainedCountText,
              {QStringLiteral("00"), since});
    printPlan(out, bare, QStringLiteral("count over the day index"), DayIndexCountText, {QStringLiteral("00"), since});
    printPlan(out, bare, QStringLiteral("last page"),
              searched.text + QStringLiteral(" ORDER BY SJH DESC, ID DESC LIMIT 50"), searched.values);
    printPlan(out, bare, QStringLiteral("re-sort by rent"), resorted.fullText() + QStringLiteral(", ID LIMIT 50"),
              resorted.values);
    printPlan(out, bare, QStringLiteral("match"), matchText + QStringLiteral(" ORDER BY SJH ASC, ID ASC LIMIT 50"),
              matchValues);
    printPlan(out, bare, QStringLiteral("ranked match"),
              ranked->text + QStringLiteral(" ORDER BY PPD DESC, SJH ASC, ID ASC LIMIT 50"), ranked->values);
    const Sql matchCount = SqlText::countOf(Sql(matchText, matchValues));
    printPlan(out, bare, QStringLiteral("match count"), matchCount.text, matchCount.values);
}

} // namespace brel::bench
