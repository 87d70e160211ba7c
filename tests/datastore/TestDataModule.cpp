/*
 * Tests the data module TDM against throwaway copies of a keyed database file. Each test gets a
 * new temporary folder and a copy of a template holding one branch row, 总店, which init opens as
 * the working file through OpenWorkingFile. Templates are built once per run in m_templates and
 * then only copied. The tests check several things: the module's query helpers leave Q1's active
 * result and row as the caller left them; compaction shrinks the file and reports the size ratio
 * to four decimals, or leaves the file byte for byte unchanged on failure; and opening a working
 * file runs the upgrade, login, change-signal and afterLogin steps in a fixed order. Globals are
 * cleared before and after every test.
 */
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

// Each slot runs between init and cleanup, so every test sees a new module, a new folder and
// cleared globals.
class TestDataModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneInstance();
    void getMaxId_data();
    void getMaxId();
    void getValueReadsFirstRowAndLeavesQ1Alone();
    void getValueWithoutRowsIsEmpty();
    void hasRowsLeavesQ1Alone();
    void fillPickListAppends();
    void compactShrinksAndReportsFourDecimals();
    void compactThroughALinkKeepsTheLink();
    void failedCompactionLeavesFileIntact_data();
    void failedCompactionLeavesFileIntact();
    void openWorkingFileRunsTheStepsInOrder();
    void refusedLoginKeepsOrTakesBackTheFile_data();
    void refusedLoginKeepsOrTakesBackTheFile();
    void missingFileRaisesAndKeepsThePreviousFile();

private:
    // Returns a path in the per-test folder holding a copy of the template for branch. An empty
    // branch uses the template named blank, which has no branch row added.
    QString makeFile(const QString &name, const QString &branch = {});
    static QByteArray digest(const QString &path);

    // Lives for the whole run, so a template built by the first makeFile call for a branch is
    // reused by every later test.
    QTemporaryDir m_templates;
    // Recreated in init and dropped in cleanup, so each test's files go away after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    QString m_file;
};

QString TestDataModule::makeFile(const QString &name, const QString &branch)
{
    // Copies of two keyed files made once: keying a new file is slow.
    const QString path = m_dir->filePath(name);
    // Templates are named after the branch. For example, makeFile("other.mdb", "分店") builds
    // template 分店 once, and later calls only copy it.
    const QString source = m_templates.filePath(branch.isEmpty() ? QStringLiteral("blank") : branch);
    if (!QFile::exists(source)) {
        test::makeBlankFile(source);
        if (!branch.isEmpty()) {
            // The branch row goes into the template before any copy is taken, so every copy
            // already holds it. It is opened with the module's own password.
            Database db;
            db.open(source, TDM::Password);
            db.execute(Sql(QStringLiteral("INSERT INTO TbBranch (FDMC) VALUES (?)"), {branch}));
        }
    }
    // QFile::copy does not overwrite an existing file. Each test has a new folder, and the names
    // used within one test differ, so the target is always free.
    QFile::copy(source, path);
    return path;
}

// Compared before and after a failed compaction, to show the file was not changed at all.
QByteArray TestDataModule::digest(const QString &path)
{
    return test::fileDigest(path);
}

void TestDataModule::initTestCase()
{
    QVERIFY(m_templates.isValid());
}

void TestDataModule::init()
{
    // Clears globals such as WorkingFile so nothing carries over from an earlier test.
    clearGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The branch name 总店 is what later queries read back to tell which file the module is
    // connected to.
    m_file = makeFile(QStringLiteral("工作.mdb"), QStringLiteral("总店"));
    m_dm = std::make_unique<TDM>();
    // The second argument is the same flag that refusedLoginKeepsOrTakesBackTheFile sets for the
    // case where there is no previous file to take back.
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
}

void TestDataModule::cleanup()
{
    // The module is dropped before the folder that holds the file it was using.
    m_dm.reset();
    m_dir.reset();
    clearGlobals();
}

