// A synchronisation cut short at each of its steps: killed outright (the
// program in a process of its own, brelvanto-syncrunner, stopped dead at the
// step and killed with SIGKILL; it lies beside this test), or cancelled by the
// one running it. Three branch files, a real FTP server and a real account
// service on 127.0.0.1.

#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "online/SyncWorkingFile.h"
#include "support/BranchFiles.h"
#include "support/FileBytes.h"
#include "support/SyncServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;
using namespace brel::test;

namespace {

const QString Passport = QStringLiteral("QV-2026-0815");
const QString Temporary = QStringLiteral("/share/branch.~zip");

// The statuses of a run, in their order.
const QString AskService = QStringLiteral("正在连接信息服务器...");
const QString ServiceAnswered = QStringLiteral("成功连接信息服务器");
const QString LoggingIn = QStringLiteral("正在连接同步服务器...");
const QString Transfer = QStringLiteral("开始同步服务器数据...");
const QString BackingUp = QStringLiteral("正在备份本店的数据文件...");
const QString Exchanging = QStringLiteral("正在交换数据...");

/// The tags of the three branches: each holds houses, requests and a user
/// named after its tag, with the same receipt numbers as the others.
const QStringList Tags = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

QStringList oncePerBranch(const QString &pattern, const QStringList &tags)
{
    QStringList out;
    for (const QString &tag : tags)
        out << pattern.arg(tag);
    return out;
}

} // namespace

class TestSyncInterrupted : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void killAtEachStep_data();
    void killAtEachStep();
    void cancelAtEachStep_data();
    void cancelAtEachStep();

private:
    QString branch(const QString &tag);
    void useBranch(const QString &path);
    void closeBranch();
    /// One run of the working file; cancelled from the status cancelAt on, when given.
    SyncOutcome run(const QString &cancelAt = {});
    void runToEnd(const QStringList &paths);
    /// Every file and folder under the test's folder outside the Data
    /// folder and the server's side, relative, with the size of each file
    /// but the branch files (the synchronisation changes those).
    QStringList outsideData() const;
    /// Work files in the Data folder, its backup folder and beside the branch files.
    QStringList leftovers() const;
    /// Checks files and the archive on the server: each sound, holding each
    /// house, request and user of the branches named by tags once, receipt numbers
    /// unique, all holding the same shared rows.
    void checkFiles(const QStringList &paths, const QStringList &tags);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    SyncServers m_servers;
    QByteArray m_tmpBefore;
    QString m_files;
    QStringList m_paths;
    int m_unzipped = 0;
    bool m_addedLater = false; ///< each branch added a house and a request after the branches met
};

void TestSyncInterrupted::initTestCase()
{
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvanto-syncrunner")).isExecutable());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Temporary files of the program and of the runner land where the test
    // sees them: nothing may be written outside the Data folder.
    m_tmpBefore = qgetenv("TMPDIR");
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(m_dir->filePath(QStringLiteral("tmp"))));
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(m_dir->filePath(QStringLiteral("settings.ini"))));
    QVERIFY(m_servers.start(m_dir->filePath(QStringLiteral("servers"))));
    m_files = m_dir->filePath(QStringLiteral("files"));
}

void TestSyncInterrupted::cleanupTestCase()
{
    m_servers.stop();
    qunsetenv("BRELVANTO_SETTINGS");
    if (m_tmpBefore.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpBefore);
}

void TestSyncInterrupted::init()
{
    AppDir = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(AppDir + QStringLiteral("/Data")));
    QVERIFY(QDir().mkpath(m_files));
    m_dm = std::make_unique<TDM>();
    m_servers.pointAtService();
    m_servers.replyAccount();
    for (const QString &f : m_servers.remoteFiles())
        QFile::remove(m_servers.local(f));
    m_paths.clear();
    m_addedLater = false;
    for (const QString &tag : Tags)
        m_paths << branch(tag);
}

void TestSyncInterrupted::cleanup()
{
    m_dm.reset();
    QDir(AppDir).removeRecursively();
    QDir(m_files).removeRecursively();
    QDir(m_dir->filePath(QStringLiteral("check"))).removeRecursively();
    WorkingFile.clear();
}

