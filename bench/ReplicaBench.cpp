// The replica exchange of two branch files through one shared copy: 100,000
// rentals each, 10,000 rows changed on each side (half edited, half new),
// against moving the same rows with the plainest statements the engine has
// (the bare change set: the changed rows copied across by ID, the new rows
// appended), the least any exchange of those rows costs.

#include "Benchmarks.h"

#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "datastore/Replica.h"
#include "datastore/Schema.h"
#include "online/SyncWorkingFile.h"
#include "support/PythonServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

namespace brel::bench {

namespace {

constexpr int Rentals = 100000;
constexpr int Changed = 10000;
const QString Key = QStringLiteral("381957");

QString temp(const QString &name)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("brelvanto-bench-sync-") + name + QStringLiteral(".mdb"));
}

void makeBlank(const QString &path)
{
    QFile::remove(path);
    Database db;
    db.create(path, Key);
    Schema::createAll(db);
    Schema::fillBlankContent(db);
}

void addRentals(Database &db, int count, const QString &prefix)
{
    Transaction tx(db);
    db.execute(
        Sql(QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
                "INSERT INTO TbRental (SJH, FWDZ, DGDZ, JZMJ, FX, ZJ, QY, LXR, LXRDH1, SSFD, LRR, LRRQ, ZTW, YJJE) "
                "SELECT ? || printf('%07d', x), '人民路' || (x % 300) || '号' || (x % 20) || '栋', '东段', "
                "40 + (x % 1200) / 10.0, '两室一厅', 800 + x % 9000, '城东', '王先生', '1390000' || x, "
                "'总店', 'admin', date('2015-01-01', '+' || (x % 3650) || ' days'), '00', 0 FROM c"),
            {count, prefix}));
    tx.commit();
}

void change(const QString &path, const QString &prefix, int offset)
{
    Database db;
    db.open(path, Key);
    Transaction tx(db);
    db.execute(Sql(QStringLiteral("UPDATE TbRental SET FWDZ=FWDZ || ? WHERE ID IN (SELECT ID FROM TbRental ORDER BY ID "
                                  "LIMIT ? OFFSET ?)"),
                   {prefix, Changed / 2, offset}));
    tx.commit();
    addRentals(db, Changed / 2, prefix);
}

double timedSync(const QString &branch, const QString &shared)
{
    Database db;
    db.open(branch, Key);
    QElapsedTimer timer;
    timer.start();
    synchronise(db, shared, Key);
    return timer.nsecsElapsed() / 1e6;
}

/// The same rows the exchange moves, moved by plain statements between
/// copies of the files: a's changes into the shared copy, then b's, then
/// a's into b, each a single transaction over the attached file.
double bareChangeSet(const QString &a, const QString &b, const QString &shared)
{
    const QString ca = a + QStringLiteral(".bare"), cb = b + QStringLiteral(".bare"),
                  cs = shared + QStringLiteral(".bare");
    for (const auto &[from, to] : {std::pair{a, ca}, std::pair{b, cb}, std::pair{shared, cs}}) {
        QFile::remove(to);
        QFile::copy(from, to);
    }
    QStringList cols;
    for (const ColumnDef &c : Schema::table(QStringLiteral("TbRental"))->columns)
        if (c.name != QLatin1String("ID"))
            cols << c.name;
    const QString list = cols.join(QLatin1Char(','));
    // Rows edited on a side are the half-range it changed; rows it added lie above the first rentals.
    auto move = [&](const QString &to, const QString &from, int editedFrom) {
        Database db;
        db.open(to, Key);
        db.execute(Sql(QStringLiteral("ATTACH DATABASE ? AS other KEY ?"), {from, Key}));
        // As much page cache as the exchange gives itself.
        db.execute(Sql("PRAGMA main.cache_size=-65536"));
        db.execute(Sql("PRAGMA other.cache_size=-65536"));
        Transaction tx(db);
        db.execute(Sql(
            QStringLiteral("INSERT OR REPLACE INTO main.TbRental SELECT * FROM other.TbRental WHERE ID>? AND ID<=?"),
            {editedFrom, editedFrom + Changed / 2}));
        db.execute(
            Sql(QStringLiteral(
                    "INSERT INTO main.TbRental (%1) SELECT %1 FROM other.TbRental WHERE ID>? ORDER BY ID LIMIT ?")
                    .arg(list),
                {Rentals, Changed / 2}));
        tx.commit();
        db.execute(Sql("DETACH DATABASE other"));
    };
    QElapsedTimer timer;
    timer.start();
    move(cs, ca, 0);
    move(cs, cb, Rentals / 2);
    move(cb, ca, 0);
    const double ms = timer.nsecsElapsed() / 1e6;
    for (const QString &f : {ca, cb, cs})
        QFile::remove(f);
    return ms;
}

double copyBoth(const QString &a, const QString &b)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &f : {a, b}) {
        const QString copy = f + QStringLiteral(".copy");
        QFile::remove(copy);
        QFile::copy(f, copy);
        QFile::remove(copy);
    }
    return timer.nsecsElapsed() / 1e6;
}