void TestDataModule::oneInstance()
{
    QCOMPARE(dataModule(), m_dm.get());
    QVERIFY(!m_dm->DbBase->password().isEmpty());
    QCOMPARE(m_dm->Q1->database(), m_dm->DbBase);
    QCOMPARE(m_dm->Q2->database(), m_dm->DbBase);
    // Destroying the module must reset what dataModule() returns to null.
    m_dm.reset();
    QCOMPARE(dataModule(), nullptr);
}

// Expected values come from the template: no rental rows, one user, fee IDs 2 and 3, and resource
// rows up to ID 3. Unknown names, a name carrying a second statement, and the empty name all yield
// 0.
void TestDataModule::getMaxId_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty register") << "TbRental" << 0;
    QTest::newRow("administrator only") << "TbUser" << 1;
    QTest::newRow("fee rows 2 and 3") << "TbFee" << 3;
    QTest::newRow("case-insensitive name") << "tbres" << 3;
    QTest::newRow("unknown table") << "TbNothing" << 0;
    QTest::newRow("not a plain name") << "TbUser; DELETE FROM TbUser" << 0;
    QTest::newRow("empty name") << "" << 0;
}

void TestDataModule::getMaxId()
{
    QFETCH(QString, table);
    QFETCH(int, expected);
    QCOMPARE(m_dm->GetMaxId(table), expected);
    // After every case, including the one carrying a DELETE, TbUser still has its single row, so
    // nothing after the semicolon took effect.
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbUser"), QStringLiteral("N")), QStringLiteral("1"));
}

void TestDataModule::getValueReadsFirstRowAndLeavesQ1Alone()
{
    // Characters that text pasted into SQL would break are stored and read back unchanged.
    const QString tricky = QStringLiteral("阳光\"花园\" 50%_'A'");
    m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {tricky}));
    m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {QStringLiteral("第二")}));
    // Q1 is left on the second of the two rows, so the later check can tell whether GetValue moved
    // it.
    m_dm->OpenSql(Sql("SELECT * FROM TbArea ORDER BY ID"));
    m_dm->Q1->last();
    // The column is asked for as qy while the query returns QY, so GetValue matches the name
    // regardless of case.
    const QString got = m_dm->GetValue(Sql(QStringLiteral("SELECT QY FROM TbArea WHERE QY=? ORDER BY ID"), {tricky}),
                                       QStringLiteral("qy"));
    QCOMPARE(got, tricky);
    // Q1's result and row are the caller's, untouched.
    QVERIFY(m_dm->Q1->isActive());
    QCOMPARE(m_dm->Q1->asText(QStringLiteral("QY")), QStringLiteral("第二"));
    // Only column R is read from a row that also holds a count and a null. The number comes back
    // as the text 2.5.
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N, 2.5 AS R, NULL AS E FROM TbArea"), QStringLiteral("r")),
             QStringLiteral("2.5"));
    // A null column reads as a null QString rather than failing.
    QCOMPARE(m_dm->GetValue(Sql("SELECT NULL AS E"), QStringLiteral("E")), QString());
    // Naming a column the result lacks throws EngineError instead of returning empty.
    QVERIFY_THROWS_EXCEPTION(EngineError, m_dm->GetValue(Sql("SELECT QY FROM TbArea"), QStringLiteral("FX")));

    // GetValueWith runs the query on the object it is given, here Q2. It reads the first row,
    // which is 第二 because of DESC, and leaves that object inactive afterwards.
    QCOMPARE(m_dm->GetValueWith(m_dm->Q2, Sql("SELECT QY FROM TbArea ORDER BY ID DESC"), QStringLiteral("QY")),
             QStringLiteral("第二"));
    QVERIFY(!m_dm->Q2->isActive());
}

