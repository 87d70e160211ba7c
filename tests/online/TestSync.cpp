// The whole synchronisation of branch files through the shared archive on
// a real FTP server and a real account service, both on 127.0.0.1.

#include "components/SettingsStore.h"
#include "components/ZipArchive.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "online/MakerSite.h"
#include "online/SyncWorkingFile.h"
#include "support/BranchFiles.h"
#include "support/FileBytes.h"
#include "support/SyncServers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace brel;
using namespace brel::test;

namespace {

// Written into every branch that branch() makes. archiveRows() and the RNTO case unzip the server
// archive with it, and stopsBeforeTheServer asserts it never shows in a status or message.
const QString Passport = QStringLiteral("QV-2026-0815");

} // namespace

// Each slot starts from init(): a fresh Data folder, a new data module, the account service reset
// and an empty FTP root. So no test sees an archive another test left.
class TestSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void stopsBeforeTheServer_data();
    void stopsBeforeTheServer();
    void firstRunPutsTheArchive();
    void threeBranchesConverge();
    void noHouseIsLostOrDoubled_data();
    void noHouseIsLostOrDoubled();
    void brokenTransferRecovers_data();
    void brokenTransferRecovers();
    void wrongPassportChangesNothing();
    void untrustedServerChangesNothing_data();
    void untrustedServerChangesNothing();
    void failedExchangeSendsNothing();

private:
    QString branch(const QString &name);
    void useBranch(const QString &path);
    SyncOutcome run();
    /// The shared rows of the archive on the server, opened as unzip opens it.
    QStringList archiveRows();
    QStringList workFiles() const;

    // Root for the settings file, the servers' folder, the branch files and every unzip folder. It
    // lives for the whole test case.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built in init() and destroyed in cleanup(). useBranch() reopens its single DbBase connection
    // on whichever branch file runs next.
    std::unique_ptr<TDM> m_dm;
    SyncServers m_servers;
    // Every status text the last run() reported, in order. run() clears it first, so it never
    // mixes two runs.
    QStringList m_statuses;
    // Gives each archiveRows() call its own folder; the second call unzips into unzipped2.
    // firstRunPutsTheArchive uses the current value to find the folder just filled.
    int m_unzipped = 0;
};

void TestSync::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before anything opens settings, so HttpTimeout and other keys go to a file inside the
    // temporary root and not the user's own.
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(m_dir->filePath(QStringLiteral("settings.ini"))));
    // The servers are started once for the whole case; their files live under the servers folder,
    // which stopsBeforeTheServer edits directly.
    QVERIFY(m_servers.start(m_dir->filePath(QStringLiteral("servers"))));
}

void TestSync::cleanupTestCase()
{
    m_servers.stop();
    qunsetenv("BRELVANTO_SETTINGS");
}

void TestSync::init()
{
    // AppDir is global and rebuilt per test. Data must exist because backups and the Temp* work
    // files are placed there.
    AppDir = m_dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(AppDir + QStringLiteral("/Data")));
    m_dm = std::make_unique<TDM>();
    // Runs before every test, so a test that changes the service address or the account reply only
    // affects itself.
    m_servers.pointAtService();
    m_servers.replyAccount();
    // Empties the FTP root so the first run of each test finds no archive; firstRunPutsTheArchive
    // depends on this for firstArchive.
    for (const QString &f : m_servers.remoteFiles())
        QFile::remove(m_servers.local(f));
    m_statuses.clear();
}

void TestSync::cleanup()
{
    // Drops are disarmed even when brokenTransferRecovers failed before its own disarm, so later
    // tests upload normally.
    m_servers.dropOn(QStringLiteral("STOR"), false);
    m_servers.dropOn(QStringLiteral("RNTO"), false);
    // The connection goes before the folder it may point into is removed.
    m_dm.reset();
    QDir(AppDir).removeRecursively();
}

