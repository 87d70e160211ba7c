/*
 * Tests FtpClient against two local FTP servers that serve the same temporary root folder.
 * m_server serves real files and is also given a control folder, where setDrop creates or deletes
 * one flag file per FTP command to make that command's connection drop. m_endless streams certain
 * names without end, for the size-limit and cancel tests. Each test writes files straight to disk
 * through remote() and local(), runs the client, then reads the disk to check the result. init
 * disarms every drop before each test, so one failed test cannot leave a drop armed for the next.
 */
#include "components/FtpClient.h"
#include "support/FileBytes.h"
#include "support/PythonServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {
const QString User = QStringLiteral("branch");
// sizeLimit checks that no error message contains this value, and wrongPassword does the same for
// the wrong one.
const QString Password = QStringLiteral("S3cret!pw");

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void temporaryName_data();
    void temporaryName();
    void transfers_data();
    void transfers();
    void wrongPassword();
    void noServer();
    void missingRemoteFileKeepsTheLocalOne();
    void droppedRenameIsFinishedNextTime();
    void droppedUploadKeepsTheOldFile();
    void sizeLimit_data();
    void sizeLimit();
    void cancelLeavesNoPartialFile();

private:
    // Points at m_server on loopback with a 5000 ms time-out; tests that need the endless server
    // overwrite the port afterwards.
    FtpAccount account(const QString &password = Password) const;
    QString remote(const QString &name) const { return m_dir->filePath(QStringLiteral("root/share/") + name); }
    QString local(const QString &name) const { return m_dir->filePath(QStringLiteral("local/") + name); }
    // Arms (on) or disarms (off) a connection drop on one FTP command, such as "RNTO" or "STOR",
    // through a flag file in control/.
    void setDrop(const char *command, bool on);

    /// A fresh empty local folder for one test; its path.
    QString freshFolder(const QString &name) const;

    // Holds root/share (what the servers serve), local (the client's files) and control (drop
    // flags) for the whole test case.
    std::unique_ptr<QTemporaryDir> m_dir;
    test::PythonServer m_server;
    /// Same root, but "endless…" and "huge…" files never end.
    test::PythonServer m_endless;
};

void TestFtpClient::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("root/share"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("local"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("control"))));
    // Only m_server receives the control folder, so setDrop has no effect on m_endless.
    QVERIFY(m_server.start(test::FtpServerScript, {m_dir->filePath(QStringLiteral("root")), User, Password,
                                                   m_dir->filePath(QStringLiteral("control"))}));
    QVERIFY(m_endless.start(test::EndlessFtpServerScript, {m_dir->filePath(QStringLiteral("root")), User, Password}));
}

void TestFtpClient::cleanupTestCase()
{
    m_server.stop();
    m_endless.stop();
}

QString TestFtpClient::freshFolder(const QString &name) const
{
    const QString folder = m_dir->filePath(QStringLiteral("local/") + name);
    // Removing and recreating the folder means entryList checks later see only what the current
    // test row left behind.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void TestFtpClient::init()
{
    // Clearing both flags here means a test that fails between setDrop(..., true) and setDrop(...,
    // false) still leaves the next test with normal commands.
    setDrop("RNTO", false);
    setDrop("STOR", false);
}

FtpAccount TestFtpClient::account(const QString &password) const
{
    FtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = m_server.port();
    a.user = User;
    a.password = password;
    // sizeLimit demands a result within 4000 ms, so a stopped download there must come from the
    // limit, never from this time-out.
    a.timeoutMs = 5000;
    return a;
}

void TestFtpClient::setDrop(const char *command, bool on)
{
    // For "RNTO" the flag is control/drop-on-RNTO; its presence alone arms the drop.
    const QString flag = m_dir->filePath(QStringLiteral("control/drop-on-") + QLatin1String(command));
    if (on)
        test::writeBytes(flag, "1");
    else
        QFile::remove(flag);
}

void TestFtpClient::temporaryName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("temporary");
    // The expected rule puts "~" right after the first dot of the file name (branch.db.zip becomes
    // branch.~db.zip) and ignores dots in folder names.
    QTest::newRow("archive") << "/share/branch.zip"
                             << "/share/branch.~zip";
    QTest::newRow("two dots") << "/share/branch.db.zip"
                              << "/share/branch.~db.zip";
    // A file name with no dot gets ".~" in front of it instead.
    QTest::newRow("dot in a folder only") << "/share.d/branch"
                                          << "/share.d/.~branch";
    // A path with no folder part follows the same rule.
    QTest::newRow("top level") << "a.zip"
                               << "a.~zip";
}