void TestDataModule::getValueWithoutRowsIsEmpty()
{
    m_dm->OpenSql(Sql("SELECT * FROM TbUser"));
    QVERIFY(m_dm->Q1->isActive());
    // The template has no rental rows, so the query finds nothing and the result is a null
    // QString.
    QCOMPARE(m_dm->GetValue(Sql(QStringLiteral("SELECT SJH FROM TbRental WHERE SJH=?"), {QStringLiteral("1")}),
                            QStringLiteral("SJH")),
             QString());
    // A faulty statement is the caller's to handle; Q1 stays as it was.
    QVERIFY_THROWS_EXCEPTION(EngineError, m_dm->GetValue(Sql("SELECT Nothing FROM TbUser"), QStringLiteral("X")));
    QVERIFY(m_dm->Q1->isActive());
    QCOMPARE(m_dm->Q1->asText(QStringLiteral("YHXM")), QStringLiteral("admin"));
}

void TestDataModule::hasRowsLeavesQ1Alone()
{
    m_dm->OpenSql(Sql("SELECT * FROM TbBranch"));
    // The value is bound as an integer. ID 1 is the only user, so asking for 2 finds no row.
    QVERIFY(m_dm->HasRows(Sql(QStringLiteral("SELECT * FROM TbUser WHERE Id=?"), {1})));
    QVERIFY(!m_dm->HasRows(Sql(QStringLiteral("SELECT * FROM TbUser WHERE Id=?"), {2})));
    QVERIFY(m_dm->Q1->isActive());
    QCOMPARE(m_dm->Q1->asText(QStringLiteral("FDMC")), QStringLiteral("总店"));
}

void TestDataModule::fillPickListAppends()
{
    for (const char *area : {"涧西区", "西工区", "老城区"})
        m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {QString::fromUtf8(area)}));
    QStringList list = {QStringLiteral("已有")};
    // The TXT column of each row is appended after the item already in the list rather than
    // replacing it.
    m_dm->FillPickList(list, Sql("SELECT QY AS TXT FROM TbArea ORDER BY ID"));
    QCOMPARE(list, (QStringList{QStringLiteral("已有"), QStringLiteral("涧西区"), QStringLiteral("西工区"),
                                QStringLiteral("老城区")}));
    QVERIFY(m_dm->Q1->isActive());
    // The lower-case alias txt still works. The one matching row is added again, giving 5 items
    // with 西工区 listed twice.
    m_dm->FillPickList(list,
                       Sql(QStringLiteral("SELECT QY AS txt FROM TbArea WHERE QY=?"), {QStringLiteral("西工区")}));
    QCOMPARE(list.size(), 5);
    QCOMPARE(list.last(), QStringLiteral("西工区"));
}

void TestDataModule::compactShrinksAndReportsFourDecimals()
{
    // Leave plenty of free pages behind.
    {
        // The 400 rows of about 200 characters each are written in one transaction to keep the
        // setup quick. Deleting them afterwards leaves their pages free for compaction to reclaim.
        Transaction tx(*m_dm->DbBase);
        for (int i = 0; i < 400; ++i)
            m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?, ?, ?, ?)"),
                              {QDateTime::currentDateTime(), QStringLiteral("测试"), QStringLiteral("admin"),
                               QString(200, QLatin1Char('x'))}));
        tx.commit();
    }
    m_dm->ExecSql(Sql("DELETE FROM TbLog"));
    m_dm->DbBase->close();
    const qint64 before = TDM::FileSizeOf(m_file);

    const Result<double> compacted = m_dm->CompactWorkingFile();
    QVERIFY2(compacted.ok(), qPrintable(compacted.message()));
    const double ratio = *compacted;

    const qint64 after = TDM::FileSizeOf(m_file);
    QVERIFY(after < before);
    QVERIFY(ratio > 0 && ratio < 1);
    // The ratio is after/before rounded half to even at four decimals. With before 40960 and after
    // 8192 the result is 2000/10000 = 0.2; a quotient of 0.12345 would round to 0.1234. The
    // product is formed in 128 bits so no 64-bit size can overflow it.
    QCOMPARE(ratio, double(roundHalfEvenDiv(__int128(after) * 10000, before)) / 10000.0);
    // Compaction leaves the connection closed.
    QVERIFY(!m_dm->DbBase->isOpen());
    // Tmp_mdb.mdb in the file's folder is the temporary name compaction uses, and it must be gone
    // after a success.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("Tmp_mdb.mdb"))));
    // The next query reopens the compacted, still keyed file.
    QCOMPARE(m_dm->GetValue(Sql("SELECT FDMC FROM TbBranch"), QStringLiteral("FDMC")), QStringLiteral("总店"));
    // The reopened connection names the working file itself, not the temporary copy.
    QCOMPARE(m_dm->DbBase->path(), m_file);
}

