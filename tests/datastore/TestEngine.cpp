/*
 * Exercises Database and its helpers on real encrypted files: open errors, encryption of the bytes
 * on disk, bound values, reuse of compiled statements, transactions and savepoints, compact,
 * exclusive use, backup, and the Chinese messages carried by EngineError. Each test makes its own
 * files in a temporary folder. When a second process is needed, a test starts this same binary
 * with --commit-on-cue or --try-write and a path; main then runs the matching helper instead of
 * the tests. Test and helper talk over the child's standard input, output and exit code.
 */
#include "datastore/Engine.h"
#include "datastore/Schema.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace brel;

namespace {

// The tests below start this program a second time as "another program"
// that writes to the same file: the engine's locks are kept per process.
const QString CommitOnCue = QStringLiteral("--commit-on-cue");
const QString TryWrite = QStringLiteral("--try-write");
// 12,000 rows, each holding 1000 hex characters from 500 random bytes, make about 12 MB of text.
constexpr int BigRows = 12000;

/// Changes every row of the file in one transaction, says "ready", waits for
/// a line on its input, then commits (waiting for readers as the engine does).
int commitOnCue(const QString &path)
{
    QTextStream out(stdout);
    QTextStream in(stdin);
    try {
        Database db;
        db.open(path, test::DataPassword);
        // The whole change stays in memory: nothing reaches the file before the commit.
        db.execute(Sql("PRAGMA cache_size=-65536"));
        // From begin until the cue, this process holds an uncommitted change to every log row.
        db.begin();
        db.execute(Sql("UPDATE TbLog SET CZHD='后来'"));
        out << "ready" << Qt::endl;
        // Blocks until the test writes a line or closes the child's input.
        in.readLine();
        out << "committing" << Qt::endl;
        // 'committing' is printed before the commit and 'committed' after it returns, so the test
        // can tell when the commit started and when it ended.
        db.commit();
        out << "committed" << Qt::endl;
        return 0;
    } catch (const EngineError &e) {
        out << e.message() << Qt::endl;
        return 1;
    }
}

/// Tries to start writing for a moment: exit code 0 when it could, 3 when
/// the file is held by a writer.
int tryWrite(const QString &path)
{
    QTextStream out(stdout);
    Database db;
    try {
        db.open(path, test::DataPassword);
        // Waits at most 300 ms for a lock before giving up.
        db.execute(Sql("PRAGMA busy_timeout=300"));
    } catch (const EngineError &e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    try {
        db.begin();
        // Nothing is written; whether begin succeeds is the whole answer.
        db.rollback();
        return 0;
    } catch (const EngineError &) {
        return 3;
    }
}

/// A file of several slices of the copy (about 13 MB of log rows).
void makeBigFile(const QString &path)
{
    test::makeBlankFile(path);
    Database db;
    db.open(path, test::DataPassword);
    db.execute(
        Sql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
            "INSERT INTO TbLog (CZSJ,CZHD,CZRY,XXQK) SELECT '2026-01-01','先前','甲',hex(randomblob(500)) FROM c",
            {BigRows}));
}

qint64 countOf(Database &db, const Sql &sql)
{
    auto st = db.prepare(sql);
    // Returns -1 when the statement gives no row, a value no count can take.
    return st->step() ? st->int64(0) : -1;
}

/// The log rows of a copy as they were before the writer's change, once the
/// copy has passed the engine's integrity check; -1 when it did not.
qint64 soundCopyRowsBefore(const QString &path)
{
    Database copy;
    copy.open(path, test::DataPassword);
    // An empty result from integrityCheck means the check passed.
    if (!copy.integrityCheck().isEmpty())
        return -1;
    // '先前' is what makeBigFile wrote and what commitOnCue replaces with '后来', so a full count
    // means the copy shows the state before that commit.
    return countOf(copy, Sql("SELECT COUNT(*) FROM TbLog WHERE CZHD='先前'"));
}

int runTryWrite(const QString &path)
{
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {TryWrite, path});
    // -1 when the child has not finished within 20 seconds.
    if (!other.waitForFinished(20000))
        return -1;
    return other.exitCode();
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // Compiled statements are kept for reuse: two of the same text at once
    // stay independent, a kept one holds no lock, and none outlives its file.
    void reusedStatements()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("reuse.mdb"));
        test::makeBlankFile(path);
        Database db;
        db.open(path, test::DataPassword);
        for (int i = 1; i <= 3; ++i)
            db.execute(Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {QStringLiteral("区%1").arg(i)}));
        // The checks expect IDs 1 to 3 for 区1 to 区3, so ID >= 2 starts at 区2.
        const Sql byId(QStringLiteral("SELECT QY FROM TbArea WHERE ID >= ? ORDER BY ID"), {2});
        {
            auto outer = db.prepare(byId);
            QVERIFY(outer->step());
            // The same text is prepared while outer is in mid-read. The statement handed out must
            // be a separate one, otherwise outer would be reset and read 区1.
            auto inner = db.prepare(Sql(byId.text, {1}));
            QVERIFY(inner->step());
            QCOMPARE(inner->value(0).toString(), QStringLiteral("区1"));
            QCOMPARE(outer->value(0).toString(), QStringLiteral("区2"));
            QVERIFY(outer->step());
            QCOMPARE(outer->value(0).toString(), QStringLiteral("区3"));
        }
        // Reused: bound afresh, read from the start.
        auto again = db.prepare(Sql(byId.text, {3}));
        QVERIFY(again->step());
        QCOMPARE(again->value(0).toString(), QStringLiteral("区3"));
        QVERIFY(!again->step());
        again.reset();

        Database other;
        other.open(path, test::DataPassword);
        // Another connection deletes while db keeps the statement for reuse. The delete must go
        // through, and db's next read must see it.
        other.execute(Sql("DELETE FROM TbArea WHERE ID = 1"));
        auto after = db.prepare(Sql(byId.text, {1}));
        QVERIFY(after->step());
        QCOMPARE(after->value(0).toString(), QStringLiteral("区2"));
        after.reset();

        // After close and reopen, no kept statement may be used on the old file.
        db.close();
        db.open(path, test::DataPassword);
        auto reopened = db.prepare(Sql(byId.text, {1}));
        QVERIFY(reopened->step());
        QCOMPARE(reopened->value(0).toString(), QStringLiteral("区2"));
    }

    void openErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedPart");
        QTest::newRow("missing file") << "missing"
                                      << "不存在";
        QTest::newRow("wrong password") << "wrongpw"
                                        << "密码不正确";
        QTest::newRow("not a data file") << "garbage"
                                         << "不是本系统的数据文件";
        QTest::newRow("plain sqlite file") << "plain"
                                           << "不是本系统的数据文件";
        QTest::newRow("empty file") << "empty"
                                    << "不是本系统的数据文件";
        QTest::newRow("folder") << "folder"
                                << "不是本系统的数据文件";
        QTest::newRow("cut short") << "cut"
                                   << "已损坏";
        QTest::newRow("grown by part of a page") << "grown"
                                                 << "已损坏";
    }
    void openErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expectedPart);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("数据.mdb"));
        if (kind == QLatin1String("wrongpw")) {
            test::makeBlankFile(path);
        } else if (kind == QLatin1String("garbage")) {
            // 8192 bytes of 'x', not a data file of any kind.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("plain")) {
            Database plain;
            // Created with an empty password, as the row name 'plain sqlite file' says, holding
            // one table.
            plain.create(path, QString());
            plain.execute(Sql("CREATE TABLE t (a)"));
            plain.close();
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("cut") || kind == QLatin1String("grown")) {
            test::makeBlankFile(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (kind == QLatin1String("cut")) {
                // Half of the file is gone.
                QVERIFY(f.resize(f.size() / 2));
            } else {
                f.seek(f.size());
                // 100 bytes is less than any engine page, so the size no longer fits a whole
                // number of pages.
                f.write(QByteArray(100, '\0'));
            }
        }
        Database db;
        try {
            db.open(path, kind == QLatin1String("wrongpw") ? QStringLiteral("nope") : test::DataPassword);
            QFAIL("open should have failed");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(expectedPart), qPrintable(e.message()));
            // Every message names the file, here 数据.mdb.
            QVERIFY2(e.message().contains(QStringLiteral("数据.mdb")), qPrintable(e.message()));
        }
        // A failed open leaves the connection closed.
        QVERIFY(!db.isOpen());
    }

    void fileIsReallyEncrypted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("enc.mdb"));
        const QString secret = QStringLiteral("秘密地址-ZXCVBNMQWERTY");
        {
            Database db;
            db.create(path, test::DataPassword);
            Schema::createAll(db);
            db.execute(
                Sql(QStringLiteral("INSERT INTO TbRental (SJH, FWDZ) VALUES (?, ?)"), {QStringLiteral("1"), secret}));
            db.close();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        // None of these appear in the bytes on disk: the plain engine header, the stored text, its
        // Latin tail or the schema text.
        QVERIFY(!raw.startsWith("SQLite format 3"));
        QVERIFY(!raw.contains(secret.toUtf8()));
        QVERIFY(!raw.contains("ZXCVBNMQWERTY"));
        QVERIFY(!raw.contains("CREATE TABLE"));

        Database db;
        // Without the password the file cannot be opened; with it, the text comes back.
        QVERIFY_THROWS_EXCEPTION(EngineError, db.open(path, QString()));
        db.open(path, test::DataPassword);
        auto st = db.prepare(Sql("SELECT FWDZ FROM TbRental"));
        QVERIFY(st->step());
        QCOMPARE(st->value(0).toString(), secret);
    }

    void boundValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("double quote") << "a\"b";
        QTest::newRow("apostrophe") << "O'Brien 's";
        QTest::newRow("percent and underscore") << "100%_done";
        QTest::newRow("sql text") << "x\"); DROP TABLE TbRental; --";
        QTest::newRow("chinese") << "北京市海淀区“中关村”";
    }
    void boundValuesRoundTrip()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        Database db;
        db.create(dir.filePath(QStringLiteral("v.mdb")), test::DataPassword);
        Schema::createAll(db);
        db.execute(Sql(QStringLiteral("INSERT INTO TbRental (SJH, FWDZ) VALUES ('1', ?)"), {value}));
        db.execute(Sql(QStringLiteral("INSERT INTO TbRental (SJH, FWDZ) VALUES ('2', 'other')")));
        // The value is bound, never pasted into the text, and must come back equal through a bound
        // comparison, with the second row not matching.
        auto st = db.prepare(Sql(QStringLiteral("SELECT FWDZ FROM TbRental WHERE FWDZ = ?"), {value}));
        QVERIFY(st->step());
        QCOMPARE(st->value(0).toString(), value);
        QVERIFY(!st->step());
        // A LIKE with the escaped value finds exactly that row, not the other.
        auto like = db.prepare(Sql(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE FWDZ LIKE ? ESCAPE '\\'"),
                                   {QStringLiteral("%") + escapeLike(value) + QStringLiteral("%")}));
        QVERIFY(like->step());
        QCOMPARE(like->int64(0), qint64(1));
    }

    void closedConnectionReopensWithSamePathAndPassword()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.mdb"));
        test::makeBlankFile(path);
        Database db;
        db.open(path, test::DataPassword);
        int closes = 0;
        // aboutToClose fires once for the one close.
        connect(&db, &Database::aboutToClose, this, [&] { ++closes; });
        db.close();
        QCOMPARE(closes, 1);
        QVERIFY(!db.isOpen());
        // prepare on a closed connection opens it again with the path and password of the last
        // open.
        auto st = db.prepare(Sql("SELECT BBH FROM TbVersion"));
        QVERIFY(db.isOpen());
        QVERIFY(st->step());
        QCOMPARE(st->value(0).toString(), Schema::CurrentBuild);
    }

    void badSqlRaises()
    {
        QTemporaryDir dir;
        Database db;
        db.create(dir.filePath(QStringLiteral("b.mdb")), test::DataPassword);
        // Both a syntax error and an unknown table throw EngineError instead of returning.
        QVERIFY_THROWS_EXCEPTION(EngineError, db.execute(Sql("SELEC nonsense")));
        QVERIFY_THROWS_EXCEPTION(EngineError, db.execute(Sql("SELECT * FROM NoSuchTable")));
    }

    void transactionRollsBackUnlessCommitted()
    {
        QTemporaryDir dir;
        Database db;
        db.create(dir.filePath(QStringLiteral("t.mdb")), test::DataPassword);
        db.execute(Sql("CREATE TABLE t (a INTEGER)"));
        {
            // Destroyed without commit, so the insert of 1 is rolled back.
            Transaction tx(db);
            db.execute(Sql("INSERT INTO t VALUES (1)"));
        }
        {
            Transaction tx(db);
            db.execute(Sql("INSERT INTO t VALUES (2)"));
            tx.commit();
        }
        // The exception leaves the scope, and the destructor rolls back the insert of 3.
        try {
            Transaction tx(db);
            db.execute(Sql("INSERT INTO t VALUES (3)"));
            throw EngineError(QStringLiteral("失败"));
        } catch (const EngineError &) {
        }
        auto st = db.prepare(Sql("SELECT group_concat(a) FROM t"));
        QVERIFY(st->step());
        // Only 2 survived.
        QCOMPARE(st->value(0).toString(), QStringLiteral("2"));
    }

    void healthyFileMatchesItsPageCount()
    {
        // The size check must never refuse a sound file, before or after
        // rows come and go.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ok.mdb"));
        test::makeBlankFile(path);
        {
            Database db;
            db.open(path, test::DataPassword);
            Transaction tx(db);
            for (int i = 0; i < 500; ++i)
                db.execute(
                    Sql(QStringLiteral("INSERT INTO TbLog (CZSJ,CZHD,CZRY,XXQK) VALUES ('2026-01-01','x','y',?)"),
                        {QString(200, QLatin1Char('z'))}));
            tx.commit();
            // Deleting every row leaves free pages inside the file, so the reopen below meets a
            // file larger than its rows need.
            db.execute(Sql("DELETE FROM TbLog"));
        }
        Database db;
        db.open(path, test::DataPassword);
        QVERIFY(db.isOpen());
    }

    void unwritableFileSaysSoOnFirstWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no folder to write the journal in") << "folder";
        QTest::newRow("read-only file") << "readonly";
    }
    void unwritableFileSaysSoOnFirstWrite()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("共享"))));
        const QString path = dir.filePath(QStringLiteral("共享/只读.mdb"));
        test::makeBlankFile(path);
        if (kind == QLatin1String("readonly")) {
            if (::geteuid() == 0)
                QSKIP("the administrator writes read-only files anyway");
            // Only read permission for the owner.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        }
        Database db;
        db.open(path, test::DataPassword);
        // The folder goes away under the open file (a share that dropped):
        // reading goes on, but the journal of a write has nowhere to go. This
        // bites the administrator too, unlike folder permissions.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).rename(QStringLiteral("共享"), QStringLiteral("别处")));
        // Reading still works on the unwritable file.
        QCOMPARE(db.prepare(Sql("SELECT YHXM FROM TbUser"))->step(), true);
        try {
            db.execute(Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {QStringLiteral("涧西区")}));
            QFAIL("the write should have failed");
        } catch (const EngineError &e) {
            // The message says writing is not allowed and names the file.
            QVERIFY2(e.message().contains(QStringLiteral("不允许写入")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("只读.mdb")), qPrintable(e.message()));
        }
    }

    void openWaitsForAnotherProgramsWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("busy.mdb"));
        test::makeBlankFile(path);
        // Another program holds the file exclusively for a moment, as it does
        // while it commits; opening must wait for it, not fail at once.
        QSemaphore locked, done;
        // This thread plays another program: it takes the exclusive lock, inserts, then holds the
        // lock 300 ms before committing.
        std::thread writer([&] {
            Database other;
            other.open(path, test::DataPassword);
            other.execute(Sql("BEGIN EXCLUSIVE"));
            other.execute(Sql("INSERT INTO TbArea (QY) VALUES ('其他程序')"));
            locked.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.commit();
            other.close();
            done.release();
        });
        // The open starts only once the lock is held, so it is sure to meet the lock.
        locked.acquire();
        Database db;
        try {
            db.open(path, test::DataPassword);
        } catch (const EngineError &e) {
            // The thread is joined before QFAIL returns from the function, because destroying a
            // joinable std::thread ends the program.
            writer.join();
            QFAIL(qPrintable(e.message()));
        }
        writer.join();
        auto st = db.prepare(Sql("SELECT COUNT(*) FROM TbArea WHERE QY='其他程序'"));
        QVERIFY(st->step());
        // The open waited for the commit, so the other program's row is visible.
        QCOMPARE(st->int64(0), qint64(1));
    }

    void savepointAloneAndInsideATransaction_data()
    {
        QTest::addColumn<bool>("outer");
        QTest::addColumn<bool>("commitInner");
        QTest::addColumn<bool>("commitOuter");
        QTest::addColumn<QString>("expected");
        // expected lists a in insert order: 1 from before, 0 from the outer transaction and 2 from
        // the savepoint.
        QTest::newRow("alone, committed") << false << true << false << "1,2";
        QTest::newRow("alone, abandoned") << false << false << false << "1";
        QTest::newRow("inside, both committed") << true << true << true << "1,0,2";
        // An abandoned savepoint undoes only its own 2 and keeps the outer 0.
        QTest::newRow("inside, inner abandoned") << true << false << true << "1,0";
        // Abandoning the outer transaction undoes even the committed savepoint.
        QTest::newRow("inside, outer abandoned") << true << true << false << "1";
    }
    void savepointAloneAndInsideATransaction()
    {
        QFETCH(bool, outer);
        QFETCH(bool, commitInner);
        QFETCH(bool, commitOuter);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        Database db;
        db.create(dir.filePath(QStringLiteral("s.mdb")), test::DataPassword);
        db.execute(Sql("CREATE TABLE t (a INTEGER)"));
        db.execute(Sql("INSERT INTO t VALUES (1)"));
        {
            std::optional<Transaction> tx;
            if (outer) {
                tx.emplace(db);
                db.execute(Sql("INSERT INTO t VALUES (0)"));
            }
            {
                Savepoint sp(db);
                db.execute(Sql("INSERT INTO t VALUES (2)"));
                if (commitInner)
                    sp.commit();
            }
            // Whatever the savepoint did, the caller's transaction is still
            // open for its owner to decide.
            if (tx && commitOuter)
                tx->commit();
        }
        // And nothing is left open behind the caller's back.
        Transaction after(db);
        after.commit();
        // ORDER BY rowid keeps group_concat in insert order.
        auto st = db.prepare(Sql("SELECT group_concat(a) FROM (SELECT a FROM t ORDER BY rowid)"));
        QVERIFY(st->step());
        QCOMPARE(st->value(0).toString(), expected);
    }

    void compactWritesKeyedCopy()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.mdb"));
        const QString dst = dir.filePath(QStringLiteral("dst.mdb"));
        test::makeBlankFile(src);
        {
            Database db;
            db.open(src, test::DataPassword);
            Transaction tx(db);
            for (int i = 0; i < 2000; ++i)
                db.execute(
                    Sql(QStringLiteral("INSERT INTO TbLog (CZSJ,CZHD,CZRY,XXQK) VALUES ('2026-01-01','x','y',?)"),
                        {QString(200, QLatin1Char('z'))}));
            tx.commit();
            // Deleting the 2000 rows leaves free pages, which the compacted copy should not carry,
            // so it must come out smaller.
            db.execute(Sql("DELETE FROM TbLog"));
            db.close();
        }
        // Reads src and writes the new file dst with the same password.
        Database::compact(src, dst, test::DataPassword);
        QVERIFY(QFileInfo(dst).size() < QFileInfo(src).size());
        QFile f(dst);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first 16 bytes are not the plain engine header, so dst is encrypted too.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        Database db;
        db.open(dst, test::DataPassword);
        auto st = db.prepare(Sql("SELECT YHXM FROM TbUser WHERE ID = 1"));
        QVERIFY(st->step());
        // The copy comes with statistics of its own, for the planner, though
        // its source had none.
        QVERIFY(db.tableExists(QStringLiteral("sqlite_stat1")));
        // Rows of sqlite_stat1 with an index name are the per-index statistics written by ANALYZE.
        QVERIFY(countOf(db, Sql("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx IS NOT NULL")) > 0);
        {
            Database before;
            before.open(src, test::DataPassword);
            // The source stayed without statistics, so compact wrote them only into the copy.
            QVERIFY(!before.tableExists(QStringLiteral("sqlite_stat1")));
        }
        // An existing target is refused rather than overwritten.
        QVERIFY_THROWS_EXCEPTION(EngineError, Database::compact(src, dst, test::DataPassword));
    }

    void exclusiveUseOnlyWhileNoConnectionIsOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("work.mdb"));
        test::makeBlankFile(path);
        {
            Database open;
            open.open(path, test::DataPassword);
            // Each ExclusiveFileUse here is a temporary made only to test acquired.
            QVERIFY(!ExclusiveFileUse(path).acquired());
            // Also a connection that reopened by itself after a close.
            open.close();
            QVERIFY(ExclusiveFileUse(path).acquired());
            // ensureOpen reopens the closed connection, which blocks exclusive use again.
            open.ensureOpen();
            QVERIFY(!ExclusiveFileUse(path).acquired());
        }
        ExclusiveFileUse sole(path);
        QVERIFY(sole.acquired());
        // While it is held a connection waits, then refuses with a reason.
        Database late;
        QElapsedTimer clock;
        clock.start();
        try {
            late.open(path, test::DataPassword);
            QFAIL("opened a file held alone");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("正被其他程序整理")), qPrintable(e.message()));
        }
        // The open kept waiting for at least 4 seconds before it refused.
        QVERIFY(clock.elapsed() >= 4000);
        QVERIFY(!late.isOpen());
    }

    void backupWritesAKeyedCopyOfTheOpenFile()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.mdb"));
        const QString dst = dir.filePath(QStringLiteral("dst.mdb"));
        test::makeBlankFile(src);
        Database db;
        db.open(src, test::DataPassword);
        db.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('分店')"));
        QList<qint64> done;
        // After each slice the callback gets the pages done and the total; done must never exceed
        // total.
        db.backupTo(dst, [&done](qint64 pages, qint64 total) {
            QVERIFY(pages <= total);
            done << pages;
        });
        QVERIFY(!done.isEmpty());
        QFile raw(dst);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
        Database copy;
        // A wrong password is refused, so the copy is keyed with the source's password.
        QVERIFY_THROWS_EXCEPTION(EngineError, copy.open(dst, QStringLiteral("other")));
        copy.open(dst, test::DataPassword);
        QVERIFY(copy.prepare(Sql("SELECT 1 FROM TbBranch WHERE FDMC='分店'"))->step());
        QVERIFY(copy.integrityCheck().isEmpty());
        // An existing target is refused rather than overwritten.
        copy.close();
        // The target exists now, so a second backup throws and the file stays in place.
        QVERIFY_THROWS_EXCEPTION(EngineError, db.backupTo(dst));
        QVERIFY(QFileInfo(dst).size() > 0);
    }

    void backupHoldsTheStateBeforeAnotherProgramsCommit_data()
    {
        QTest::addColumn<bool>("callerReads");
        QTest::newRow("connection idle") << false;
        QTest::newRow("inside the caller's read") << true;
    }
    void backupHoldsTheStateBeforeAnotherProgramsCommit()
    {
        QFETCH(bool, callerReads);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.mdb"));
        const QString dst = dir.filePath(QStringLiteral("dst.mdb"));
        makeBigFile(src);
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {CommitOnCue, src});
        QVERIFY(writer.waitForStarted());
        // 'ready' means the child has changed every log row in memory and holds its write open.
        QVERIFY(writer.waitForReadyRead(20000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

        Database db;
        db.open(src, test::DataPassword);
        if (callerReads) {
            // The caller's own read transaction, with a count taken inside it before the backup
            // starts.
            db.execute(Sql("BEGIN"));
            QCOMPARE(countOf(db, Sql("SELECT COUNT(*) FROM TbLog")), qint64(BigRows));
        }
        // After the first slice the other program commits, while the rest
        // of the file is still to be copied.
        int slices = 0;
        // On slice 1 only, the callback cues the child, waits up to 5 s for its 'committing' line,
        // then gives the commit 400 ms to finish while the copy is only partly done.
        db.backupTo(dst, [&](qint64, qint64) {
            if (++slices != 1)
                return;
            writer.write("go\n");
            writer.waitForBytesWritten();
            if (writer.waitForReadyRead(5000))
                writer.readLine();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        // More than two slices shows that copying went on after the commit.
        QVERIFY(slices > 2);
        if (callerReads)
            db.rollback();
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.readAll().trimmed(), QByteArray("committed"));
        // The file itself now holds the change in all 12,000 rows.
        QCOMPARE(countOf(db, Sql("SELECT COUNT(*) FROM TbLog WHERE CZHD='后来'")), qint64(BigRows));

        // Yet the copy holds all 12,000 rows as '先前' and passes the integrity check.
        QCOMPARE(soundCopyRowsBefore(dst), qint64(BigRows));
        // No .part file is left in the folder, hidden or not.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // What the engine says reaches the clerk in Chinese, saying what to do;
    // each case is the real situation on a real file.
    void engineErrorsReadAsChinese_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("disk full") << "full"
                                   << "磁盘已满，这次的修改没有保存";
        QTest::newRow("too many values") << "variables"
                                         << "一次选中的记录太多";
        QTest::newRow("duplicate key") << "duplicate"
                                       << "与已有的记录重复";
        QTest::newRow("unknown column") << "column"
                                        << "数据文件缺少本程序需要的内容";
        QTest::newRow("another program writing") << "locked"
                                                 << "另一个程序正在使用数据文件";
    }
    void engineErrorsReadAsChinese()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.mdb"));
        test::makeBlankFile(path);
        QProcess writer;
        Database db;
        db.open(path, test::DataPassword);
        QString message;
        try {
            if (situation == QLatin1String("full")) {
                // The file may not grow: the engine's own full-disk path.
                const qint64 pages = countOf(db, Sql("PRAGMA page_count"));
                db.execute(Sql(QStringLiteral("PRAGMA max_page_count=%1").arg(pages)));
                for (int i = 0; i < 2000; ++i)
                    db.execute(Sql("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?, ?, ?, ?)",
                                   {QDateTime::currentDateTime(), QStringLiteral("新增"), QStringLiteral("admin"),
                                    QString(200, QLatin1Char('x'))}));
            } else if (situation == QLatin1String("variables")) {
                QStringList marks;
                QVariantList values;
                // 40,000 placeholders, each bound to a value; the expected message is the one for
                // too many values in one statement.
                for (int i = 0; i < 40000; ++i) {
                    marks << QStringLiteral("?");
                    values << i;
                }
                countOf(db, Sql(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ID IN (%1)")
                                    .arg(marks.join(QLatin1Char(','))),
                                values));
            } else if (situation == QLatin1String("duplicate")) {
                db.execute(Sql("INSERT INTO TbBranch (ID, FDMC) VALUES (7, '甲')"));
                db.execute(Sql("INSERT INTO TbBranch (ID, FDMC) VALUES (7, '乙')"));
            } else if (situation == QLatin1String("column")) {
                countOf(db, Sql("SELECT COUNT(NOSUCH) FROM TbRental"));
            } else {
                // The child holds an uncommitted change to every log row, so this DELETE cannot
                // write.
                writer.start(QCoreApplication::applicationFilePath(), {CommitOnCue, path});
                QVERIFY(writer.waitForStarted());
                QVERIFY(writer.waitForReadyRead(20000));
                QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
                db.execute(Sql("DELETE FROM TbLog"));
            }
            // Every situation must throw before reaching this line.
            QFAIL("the engine did not refuse");
        } catch (const EngineError &e) {
            message = e.message();
        }
        // Only the 'locked' case started the child. It is told to go and its input is closed, so
        // it commits and exits.
        if (writer.state() != QProcess::NotRunning) {
            writer.write("go\n");
            writer.closeWriteChannel();
            QVERIFY(writer.waitForFinished(20000));
        }
        QVERIFY2(message.contains(expected), qPrintable(message));
        // No Latin letters at all: the message must carry neither the engine's own text nor the
        // file name f.mdb.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        QVERIFY2(!message.contains(latin), qPrintable(message));
    }

    void backupKeepsTheEngineLocks()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.mdb"));
        test::makeBlankFile(src);
        // Another connection of this program is in the middle of a write.
        Database writing;
        writing.open(src, test::DataPassword);
        writing.begin();
        writing.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('未提交')"));
        // While 'writing' is in mid-transaction, the child cannot start a write and exits with 3.
        QCOMPARE(runTryWrite(src), 3);

        Database db;
        db.open(src, test::DataPassword);
        // db is a second connection of this process. After the backup the child is still refused,
        // and once 'writing' commits it succeeds, so the backup neither released that lock nor
        // left one of its own.
        db.backupTo(dir.filePath(QStringLiteral("dst.mdb")));
        // Still held: another program cannot start a write beside it.
        QCOMPARE(runTryWrite(src), 3);
        writing.commit();
        QCOMPARE(runTryWrite(src), 0);
    }

    void backupInsideOwnWriteTransaction_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("spills");
        QTest::newRow("nothing written yet") << QString() << false;
        QTest::newRow("one row written") << QStringLiteral("INSERT INTO TbBranch (FDMC) VALUES ('未提交')") << false;
        // More changes than the cache holds are already in the file: what
        // was committed cannot be read beside them, and the backup says so.
        QTest::newRow("changes spilled into the file") << QStringLiteral("UPDATE TbLog SET CZHD='未提交'") << true;
    }
    void backupInsideOwnWriteTransaction()
    {
        QFETCH(QString, change);
        QFETCH(bool, spills);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.mdb"));
        const QString dst = dir.filePath(QStringLiteral("dst.mdb"));
        makeBigFile(src);
        Database db;
        db.open(src, test::DataPassword);
        // A cache of 100 pages, far below the roughly 12 MB of log rows, so updating every row
        // must spill changed pages into the file before any commit.
        db.execute(Sql("PRAGMA cache_size=100"));
        // The write transaction is already open when the backup starts, in every row.
        db.begin();
        if (!change.isEmpty())
            db.execute(Sql(change));
        if (spills) {
            try {
                db.backupTo(dst);
                QFAIL("backed up a file with uncommitted pages in it");
            } catch (const EngineError &e) {
                // The message names the target by its absolute path, in the form shownPath gives.
                QVERIFY2(e.message().contains(shownPath(dst)), qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("正在被写入")), qPrintable(e.message()));
            }
            // Neither the target nor any .part file is left behind.
            QVERIFY(!QFileInfo::exists(dst));
            QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty());
        } else {
            db.backupTo(dst);
            // The copy holds the committed state: all 12,000 rows still read '先前', and the
            // uncommitted branch is absent.
            QCOMPARE(soundCopyRowsBefore(dst), qint64(BigRows));
            Database copy;
            copy.open(dst, test::DataPassword);
            QCOMPARE(countOf(copy, Sql("SELECT COUNT(*) FROM TbBranch WHERE FDMC='未提交'")), qint64(0));
            // The second connection is gone, and the write lock of the first stays.
            copy.close();
            // 3 is expected even in the row with nothing written, so begin alone is expected to
            // hold the write lock, and the backup must leave it held.
            QCOMPARE(runTryWrite(src), 3);
        }
        // The caller's transaction is untouched and still its own to commit.
        QVERIFY(db.inTransaction());
        db.commit();
        // Only the INSERT row added a branch, and the commit keeps it.
        if (change.startsWith(QLatin1String("INSERT")))
            QCOMPARE(countOf(db, Sql("SELECT COUNT(*) FROM TbBranch WHERE FDMC='未提交'")), qint64(1));
    }

private:
    // The absolute path, the form expected inside error messages.
    static QString shownPath(const QString &path) { return QFileInfo(path).absoluteFilePath(); }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // argc 3 means program, mode and path. Such a run is a helper child: it returns the helper's
    // exit code and runs no test.
    if (argc == 3 && app.arguments().at(1) == CommitOnCue)
        return commitOnCue(app.arguments().at(2));
    if (argc == 3 && app.arguments().at(1) == TryWrite)
        return tryWrite(app.arguments().at(2));
    TestEngine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestEngine.moc"
