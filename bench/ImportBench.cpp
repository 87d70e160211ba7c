// The import of a spreadsheet of 100,000 houses for rent
// (BRELVANTO_BENCH_ONLY=import), against the engine inserting the same
// stored rows in one transaction with one prepared statement.

#include "BareSqlite.h"
#include "Benchmarks.h"

#include "components/RegisterImport.h"
#include "components/SpreadsheetReader.h"
#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>
#include <xlsxwriter.h>

namespace brel::bench {

namespace {

// The number of data rows under the caption row; timeImport stops the benchmark unless exactly
// this many are imported.
constexpr int Rows = 100000;
// Each side runs this many times and only its fastest run is reported.
constexpr int Runs = 3;

// All three files share this prefix in the temp directory and are removed by name at the end.
QString temp(const QString &name)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("brelvanto-bench-import-") + name);
}

/// The workbook an office would bring: the captions of the rental window,
/// text, numbers and a formatted date.
void writeWorkbook(const QString &path)
{
    // In constant-memory mode the writer flushes each row as it goes, so rows must be written top
    // to bottom; the caption row and then rows 1 to Rows keep that order.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *captions[] = {"收件号", "房屋地址", "建筑面积", "房型",       "楼层",       "总楼层",
                              "租金",   "竣工日期", "联系人",   "联系人电话", "身份证号码", "出租备注"};
    // 12 is the length of captions; column c of each data row below sits under captions[c].
    for (int c = 0; c < 12; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c], nullptr);
    for (int r = 1; r <= Rows; ++r) {
        const lxw_row_t row = lxw_row_t(r);
        worksheet_write_string(sheet, row, 0, QByteArray("H" + QByteArray::number(r)).constData(), nullptr);
        worksheet_write_string(
            sheet, row, 1, QByteArray("洛阳市洛龙区开元大道 " + QByteArray::number(r) + " 号").constData(), nullptr);
        // Values vary with r: for r = 1 area 51.5, floor 1, rent 1001 and a date of 1991-02-02.
        worksheet_write_number(sheet, row, 2, 50 + r % 100 + 0.5, nullptr);
        worksheet_write_string(sheet, row, 3, "两室一厅", nullptr);
        worksheet_write_number(sheet, row, 4, r % 30, nullptr);
        worksheet_write_number(sheet, row, 5, 30, nullptr);
        worksheet_write_number(sheet, row, 6, 1000 + r % 5000, nullptr);
        // The day stays within 1 to 28, so every month gives a real date.
        lxw_datetime built = {1990 + r % 30, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_datetime(sheet, row, 7, &built, date);
        worksheet_write_string(sheet, row, 8, "业主", nullptr);
        // 10000000 + r keeps a fixed width: r = 1 gives 13910000001, distinct for each row.
        worksheet_write_string(sheet, row, 9, QByteArray("139" + QByteArray::number(10000000 + r)).constData(),
                               nullptr);
        worksheet_write_string(sheet, row, 10, "410300199001011234", nullptr);
        worksheet_write_string(sheet, row, 11, "可随时看房", nullptr);
    }
    // Nothing written above is on disk until the workbook is closed, which also frees it.
    workbook_close(book);
}

// Milliseconds of each phase; whole() is what the best run is chosen by.
struct Timings {
    double read = 0, check = 0, store = 0;
    double whole() const { return read + check + store; }
};

/// The import as the window runs it, on a fresh copy of the blank file.
Timings timeImport(const QString &blank, const QString &work, const QString &workbook)
{
    // Each run starts from a fresh copy of the blank file, so rows imported by an earlier run
    // don't change the next one.
    QFile::remove(work);
    QFile::copy(blank, work);
    TDM dm;
    dm.DbBase->open(work, TDM::Password);
    Timings t;
    QElapsedTimer timer;
    timer.start();
    // Only reading the workbook falls in read.
    const Result<SheetTable> sheet = SpreadsheetReader::read(workbook);
    t.read = timer.nsecsElapsed() / 1e6;
    if (!sheet)
        qFatal("workbook not read: %s", qPrintable(sheet.message()));
    const QString table = QStringLiteral("TbRental");
    RegisterImport import(*dm.DbBase, table);
    timer.restart();
    // The table's proposed mapping for the header is what prepare checks every row against;
    // checking is timed as check.
    if (!import.prepare(*sheet, RegisterImport::proposeMapping(table, sheet->header)))
        qFatal("rows not checked");
    // The administrator adds the layout the blank file's list lacks.
    for (int i = 0; i < import.unknownLookups().size(); ++i)
        import.setAddLookup(i, true);
    // The choice of lookups to add is included in the check time.
    t.check = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const Result<ImportSummary> done = import.commit(QStringLiteral("bench.xlsx"));
    t.store = timer.nsecsElapsed() / 1e6;
    // refused is only read when done holds; the first row's refusals are printed to show why.
    if (!done || done->imported != Rows)
        qFatal("import failed: %s %d refused, first: %s", qPrintable(done.message()), done ? done->refused : -1,
               qPrintable(import.refusalsOf(0).join(QLatin1Char(' '))));
    // Closed before the next run copies over the file or storedRows reads it.
    dm.DbBase->close();
    return t;
}

