// The synchronisation dialog opened from the main window's tool bar, run
// against real FTP and account servers on 127.0.0.1.

#include "datastore/DataSet.h"
#include "online/SyncForm.h"
#include "support/BranchFiles.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDialog.h"
#include "support/SyncServers.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace brel;
using namespace brel::test;

// Each test starts a fresh main window and registers btnSync. The FTP and account servers are
// started once for the whole case.
class TestSyncForm : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void asOpened();
    void runsFromTheToolBar();
    void failureShowsTheAdvice();
    void windowsShowTheirRowsAgain();
    void refusedWhileARecordIsTyped();
    void statusReadAloudAsItChanges_data();
    void statusReadAloudAsItChanges();

private:
    /// Opens the dialog through 同步数据 and runs inside in it.
    bool withDialog(const std::function<void(TSyncFm *)> &inside)
    {
        // The dialog is opened the way the tool bar opens it, by triggering the btnSync command.
        return whileModal<TSyncFm>([this] { command("btnSync")->trigger(); }, inside);
    }

    // Folder for the servers' files; it lives as long as the test object.
    QTemporaryDir m_serverDir;
    SyncServers m_servers;
};

void TestSyncForm::initTestCase()
{
    QVERIFY(m_servers.start(m_serverDir.path()));
}

void TestSyncForm::cleanupTestCase()
{
    m_servers.stop();
}

void TestSyncForm::init()
{
    startMainWindow();
    // Registered again for each new main window, so btnSync opens TSyncFm::run.
    TMainFm::registerCommand(QStringLiteral("btnSync"), &TSyncFm::run);
    // The working file gets a passport so runs reach the servers.
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ='QV-7' WHERE Id=1")));
    m_servers.pointAtService();
    m_servers.replyAccount();
    // Every test starts with no archive on the server.
    for (const QString &f : m_servers.remoteFiles())
        QFile::remove(m_servers.local(f));
}

void TestSyncForm::cleanup()
{
    stopMainWindow();
}

void TestSyncForm::asOpened()
{
    QVERIFY(withDialog([](TSyncFm *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("同步房屋信息数据"));
        QVERIFY(d->isModal());
        QVERIFY(d->lbHint->text().startsWith(QStringLiteral("        当您拥有几家分店时")));
        QVERIFY(d->lbHint->text().endsWith(QStringLiteral("永远解除您手工抄录的烦恼。")));
        QCOMPARE(d->lbStatus->text(), QStringLiteral("同步准备就绪"));
        QVERIFY(!d->lbProgress->isVisible());
        QCOMPARE(d->lbProgress->text(), QStringLiteral("完成同步 0 kb数据"));
        QCOMPARE(d->btnOk->text(), QStringLiteral("同步"));
        QCOMPARE(d->btnCancle->text(), QStringLiteral("取消"));
        // Tab moves from the sync button to the cancel button.
        QCOMPARE(d->btnOk->nextInFocusChain(), d->btnCancle);
        QVERIFY(!d->lbStatus->accessibleName().isEmpty());
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
        QVERIFY(!d->isVisible());
    }));
    // Closing with cancel before a run sends nothing.
    QCOMPARE(m_servers.remoteFiles(), QStringList());
}

void TestSyncForm::runsFromTheToolBar()
{
    addRental(*m_dm->DbBase, QStringLiteral("R-1"), QStringLiteral("东风路1号"));
    QVERIFY(withDialog([this](TSyncFm *d) {
        // Looked at while the run goes on: 同步 waits for its end, 取消 stays to stop it.
        bool sawDisabled = false;
        // The click returns only when the run is over, so this zero-delay timer fires during the
        // run and records the button states then.
        QTimer::singleShot(0, d, [&] { sawDisabled = !d->btnOk->isEnabled() && d->btnCancle->isEnabled(); });
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QVERIFY(sawDisabled);
        QVERIFY(d->lastOutcome().ok());
        QCOMPARE(d->lbStatus->text(), QStringLiteral("同步信息成功！"));
        QVERIFY(d->lbProgress->isVisible());
        // Progress is shown in whole kb by integer division; 3000 bytes sent shows 2.
        QCOMPARE(d->lbProgress->text(), QStringLiteral("完成同步 %1 kb数据").arg(d->lastOutcome().bytesSent / 1024));
        QVERIFY(d->btnOk->isEnabled() && d->btnCancle->isEnabled());
        QVERIFY(m_messages->texts().isEmpty());
        // The summary says what went where.
        QVERIFY(d->edSummary->isVisible());
        QVERIFY2(d->edSummary->toPlainText().contains(QStringLiteral("出租登记：收到 0 条，发出 1 条")),
                 qPrintable(d->edSummary->toPlainText()));
        // When BRELVANTO_SCREENSHOT names a file, the finished dialog is saved there.
        const QString shot = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
        if (!shot.isEmpty())
            QVERIFY(d->grab().save(shot));
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
    }));
    QCOMPARE(m_servers.remoteFiles(), QStringList{SyncServers::RemotePath});
    // The program goes on with the working file after the exchange.
    QCOMPARE(m_dm->GetValue(Sql("SELECT FWDZ FROM TbRental WHERE SJH='R-1'"), QStringLiteral("FWDZ")),
             QStringLiteral("东风路1号"));
}