void TestFtpClient::temporaryName()
{
    QFETCH(QString, path);
    QFETCH(QString, temporary);
    QCOMPARE(FtpClient::temporaryName(path), temporary);
}

void TestFtpClient::transfers_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("active mode") << false;
    QTest::newRow("passive mode") << true;
}

// One session: login, download, replace, rename, delete.
void TestFtpClient::transfers()
{
    QFETCH(bool, passive);
    // The versions differ in content and size (200012 and 300012 bytes), so each check can tell
    // which one arrived.
    const QByteArray old = QByteArray("old archive ") + QByteArray(200000, 'o');
    const QByteArray fresh = QByteArray("new archive ") + QByteArray(300000, 'n');
    // A non-ASCII name checks that paths pass intact through download, replace, exists and rename.
    test::writeBytes(remote(QStringLiteral("分店.zip")), old);
    test::writeBytes(local(QStringLiteral("new.zip")), fresh);
    FtpAccount a = account();
    a.passive = passive;
    FtpClient ftp(a);
    qint64 lastDone = 0;
    // Keeps the largest byte count reported; returning true lets the transfer go on, while false
    // cancels it, as cancelLeavesNoPartialFile shows.
    ftp.setProgress([&](qint64 done, qint64) {
        lastDone = std::max(lastDone, done);
        return true;
    });
    QVERIFY(ftp.login().ok());

    const NetResult got = ftp.download(QStringLiteral("/share/分店.zip"), local(QStringLiteral("got.zip")));
    QVERIFY2(got.ok(), qPrintable(got.message()));
    QCOMPARE(test::readBytes(local(QStringLiteral("got.zip"))), old);
    // The last report equals the whole file, 200012 bytes.
    QCOMPARE(lastDone, qint64(old.size()));

    const NetResult replaced = ftp.replace(local(QStringLiteral("new.zip")), QStringLiteral("/share/分店.zip"));
    QVERIFY2(replaced.ok(), qPrintable(replaced.message()));
    QCOMPARE(test::readBytes(remote(QStringLiteral("分店.zip"))), fresh);
    // replace uploads under temporaryName's name (分店.~zip) and leaves nothing under it once it
    // succeeds.
    QVERIFY(!QFile::exists(remote(QStringLiteral("分店.~zip"))));
    QVERIFY(ftp.exists(QStringLiteral("/share/分店.zip")).found);
    // A missing file is a successful answer with found false, not an error.
    const RemoteFile none = ftp.exists(QStringLiteral("/share/none.zip"));
    QVERIFY2(none.ok(), qPrintable(none.message()));
    QVERIFY(!none.found);

    QVERIFY(ftp.rename(QStringLiteral("/share/分店.zip"), QStringLiteral("/share/moved.zip")).ok());
    QCOMPARE(test::readBytes(remote(QStringLiteral("moved.zip"))), fresh);
    QVERIFY(ftp.remove(QStringLiteral("/share/moved.zip")).ok());
    QVERIFY(!QFile::exists(remote(QStringLiteral("moved.zip"))));
    // Removing a file that is already gone is reported as Refused.
    const NetResult again = ftp.remove(QStringLiteral("/share/moved.zip"));
    QCOMPARE(again.error, NetError::Refused);
    ftp.disconnect();
}

void TestFtpClient::wrongPassword()
{
    test::writeBytes(remote(QStringLiteral("a.zip")), "x");
    FtpClient ftp(account(QStringLiteral("wrong-pw")));
    const NetResult r = ftp.login();
    QCOMPARE(r.error, NetError::Login);
    // The login error explains itself without echoing the password it was given.
    QVERIFY(!r.message().isEmpty());
    QVERIFY(!r.message().contains(QStringLiteral("wrong-pw")));
    // A download after a failed login reports Login too and creates no local file.
    QCOMPARE(ftp.download(QStringLiteral("/share/a.zip"), local(QStringLiteral("a.zip"))).error, NetError::Login);
    QVERIFY(!QFile::exists(local(QStringLiteral("a.zip"))));
}

