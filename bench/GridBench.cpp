#include "BareSqlite.h"
#include "BareView.h"
#include "Benchmarks.h"

#include "components/DataSetExport.h"
#include "components/TableExport.h"
#include "components/widgets/DataGrid.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

constexpr int Runs = 3;
// A first screen takes well under a millisecond: more runs, so the best is steady.
constexpr int ScreenRuns = 20;
constexpr int ExportRows = 100000;

GridColumns searchColumns()
{
    auto col = [](const char *caption, const char *field, int width, const char *format = "") {
        return GridColumn{
            QString::fromUtf8(caption), QString::fromLatin1(field), 1, width, QString::fromLatin1(format), true};
    };
    return {col("收件号", "SJH", 80),
            col("房屋地址", "DGDZ", 160),
            col("区域", "QY", 60),
            col("房型", "FX", 80),
            col("朝向", "CX", 50),
            col("楼层", "LC", 40),
            col("建筑面积", "JZMJ", 70, "#0.00"),
            col("租金", "ZJ", 70, "#0.00"),
            col("联系人", "LXR", 60),
            col("所属分店", "SSFD", 80),
            col("录入人", "LRR", 60),
            col("录入日期", "LRRQ", 80),
            col("状态位", "ZTW_TXT", 60)};
}

double bestOf(const std::function<double()> &run)
{
    double best = 1e100;
    for (int i = 0; i < Runs; ++i)
        best = std::min(best, run());
    return best;
}

/// The same screens read with nothing but the engine's C interface: the
/// search stepped in the same order, the shown cells of each row on screen
/// kept in owned storage.
class Bare : public BareSqlite {
public:
    using BareSqlite::BareSqlite;

    /// Fields of the search the grid's columns show: the bare search names
    /// them (and the key) instead of every column, the state text computed.
    void setShownFields(const QStringList &fields)
    {
        QStringList named{QStringLiteral("ID")};
        for (const QString &f : fields)
            if (f != QLatin1String("ZTW_TXT"))
                named << f;
        m_shownText = SearchText;
        m_shownText.replace(QStringLiteral("SELECT *,"),
                            QStringLiteral("SELECT ") + named.join(QStringLiteral(", ")) + QLatin1Char(','));
        sqlite3_stmt *st = prepare(m_shownText, {QStringLiteral("00"), QStringLiteral("0000-00-00")});
        m_shown = columnsNamed(st, fields);
        sqlite3_finalize(st);
    }
    /// The bare first screen's statement (ORDER BY and LIMIT ? to follow).
    const QString &shownText() const { return m_shownText; }

    /// Reads rows rows of the search from the top; with toEnd, steps to the
    /// end and reads the last rows rows. With wholeRows every field is kept,
    /// as the data set keeps them, not only the shown ones. Returns milliseconds.
    double screen(const QByteArray &since, int rows, bool toEnd, bool wholeRows = false)
    {
        auto read = [&](sqlite3_stmt *st) { return wholeRows ? readRow(st) : readRow(st, m_shown); };
        const QString text = wholeRows ? SearchText : m_shownText;
        QElapsedTimer t;
        t.start();
        std::vector<Row> kept;
        kept.reserve(size_t(rows));
        if (toEnd) {
            // The footer's count over the covering index, then the last
            // screen by the reversed order.
            sqlite3_stmt *count = prepare(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND LRRQ>=?"),
                                          {QStringLiteral("00"), QString::fromLatin1(since)});
            sqlite3_step(count);
            volatile qint64 total = sqlite3_column_int64(count, 0);
            (void)total;
            sqlite3_finalize(count);
            sqlite3_stmt *st = prepare(text + QStringLiteral(" ORDER BY SJH DESC, ID DESC LIMIT ?"),
                                       {QStringLiteral("00"), QString::fromLatin1(since), rows});
            while (sqlite3_step(st) == SQLITE_ROW)
                kept.push_back(read(st));
            sqlite3_finalize(st);
        } else {
            sqlite3_stmt *st = prepare(text + QStringLiteral(" ORDER BY SJH, ID LIMIT ?"),
                                       {QStringLiteral("00"), QString::fromLatin1(since), rows});
            while (int(kept.size()) < rows && sqlite3_step(st) == SQLITE_ROW)
                kept.push_back(read(st));
            sqlite3_finalize(st);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (int(kept.size()) != rows)
            qFatal("the bare search read %d rows, not %d", int(kept.size()), rows);
        return ms;
    }

private:
    std::vector<int> m_shown;
    QString m_shownText;
};

int collectStatement(unsigned type, void *context, void *, void *text)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    const QString sql = QString::fromUtf8(static_cast<const char *>(text));
    auto *seen = static_cast<QStringList *>(context);
    // Statements of triggers come as comments.
    if (!sql.startsWith(QLatin1String("--")) && !seen->contains(sql))
        seen->append(sql);
    return 0;
}

} // namespace

