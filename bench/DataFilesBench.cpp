// Backup and compaction of the million-row working file, each against
// copying the same file with cp in the same run.

#include "BareSqlite.h"
#include "Benchmarks.h"

#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVector>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

namespace {

constexpr int Runs = 3;

/// Writes out what earlier steps left for the disk: each side starts from
/// the same state instead of paying for the one before it.
void settle()
{
    ::sync();
}

/// Milliseconds of `cp source target` with the copy then flushed to the
/// disk, as a backup must be before it counts; negative when cp failed.
double timeCp(const QString &source, const QString &target)
{
    QFile::remove(target);
    settle();
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
        return -1;
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return flushed ? timer.nsecsElapsed() / 1e6 : -1;
}

/// Milliseconds of the engine's own rebuild of source into target, keyed
/// alike and written on pageSize (the program's compaction writes the
/// current size), with the planner's statistics the compacted file carries,
/// on a bare connection: no checks, no window.
double timeBareExport(const QString &source, const QString &target, int pageSize = Database::PageSize)
{
    QFile::remove(target);
    // The bare connection may not create files: an empty one is a new database.
    QFile(target).open(QIODevice::WriteOnly);
    settle();
    QElapsedTimer timer;
    timer.start();
    {
        BareSqlite bare(source);
        const QByteArray attach =
            QStringLiteral("ATTACH DATABASE '%1' AS compacted KEY '%2'").arg(target, BenchPassword).toUtf8();
        const QByteArray size = QStringLiteral("PRAGMA compacted.cipher_page_size=%1").arg(pageSize).toUtf8();
        for (const char *sql : {attach.constData(), size.constData(), "SELECT sqlcipher_export('compacted')",
                                "ANALYZE compacted", "DETACH DATABASE compacted"}) {
            if (sqlite3_exec(bare.handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
                qWarning("bare export: %s", sqlite3_errmsg(bare.handle()));
                return -1;
            }
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

/// The page size path opens with in the program.
int pageSizeOf(const QString &path)
{
    Database db;
    db.open(path, BenchPassword);
    return db.cipherPageSize();
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

/// A bare connection keyed for path and told its page size, as a program
/// that knew the size beforehand would open it; reads the schema once.
/// False when the key (or size) is wrong.
bool bareOpen(const QString &path, const QString &password, int pageSize)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = password.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    const QByteArray size = QStringLiteral("PRAGMA cipher_page_size=%1").arg(pageSize).toUtf8();
    sqlite3_exec(db, size.constData(), nullptr, nullptr, nullptr);
    const bool ok =
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master; ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

/// Opening a file of each page size, and a wrong password on an earlier
/// build's file, against a bare connection told the size beforehand: the
/// cost of finding the size out. Then a full count of the rentals on
/// either size, the program's statement against the same one bare.
void pageSizeFigures(const QString &earlier, const QString &current, QTextStream &out)
{
    constexpr int Reps = 7;
    struct Case {
        const char *name;
        QString path;
        QString password;
        int pageSize;
    };
    const QString wrong = QStringLiteral("wrong-password");
    for (const Case &c : {Case{"open_1k_page_file", earlier, BenchPassword, Database::EarlierPageSize},
                          Case{"open_4k_page_file", current, BenchPassword, Database::PageSize},
                          Case{"open_wrong_password_1k_page_file", earlier, wrong, Database::EarlierPageSize},
                          Case{"open_wrong_password_4k_page_file", current, wrong, Database::PageSize}}) {
        QVector<double> app, bare;
        QElapsedTimer timer;
        for (int rep = 0; rep < Reps; ++rep) {
            timer.start();
            try {
                Database db;
                db.open(c.path, c.password);
            } catch (const EngineError &) {
            }
            app << timer.nsecsElapsed() / 1e6;
            timer.start();
            bareOpen(c.path, c.password, c.pageSize);
            bare << timer.nsecsElapsed() / 1e6;
        }
        printRatio(out, QString::fromLatin1(c.name), median(app), median(bare));
    }
    const char *countSql = "SELECT COUNT(*) FROM TbRental";
    out << "plan: " << countSql << ":";
    {
        BareSqlite bare(current);
        sqlite3_stmt *st = nullptr;
        const QByteArray plan = QByteArray("EXPLAIN QUERY PLAN ") + countSql;
        sqlite3_prepare_v2(bare.handle(), plan.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << " " << reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
        sqlite3_finalize(st);
    }
    out << " (program and bare alike)" << Qt::endl;
    for (const auto &[name, path] :
         {std::pair{"count_1k_page_file", earlier}, std::pair{"count_4k_page_file", current}}) {
        // A fresh connection each time: the count reads and decrypts every
        // page of the index it walks, as the first count of a session does.
        QVector<double> app, bare;
        qint64 appRows = -1, bareRows = -1;
        QElapsedTimer timer;
        for (int rep = 0; rep < 5; ++rep) {
            {
                Database db;
                db.open(path, BenchPassword);
                timer.start();
                auto st = db.prepare(Sql(countSql));
                st->step();
                appRows = st->int64(0);
                app << timer.nsecsElapsed() / 1e6;
            }
            {
                BareSqlite b(path);
                timer.start();
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(b.handle(), countSql, -1, &st, nullptr);
                sqlite3_step(st);
                bareRows = sqlite3_column_int64(st, 0);
                sqlite3_finalize(st);
                bare << timer.nsecsElapsed() / 1e6;
            }
        }
        if (appRows != bareRows)
            out << name << ": the program counted " << appRows << ", the bare statement " << bareRows << Qt::endl;
        printRatio(out, QString::fromLatin1(name), median(app), median(bare));
    }
}

} // namespace

void runDataFileBenchmarks(const QString &dataFile, QTextStream &out)
{
    const QDir tmp(QDir::tempPath());
    const QString copy = tmp.filePath(QStringLiteral("brelvanto-bench-cp.mdb"));
    const QString backup = tmp.filePath(QStringLiteral("brelvanto-bench-backup.mdb"));
    const QString work = tmp.filePath(QStringLiteral("brelvanto-bench-compact.mdb"));
    const QString earlier = tmp.filePath(QStringLiteral("brelvanto-bench-1k-pages.mdb"));
    const QString earlierWork = tmp.filePath(QStringLiteral("brelvanto-bench-compact-1k.mdb"));
    out << "data file: " << QString::number(QFileInfo(dataFile).size() / 1048576.0, 'f', 1) << " MB, "
        << pageSizeOf(dataFile) << "-byte pages" << Qt::endl;
    // Once for the page cache, so both sides read the file from memory; then
    // the best of a few runs of each side, as the disk's write-back varies.
    timeCp(dataFile, copy);
    double cpMs = -1;
    for (int run = 0; run < Runs; ++run) {
        const double ms = timeCp(dataFile, copy);
        if (ms >= 0 && (cpMs < 0 || ms < cpMs))
            cpMs = ms;
    }
    if (cpMs < 0) {
        out << "datafiles: cp failed" << Qt::endl;
        return;
    }

    TDM dm;
    dm.DbBase->open(dataFile, TDM::Password);
    WorkingFile = dataFile;
    Outcome backedUp;
    QElapsedTimer timer;
    double backupMs = -1;
    for (int run = 0; run < Runs && backedUp; ++run) {
        QFile::remove(backup);
        settle();
        timer.start();
        backedUp = backupWorkingFile(backup);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (backupMs < 0 || ms < backupMs)
            backupMs = ms;
    }
    if (!backedUp)
        out << "backup failed: " << backedUp.message() << Qt::endl;
    else
        printRatio(out, QStringLiteral("backup_1m_rows"), backupMs, cpMs);
    dm.DbBase->close();

    // The compaction replaces its file: it works on a copy of the benchmark file.
    const double engineMs = timeBareExport(dataFile, copy);
    timeCp(dataFile, work);
    dm.DbBase->open(work, TDM::Password);
    WorkingFile = work;
    settle();
    timer.restart();
    const Result<double> ratio = dm.CompactWorkingFile([](int) {});
    const double compactMs = timer.nsecsElapsed() / 1e6;
    if (!ratio)
        out << "compaction failed: " << ratio.message() << Qt::endl;
    else {
        // Not a same-work figure: a rebuild decrypts and encrypts every
        // page, which cp never does. The engine's own rebuild is the limit.
        out << "compaction_1m_rows_ms: " << QString::number(compactMs, 'f', 0) << " (cp and flush "
            << QString::number(cpMs, 'f', 0) << ")" << Qt::endl;
        if (engineMs > 0)
            printRatio(out, QStringLiteral("compaction_1m_rows_vs_engine_export"), compactMs, engineMs);
        else
            out << "compaction: the bare export failed" << Qt::endl;
    }
    dm.DbBase->close();
    out << "compacted file: " << pageSizeOf(work) << "-byte pages" << Qt::endl;

    // The same rows as a file of an earlier build: its compaction moves it
    // to the current page size (against the engine's own export doing the
    // same move), and it is counted against the current file.
    if (timeBareExport(dataFile, earlier, Database::EarlierPageSize) < 0) {
        out << "datafiles: the earlier-page copy failed" << Qt::endl;
    } else {
        out << "earlier file: " << pageSizeOf(earlier) << "-byte pages, "
            << QString::number(QFileInfo(earlier).size() / 1048576.0, 'f', 1) << " MB" << Qt::endl;
        pageSizeFigures(earlier, work, out);
        // What a compaction cost while it kept the earlier size, at the engine's limit.
        const double keepEngineMs = timeBareExport(earlier, copy, Database::EarlierPageSize);
        out << "engine export 1k -> 1k pages: " << QString::number(keepEngineMs, 'f', 0)
            << " ms; 4k -> 4k pages: " << QString::number(engineMs, 'f', 0) << " ms" << Qt::endl;
        const double moveEngineMs = timeBareExport(earlier, copy);
        timeCp(earlier, earlierWork);
        dm.DbBase->open(earlierWork, TDM::Password);
        WorkingFile = earlierWork;
        settle();
        timer.restart();
        const Result<double> moved = dm.CompactWorkingFile([](int) {});
        const double moveMs = timer.nsecsElapsed() / 1e6;
        if (!moved)
            out << "compaction of the earlier file failed: " << moved.message() << Qt::endl;
        else
            printRatio(out, QStringLiteral("compaction_1k_to_4k_pages_vs_engine_export"), moveMs, moveEngineMs);
        dm.DbBase->close();
        out << "compacted earlier file: " << pageSizeOf(earlierWork) << "-byte pages" << Qt::endl;
    }
    WorkingFile.clear();
    for (const QString &f : {copy, backup, work, earlier, earlierWork})
        QFile::remove(f);
}

} // namespace brel::bench
