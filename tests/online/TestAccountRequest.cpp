#include "datastore/DataModule.h"
#include "online/AccountRequest.h"
#include "online/MakerSite.h"
#include "support/PythonServer.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {

/// The most memory this process has held so far, in KB (0 where unknown).
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

class TestAccountRequest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void parse_data();
    void parse();
    void ftpAccount_data();
    void ftpAccount();
    void passportFromTheWorkingFile();
    void requestReachesTheService();
    void failedRequests();
    void oversizedReplies_data();
    void oversizedReplies();
    void cancel();

private:
    void reply(const QByteArray &body);

    std::unique_ptr<QTemporaryDir> m_dir;
    test::PythonServer m_server;
};

void TestAccountRequest::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(m_dir->filePath(QStringLiteral("settings.ini"))));
    QVERIFY(m_server.start(test::HttpReplyScript,
                           {m_dir->filePath(QStringLiteral("reply")), m_dir->filePath(QStringLiteral("requests"))}));
    qputenv(MakerSite::AddressVariable, m_server.base().toUtf8());
}

void TestAccountRequest::cleanupTestCase()
{
    m_server.stop();
    qunsetenv(MakerSite::AddressVariable);
    qunsetenv("BRELVANTO_SETTINGS");
}

void TestAccountRequest::reply(const QByteArray &body)
{
    QFile f(m_dir->filePath(QStringLiteral("reply")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(body);
}

void TestAccountRequest::parse_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("account"); // empty: unusable
    const QStringList full{"ftp.example.cn", "branch", "pw", "/share/branch.zip"};
    QTest::newRow("four values") << "ftp.example.cn,branch,pw,/share/branch.zip" << full;
    QTest::newRow("with a line break") << "ftp.example.cn,branch,pw,/share/branch.zip\r\n" << full;
    QTest::newRow("spaces separate too") << "ftp.example.cn branch pw /share/branch.zip" << full;
    QTest::newRow("quoted values") << "\"ftp.example.cn\",\"branch\",\"p w,\"\"x\",\"/share/分店 一.zip\""
                                   << QStringList{"ftp.example.cn", "branch", "p w,\"x", "/share/分店 一.zip"};
    QTest::newRow("quoted spaces are trimmed")
        << "\" ftp.example.cn \",branch,pw,/a.zip" << QStringList{"ftp.example.cn", "branch", "pw", "/a.zip"};
    QTest::newRow("three values") << "ftp.example.cn,branch,pw" << QStringList();
    QTest::newRow("five values") << "ftp.example.cn,branch,pw,/a.zip,x" << QStringList();
    QTest::newRow("empty fourth value") << "ftp.example.cn,branch,pw,\"\"" << QStringList();
    QTest::newRow("fourth value only spaces") << "ftp.example.cn,branch,pw,\"   \"" << QStringList();
    QTest::newRow("trailing comma") << "ftp.example.cn,branch,pw," << QStringList();
    QTest::newRow("empty reply") << "" << QStringList();
    QTest::newRow("an error page") << "<html><body>Error 500</body></html>" << QStringList();
}

void TestAccountRequest::parse()
{
    QFETCH(QString, body);
    QFETCH(QStringList, account);
    const auto parsed = parseAccountReply(body);
    QCOMPARE(parsed.has_value(), !account.isEmpty());
    if (parsed)
        QCOMPARE((QStringList{parsed->host, parsed->user, parsed->password, parsed->remotePath}), account);
}

void TestAccountRequest::ftpAccount_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ftpHost");
    QTest::addColumn<int>("port");
    QTest::newRow("name") << "ftp.example.cn"
                          << "ftp.example.cn" << 21;
    QTest::newRow("name and port") << "127.0.0.1:2121"
                                   << "127.0.0.1" << 2121;
    QTest::newRow("not a port") << "ftp.example.cn:x"
                                << "ftp.example.cn:x" << 21;
}