/// The whole run of the program (fetch, unpack, exchange, pack, replace)
/// for each branch in turn, through an FTP server on this machine.
class ThroughFtp {
public:
    bool start(QTextStream &out)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("ftp/share"));
        if (!m_server.start(test::FtpServerScript, {m_dir.filePath(QStringLiteral("ftp")), QStringLiteral("bench"),
                                                    QStringLiteral("bench-pw"), m_dir.path()})) {
            out << "sync through FTP: the FTP server (python3-pyftpdlib) did not start" << Qt::endl;
            return false;
        }
        AppDir = m_dir.filePath(QStringLiteral("app"));
        m_account = {QStringLiteral("127.0.0.1:%1").arg(m_server.port()), QStringLiteral("bench"),
                     QStringLiteral("bench-pw"), QStringLiteral("/share/branch.zip")};
        return true;
    }
    /// Milliseconds of one run for branch; negative when it failed.
    double run(const QString &branch, QTextStream &out, qint64 *sent = nullptr)
    {
        m_dm.DbBase->close();
        m_dm.DbBase->open(branch, Key);
        WorkingFile = branch;
        QElapsedTimer timer;
        timer.start();
        const SyncOutcome outcome = synchroniseThrough(m_account, QStringLiteral("QV-BENCH"));
        const double ms = timer.nsecsElapsed() / 1e6;
        m_dm.DbBase->close();
        if (!outcome.ok()) {
            out << "sync through FTP failed: " << outcome.status << " " << outcome.message() << Qt::endl;
            return -1;
        }
        if (sent)
            *sent += outcome.bytesSent;
        m_parts.transfer += outcome.timings.transfer;
        m_parts.archive += outcome.timings.archive;
        m_parts.backup += outcome.timings.backup;
        m_parts.exchange += outcome.timings.exchange;
        return ms;
    }

    /// Where the time of the runs since the last call went.
    SyncTimings takeParts() { return std::exchange(m_parts, SyncTimings{}); }

private:
    SyncTimings m_parts;
    QTemporaryDir m_dir;
    test::PythonServer m_server;
    TDM m_dm;
    SyncAccount m_account;
};

} // namespace

void runReplicaBenchmark(QTextStream &out)
{
    const QString shared = temp(QStringLiteral("shared")), a = temp(QStringLiteral("a")), b = temp(QStringLiteral("b"));
    out << "making two branch files of " << Rentals << " rentals..." << Qt::endl;
    makeBlank(shared);
    makeBlank(a);
    makeBlank(b);
    {
        Database db;
        db.open(a, Key);
        addRentals(db, Rentals, QStringLiteral("A"));
    }
    // Both branches start from the same rows, already exchanged once.
    timedSync(a, shared);
    timedSync(b, shared);
    timedSync(a, shared);
    change(a, QStringLiteral("甲"), 0);
    change(b, QStringLiteral("乙"), Rentals / 2);

    // The same starting point for the run through FTP below.
    const QString ftpA = temp(QStringLiteral("ftp-a")), ftpB = temp(QStringLiteral("ftp-b"));
    for (const auto &[from, to] : {std::pair{a, ftpA}, std::pair{b, ftpB}}) {
        QFile::remove(to);
        QFile::copy(from, to);
    }

    const double bare = bareChangeSet(a, b, shared);
    const double app = timedSync(a, shared) + timedSync(b, shared);
    printRatio(out, QStringLiteral("sync_exchange_two_branches_100k_rentals_10k_changed_each"), app, bare);
    timedSync(a, shared); // a learns b's changes
    const double again = timedSync(a, shared);
    out << "sync_exchange_second_run_no_changes_ms: " << QString::number(again, 'f', 0) << Qt::endl;
    for (const QString &f : {shared, a, b})
        QFile::remove(f);

    ThroughFtp ftp;
    if (ftp.start(out)) {
        // The server's archive starts as the branches' shared state: both met it already.
        for (const QString &f : {ftpA, ftpB, ftpA})
            if (ftp.run(f, out) < 0)
                return;
        change(ftpA, QStringLiteral("丙"), 1000);
        change(ftpB, QStringLiteral("丁"), Rentals / 2 + 1000);
        qint64 sent = 0;
        ftp.takeParts();
        const double first = ftp.run(ftpA, out, &sent), second = ftp.run(ftpB, out, &sent);
        if (first >= 0 && second >= 0) {
            // Not a same-work figure: the run archives, encrypts and sends
            // the file and exchanges it; copying both files is the floor of
            // any whole-file exchange. The exchange alone is measured above.
            out << "sync_through_ftp_two_branches_10k_changed_each_ms: " << QString::number(first + second, 'f', 0)
                << " (copying both files " << QString::number(copyBoth(ftpA, ftpB), 'f', 0) << ")" << Qt::endl;
            const SyncTimings parts = ftp.takeParts();
            out << "sync_through_ftp_parts_ms: transfer " << parts.transfer << ", archive (AES-256) " << parts.archive
                << ", copy of the working file " << parts.backup << ", exchange " << parts.exchange << Qt::endl;
            out << "sync_through_ftp_bytes_sent: " << sent << " (two files of " << QFileInfo(ftpA).size() << " and "
                << QFileInfo(ftpB).size() << " bytes)" << Qt::endl;
            ftp.run(ftpA, out);
            QElapsedTimer timer;
            timer.start();
            ftp.run(ftpA, out);
            out << "sync_through_ftp_second_run_no_changes_ms: " << QString::number(timer.nsecsElapsed() / 1e6, 'f', 0)
                << Qt::endl;
        }
    }
    for (const QString &f : {ftpA, ftpB})
        QFile::remove(f);
}

} // namespace brel::bench