void TestDataModule::compactThroughALinkKeepsTheLink()
{
    const QString link = m_dir->filePath(QStringLiteral("link.mdb"));
    // Compacting through a symbolic link must replace the file the link points to. The link
    // survives and still points at m_file.
    QVERIFY(QFile::link(m_file, link));
    // Reopening through the link makes the link path the connection's path, which must still hold
    // after compaction.
    QVERIFY(m_dm->OpenWorkingFile(link, true));

    const Result<double> compacted = m_dm->CompactWorkingFile();
    QVERIFY2(compacted.ok(), qPrintable(compacted.message()));
    QVERIFY(*compacted > 0);

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(m_file).absoluteFilePath());
    QCOMPARE(m_dm->DbBase->path(), link);
    QCOMPARE(m_dm->GetValue(Sql("SELECT FDMC FROM TbBranch"), QStringLiteral("FDMC")), QStringLiteral("总店"));
}

void TestDataModule::failedCompactionLeavesFileIntact_data()
{
    QTest::addColumn<QString>("failure");
    // A folder holding a file sits at the temporary name, so compaction cannot create its copy
    // there.
    QTest::newRow("temporary name taken by a folder") << "folder";
    // The compacted copy is made, but moving it over the working file fails.
    QTest::newRow("compacted copy cannot replace the file") << "rename";
}

void TestDataModule::failedCompactionLeavesFileIntact()
{
    QFETCH(QString, failure);
    const QString tmp = m_dir->filePath(QStringLiteral("Tmp_mdb.mdb"));
    if (failure == QLatin1String("folder")) {
        // A non-empty folder can be neither deleted as a file nor written over.
        QVERIFY(QDir().mkpath(tmp + QStringLiteral("/inner")));
    } else {
        // Renaming a file onto a non-empty folder really fails (EISDIR/ENOTEMPTY).
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inner")));
        // replaceFile is made to rename the compacted copy onto the non-empty folder. std::rename
        // refuses that, so the step returns false.
        m_dm->replaceFile = [blocked](const QString &from, const QString &) {
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(blocked).constData()) == 0;
        };
    }
    m_dm->DbBase->close();
    // If the hash after compaction matches this one, not a byte of the working file changed.
    const QByteArray before = digest(m_file);

    const Result<double> compacted = m_dm->CompactWorkingFile();
    QVERIFY(!compacted.ok());
    // The failure comes back as a result whose message starts with the fixed prefix, not as an
    // exception.
    QVERIFY2(compacted.message().startsWith(QStringLiteral("数据文件整理失败！")), qPrintable(compacted.message()));

    QCOMPARE(digest(m_file), before);
    // Only in the rename case must the temporary copy be removed; in the folder case the test's
    // own folder stays at that name.
    if (failure == QLatin1String("rename"))
        QVERIFY(!QFileInfo::exists(tmp));
    // A separate connection opened with the module's password shows the file still opens and keeps
    // its branch row.
    Database check;
    check.open(m_file, TDM::Password);
    auto st = check.prepare(Sql("SELECT FDMC FROM TbBranch"));
    QVERIFY(st->step());
    QCOMPARE(st->value(0).toString(), QStringLiteral("总店"));
}