QString TestSyncInterrupted::branch(const QString &tag)
{
    const QString path = m_files + QLatin1Char('/') + tag.toLower() + QStringLiteral(".mdb");
    makeBlankFile(path);
    auto db = openFile(path);
    db->execute(Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ=? WHERE Id=1"), {Passport}));
    // Every branch numbers from one: the receipt numbers clash on purpose.
    addRental(*db, QStringLiteral("00000001"), tag + QStringLiteral("-东风路1号"));
    addRental(*db, QStringLiteral("00000002"), tag + QStringLiteral("-东风路2号"));
    db->execute(Sql(QStringLiteral("INSERT INTO TbSale (SJH, FWDZ, ZTW) VALUES ('00000001', ?, '00')"),
                    {tag + QStringLiteral("-西湖路1号")}));
    db->execute(Sql(QStringLiteral("INSERT INTO TbQRental (SJH, FWDZ, LXR) VALUES ('00000001', ?, ?)"),
                    {tag + QStringLiteral("-求租南门"), tag + QStringLiteral("-赵先生")}));
    db->execute(Sql(QStringLiteral("INSERT INTO TbQBuy (SJH, FWDZ, LXR) VALUES ('00000001', ?, ?)"),
                    {tag + QStringLiteral("-求购北门"), tag + QStringLiteral("-钱女士")}));
    addUser(*db, tag + QStringLiteral("-小王"), 1);
    return path;
}

void TestSyncInterrupted::useBranch(const QString &path)
{
    m_dm->DbBase->close();
    m_dm->DbBase->open(path, TDM::Password);
    WorkingFile = path;
}

void TestSyncInterrupted::closeBranch()
{
    m_dm->DbBase->close();
}

SyncOutcome TestSyncInterrupted::run(const QString &cancelAt)
{
    SyncEvents events;
    bool cancel = false;
    events.status = [&](const QString &text) { cancel = cancel || (!cancelAt.isEmpty() && text == cancelAt); };
    events.cancelled = [&] { return cancel; };
    events.confirmDeletions = [](const QString &) { return true; };
    return SyncWorkingFile(events);
}

void TestSyncInterrupted::runToEnd(const QStringList &paths)
{
    for (const QString &path : paths) {
        useBranch(path);
        const SyncOutcome outcome = run();
        QVERIFY2(outcome.ok(), qPrintable(QFileInfo(path).fileName() + QLatin1Char(' ') + outcome.status +
                                          QLatin1Char(' ') + outcome.message() + QLatin1Char(' ') + outcome.detail));
    }
    closeBranch();
}

QStringList TestSyncInterrupted::outsideData() const
{
    const QDir root(m_dir->path());
    const QStringList skipped = {QStringLiteral("servers"), QStringLiteral("check"), QStringLiteral("app/Data")};
    QStringList out;
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (std::any_of(skipped.cbegin(), skipped.cend(),
                        [&](const QString &s) { return relative == s || relative.startsWith(s + QLatin1Char('/')); }))
            continue;
        const QFileInfo info(path);
        const bool branchFile = m_paths.contains(path);
        out << relative + (info.isFile() && !branchFile ? QStringLiteral(" %1").arg(info.size()) : QString());
    }
    out.sort();
    return out;
}