QString TestSync::branch(const QString &name)
{
    // Any earlier file of that name is deleted first, so calling branch("a") again in a later test
    // starts from a blank file.
    const QString path = m_dir->filePath(name + QStringLiteral(".mdb"));
    QFile::remove(path);
    makeBlankFile(path);
    // Only row Id=1 of TbSetings carries the passport; stopsBeforeTheServer and
    // wrongPassportChangesNothing change that same row.
    exec(path, Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ=? WHERE Id=1"), {Passport}));
    return path;
}

void TestSync::useBranch(const QString &path)
{
    // The module holds one connection, so the previous branch is closed before the next opens.
    // WorkingFile is kept in step with it.
    m_dm->DbBase->close();
    m_dm->DbBase->open(path, TDM::Password);
    WorkingFile = path;
}

SyncOutcome TestSync::run()
{
    // A fresh status list per run, so m_statuses.last() is always this run's final status.
    m_statuses.clear();
    SyncEvents events;
    events.status = [this](const QString &text) { m_statuses << text; };
    // The branches here delete few rows of few: agreed to.
    events.confirmDeletions = [](const QString &) { return true; };
    return SyncWorkingFile(events);
}

// On failure it returns a one-line list naming the refusal instead of an empty list. A comparison
// with expected rows then fails and shows why.
QStringList TestSync::archiveRows()
{
    const QString folder = m_dir->filePath(QStringLiteral("unzipped%1").arg(++m_unzipped));
    const QString file = m_servers.unzipArchive(SyncServers::RemotePath, Passport, folder);
    if (file.isEmpty())
        return {QStringLiteral("unzip refused the archive")};
    return sharedRows(file);
}

QStringList TestSync::workFiles() const
{
    // Only files whose names start with Temp in Data count. Every test expects this list to be
    // empty after a run, whether it succeeded or failed.
    return QDir(AppDir + QStringLiteral("/Data")).entryList({QStringLiteral("Temp*")}, QDir::Files);
}

void TestSync::stopsBeforeTheServer_data()
{
    // service picks how the run is stopped: reply, closed, silent, login or passport.
    // networkMessage says whether the message must be the connect-to-the-internet advice.
    QTest::addColumn<QString>("service"); // reply: the reply file below; closed; silent
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("networkMessage");
    const QByteArray advice = "请检查您的电脑是否已经上网，然后再使用此功能。";
    // An account reply with three values, or with a blank fourth, is refused with that status and
    // an empty message.
    QTest::newRow("three values") << "reply" << QByteArray("127.0.0.1,branch,pw")
                                  << "信息服务器没有给出可用的同步帐号，同步已停止。" << false;
    QTest::newRow("empty fourth value") << "reply" << QByteArray("127.0.0.1,branch,pw,\" \"")
                                        << "信息服务器没有给出可用的同步帐号，同步已停止。" << false;
    // "reply" with an empty body removes the reply file at the next step; that is the case named
    // for a 404 answer.
    QTest::newRow("service answers 404") << "reply" << QByteArray() << "连接信息服务器失败！" << true;
    QTest::newRow("no service") << "closed" << QByteArray() << "连接信息服务器失败！" << true;
    QTest::newRow("service time-out") << "silent" << QByteArray() << "同步信息超时！" << true;
    QTest::newRow("FTP login refused") << "login" << QByteArray() << "同步失败！" << true;
    QTest::newRow("no passport") << "passport" << QByteArray() << "没有网络通行证，同步已停止。" << false;
}

void TestSync::stopsBeforeTheServer()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    QFETCH(bool, networkMessage);
    const QString a = branch(QStringLiteral("a"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    // Declared outside the branches so it keeps serving during run(); it is started only in the
    // silent case.
    PythonServer silent;
    if (service == QLatin1String("reply")) {
        if (reply.isEmpty())
            QFile::remove(m_dir->filePath(QStringLiteral("servers/reply")));
        else
            m_servers.reply(reply);
    } else if (service == QLatin1String("closed")) {
        // Port 1 on the loopback address, where the connection is expected to be refused.
        qputenv(MakerSite::AddressVariable, "http://127.0.0.1:1");
    } else if (service == QLatin1String("silent")) {
        QVERIFY(silent.start(SilentServerScript));
        qputenv(MakerSite::AddressVariable, silent.base().toUtf8());
        // A short HttpTimeout makes the silent server end in the time-out status quickly.
        openSettings()->setValue(settingsKey(QStringLiteral("HttpTimeout")), 800);
    } else if (service == QLatin1String("login")) {
        m_servers.replyAccount(QStringLiteral("wrong-password"));
    } else if (service == QLatin1String("passport")) {
        exec(a, Sql("UPDATE TbSetings SET WLTXZ=NULL WHERE Id=1"));
    }
    // Snapshot taken before useBranch() opens the file, and compared after the connection is
    // closed again.
    const QStringList before = wholeFile(a);
    useBranch(a);

    const SyncOutcome outcome = run();
    // Removed right after the run, before any check that could end the test, so a failing row
    // cannot leave the short timeout for later rows.
    openSettings()->remove(settingsKey(QStringLiteral("HttpTimeout")));
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.status, status);
    // The last status reported during the run must be the same text the outcome carries.
    QCOMPARE(m_statuses.last(), status);
    if (networkMessage)
        QCOMPARE(outcome.message(), QStringLiteral("请检查您的电脑是否已经上网，然后再使用此功能。"));
    else if (service == QLatin1String("passport"))
        QVERIFY(!outcome.message().isEmpty());
    else
        QCOMPARE(outcome.message(), QString());
    // Neither the FTP password nor the passport shows in anything the user reads.
    for (const QString &text : m_statuses + QStringList{outcome.message()}) {
        QVERIFY2(!text.contains(SyncServers::FtpPassword) && !text.contains(QStringLiteral("wrong-password")),
                 qPrintable(text));
        QVERIFY2(!text.contains(Passport), qPrintable(text));
    }
    // Stopping before the server means nothing was put on it, no work file was left, and the
    // branch file is unchanged byte for byte.
    QCOMPARE(m_servers.remoteFiles(), QStringList());
    QCOMPARE(workFiles(), QStringList());
    m_dm->DbBase->close();
    QCOMPARE(wholeFile(a), before);
}

void TestSync::firstRunPutsTheArchive()
{
    const QString a = branch(QStringLiteral("a"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    addUser(a, QStringLiteral("小王"), 1);
    // This log row lets the test show that the backup keeps TbLog while the archive's copy holds
    // none.
    exec(a, Sql(QStringLiteral(
                "INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (datetime('now'), '新增', 'admin', '本店的记录')")));
    // Work files a failed run left behind, read-only, are replaced.
    for (const QString &left : {syncArchivePath(), syncCopyPath()}) {
        // Both leftovers are made read-only. The run must still replace them, and the empty
        // workFiles() check below shows they are gone.
        writeBytes(left, "left by a failed run");
        QVERIFY(QFile::setPermissions(left, QFile::ReadOwner));
    }
    useBranch(a);

    const SyncOutcome outcome = run();
    QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
    QVERIFY(outcome.firstArchive);
    QCOMPARE(outcome.status, QStringLiteral("同步信息成功！"));
    // The whole sequence of statuses, in order, for a first run with no archive on the server.
    QCOMPARE(m_statuses,
             (QStringList{"正在连接信息服务器...", "成功连接信息服务器", "正在连接同步服务器...",
                          "正在备份本店的数据文件...", "正在交换数据...", "开始同步服务器数据...", "同步信息成功！"}));
    // The working file as it was before the exchange is kept in the Data folder.
    QVERIFY2(outcome.backupPath.startsWith(AppDir + QStringLiteral("/Data/")), qPrintable(outcome.backupPath));
    QVERIFY(!rowsOf(*openFile(outcome.backupPath), QStringLiteral("SELECT count(*) FROM TbLog")).isEmpty());
    // Only the final name stands on the server, and nothing is left behind here.
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    // bytesSent counts exactly the archive that stands on the server.
    QCOMPARE(outcome.bytesSent, QFileInfo(m_servers.local(SyncServers::RemotePath)).size());
    QCOMPARE(workFiles(), QStringList());

    // Closed so the branch file can be read by sharedRows(a) and compared with the unzipped copy.
    m_dm->DbBase->close();
    const QStringList rows = archiveRows();
    QCOMPARE(rows, sharedRows(a));
    QVERIFY(rows.join(QLatin1Char('\n')).contains(QStringLiteral("R-A1|")));
    // The branch's own log stays at home.
    const QString copy = m_dir->filePath(QStringLiteral("unzipped%1/Temp.mdb").arg(m_unzipped));
    QCOMPARE(rowsOf(*openFile(copy), QStringLiteral("SELECT count(*) FROM TbLog")), QStringList{"0"});
    // Written on the page size every build reads: branches still on an
    // earlier build exchange with it too.
    QCOMPARE(openFile(copy)->cipherPageSize(), Database::EarlierPageSize);
}

void TestSync::threeBranchesConverge()
{
    const QString a = branch(QStringLiteral("a")), b = branch(QStringLiteral("b")), c = branch(QStringLiteral("c"));
    // The same ID in each branch for different houses and different users.
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    addRental(b, QStringLiteral("R-B1"), QStringLiteral("西湖路2号"));
    addRental(c, QStringLiteral("R-C1"), QStringLiteral("南京路3号"));
    addUser(a, QStringLiteral("小王"), 1);
    addUser(b, QStringLiteral("小李"), 0);
    // A QVERIFY inside this lambda only leaves the lambda, so the caller checks
    // QTest::currentTestFailed() after each round.
    const auto round = [&](const QStringList &order) {
        for (const QString &path : order) {
            useBranch(path);
            const SyncOutcome outcome = run();
            QVERIFY2(outcome.ok(), qPrintable(outcome.status + QLatin1Char(' ') + outcome.message()));
        }
    };
    // In the order a, b, c, a, b, c is the first run that sees all three branches. The second a
    // and b then pick up c's rows.
    round({a, b, c, a, b});
    if (QTest::currentTestFailed())
        return;

    // Edits, a delete and an add after everyone met once.
    exec(a, Sql(QStringLiteral("UPDATE TbRental SET FWDZ='南京路3号之一' WHERE SJH='R-C1'")));
    exec(b, Sql(QStringLiteral("DELETE FROM TbRental WHERE SJH='R-A1'")));
    addRental(c, QStringLiteral("R-C2"), QStringLiteral("北京路4号"));
    round({a, b, c, a, b});
    if (QTest::currentTestFailed())
        return;
    m_dm->DbBase->close();

    // a is the reference: b, c and the archive must hold the same shared rows.
    const QStringList expected = sharedRows(a);
    QCOMPARE(sharedRows(b), expected);
    QCOMPARE(sharedRows(c), expected);
    QCOMPARE(archiveRows(), expected);
    auto db = openFile(a);
    // R-A1 is gone through b's delete, R-C1 carries a's edit, and R-C2 is c's addition.
    QCOMPARE(rowsOf(*db, QStringLiteral("SELECT SJH, FWDZ FROM TbRental ORDER BY SJH")),
             (QStringList{"R-B1|西湖路2号", "R-C1|南京路3号之一", "R-C2|北京路4号"}));
    // Each user kept his own three rights across the renumbering.
    QCOMPARE(
        rowsOf(*db, QStringLiteral("SELECT u.YHXM, count(r.ID), sum(r.XZQX) FROM TbUser u JOIN TbRes r ON r.YHID=u.ID "
                                   "WHERE u.YHXM IN ('小王','小李') GROUP BY u.YHXM ORDER BY u.YHXM")),
        (QStringList{"小李|3|0", "小王|3|3"}));
    // The second handle on a is released before the branches run again.
    db.reset();

    // Once every branch holds everything, a further round changes nothing,
    // and the archive on the server is left as it is.
    round({c});
    // The archive bytes are taken after one more run of c. Then each branch must change nothing,
    // send 0 bytes and leave those bytes as they were.
    const QByteArray archive = readBytes(m_servers.local(SyncServers::RemotePath));
    for (const QString &path : {a, b, c}) {
        useBranch(path);
        const SyncOutcome outcome = run();
        QVERIFY(outcome.ok());
        QVERIFY2(outcome.exchanged.changedNothing(), qPrintable(path));
        QCOMPARE(outcome.bytesSent, 0);
        QCOMPARE(outcome.status, QStringLiteral("同步信息成功！"));
        QCOMPARE(workFiles(), QStringList());
    }
    QCOMPARE(readBytes(m_servers.local(SyncServers::RemotePath)), archive);
}

// Through the real servers, what the branches do between exchanges in the
// ordinary course; afterwards every house is in every file exactly once,
// every receipt number once, and the edits that lost are listed.
void TestSync::noHouseIsLostOrDoubled_data()
{
    QTest::addColumn<QStringList>(
        "before"); // "branch:address", registered with the next automatic number before anyone met
    QTest::addColumn<QStringList>(
        "after"); // after the first round: "branch:address" adds, "branch:=address" edits R, "branch:-" deletes R
    QTest::addColumn<QStringList>("houses"); // every address in the end
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<int>("renumbered"); // receipt numbers given anew

    // All three branches take the same next receipt number before meeting. Two of them get new
    // numbers, and there is no conflict.
    QTest::newRow("the same next numbers before the first meeting")
        << QStringList{"a:东风路1号", "b:西湖路2号", "c:南京路3号"} << QStringList{}
        << QStringList{"东风路1号", "南京路3号", "西湖路2号"} << 0 << 2;
    QTest::newRow("new houses after the first meeting")
        << QStringList{"a:东风路1号"} << QStringList{"a:人民路5号", "b:解放路6号", "c:中山路7号"}
        << QStringList{"东风路1号", "中山路7号", "人民路5号", "解放路6号"} << 0 << 0;
    // b and c each edit the one house, with the pause below between them; the end keeps c's later
    // edit and notes one conflict.
    QTest::newRow("edits on two sides") << QStringList{"a:东风路1号"} << QStringList{"b:=东风路1号甲", "c:=东风路1号乙"}
                                        << QStringList{"东风路1号乙"} << 1 << 0;
    // b deletes the house while c edits it; the edited house remains and one conflict is noted.
    QTest::newRow("a deletion against an edit")
        << QStringList{"a:东风路1号"} << QStringList{"b:-", "c:=东风路1号改"} << QStringList{"东风路1号改"} << 1 << 0;
}

void TestSync::noHouseIsLostOrDoubled()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, houses);
    QFETCH(int, conflicts);
    QFETCH(int, renumbered);

    QMap<QString, QString> files;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        files[name] = branch(name);
    // Parses "branch:what". section(':', 1) keeps everything after the first colon, so an address
    // containing a colon stays whole.
    const auto act = [&](const QString &step) {
        const QString file = files[step.section(QLatin1Char(':'), 0, 0)];
        const QString what = step.section(QLatin1Char(':'), 1);
        auto db = openFile(file);
        // The delete and the edit both target the lowest ID, which in these rows is the house
        // registered before the first meeting.
        if (what == QLatin1String("-"))
            db->execute(Sql("DELETE FROM TbRental WHERE ID=(SELECT min(ID) FROM TbRental)"));
        else if (what.startsWith(QLatin1Char('=')))
            db->execute(Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE ID=(SELECT min(ID) FROM TbRental)"),
                            {what.mid(1)}));
        else
            addRental(*db, nextReceiptNo(*db, QStringLiteral("TbRental")), what);
    };
    // Conflict notes and new receipts are summed over every run of both rounds.
    int seen = 0;
    int given = 0;
    const auto round = [&] {
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"),
                                    QStringLiteral("b")}) {
            useBranch(files[name]);
            const SyncOutcome outcome = run();
            QVERIFY2(outcome.ok(), qPrintable(outcome.status + QLatin1Char(' ') + outcome.message()));
            seen += int(outcome.exchanged.conflictNotes.size());
            given += int(outcome.exchanged.receipts.size());
        }
        // Closed after each round so act() and the final checks open the files with no other
        // connection on them.
        m_dm->DbBase->close();
    };
    for (const QString &step : before)
        act(step);
    round();
    if (QTest::currentTestFailed())
        return;
    for (const QString &step : after) {
        act(step);
        // A short pause between steps keeps them apart in time; the edits row expects the later
        // one, c's, to stand.
        QThread::msleep(5);
    }
    round();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(seen, conflicts);
    QCOMPARE(given, renumbered);
    for (const QString &file : files) {
        auto db = openFile(file);
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT FWDZ FROM TbRental ORDER BY FWDZ")), houses);
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT SJH FROM TbRental GROUP BY SJH HAVING count(*)>1")), QStringList());
        // Each file lists every lost edit and every renumbered receipt. For the first row that is
        // 0 + 2 = 2 entries.
        QCOMPARE(conflictList(*db).size(), conflicts + renumbered);
    }
    QCOMPARE(archiveRows(), sharedRows(files[QStringLiteral("a")]));
}