void TestFtpClient::noServer()
{
    // Listening on a free port and closing it again leaves a port with no listener, so login must
    // fail with Connect.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    FtpAccount a = account();
    a.port = probe.serverPort();
    probe.close();
    FtpClient ftp(a);
    QCOMPARE(ftp.login().error, NetError::Connect);
}

void TestFtpClient::missingRemoteFileKeepsTheLocalOne()
{
    const QString kept = local(QStringLiteral("kept.zip"));
    test::writeBytes(kept, "local copy");
    FtpClient ftp(account());
    // A missing remote file is Refused and the local file of the same name stays as it was.
    QCOMPARE(ftp.download(QStringLiteral("/share/missing.zip"), kept).error, NetError::Refused);
    QCOMPARE(test::readBytes(kept), QByteArray("local copy"));
    // A read-only file in the way is replaced by a download.
    test::writeBytes(remote(QStringLiteral("ro.zip")), "from the server");
    const QString readOnly = local(QStringLiteral("ro.zip"));
    test::writeBytes(readOnly, "read-only");
    // The owner may only read the file, yet the download still replaces it.
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
    QVERIFY(ftp.download(QStringLiteral("/share/ro.zip"), readOnly).ok());
    QCOMPARE(test::readBytes(readOnly), QByteArray("from the server"));
}

// The line breaks on the rename: the new file waits under its temporary
// name, and the next session gives it the final name.
void TestFtpClient::droppedRenameIsFinishedNextTime()
{
    test::writeBytes(remote(QStringLiteral("b.zip")), "old");
    test::writeBytes(local(QStringLiteral("b.zip")), "new");
    // The upload under the temporary name succeeds, but the connection drops on the rename to the
    // final name.
    setDrop("RNTO", true);
    {
        // The scope ends this client before the second session begins.
        FtpClient ftp(account());
        QVERIFY(!ftp.replace(local(QStringLiteral("b.zip")), QStringLiteral("/share/b.zip")).ok());
    }
    QCOMPARE(test::readBytes(remote(QStringLiteral("b.~zip"))), QByteArray("new"));
    setDrop("RNTO", false);
    FtpClient ftp(account());
    // finishReplace gives the waiting temporary file its final name.
    QVERIFY(ftp.finishReplace(QStringLiteral("/share/b.zip")).ok());
    QCOMPARE(test::readBytes(remote(QStringLiteral("b.zip"))), QByteArray("new"));
    QVERIFY(!QFile::exists(remote(QStringLiteral("b.~zip"))));
    // Nothing left to finish.
    QVERIFY(ftp.finishReplace(QStringLiteral("/share/b.zip")).ok());
    QCOMPARE(test::readBytes(remote(QStringLiteral("b.zip"))), QByteArray("new"));
}

void TestFtpClient::droppedUploadKeepsTheOldFile()
{
    test::writeBytes(remote(QStringLiteral("c.zip")), "old");
    test::writeBytes(local(QStringLiteral("c.zip")), "new");
    // The upload itself is dropped, so the old remote file must survive untouched.
    setDrop("STOR", true);
    FtpClient ftp(account());
    QVERIFY(!ftp.replace(local(QStringLiteral("c.zip")), QStringLiteral("/share/c.zip")).ok());
    QCOMPARE(test::readBytes(remote(QStringLiteral("c.zip"))), QByteArray("old"));
    setDrop("STOR", false);
    // The same client object succeeds on the retry once the drop is disarmed.
    QVERIFY(ftp.replace(local(QStringLiteral("c.zip")), QStringLiteral("/share/c.zip")).ok());
    QCOMPARE(test::readBytes(remote(QStringLiteral("c.zip"))), QByteArray("new"));
}