QStringList statementsRun(Database &db, const std::function<void()> &work)
{
    QStringList seen;
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, collectStatement, &seen);
    work();
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    return seen;
}

void printPlans(QTextStream &out, BareSqlite &bare, const QString &name, const QStringList &statements)
{
    for (int i = 0; i < statements.size(); ++i) {
        const QString &text = statements.at(i);
        out << "plan " << name << (statements.size() > 1 ? QStringLiteral(" %1").arg(i + 1) : QString()) << ": "
            << (text.size() > 300 ? text.left(300) + QStringLiteral("...") : text) << Qt::endl;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + text).toUtf8();
        if (sqlite3_prepare_v2(bare.handle(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            out << "    (" << sqlite3_errmsg(bare.handle()) << ")" << Qt::endl;
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            out << "    " << reinterpret_cast<const char *>(sqlite3_column_text(st, 3)) << Qt::endl;
        sqlite3_finalize(st);
    }
}

int layOutVisibleRows(QTableView &grid)
{
    QAbstractItemModel *model = grid.model();
    const int first = std::max(0, grid.rowAt(0));
    int last = grid.rowAt(grid.viewport()->height() - 1);
    if (last < 0)
        last = model->rowCount() - 1;
    qint64 chars = 0;
    // The cells a paint asks for: hidden columns are not drawn.
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (!grid.isColumnHidden(c))
                chars += model->data(model->index(r, c)).toString().size();
    volatile qint64 sink = chars;
    (void)sink;
    return last - first + 1;
}

void runGridBenchmarks(const QString &dataFile, QTextStream &out)
{
    Database db;
    db.open(dataFile, BenchPassword);
    Bare bare(dataFile);
    const QByteArray since = bare.earliestEntry();
    QStringList shownFields;
    for (const GridColumn &c : searchColumns())
        shownFields << c.field;
    bare.setShownFields(shownFields);
    const Sql search(
        SearchText, {QStringLiteral("00"), QDate::fromString(QString::fromLatin1(since), QStringLiteral("yyyy-MM-dd"))},
        SearchOrder);

    int visibleRows = 0;
    double openShareMs = 1e100;
    double *openShare = &openShareMs;
    auto firstScreen = [&](bool deferred, double *jumpMs) {
        DataSet ds(&db);
        ds.setSql(search);
        DataSource source;
        source.setDataSet(&ds);
        DataGrid grid;
        grid.setColumns(searchColumns());
        grid.setDeferredRowCount(deferred);
        grid.setDataSource(&source);
        grid.resize(1200, 800);
        // The search window is on screen before its search runs.
        grid.show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        ds.open();
        const double opened = t.nsecsElapsed() / 1e6;
        visibleRows = layOutVisibleRows(grid);
        const double ms = t.nsecsElapsed() / 1e6;
        if (openShare)
            *openShare = std::min(*openShare, opened);
        if (jumpMs) {
            QElapsedTimer j;
            j.start();
            grid.gridModel()->finishCount();
            grid.scrollToBottom();
            layOutVisibleRows(grid);
            *jumpMs = j.nsecsElapsed() / 1e6;
        }
        return ms;
    };

    // BRELVANTO_BENCH_ONLY=first-screen: only the first screen, for profiling.
    if (qEnvironmentVariable("BRELVANTO_BENCH_ONLY") == QLatin1String("first-screen")) {
        double best = 1e100;
        for (int i = 0; i < 100; ++i)
            best = std::min(best, firstScreen(true, nullptr));
        out << "grid_first_screen_ms: " << QString::number(best, 'f', 2) << Qt::endl;
        return;
    }

    // App and bare runs alternate, so a busy moment hurts neither side more.
    double appFirst = firstScreen(true, nullptr);
    double bareFirst = 1e100;
    double bareWholeRows = 1e100;
    double bareShown = 1e100;
    BareView bareView(bare, QStringLiteral("TbRental"), QStringLiteral("FROM TbRental WHERE ZTW=? AND LRRQ>=?"),
                      {QStringLiteral("00"), QString::fromLatin1(since)}, searchColumns());
    bareView.fit(visibleRows);
    for (int i = 0; i < ScreenRuns; ++i) {
        appFirst = std::min(appFirst, firstScreen(true, nullptr));
        bareShown = std::min(bareShown, bareView.screen(visibleRows, QStringLiteral("SJH, ID")));
        bareFirst = std::min(bareFirst, bare.screen(since, visibleRows, false));
        bareWholeRows = std::min(bareWholeRows, bare.screen(since, visibleRows, false, true));
    }
    const double appFirstCounted = bestOf([&] { return firstScreen(false, nullptr); });
    const double appJump = bestOf([&] {
        double jump = 0;
        firstScreen(true, &jump);
        return jump;
    });
    // The data set's own share: opening and reading the same cells without a view.
    auto dataSetScreen = [&](bool wholeRows) {
        DataSet ds(&db);
        ds.setSql(search);
        // As the grid declares them, or (for comparison) every field.
        if (!wholeRows)
            ds.setShownFields(shownFields);
        // As the grid sets it: a screenful per trip.
        ds.setReadAhead(visibleRows + 2);
        QElapsedTimer t;
        t.start();
        ds.open();
        // The cells the grid shows, as the bare side reads them.
        QVector<int> shown;
        for (const QString &name : shownFields)
            shown << ds.fieldIndex(name);
        qint64 n = 0;
        for (int r = 0; r < visibleRows; ++r)
            for (int f : shown)
                n += ds.valueAt(r, f).isNull() ? 0 : 1;
        volatile qint64 sink = n;
        (void)sink;
        return t.nsecsElapsed() / 1e6;
    };
    double dataSetOnly = 1e100;
    double dataSetWholeRows = 1e100;
    for (int i = 0; i < ScreenRuns; ++i) {
        dataSetOnly = std::min(dataSetOnly, dataSetScreen(false));
        dataSetWholeRows = std::min(dataSetWholeRows, dataSetScreen(true));
    }
    const double bareJump = bestOf([&] { return bare.screen(since, visibleRows, true); });

    out << "grid_visible_rows: " << visibleRows << Qt::endl;
    // The screen shown: against the engine with the plainest table view.
    printRatio(out, QStringLiteral("grid_first_screen"), appFirst, bareShown);
    printPlans(out, bare, QStringLiteral("grid_first_screen app"),
               statementsRun(db, [&] { firstScreen(true, nullptr); }));
    printPlans(out, bare, QStringLiteral("grid_first_screen bare"), {bareView.text(QStringLiteral("SJH, ID"))});
    // The rows alone: the data set against the engine reading the same cells.
    printRatio(out, QStringLiteral("grid_first_screen_data_set_only"), dataSetOnly, bareFirst);
    // Not ratios: the engine's own read of the screen, and of whole rows
    // (as the data set read them before pages named the shown columns).
    out << "grid_first_screen_engine_alone_ms: " << QString::number(bareFirst, 'f', 3) << Qt::endl;
    out << "grid_first_screen_data_set_whole_rows_ms: " << QString::number(dataSetWholeRows, 'f', 3) << Qt::endl;
    out << "grid_first_screen_engine_whole_rows_ms: " << QString::number(bareWholeRows, 'f', 3) << Qt::endl;
    // Not a ratio: how much of the first screen is the open with the view's answer to it.
    out << "grid_first_screen_open_share_ms: " << QString::number(openShareMs, 'f', 2) << Qt::endl;
    // Not a same-work figure: the whole result is counted before the screen shows.
    out << "grid_first_screen_with_count_ms: " << QString::number(appFirstCounted, 'f', 2) << Qt::endl;
    printRatio(out, QStringLiteral("grid_jump_to_last_row"), appJump, bareJump);

    // Export of the first 100,000 rows of the register in the search columns.
    DataSet ds(&db);
    const QString exportText =
        SearchText.left(SearchText.indexOf(QStringLiteral(" WHERE"))) + QStringLiteral(" WHERE ID<=?");
    ds.setSql(Sql(exportText, {ExportRows}, QStringLiteral("ID")));
    ds.open();
    QTemporaryDir dir;
    // As the search window exports: its cell hook sees the columns whose
    // text depends on the reader (here the address), the others go as stored.
    QVector<bool> readerColumns;
    for (const GridColumn &c : searchColumns())
        readerColumns << (c.field == QLatin1String("DGDZ"));
    auto appExport = [&](ExportFormat format, const QString &path) {
        DataSetTableSource source(
            &ds, searchColumns(), [](int, int, QString &) {}, readerColumns);
        QElapsedTimer t;
        t.start();
        if (const Outcome written = exportToFile(format, source, path, QStringLiteral("出租单查询")); !written) {
            out << "export_" << exportSuffix(format) << " failed: " << written.message() << Qt::endl;
            return -1.0;
        }
        return t.nsecsElapsed() / 1e6;
    };
    // The text file bare: the exported columns alone, amounts formatted by
    // the engine, written as the same comma-separated UTF-8 with the same captions.
    QStringList bareColumns;
    for (const GridColumn &c : searchColumns()) {
        if (c.field == QLatin1String("ZTW_TXT"))
            bareColumns << QStringLiteral(
                "CASE ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END");
        else if (!c.format.isEmpty())
            bareColumns << QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE printf('%.2f', %1) END").arg(c.field);
        else
            bareColumns << c.field;
    }
    const QString bareExport =
        QStringLiteral("SELECT %1 FROM TbRental WHERE ID<=? ORDER BY ID").arg(bareColumns.join(QStringLiteral(", ")));
    // Written as the program writes a file it must not leave half done: under
    // a temporary name, put on the disk, then renamed over the target.
    auto bareTextExport = [&](const QString &path) {
        QElapsedTimer t;
        t.start();
        const QByteArray part = QFile::encodeName(path + QStringLiteral(".part"));
        FILE *f = std::fopen(part.constData(), "wb");
        std::string chunk = "\xEF\xBB\xBF";
        bool firstCaption = true;
        for (const GridColumn &c : searchColumns()) {
            if (!firstCaption)
                chunk += ',';
            firstCaption = false;
            chunk += c.caption.toStdString();
        }
        chunk += "\r\n";
        sqlite3_stmt *st = bare.prepare(bareExport, {ExportRows});
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                if (c > 0)
                    chunk += ',';
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                if (!text)
                    continue;
                const size_t len = size_t(sqlite3_column_bytes(st, c));
                if (std::strpbrk(text, ",\"\r\n")) {
                    chunk += '"';
                    for (size_t i = 0; i < len; ++i) {
                        if (text[i] == '"')
                            chunk += '"';
                        chunk += text[i];
                    }
                    chunk += '"';
                } else {
                    chunk.append(text, len);
                }
            }
            chunk += "\r\n";
            if (chunk.size() > 1 << 16) {
                std::fwrite(chunk.data(), 1, chunk.size(), f);
                chunk.clear();
            }
        }
        sqlite3_finalize(st);
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fflush(f);
        fdatasync(fileno(f));
        std::fclose(f);
        std::rename(part.constData(), QFile::encodeName(path).constData());
        return t.nsecsElapsed() / 1e6;
    };
    const QString appPath = dir.filePath(QStringLiteral("export.txt"));
    const QString barePath = dir.filePath(QStringLiteral("bare.txt"));
    // Alternating, the median of three.
    QVector<double> appRuns, bareRuns;
    for (int i = 0; i < 3; ++i) {
        appRuns << appExport(ExportFormat::Text, appPath);
        bareRuns << bareTextExport(barePath);
    }
    std::sort(appRuns.begin(), appRuns.end());
    std::sort(bareRuns.begin(), bareRuns.end());
    QFile appFile(appPath), bareFile(barePath);
    const bool same = appFile.open(QIODevice::ReadOnly) && bareFile.open(QIODevice::ReadOnly) &&
                      appFile.readAll() == bareFile.readAll();
    printRatio(out, QStringLiteral("export_txt_100000_rows"), appRuns.at(1), bareRuns.at(1));
    out << "export_txt_same_bytes_as_bare: " << (same ? "yes" : "no") << Qt::endl;
    printPlans(out, bare, QStringLiteral("export_txt app"),
               statementsRun(db, [&] { appExport(ExportFormat::Text, appPath); }));
    printPlans(out, bare, QStringLiteral("export_txt bare"), {bareExport});
    for (ExportFormat format : {ExportFormat::Excel, ExportFormat::Html, ExportFormat::Xml}) {
        const QString path = dir.filePath(QStringLiteral("export.") + exportSuffix(format));
        const double ms = appExport(format, path);
        if (ms > 0)
            out << "export_" << exportSuffix(format) << "_rows_per_s: " << qint64(ExportRows / (ms / 1000)) << Qt::endl;
        QFile::remove(path);
    }
}

} // namespace brel::bench