void TestSync::brokenTransferRecovers_data()
{
    QTest::addColumn<QString>("command");
    // Dropped while the new archive goes up: the old one is still there whole.
    QTest::newRow("during upload") << "STOR";
    // Dropped after the old one was removed: the new one waits under the temporary name.
    QTest::newRow("during rename") << "RNTO";
}

void TestSync::brokenTransferRecovers()
{
    QFETCH(QString, command);
    const QString a = branch(QStringLiteral("a")), b = branch(QStringLiteral("b"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    useBranch(a);
    // a's run puts the first archive up; its rows are kept to show that STOR failing leaves them
    // whole.
    QVERIFY(run().ok());
    const QStringList firstArchive = archiveRows();
    addRental(b, QStringLiteral("R-B1"), QStringLiteral("西湖路2号"));
    useBranch(b);
    // Armed before b's run, so b's new archive, holding R-B1, is the transfer that breaks.
    m_servers.dropOn(command, true);

    SyncOutcome outcome = run();
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.status, QStringLiteral("同步失败！"));
    QCOMPARE(outcome.message(), QStringLiteral("请检查您的电脑是否已经上网，然后再使用此功能。"));
    const QString temporary = QStringLiteral("/share/branch.~zip");
    if (command == QLatin1String("STOR")) {
        QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
        QCOMPARE(archiveRows(), firstArchive);
    } else {
        QCOMPARE(m_servers.remoteFiles(), QStringList{temporary});
        const QString folder = m_dir->filePath(QStringLiteral("pending"));
        // The pending archive under the temporary name opens with the passport and already holds
        // b's house.
        const QString file = m_servers.unzipArchive(temporary, Passport, folder);
        QVERIFY(!file.isEmpty());
        QVERIFY(sharedRows(file).join(QLatin1Char('\n')).contains(QStringLiteral("R-B1|")));
    }

    // Another branch that runs next gets what the complete archive holds.
    m_servers.dropOn(command, false);
    // c starts empty, so after its run it holds exactly what it took from the server. That is only
    // R-A1 after STOR, and R-A1 and R-B1 after RNTO, where the pending archive was used.
    const QString c = branch(QStringLiteral("c"));
    useBranch(c);
    outcome = run();
    QVERIFY2(outcome.ok(), qPrintable(outcome.status + QLatin1Char(' ') + outcome.message()));
    QVERIFY(!outcome.firstArchive);
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QCOMPARE(rowsOf(*m_dm->DbBase, QStringLiteral("SELECT SJH FROM TbRental ORDER BY SJH")),
             command == QLatin1String("STOR") ? QStringList{"R-A1"} : (QStringList{"R-A1", "R-B1"}));

    // b runs again and puts R-B1 up in the STOR case, so every branch ends with both houses.
    for (const QString &path : {b, a, c}) {
        useBranch(path);
        QVERIFY(run().ok());
    }
    m_dm->DbBase->close();
    QCOMPARE(sharedRows(b), sharedRows(a));
    QCOMPARE(sharedRows(c), sharedRows(a));
    QCOMPARE(archiveRows(), sharedRows(a));
    QCOMPARE(rowsOf(*openFile(a), QStringLiteral("SELECT SJH FROM TbRental ORDER BY SJH")),
             (QStringList{"R-A1", "R-B1"}));
}

void TestSync::wrongPassportChangesNothing()
{
    const QString a = branch(QStringLiteral("a")), b = branch(QStringLiteral("b"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    useBranch(a);
    QVERIFY(run().ok());
    const QByteArray archive = readBytes(m_servers.local(SyncServers::RemotePath));
    // b carries a different passport than the archive was written with. Its run must fail without
    // showing that passport and leave both the archive and b as they were.
    exec(b, Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ='QV-OTHER-1' WHERE Id=1")));
    addRental(b, QStringLiteral("R-B1"), QStringLiteral("西湖路2号"));
    const QStringList before = wholeFile(b);
    useBranch(b);

    const SyncOutcome outcome = run();
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.status, QStringLiteral("同步失败！"));
    QVERIFY(!outcome.message().isEmpty());
    QVERIFY(!outcome.message().contains(QStringLiteral("QV-OTHER-1")));
    QCOMPARE(readBytes(m_servers.local(SyncServers::RemotePath)), archive);
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    m_dm->DbBase->close();
    QCOMPARE(wholeFile(b), before);
}

// What the servers hand out is not trusted: an archive anyone could have
// written, or a reply without end, ends the run with what failed said and
// nothing changed on either side.
void TestSync::untrustedServerChangesNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("said");

    QTest::newRow("archive not encrypted") << "plain zip"
                                           << "没有加密";
    QTest::newRow("account reply without end") << "endless reply"
                                               << "回复过大";
}

void TestSync::untrustedServerChangesNothing()
{
    QFETCH(QString, server);
    QFETCH(QString, said);

    const QString a = branch(QStringLiteral("a")), b = branch(QStringLiteral("b"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    useBranch(a);
    QVERIFY(run().ok());
    // Declared outside the branches so it keeps serving during b's run; it is started only for the
    // endless reply.
    PythonServer endless;
    if (server == QLatin1String("plain zip")) {
        // The copy the archive holds is a sound data file; only its packing is not the office's.
        const QString folder = m_dir->filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(folder));
        const QString copy = folder + QStringLiteral("/Temp.mdb");
        QFile::remove(copy);
        makeBlankFile(copy);
        const QString zip = m_servers.local(SyncServers::RemotePath);
        QFile::remove(zip);
        QProcess pack;
        // -j stores the file without its folder, giving an unencrypted archive in place of the
        // server's.
        pack.start(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), zip, copy});
        QVERIFY(pack.waitForFinished(30000) && pack.exitCode() == 0);
    } else {
        QVERIFY(endless.start(EndlessHttpScript));
        qputenv(MakerSite::AddressVariable, endless.base().toUtf8());
    }
    // Read after the replacement, so the comparison after the run is against what the server held
    // when b started.
    const QByteArray archive = readBytes(m_servers.local(SyncServers::RemotePath));
    addRental(b, QStringLiteral("R-B1"), QStringLiteral("西湖路2号"));
    const QStringList before = wholeFile(b);
    useBranch(b);

    const SyncOutcome outcome = run();
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.message().contains(said), qPrintable(outcome.message()));
    // The detail must say that nothing changed on either side, just as the dialog's summary does.
    QVERIFY2(outcome.detail.contains(QStringLiteral("都没有改变")), qPrintable(outcome.detail));
    QCOMPARE(readBytes(m_servers.local(SyncServers::RemotePath)), archive);
    QCOMPARE(workFiles(), QStringList());
    m_dm->DbBase->close();
    QCOMPARE(wholeFile(b), before);
}

