// The upgrade window around the upgrade of a working file before login.

#include "admin/UpgradeBarForm.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/RegisterCounts.h"
#include "support/BranchFiles.h"
#include "support/OldBuildFiles.h"
#include "support/PageSizeFiles.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace brel;

// Each test opens a working file through OpenWorkingFile with the real upgrade hook and a stub
// login hook. It records every distinct look of the upgrade window, and whether the window still
// existed when login was asked for.
class TestUpgradeBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shownWhileUpgradingAndGoneBeforeLogin();
    void noWindowForTheCurrentBuild();
    void windowWhileIndexesOrCountsAreMade_data();
    void windowWhileIndexesOrCountsAreMade();
    void failedUpgradeClosesTheWindow();
    void upgradeMovesToTheCurrentPageSize_data();
    void upgradeMovesToTheCurrentPageSize();
    void barOnlyShowsActivity();

private:
    /// Opens path through the installed hook, noting what the window looked
    /// like whenever events were let through.
    void open(const QString &path);

    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
    QStringList m_seen;
    // Starts true in each test and is set only by the login hook, so if it stays true, login was
    // never reached.
    bool m_windowAtLogin = true;
};

void TestUpgradeBar::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestUpgradeBar::init()
{
    clearGlobals();
    m_seen.clear();
    m_windowAtLogin = true;
    m_dm = std::make_unique<TDM>();
    // The real upgrade hook is installed. Login is replaced by a stub that notes whether the
    // upgrade window still exists and always accepts.
    installUpgradeHook(*m_dm);
    m_dm->hooks.login = [this] {
        m_windowAtLogin = TUpgradeBarFm::instance() != nullptr;
        return true;
    };
}

void TestUpgradeBar::cleanup()
{
    m_dm.reset();
    clearGlobals();
}

void TestUpgradeBar::open(const QString &path)
{
    QTimer watch;
    // A zero-interval timer fires whenever the event loop runs, which happens only while the
    // opening lets events through. Each visible window state is summarised as title, message,
    // on-top flag, bar range and activity interval.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [this] {
        TUpgradeBarFm *w = TUpgradeBarFm::instance();
        if (!w || !w->isVisible())
            return;
        const QString seen = QStringLiteral("%1|%2|%3|%4-%5|%6")
                                 .arg(w->windowTitle(), w->lbMessage->text())
                                 .arg(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                                 .arg(w->pbUpgrade->minimum())
                                 .arg(w->pbUpgrade->maximum())
                                 .arg(w->tmActivity->isActive() ? w->tmActivity->interval() : 0);
        // Duplicates are dropped, so a window that never changes gives one entry however often the
        // timer fires.
        if (!m_seen.contains(seen))
            m_seen << seen;
    });
    watch.start();
    // The return value is ignored; outcomes show in the recorded states, the hook flag, the
    // database or a thrown exception.
    m_dm->OpenWorkingFile(path, true);
}

void TestUpgradeBar::shownWhileUpgradingAndGoneBeforeLogin()
{
    const QString path = test::oldBuildFile(m_dir.path(), QStringLiteral("Build1.02"), QStringLiteral("work.mdb"));
    QVERIFY(!path.isEmpty());
    open(path);
    // Exactly one state means the window never changed while it was shown, and it was gone by the
    // time login ran.
    QCOMPARE(m_seen, QStringList{QStringLiteral("数据文件升级|正在进行数据文件升级，请不要终止此过程...|1|0-100|500")});
    QVERIFY(!m_windowAtLogin);
    QVERIFY(!TUpgradeBarFm::instance());
    QCOMPARE(m_dm->GetValue(Sql("SELECT BBH FROM TbVersion"), QStringLiteral("BBH")), QStringLiteral("Build1.05"));
}

void TestUpgradeBar::noWindowForTheCurrentBuild()
{
    const QString path = m_dir.filePath(QStringLiteral("current.mdb"));
    test::makeBlankFile(path);
    open(path);
    QVERIFY(m_seen.isEmpty());
    QVERIFY(!m_windowAtLogin);
}

void TestUpgradeBar::windowWhileIndexesOrCountsAreMade_data()
{
    QTest::addColumn<QString>("damage");
    // Rows and no maintained counts yet: they are made at this opening.
    QTest::newRow("counts to make") << QString();
    // Either the counts were never made, or they were made and an index was then dropped.
    QTest::newRow("index lost") << QStringLiteral("DROP INDEX IxStatTbRentalEntered");
}