QStringList TestSyncInterrupted::leftovers() const
{
    QStringList out;
    const QDir data(dataFolder());
    for (const QString &name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
        out << QStringLiteral("Data/") + name;
    // Only the kept copies, by their own names, in the backup folder.
    static const QRegularExpression kept(QStringLiteral("^[abc]-\\d{8}-\\d{6}(-\\d+)?\\.mdb$"));
    const QDir backups(syncBackupFolder());
    for (const QString &name : backups.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!kept.match(name).hasMatch())
            out << QStringLiteral("Data/同步备份/") + name;
    for (const QString &name : QDir(m_files).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!m_paths.contains(QDir(m_files).filePath(name)))
            out << QStringLiteral("files/") + name;
    return out;
}

void TestSyncInterrupted::checkFiles(const QStringList &paths, const QStringList &tags)
{
    const auto oncePerBranch = [&tags](const QString &pattern) { return ::oncePerBranch(pattern, tags); };
    const QString copy = m_servers.unzipArchive(SyncServers::RemotePath, Passport,
                                                m_dir->filePath(QStringLiteral("check/%1").arg(++m_unzipped)));
    QVERIFY2(!copy.isEmpty(), "unzip refused the archive on the server");
    const QStringList shared = sharedRows(paths.first());
    for (const QString &path : paths + QStringList{copy}) {
        const QString name = QFileInfo(path).fileName();
        auto db = openFile(path);
        const QStringList problems = db->integrityCheck();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QLatin1Char(' ') + problems.join(QLatin1Char(' '))));
        const auto once = [&](const QString &sql, const QStringList &expected) {
            QStringList counted;
            for (const QString &value : expected)
                counted << value + QStringLiteral("|1");
            counted.sort();
            QCOMPARE(rowsOf(*db, sql), counted);
        };
        once(QStringLiteral("SELECT FWDZ, count(*) FROM TbRental GROUP BY FWDZ ORDER BY FWDZ"),
             oncePerBranch(QStringLiteral("%1-东风路1号")) + oncePerBranch(QStringLiteral("%1-东风路2号")) +
                 (m_addedLater ? oncePerBranch(QStringLiteral("%1-新街3号")) : QStringList()));
        if (QTest::currentTestFailed())
            return;
        once(QStringLiteral("SELECT FWDZ, count(*) FROM TbSale GROUP BY FWDZ ORDER BY FWDZ"),
             oncePerBranch(QStringLiteral("%1-西湖路1号")));
        once(QStringLiteral("SELECT FWDZ, count(*) FROM TbQRental GROUP BY FWDZ ORDER BY FWDZ"),
             oncePerBranch(QStringLiteral("%1-求租南门")) +
                 (m_addedLater ? oncePerBranch(QStringLiteral("%1-求租新街")) : QStringList()));
        once(QStringLiteral("SELECT FWDZ, count(*) FROM TbQBuy GROUP BY FWDZ ORDER BY FWDZ"),
             oncePerBranch(QStringLiteral("%1-求购北门")));
        once(QStringLiteral("SELECT YHXM, count(*) FROM TbUser WHERE YHXM LIKE '_-%' GROUP BY YHXM ORDER BY YHXM"),
             oncePerBranch(QStringLiteral("%1-小王")));
        if (QTest::currentTestFailed())
            return;
        // Each user kept his own three rights rows.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT count(*) FROM TbRes r JOIN TbUser u ON u.ID=r.YHID "
                                            "WHERE u.YHXM LIKE '_-%'")),
                 QStringList{QString::number(3 * tags.size())});
        for (const QString &t : {QStringLiteral("TbRental"), QStringLiteral("TbSale"), QStringLiteral("TbQRental"),
                                 QStringLiteral("TbQBuy")}) {
            const QStringList twice =
                rowsOf(*db, QStringLiteral("SELECT SJH FROM %1 GROUP BY SJH HAVING count(*) > 1").arg(t));
            QVERIFY2(twice.isEmpty(),
                     qPrintable(name + QLatin1Char(' ') + t + QLatin1Char(' ') + twice.join(QLatin1Char(' '))));
        }
        db.reset();
        QVERIFY2(sharedRows(path) == shared,
                 qPrintable(name + QStringLiteral(" differs from ") + QFileInfo(paths.first()).fileName()));
    }
}