void TestSync::failedExchangeSendsNothing()
{
    // The archive opens with the passport but holds no data file.
    const QString junk = m_dir->filePath(QStringLiteral("junk.mdb"));
    {
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    // init() left no archive, so the server's archive holds only this entry under SyncEntryName.
    QVERIFY(ZipArchive::replaceEntry(m_servers.local(SyncServers::RemotePath), SyncEntryName, junk, Passport).ok());
    const QByteArray archive = readBytes(m_servers.local(SyncServers::RemotePath));
    const QString a = branch(QStringLiteral("a"));
    addRental(a, QStringLiteral("R-A1"), QStringLiteral("东风路1号"));
    const QStringList before = wholeFile(a);
    useBranch(a);

    const SyncOutcome outcome = run();
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.status, QStringLiteral("同步失败！"));
    QVERIFY2(outcome.message().startsWith(QStringLiteral("同步数据失败：")), qPrintable(outcome.message()));
    QVERIFY(!m_statuses.contains(QStringLiteral("同步信息成功！")));
    // The exchange failed before anything was sent: 0 bytes, the same archive bytes and no success
    // status.
    QCOMPARE(outcome.bytesSent, 0);
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    QCOMPARE(readBytes(m_servers.local(SyncServers::RemotePath)), archive);
    // The working connection stays open after the failure.
    QVERIFY(m_dm->DbBase->isOpen());
    m_dm->DbBase->close();
    QCOMPARE(wholeFile(a), before);
}

QTEST_GUILESS_MAIN(TestSync)
#include "TestSync.moc"