/// Every stored value of the imported rows but their ID, as the engine holds them.
std::vector<std::vector<BareSqlite::Value>> storedRows(const QString &path, QStringList &columns)
{
    BareSqlite bare(path);
    // LIMIT 0 gives the column names without reading a row; ID is left out so the bare insert
    // leaves it to the engine.
    sqlite3_stmt *names = bare.prepare(QStringLiteral("SELECT * FROM TbRental LIMIT 0"), {});
    for (int c = 0; c < sqlite3_column_count(names); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(names, c));
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
            columns << name;
    }
    sqlite3_finalize(names);
    std::vector<std::vector<BareSqlite::Value>> rows;
    // Ordered by ID, the rows come back in the order they were stored.
    sqlite3_stmt *st = bare.prepare(QStringLiteral("SELECT %1 FROM TbRental ORDER BY ID").arg(columns.join(u',')), {});
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(BareSqlite::readRow(st));
    sqlite3_finalize(st);
    return rows;
}

/// The same rows inserted with the engine's C interface: one transaction,
/// one prepared statement, values bound as stored.
double timeBareInsert(const QString &blank, const QString &work, const QStringList &columns,
                      const std::vector<std::vector<BareSqlite::Value>> &rows)
{
    QFile::remove(work);
    QFile::copy(blank, work);
    BareSqlite bare(work);
    // One placeholder per column: three columns give ?,?,?.
    const QStringList marks(columns.size(), QStringLiteral("?"));
    QElapsedTimer timer;
    timer.start();
    // One transaction around every insert; without BEGIN each step would be committed on its own.
    sqlite3_exec(bare.handle(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = bare.prepare(
        QStringLiteral("INSERT INTO TbRental (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')), {});
    for (const auto &row : rows) {
        // Parameters count from 1, and values are bound in the order readRow read the selected
        // columns.
        for (int c = 0; c < int(row.size()); ++c) {
            const BareSqlite::Value &v = row[size_t(c)];
            switch (v.type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(insert, c + 1, v.i);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(insert, c + 1, v.d);
                break;
            case SQLITE_TEXT:
                // The row texts live in rows, which the caller holds for the whole call, so the
                // engine need not copy them.
                sqlite3_bind_text(insert, c + 1, v.text.data(), int(v.text.size()), SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_null(insert, c + 1);
                break;
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("bare insert failed: %s", sqlite3_errmsg(bare.handle()));
        // Reset readies the statement for the next row; every column is bound again, so no value
        // carries over.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The commit is inside the time, so writing the transaction out counts.
    sqlite3_exec(bare.handle(), "COMMIT", nullptr, nullptr, nullptr);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

void runImportBenchmark(QTextStream &out)
{
    // The blank file is made once; every run of either side starts from a copy of it.
    const QString blank = temp(QStringLiteral("blank.mdb")), work = temp(QStringLiteral("work.mdb"));
    const QString workbook = temp(QStringLiteral("houses.xlsx"));
    QFile::remove(blank);
    test::makeBlankFile(blank);
    out << "writing a workbook of " << Rows << " houses..." << Qt::endl;
    writeWorkbook(workbook);
    out << "workbook: " << QString::number(QFileInfo(workbook).size() / 1048576.0, 'f', 1) << " MB" << Qt::endl;
    // The administrator, who may add to the lookup lists.
    CurrentUser.Id = 1;
    CurrentUser.YHXM = QStringLiteral("admin");
    CurrentUser.SSFD = QStringLiteral("总店");

    // Picked by whole(), so the store time printed is that of the fastest whole import, not the
    // fastest store.
    Timings best;
    for (int run = 0; run < Runs; ++run) {
        const Timings t = timeImport(blank, work, workbook);
        if (run == 0 || t.whole() < best.whole())
            best = t;
    }
    QStringList columns;
    // The work file still holds the last import run's rows.
    const auto rows = storedRows(work, columns);
    double bare = -1;
    for (int run = 0; run < Runs; ++run) {
        const double ms = timeBareInsert(blank, work, columns, rows);
        // A negative value means no bare run has finished yet.
        if (bare < 0 || ms < bare)
            bare = ms;
    }
    // The same work: storing the checked rows against inserting them bare.
    printRatio(out, QStringLiteral("import_100k_rows_store"), best.store, bare);
    // Not the same work: the whole import also reads the workbook and checks
    // every cell; its target is under a minute.
    out << "import_100k_rows_whole_ms: " << QString::number(best.whole(), 'f', 0) << " (read "
        << QString::number(best.read, 'f', 0) << ", check " << QString::number(best.check, 'f', 0) << ", store "
        << QString::number(best.store, 'f', 0) << "; bare insert " << QString::number(bare, 'f', 0) << ")" << Qt::endl;
    for (const QString &f : {blank, work, workbook})
        QFile::remove(f);
}

} // namespace brel::bench