void TestSyncInterrupted::killAtEachStep_data()
{
    QTest::addColumn<QStringList>("stop");  // the runner's options; @server stands for the server's folder
    QTest::addColumn<bool>("firstArchive"); // the server holds no archive yet
    QTest::addColumn<QString>("atKill");    // what stands at the moment of the kill
    QTest::addColumn<bool>("metBefore");    // the branches met before and added rows since
    // Whether the other branches run after the second run: when the kill
    // came before the working file or the server changed, the second run
    // alone shows what the kill left.
    QTest::addColumn<bool>("others");
    const auto options = [](const QString &text, const QString &status) {
        return text.arg(status).split(QLatin1Char(' '));
    };
    QTest::newRow("after the account reply")
        << options("--after %1", ServiceAnswered) << false << "nothing yet" << false << false;
    QTest::newRow("after the FTP login") << options("--after %1", Transfer) << false << "nothing yet" << false << false;
    QTest::newRow("during the download") << options("--after %1 --at transferred", Transfer) << false << "no copy yet"
                                         << false << false;
    QTest::newRow("after the download") << options("--after %1", BackingUp) << false << "work files" << false << false;
    QTest::newRow("during the backup copy") << options("--after %1 --at working --count 2 --slow 45", BackingUp)
                                            << false << "backup part" << false << false;
    // Half-way through the tables being written: the count is set in the test.
    QTest::newRow("inside the exchange") << options("--after %1 --at poll", Exchanging) << false << "journal" << false
                                         << true;
    // Both files' journals name the one that ties their commits together.
    QTest::newRow("in the commit of the exchange")
        << options("--after %1 --at super-journal", Exchanging) << false << "super-journal" << false << true;
    QTest::newRow("after the exchange, before the upload")
        << options("--after %1 --nth 2", Transfer) << false << "exchanged" << false << true;
    QTest::newRow("during the upload") << options("--after %1 --nth 2 --at transferred", Transfer) << false
                                       << "both on the server" << false << true;
    QTest::newRow("between delete and rename")
        << options("--after %1 --nth 2 --slow-after-sent 45 --when-missing @server/share/branch.zip", Transfer) << false
        << "only the temporary name" << false << true;
    QTest::newRow("during the first upload")
        << options("--after %1 --at transferred", Transfer) << true << "only the temporary name" << false << true;
    // An office that has been synchronising a while: the exchange carries
    // only what changed, with receipt numbers that clash again.
    QTest::newRow("after the exchange, before the upload, met before")
        << options("--after %1 --nth 2", Transfer) << false << "" << true << true;
}

void TestSyncInterrupted::killAtEachStep()
{
    QFETCH(QStringList, stop);
    QFETCH(bool, firstArchive);
    QFETCH(QString, atKill);
    QFETCH(bool, metBefore);
    QFETCH(bool, others);
    const QString a = m_paths.at(0), b = m_paths.at(1), c = m_paths.at(2);
    if (metBefore) {
        runToEnd({b, a, c});
        for (const QString &path : m_paths) {
            const QString tag = QFileInfo(path).baseName().toUpper();
            addRental(path, QStringLiteral("00000003"), tag + QStringLiteral("-新街3号"));
            exec(path, Sql(QStringLiteral("INSERT INTO TbQRental (SJH, FWDZ, LXR) VALUES ('00000002', ?, '孙先生')"),
                           {tag + QStringLiteral("-求租新街")}));
        }
        m_addedLater = true;
    } else if (!firstArchive) {
        runToEnd({b});
    }
    if (QTest::currentTestFailed())
        return;
    for (QString &option : stop)
        option.replace(QStringLiteral("@server"), m_servers.ftpRoot());
    if (stop.contains(QStringLiteral("poll"))) {
        // Past the planning and the checks of every table, half-way through writing them.
        const int tables = int(replicatedTables().size());
        stop << QStringLiteral("--count") << QString::number(2 * tables + tables / 2);
    }
    const QStringList before = outsideData();

    QProcess runner;
    runner.setProcessChannelMode(QProcess::SeparateChannels);
    runner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvanto-syncrunner"),
                 QStringList{AppDir, a, m_dir->filePath(QStringLiteral("settings.ini"))} + stop);
    QVERIFY(runner.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("STOPPED\n") && runner.state() == QProcess::Running)
        if (runner.waitForReadyRead(60000))
            said += runner.readAllStandardOutput();
        else
            break;
    said += runner.readAllStandardOutput();
    const bool reached = said.contains("STOPPED\n");
    runner.kill();
    runner.waitForFinished(10000);
    QVERIFY2(reached, said.constData() + runner.readAllStandardError());

    // The kill came where it was meant to.
    const QStringList onServer = m_servers.remoteFiles();
    if (atKill == QLatin1String("nothing yet")) {
        QCOMPARE(QDir(dataFolder()).entryList({QStringLiteral("Temp*")}, QDir::Files | QDir::Hidden), QStringList());
    } else if (atKill == QLatin1String("no copy yet")) {
        QVERIFY(!QFileInfo::exists(syncCopyPath()));
    } else if (atKill == QLatin1String("exchanged")) {
        // The working file took the other branch's houses; the server has not.
        QCOMPARE(rowsOf(*openFile(a), QStringLiteral("SELECT count(*) FROM TbRental")), QStringList{"4"});
        QCOMPARE(onServer, QStringList{SyncServers::RemotePath});
    } else if (atKill == QLatin1String("work files")) {
        QVERIFY(QFileInfo::exists(syncArchivePath()));
        QVERIFY(QFileInfo::exists(syncCopyPath()));
    } else if (atKill == QLatin1String("backup part")) {
        const QStringList parts =
            QDir(syncBackupFolder()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
        QCOMPARE(parts.size(), 1);
    } else if (atKill == QLatin1String("super-journal")) {
        const QStringList names = QDir(m_files).entryList({QStringLiteral("a.mdb-mj*")}, QDir::Files);
        QCOMPARE(names.size(), 1);
    } else if (atKill == QLatin1String("journal")) {
        // The working file was written to and not committed.
        QVERIFY(QFileInfo::exists(a + QStringLiteral("-journal")));
    } else if (atKill == QLatin1String("both on the server")) {
        QCOMPARE(onServer, (QStringList{SyncServers::RemotePath, Temporary}));
    } else if (atKill == QLatin1String("only the temporary name")) {
        QCOMPARE(onServer, QStringList{Temporary});
    }

    // The same branch again, then the others, until every branch met every other.
    if (atKill == QLatin1String("backup part")) {
        // The next copy is named by the second it is taken in: not the same
        // name, and so not the same work file, as the one cut short.
        const QString second = QDateTime::currentDateTime().toString(QStringLiteral("hhmmss"));
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime().toString(QStringLiteral("hhmmss")) != second, 2000);
    }
    useBranch(a);
    const SyncOutcome again = run();
    closeBranch();
    // The cut-short upload of the first archive is not taken for a complete one.
    QVERIFY2(again.ok(), qPrintable(again.status + QLatin1Char(' ') + again.message()));
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    QCOMPARE(outsideData(), before);
    if (!others) {
        checkFiles({a}, {QStringLiteral("A"), QStringLiteral("B")});
        return;
    }
    // Rows a branch added since it last ran reach the others only after it ran again.
    runToEnd(firstArchive ? QStringList{b, c, a, b} : metBefore ? QStringList{c, b, a, c} : QStringList{c, b, a});
    if (QTest::currentTestFailed())
        return;
    checkFiles(m_paths, Tags);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
}