void TestAccountRequest::ftpAccount()
{
    QFETCH(QString, host);
    QFETCH(QString, ftpHost);
    QFETCH(int, port);
    const FtpAccount ftp = SyncAccount{host, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/a.zip")}.ftp();
    QCOMPARE(ftp.host, ftpHost);
    QCOMPARE(ftp.port, port);
    QCOMPARE(ftp.user, QStringLiteral("u"));
    QCOMPARE(ftp.password, QStringLiteral("p"));
    QVERIFY(!ftp.passive); // active mode unless the settings ask otherwise
}

void TestAccountRequest::passportFromTheWorkingFile()
{
    const QString file = m_dir->filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(file);
    TDM dm;
    dm.DbBase->open(file, TDM::Password);
    QCOMPARE(readPassport(), QString());
    dm.ExecSql(Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ='QV-0042' WHERE Id=1")));
    QCOMPARE(readPassport(), QStringLiteral("QV-0042"));
}

// The passport travels as one encoded value; the reply comes back parsed.
void TestAccountRequest::requestReachesTheService()
{
    QFile::remove(m_dir->filePath(QStringLiteral("requests")));
    reply("127.0.0.1:2121,branch,secret,/share/branch.zip\r\n");
    const AccountAnswer answer = requestAccount(QStringLiteral("a&b=c d"), 5000);
    QVERIFY2(answer.net.ok(), qPrintable(answer.net.message()));
    QVERIFY(answer.account);
    QCOMPARE(answer.account->password, QStringLiteral("secret"));
    QCOMPARE(answer.account->remotePath, QStringLiteral("/share/branch.zip"));
    QFile log(m_dir->filePath(QStringLiteral("requests")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("/chs/data/CheckUser.asp?Passport=a%26b%3Dc%20d\n"));

    reply("127.0.0.1,branch,secret");
    const AccountAnswer unusable = requestAccount(QStringLiteral("p"), 5000);
    QVERIFY(unusable.net.ok());
    QVERIFY(!unusable.account);
}

void TestAccountRequest::failedRequests()
{
    QFile::remove(m_dir->filePath(QStringLiteral("reply")));
    const AccountAnswer missing = requestAccount(QStringLiteral("Secret-Passport"), 5000);
    QCOMPARE(missing.net.error, NetError::Refused);
    QCOMPARE(missing.net.status, 404L);
    QVERIFY(!missing.account);
    QVERIFY(!missing.net.message().contains(QStringLiteral("Secret-Passport")));

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv(MakerSite::AddressVariable, QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    const AccountAnswer offline = requestAccount(QStringLiteral("Secret-Passport"), 5000);
    qputenv(MakerSite::AddressVariable, m_server.base().toUtf8());
    QCOMPARE(offline.net.error, NetError::Connect);
    QVERIFY(!offline.net.message().contains(QStringLiteral("Secret-Passport")));
}

// A service that never stops talking is cut off at the limit while its
// reply streams, not once it has filled the memory.
void TestAccountRequest::oversizedReplies_data()
{
    QTest::addColumn<QString>("mode"); // of EndlessHttpScript
    QTest::newRow("endless, no length") << "endless";
    QTest::newRow("announces 300 MB") << "announced";
}

void TestAccountRequest::oversizedReplies()
{
    QFETCH(QString, mode);
    test::PythonServer endless;
    QVERIFY(endless.start(test::EndlessHttpScript, {mode}));
    qputenv(MakerSite::AddressVariable, endless.base().toUtf8());
    const qint64 peakBefore = peakMemoryKb();
    QElapsedTimer timer;
    timer.start();
    // Should the limit fail, the request is stopped before it eats the memory.
    const AccountAnswer answer = requestAccount(QStringLiteral("Secret-Passport"), 10000,
                                                [&] { return peakMemoryKb() - peakBefore < 64 * 1024; });
    const qint64 took = timer.elapsed();
    qputenv(MakerSite::AddressVariable, m_server.base().toUtf8());
    QCOMPARE(answer.net.error, NetError::TooLarge);
    QVERIFY(!answer.account);
    QVERIFY(answer.net.message().contains(QStringLiteral("信息服务器的回复过大")));
    QVERIFY(answer.net.message().contains(QStringLiteral("64 KB")));
    QVERIFY(!answer.net.message().contains(QStringLiteral("Secret-Passport")));
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    if (peakBefore > 0)
        QVERIFY2(peakMemoryKb() - peakBefore < 16 * 1024, qPrintable(QString::number(peakMemoryKb() - peakBefore)));
    // Without a limit the version check's way of asking is unchanged.
    reply("127.0.0.1,branch,secret,/share/branch.zip");
    QVERIFY(requestAccount(QStringLiteral("p"), 5000).account);
}

// The waiting callback stops a request by returning false; one that returns
// nothing only waits.
void TestAccountRequest::cancel()
{
    test::PythonServer silent;
    QVERIFY(silent.start(test::SilentServerScript));
    qputenv(MakerSite::AddressVariable, silent.base().toUtf8());
    QElapsedTimer timer;
    timer.start();
    int calls = 0;
    const AccountAnswer stopped = requestAccount(QStringLiteral("Secret-Passport"), 20000, [&] {
        ++calls;
        return timer.elapsed() < 300;
    });
    const qint64 took = timer.elapsed();
    qputenv(MakerSite::AddressVariable, m_server.base().toUtf8());
    QCOMPARE(stopped.net.error, NetError::Cancelled);
    QVERIFY(!stopped.account);
    QVERIFY(!stopped.net.message().isEmpty());
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QVERIFY(calls > 1);

    reply("127.0.0.1,branch,secret,/share/branch.zip");
    int waits = 0;
    const AccountAnswer answered = requestAccount(QStringLiteral("p"), 5000, [&] { ++waits; });
    QVERIFY2(answered.net.ok(), qPrintable(answered.net.message()));
    QVERIFY(answered.account);
    QVERIFY(waits > 0);
}

QTEST_MAIN(TestAccountRequest)
#include "TestAccountRequest.moc"