void TestDataModule::openWorkingFileRunsTheStepsInOrder()
{
    const QString other = makeFile(QStringLiteral("other.mdb"), QStringLiteral("分店"));
    QStringList steps;
    // Each hook records its step. The expected list below fixes their order.
    m_dm->hooks.upgrade = [&] {
        // The file is connected before the upgrade and not yet the working file.
        QCOMPARE(m_dm->DbBase->path(), other);
        QCOMPARE(WorkingFile, m_file);
        steps << QStringLiteral("upgrade");
    };
    m_dm->hooks.login = [&] {
        steps << QStringLiteral("login");
        return true;
    };
    m_dm->hooks.afterLogin = [&] {
        // By the time afterLogin runs, WorkingFile already names the new file.
        QCOMPARE(WorkingFile, other);
        steps << QStringLiteral("afterLogin");
    };
    m_dm->hooks.restorePrevious = [&] { steps << QStringLiteral("restorePrevious"); };
    connect(m_dm.get(), &TDM::workingFileChanged, this,
            [&](const QString &path) { steps << QStringLiteral("changed ") + path; });

    QVERIFY(m_dm->OpenWorkingFile(other, false));
    // The order is upgrade, then login, then workingFileChanged with the new path, then
    // afterLogin. restorePrevious is not called when login succeeds.
    QCOMPARE(steps, (QStringList{QStringLiteral("upgrade"), QStringLiteral("login"), QStringLiteral("changed ") + other,
                                 QStringLiteral("afterLogin")}));
    QCOMPARE(WorkingFile, other);
    QCOMPARE(m_dm->GetValue(Sql("SELECT FDMC FROM TbBranch"), QStringLiteral("FDMC")), QStringLiteral("分店"));
}

void TestDataModule::refusedLoginKeepsOrTakesBackTheFile_data()
{
    QTest::addColumn<bool>("noPrevious");
    QTest::newRow("previous file taken back") << false;
    QTest::newRow("no previous file") << true;
}

void TestDataModule::refusedLoginKeepsOrTakesBackTheFile()
{
    QFETCH(bool, noPrevious);
    const QString other = makeFile(QStringLiteral("other.mdb"), QStringLiteral("分店"));
    int restored = 0, afterLogin = 0;
    // Login always refuses in this test.
    m_dm->hooks.login = [] { return false; };
    m_dm->hooks.afterLogin = [&] { ++afterLogin; };
    m_dm->hooks.restorePrevious = [&] {
        // When restorePrevious runs, the old file is already connected and open again.
        QCOMPARE(m_dm->DbBase->path(), m_file);
        QVERIFY(m_dm->DbBase->isOpen());
        ++restored;
    };

    QSignalSpy changed(m_dm.get(), &TDM::workingFileChanged);
    // With noPrevious true there is no earlier file to take back, so the new file stays connected
    // although login failed. With false, restorePrevious runs once.
    QVERIFY(!m_dm->OpenWorkingFile(other, noPrevious));

    // In neither case is the change signal sent, afterLogin called or WorkingFile changed.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(afterLogin, 0);
    QCOMPARE(WorkingFile, m_file);
    QCOMPARE(restored, noPrevious ? 0 : 1);
    QVERIFY(m_dm->DbBase->isOpen());
    QCOMPARE(m_dm->DbBase->path(), noPrevious ? other : m_file);
    QCOMPARE(m_dm->GetValue(Sql("SELECT FDMC FROM TbBranch"), QStringLiteral("FDMC")),
             noPrevious ? QStringLiteral("分店") : QStringLiteral("总店"));
}

void TestDataModule::missingFileRaisesAndKeepsThePreviousFile()
{
    bool upgraded = false;
    m_dm->hooks.upgrade = [&] { upgraded = true; };
    const QString missing = m_dir->filePath(QStringLiteral("没有.mdb"));
    // Opening a path that does not exist throws before the upgrade step runs.
    QVERIFY_THROWS_EXCEPTION(EngineError, m_dm->OpenWorkingFile(missing, false));
    QVERIFY(!upgraded);
    QCOMPARE(WorkingFile, m_file);
    // The failed open must not leave an empty file behind at that path.
    QVERIFY(!QFileInfo::exists(missing));
    // The working file is still the one the next query connects to.
    QCOMPARE(m_dm->GetValue(Sql("SELECT FDMC FROM TbBranch"), QStringLiteral("FDMC")), QStringLiteral("总店"));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "TestDataModule.moc"