void TestSyncInterrupted::cancelAtEachStep_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("asking the service") << AskService;
    QTest::newRow("after the account reply") << ServiceAnswered;
    QTest::newRow("logging in") << LoggingIn;
    QTest::newRow("downloading") << Transfer;
    QTest::newRow("backing up") << BackingUp;
    QTest::newRow("exchanging") << Exchanging;
}

void TestSyncInterrupted::cancelAtEachStep()
{
    QFETCH(QString, status);
    const QString a = m_paths.at(0), b = m_paths.at(1);
    runToEnd({b});
    if (QTest::currentTestFailed())
        return;
    const QByteArray archive = readBytes(m_servers.local(SyncServers::RemotePath));
    const QStringList rows = wholeFile(a);
    const QStringList before = outsideData();
    useBranch(a);

    const SyncOutcome outcome = run(status);
    QVERIFY2(outcome.stopped, qPrintable(outcome.status + QLatin1Char(' ') + outcome.message()));
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.message(), QString());
    QVERIFY2(outcome.detail.contains(QStringLiteral("本店的数据文件和服务器上的共享数据都没有改变。")),
             qPrintable(outcome.detail));
    QVERIFY(m_dm->DbBase->isOpen());
    closeBranch();
    QCOMPARE(wholeFile(a), rows);
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QCOMPARE(readBytes(m_servers.local(SyncServers::RemotePath)), archive);
    QCOMPARE(outsideData(), before);
    // A stop after the download leaves the downloaded archive and the shared
    // copy in the Data folder until the next run.
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));

    // Nothing the stop left stands in the way of the next run.
    runToEnd({a});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestSyncInterrupted)
#include "TestSyncInterrupted.moc"