void TestUpgradeBar::windowWhileIndexesOrCountsAreMade()
{
    // On a large file each takes seconds: the clerk sees why the program waits.
    QFETCH(QString, damage);
    const QString path = m_dir.filePath(
        QStringLiteral("current-%1.mdb").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    test::makeBlankFile(path);
    {
        Database db;
        db.open(path, test::DataPassword);
        db.execute(Sql("INSERT INTO TbRental (SJH, ZTW, LRRQ) VALUES ('00000001', '00', '2024-01-05')"));
        if (!damage.isEmpty()) {
            // Making the counts first leaves only the dropped index missing.
            RegisterCounts::ensure(db);
            db.execute(Sql(damage));
        }
    }
    open(path);
    QCOMPARE(m_seen, QStringList{QStringLiteral("数据文件升级|正在进行数据文件升级，请不要终止此过程...|1|0-100|500")});
    QVERIFY(!m_windowAtLogin);
    QVERIFY(!TUpgradeBarFm::instance());
    // The opening restores the dropped index and leaves usable counts for TbRental.
    QCOMPARE(m_dm->GetValue(Sql("SELECT count(*) AS N FROM sqlite_master WHERE name='IxStatTbRentalEntered'"),
                            QStringLiteral("N"))
                 .toInt(),
             1);
    QVERIFY(RegisterCounts::usable(*m_dm->DbBase, QStringLiteral("TbRental")));
}

void TestUpgradeBar::failedUpgradeClosesTheWindow()
{
    const QString path = test::oldBuildFile(m_dir.path(), QStringLiteral("Build1.00"), QStringLiteral("blocked.mdb"));
    {
        Database db;
        db.open(path, test::DataPassword);
        // A TbBranch table already present in the old file is expected to make the upgrade throw
        // EngineError.
        db.execute(Sql("CREATE TABLE TbBranch (X INTEGER)"));
    }
    QVERIFY_THROWS_EXCEPTION(EngineError, open(path));
    // The window was shown in one state and then removed despite the exception, and the login hook
    // never ran.
    QCOMPARE(m_seen.size(), 1);
    QVERIFY(!TUpgradeBarFm::instance());
    QVERIFY(m_windowAtLogin); // never asked: there was no login
}

void TestUpgradeBar::upgradeMovesToTheCurrentPageSize_data()
{
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("file free") << false;
    // The move needs the file alone; the upgrade itself does not.
    QTest::newRow("file open in another program") << true;
}

void TestUpgradeBar::upgradeMovesToTheCurrentPageSize()
{
    QFETCH(bool, heldElsewhere);
    const QString path = test::oldBuildFile(m_dir.path(), QStringLiteral("Build1.03"), QStringLiteral("pages.mdb"));
    QVERIFY(!path.isEmpty());
    // Earlier builds wrote their files on the earlier page size.
    QCOMPARE(test::pageSizeOf(path), Database::EarlierPageSize);
    const QString rowsSql = QStringLiteral("SELECT (SELECT group_concat(SJH) FROM TbRental) || '/' || "
                                           "(SELECT group_concat(SJH) FROM TbSale) || '/' || "
                                           "(SELECT group_concat(SJH) FROM TbQRental) || '/' || "
                                           "(SELECT group_concat(SJH) FROM TbQBuy) || '/' || "
                                           "(SELECT group_concat(YHXM) FROM TbUser) AS R");
    // Every key column, joined into one string and read through a separate connection before the
    // upgrade, is compared with the same string afterwards. The length check ensures the snapshot
    // is not empty.
    const QString before = test::rowsOf(*test::openFile(path), rowsSql).value(0);
    QVERIFY(before.size() > 20);
    std::unique_ptr<Database> other;
    // A second open connection keeps the file at the earlier page size, while the upgrade still
    // completes with the rows intact.
    if (heldElsewhere)
        other = test::openFile(path);
    open(path);
    QCOMPARE(m_seen, QStringList{QStringLiteral("数据文件升级|正在进行数据文件升级，请不要终止此过程...|1|0-100|500")});
    QVERIFY(!m_windowAtLogin);
    QCOMPARE(m_dm->DbBase->cipherPageSize(), heldElsewhere ? Database::EarlierPageSize : Database::PageSize);
    QCOMPARE(m_dm->GetValue(Sql("SELECT BBH FROM TbVersion"), QStringLiteral("BBH")), QStringLiteral("Build1.05"));
    QCOMPARE(m_dm->GetValue(Sql(rowsSql), QStringLiteral("R")), before);
    QVERIFY(m_dm->DbBase->integrityCheck().isEmpty());
    // The temporary file used for the move must not be left behind in either case.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Tmp_mdb.mdb"))));
}

void TestUpgradeBar::barOnlyShowsActivity()
{
    TUpgradeBarFm form;
    QCOMPARE(form.pbUpgrade->value(), 0);
    // Each stepBar adds 10 up to 100, and the eleventh call wraps back to 0, so the bar shows
    // activity rather than real progress.
    for (int n = 1; n <= 10; ++n) {
        form.stepBar();
        QCOMPARE(form.pbUpgrade->value(), 10 * n);
    }
    form.stepBar();
    QCOMPARE(form.pbUpgrade->value(), 0);
    QCOMPARE(form.lbMessage->buddy(), form.pbUpgrade);
}

QTEST_MAIN(TestUpgradeBar)
#include "TestUpgradeBar.moc"
