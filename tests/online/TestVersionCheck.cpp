/*
 * Tests the version check and home page commands of the main window against a local HTTP server,
 * with the web browser replaced by a recorder. init starts the main window, points the settings at
 * a fresh ini file, clears the address variable, registers both commands and stores Build1.05 as
 * the installed version. serve writes the version file and starts the server, then points the
 * address variable at it. Each test triggers a command by name, then compares the messages in
 * m_messages and the pages in m_browser->opened.
 */
#include "online/MakerSite.h"
#include "online/VersionCheck.h"
#include "online/VersionCommand.h"
#include "support/MainWindowFixture.h"
#include "support/PythonServer.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>

using namespace brel;

namespace {
// Shown whenever no version can be read: a 404, a closed port, or a server silent past the
// timeout.
const QString Offline = QStringLiteral("请检查您的电脑是否已经上网，然后再使用此功能。");
const QString UpToDate = QStringLiteral("您已经使用的是最新版软件。");
} // namespace

/// Stands in for the web browser: every page the program opens is recorded.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    BrowserRecorder()
    {
        // While registered, QDesktopServices::openUrl hands every http and https URL to open()
        // instead of a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserRecorder() override
    {
        // Unregistered on destruction so no handler points at a deleted object once cleanup resets
        // m_browser.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestVersionCheck : public QObject, public test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serverAddress();
    void againstTheServer_data();
    void againstTheServer();
    void noServer();
    void serverThatNeverAnswers();
    void homePage();

private:
    /// Serves body as the version file (no file at all for a null body).
    void serve(const QByteArray &body);
    void setSetting(const char *name, const QVariant &value);

    std::unique_ptr<test::PythonServer> m_server;
    std::unique_ptr<BrowserRecorder> m_browser;
    QString m_site;
};

void TestVersionCheck::init()
{
    startMainWindow();
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(m_dir->filePath(QStringLiteral("online.ini"))));
    qunsetenv(MakerSite::AddressVariable);
    // The test's command() finds these by the names registered here, spelled as they stand.
    TMainFm::registerCommand(QStringLiteral("atGetLastest"), [](QWidget *) { checkLatestVersion(); });
    TMainFm::registerCommand(QStringLiteral("atHomePage"), [](QWidget *) { openHomePage(); });
    // The installed version every row of againstTheServer compares against: Build1.06 counts as
    // newer, Build1.05 as the same.
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbVersion SET BBH='Build1.05'")));
    m_browser = std::make_unique<BrowserRecorder>();
    m_site = m_dir->filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(m_site + QStringLiteral("/chs/data")));
}

void TestVersionCheck::cleanup()
{
    // The server goes first, before the recorder and the main window.
    m_server.reset();
    m_browser.reset();
    qunsetenv("BRELVANTO_SETTINGS");
    qunsetenv(MakerSite::AddressVariable);
    stopMainWindow();
}

void TestVersionCheck::setSetting(const char *name, const QVariant &value)
{
    // A fresh QSettings on the file named by BRELVANTO_SETTINGS. The temporary is destroyed at the
    // end of the statement, which writes the value out before MakerSite reads it.
    QSettings(qEnvironmentVariable("BRELVANTO_SETTINGS"), QSettings::IniFormat)
        .setValue(QStringLiteral("Software/Quorvane/Brelvanto/") + QLatin1String(name), value);
}