void TestSyncForm::failureShowsTheAdvice()
{
    // A wrong account password makes the run fail at the FTP login.
    m_servers.replyAccount(QStringLiteral("not-the-password"));
    QVERIFY(withDialog([this](TSyncFm *d) {
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QCOMPARE(d->lbStatus->text(), QStringLiteral("同步失败！"));
        // Exactly one message, the connect-to-the-internet advice.
        QCOMPARE(m_messages->texts(), QStringList{"请检查您的电脑是否已经上网，然后再使用此功能。"});
        // The dialog says what failed and that nothing changed.
        QVERIFY(d->edSummary->isVisible());
        QVERIFY2(d->edSummary->toPlainText().contains(QStringLiteral("都没有改变")),
                 qPrintable(d->edSummary->toPlainText()));
        QVERIFY(d->btnOk->isEnabled());
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
    }));
    // The failed run put nothing on the server.
    QCOMPARE(m_servers.remoteFiles(), QStringList());
}

// The exchange closes the connection: the results the windows showed are
// read again afterwards, on the row each was on.
void TestSyncForm::windowsShowTheirRowsAgain()
{
    addRental(*m_dm->DbBase, QStringLiteral("R-1"), QStringLiteral("东风路1号"));
    addRental(*m_dm->DbBase, QStringLiteral("R-2"), QStringLiteral("东风路2号"));
    // Parented to the main form so it is freed with it. It sits on R-2, whose ID is kept for the
    // check afterwards.
    auto *shown = new DataSet(m_dm->DbBase, m_form);
    shown->setSql(Sql("SELECT * FROM TbRental ORDER BY SJH"));
    shown->open();
    QVERIFY(shown->locate(QStringLiteral("SJH"), QStringLiteral("R-2")));
    const qint64 id = shown->currentId();
    QVERIFY(withDialog([](TSyncFm *d) {
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QVERIFY(d->lastOutcome().ok());
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
    }));
    // After the run the data set is open again on the same ID and row.
    QVERIFY(shown->isActive());
    QCOMPARE(shown->currentId(), id);
    QCOMPARE(shown->value(QStringLiteral("SJH")).toString(), QStringLiteral("R-2"));
}

void TestSyncForm::refusedWhileARecordIsTyped()
{
    addRental(*m_dm->DbBase, QStringLiteral("R-1"), QStringLiteral("东风路1号"));
    // A pending edit that has not been saved.
    auto *typing = new DataSet(m_dm->DbBase, m_form);
    typing->setSql(Sql("SELECT * FROM TbRental"));
    typing->open();
    typing->setValue(QStringLiteral("FWDZ"), QStringLiteral("正在输入的地址"));
    QVERIFY(typing->isEditing());
    QVERIFY(withDialog([this](TSyncFm *d) {
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        // The run is refused with this one message, and the status stays at ready.
        QCOMPARE(m_messages->texts(), QStringList{"有正在编辑的记录，请先保存或取消，然后再同步数据。"});
        QCOMPARE(d->lbStatus->text(), QStringLiteral("同步准备就绪"));
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
    }));
    // The typed value survives and nothing reaches the server.
    QVERIFY(typing->isEditing());
    QCOMPARE(typing->value(QStringLiteral("FWDZ")).toString(), QStringLiteral("正在输入的地址"));
    QCOMPARE(m_servers.remoteFiles(), QStringList());
}

void TestSyncForm::statusReadAloudAsItChanges_data()
{
    QTest::addColumn<bool>("serverTakesUs");
    QTest::addColumn<QString>("finalStatus");
    QTest::newRow("success") << true << QStringLiteral("同步信息成功！");
    QTest::newRow("failure") << false << QStringLiteral("同步失败！");
}

// A screen reader reads the status line by its accessible name: while the
// run goes on and after it, the name is the status shown at that moment.
void TestSyncForm::statusReadAloudAsItChanges()
{
    QFETCH(bool, serverTakesUs);
    QFETCH(QString, finalStatus);
    // The wrong password gives the failure row.
    if (!serverTakesUs)
        m_servers.replyAccount(QStringLiteral("not-the-password"));
    QStringList shown, read;
    QVERIFY(withDialog([&](TSyncFm *d) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(d->lbStatus);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("同步准备就绪"));
        QVERIFY(!iface->text(QAccessible::Description).isEmpty());
        // Looked at whenever the run lets events through.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, d, [&] {
            if (shown.isEmpty() || shown.last() != d->lbStatus->text()) {
                shown << d->lbStatus->text();
                read << iface->text(QAccessible::Name);
            }
        });
        watch.start();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        watch.stop();
        // The final status is added after the run, so it may repeat the last one the timer saw.
        shown << d->lbStatus->text();
        read << iface->text(QAccessible::Name);
        QTest::mouseClick(d->btnCancle, Qt::LeftButton);
    }));
    QCOMPARE(read, shown);
    QCOMPARE(shown.last(), finalStatus);
    // More than one status went by, each read as shown.
    shown.removeDuplicates();
    QVERIFY2(shown.size() >= 2, qPrintable(shown.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestSyncForm)
#include "TestSyncForm.moc"