// A server may send more than it should, or never stop: the download stops
// at the limit and leaves the local file as it was, with nothing beside it.
void TestFtpClient::sizeLimit_data()
{
    QTest::addColumn<QString>("remotePath");
    QTest::addColumn<int>("remoteSize"); // of a real file made on the server; -1: none
    QTest::addColumn<NetError>("error");
    QTest::newRow("endless, size unknown") << "/share/endless.zip" << -1 << NetError::TooLarge;
    QTest::newRow("endless, announced beyond the limit") << "/share/huge.zip" << -1 << NetError::TooLarge;
    // 1 << 20 is 1048576 bytes; a file exactly that size passes, so the limit is inclusive, and
    // 1048577 bytes fails.
    QTest::newRow("exactly the limit") << "/share/limit.zip" << (1 << 20) << NetError::None;
    QTest::newRow("one byte more") << "/share/over.zip" << (1 << 20) + 1 << NetError::TooLarge;
}

void TestFtpClient::sizeLimit()
{
    QFETCH(QString, remotePath);
    QFETCH(int, remoteSize);
    QFETCH(NetError, error);
    // The same 1048576 bytes appears as "1 MB" in the expected message.
    const qint64 limit = 1 << 20;
    if (remoteSize >= 0)
        test::writeBytes(m_dir->filePath(QStringLiteral("root") + remotePath), QByteArray(remoteSize, 'z'));
    const QString folder = freshFolder(QStringLiteral("limit"));
    const QString target = folder + QStringLiteral("/Temp.zip");
    test::writeBytes(target, "local copy");
    FtpAccount a = account();
    // m_endless serves the same root, so limit.zip, over.zip and after.zip are all reachable
    // through it.
    a.port = m_endless.port();
    FtpClient ftp(a);
    qint64 mostDone = 0;
    ftp.setProgress([&](qint64 done, qint64) {
        mostDone = std::max(mostDone, done);
        return done < 32 * limit; // should the limit fail, the disk is spared
    });
    QElapsedTimer timer;
    timer.start();
    // The limit is the third argument; cancelLeavesNoPartialFile calls download without one.
    const NetResult r = ftp.download(remotePath, target, limit);
    QCOMPARE(r.error, error);
    QVERIFY(timer.elapsed() < 4000); // not until a time-out
    // The transfer counts a buffer as received before it is offered to be written.
    QVERIFY2(mostDone <= limit + 64 * 1024, qPrintable(QString::number(mostDone)));
    // Hidden files are listed too, so no partial or temporary download file may remain beside
    // Temp.zip.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Temp.zip")});
    if (error == NetError::None) {
        // At exactly the limit the download replaces the local file: 1048576 bytes.
        QCOMPARE(QFileInfo(target).size(), limit);
    } else {
        QCOMPARE(test::readBytes(target), QByteArray("local copy"));
        QVERIFY2(r.message().contains(QStringLiteral("超过了允许的大小（1 MB）")), qPrintable(r.message()));
        QVERIFY(!r.message().contains(Password));
    }
    // The session goes on after a stopped transfer.
    test::writeBytes(m_dir->filePath(QStringLiteral("root/share/after.zip")), "after");
    // The same client object downloads again after the stopped transfer, on the same target file.
    QVERIFY(ftp.download(QStringLiteral("/share/after.zip"), target, limit).ok());
    QCOMPARE(test::readBytes(target), QByteArray("after"));
}

void TestFtpClient::cancelLeavesNoPartialFile()
{
    const QString folder = freshFolder(QStringLiteral("cancel"));
    const QString target = folder + QStringLiteral("/Temp.zip");
    test::writeBytes(target, "local copy");
    FtpAccount a = account();
    a.port = m_endless.port();
    FtpClient ftp(a);
    qint64 mostDone = 0;
    ftp.setProgress([&](qint64 done, qint64) {
        mostDone = std::max(mostDone, done);
        // Returns false once 262144 bytes have been reported, which the client must turn into
        // Cancelled.
        return done < 256 * 1024;
    });
    // No limit: only the cancel stops it.
    const NetResult r = ftp.download(QStringLiteral("/share/endless.zip"), target);
    QCOMPARE(r.error, NetError::Cancelled);
    QVERIFY(mostDone >= 256 * 1024);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Temp.zip")});
    QCOMPARE(test::readBytes(target), QByteArray("local copy"));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "TestFtpClient.moc"