void TestVersionCheck::serve(const QByteArray &body)
{
    // Only a null array skips the file. QByteArray() is null and gives a 404, whereas
    // QByteArray("") would serve an empty file.
    if (!body.isNull()) {
        QFile file(m_site + VersionFilePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
    m_server = std::make_unique<test::PythonServer>();
    QVERIFY(m_server->start(test::HttpFilesScript, {m_site}));
    // Set after start, since base() only then holds the server's port.
    qputenv(MakerSite::AddressVariable, m_server->base().toUtf8());
}

// Written once, overridable by the settings and, above them, the environment.
void TestVersionCheck::serverAddress()
{
    QCOMPARE(MakerSite::address(), MakerSite::DefaultAddress);
    QCOMPARE(MakerSite::page(VersionFilePath), QUrl(MakerSite::DefaultAddress + VersionFilePath));
    QCOMPARE(MakerSite::timeoutMs(), 10000);
    setSetting("WebServer", QStringLiteral("http://mirror.example/"));
    setSetting("HttpTimeout", QStringLiteral("no number"));
    QCOMPARE(MakerSite::address(), QStringLiteral("http://mirror.example"));
    QCOMPARE(MakerSite::timeoutMs(), 10000);
    qputenv(MakerSite::AddressVariable, "http://127.0.0.1:9");
    QCOMPARE(MakerSite::address(), QStringLiteral("http://127.0.0.1:9"));
    setSetting("HttpTimeout", 1500);
    QCOMPARE(MakerSite::timeoutMs(), 1500);
}

void TestVersionCheck::againstTheServer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("opensDownload");
    const QString newer = QStringLiteral("目前软件的最新版为1.06，现在是否立即下载？");
    QTest::newRow("same version") << QByteArray("Build1.05") << true << UpToDate << false;
    // A trailing \r\n or \n after the version does not change the comparison.
    QTest::newRow("same, saved with a line break") << QByteArray("Build1.05\r\n") << true << UpToDate << false;
    QTest::newRow("newer, OK") << QByteArray("Build1.06") << true << newer << true;
    QTest::newRow("newer with a line break, OK") << QByteArray("Build1.06\n") << true << newer << true;
    QTest::newRow("newer, Cancel") << QByteArray("Build1.06") << false << newer << false;
    QTest::newRow("no version file (404)") << QByteArray() << true << Offline << false;
}

void TestVersionCheck::againstTheServer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, answerOk);
    QFETCH(QString, message);
    QFETCH(bool, opensDownload);
    serve(body);
    m_messages->clear();
    // Only the newer rows ask an OK/Cancel question; this answer decides whether the download page
    // opens.
    m_messages->setNextAnswer(answerOk ? Messages::Answer::Ok : Messages::Answer::Cancel);
    command("atGetLastest")->trigger();
    QCOMPARE(m_messages->texts(), QStringList{message});
    const Messages::Message &shown = m_messages->messages.first();
    QCOMPARE(shown.icon, Messages::Icon::Information);
    QCOMPARE(shown.buttons,
             message.contains(QStringLiteral("下载")) ? Messages::Buttons::OkCancel : Messages::Buttons::Ok);
    // OK on a newer version opens /chs/download.htm on the same server that served the version
    // file.
    const QList<QUrl> expected =
        opensDownload ? QList<QUrl>{QUrl(m_server->base() + QStringLiteral("/chs/download.htm"))} : QList<QUrl>{};
    QCOMPARE(m_browser->opened, expected);
}

void TestVersionCheck::noServer()
{
    // Listening on a system-chosen port and closing it yields a local port where the connection is
    // refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nobody listens there now
    qputenv(MakerSite::AddressVariable, QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    command("atGetLastest")->trigger();
    QCOMPARE(m_messages->texts(), QStringList{Offline});
    QVERIFY(m_browser->opened.isEmpty());
}

// The product waits 10 s; the test shortens it through the same setting.
void TestVersionCheck::serverThatNeverAnswers()
{
    test::PythonServer silent;
    QVERIFY(silent.start(test::SilentServerScript));
    qputenv(MakerSite::AddressVariable, silent.base().toUtf8());
    // The timeout is shortened to 1000 ms. The elapsed time must show the wait was actually taken
    // (at least 900 ms) and ended well before 5000 ms.
    setSetting("HttpTimeout", 1000);
    QElapsedTimer clock;
    clock.start();
    command("atGetLastest")->trigger();
    const qint64 waited = clock.elapsed();
    QCOMPARE(m_messages->texts(), QStringList{Offline});
    QVERIFY2(waited >= 900 && waited < 5000, qPrintable(QString::number(waited)));
}

void TestVersionCheck::homePage()
{
    // The home page is the address exactly as given, trailing slash kept, opened without any
    // message.
    qputenv(MakerSite::AddressVariable, "http://127.0.0.1:8080/");
    command("atHomePage")->trigger();
    QCOMPARE(m_browser->opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8080/"))});
    QVERIFY(m_messages->texts().isEmpty());
}

QTEST_MAIN(TestVersionCheck)
#include "TestVersionCheck.moc"
