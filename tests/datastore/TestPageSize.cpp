// Data files on either cipher page size: files of earlier builds (1 KiB
// pages) open as they are and move to the current size through compaction
// and restore, without losing a row; new files are on the current size; the
// exchange works between copies of either size.

#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "datastore/Replica.h"
#include "support/BranchFiles.h"
#include "support/PageSizeFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;
using namespace brel::test;

class TestPageSize : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newFilesTakeTheCurrentPageSize();
    void newFileFromTheTemplate_data();
    void newFileFromTheTemplate();
    void earlierFileMovesWithEveryRow_data();
    void earlierFileMovesWithEveryRow();
    void backupKeepsThePageSize_data();
    void backupKeepsThePageSize();
    void wrongPasswordSaysSo_data();
    void wrongPasswordSaysSo();
    void exchangeAcrossPageSizes_data();
    void exchangeAcrossPageSizes();

private:
    QString path(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".mdb")); }
    /// A copy of the filled file of the current build, on pageSize.
    QString filledOn(const QString &name, int pageSize) const;

    QTemporaryDir m_templates;
    QString m_filled;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPageSize::initTestCase()
{
    QVERIFY(m_templates.isValid());
    m_filled = m_templates.filePath(QStringLiteral("filled.mdb"));
    makeBlankFile(m_filled);
    auto db = openFile(m_filled);
    // A few thousand rows of Chinese text, and holes where rows were
    // deleted: a compaction has pages to drop and rows to move.
    db->execute(
        Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
            "INSERT INTO TbRental (SJH, FWDZ, ZTW, ZWHJ) "
            "SELECT printf('R%05d', i), '中州路' || i || '号', '00', substr('两室一厅朝南采光好', 1 + i % 7) FROM n"));
    db->execute(
        Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
            "INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) SELECT '2026-12-01', '删除', 'admin', '出租房屋' || i FROM n"));
    db->execute(Sql("DELETE FROM TbRental WHERE ID % 3 = 0"));
}

void TestPageSize::init()
{
    clearGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPageSize::cleanup()
{
    m_dir.reset();
    clearGlobals();
}

QString TestPageSize::filledOn(const QString &name, int pageSize) const
{
    const QString file = path(name);
    writeOnPageSize(m_filled, file, pageSize);
    return file;
}

void TestPageSize::newFilesTakeTheCurrentPageSize()
{
    const QString created = path(QStringLiteral("created"));
    makeBlankFile(created);
    QCOMPARE(pageSizeOf(created), Database::PageSize);
    QCOMPARE(openFile(created)->cipherPageSize(), Database::PageSize);
    // The engine's pages are the cipher's: the size check of a file at
    // opening counts them on the same size.
    QCOMPARE(QFileInfo(created).size() % Database::PageSize, 0);

    // A file a tool makes by ATTACH gets the current size too.
    const QString attached = path(QStringLiteral("attached"));
    {
        auto db = openFile(created);
        db->execute(Sql(QStringLiteral("ATTACH DATABASE ? AS made KEY ?"), {attached, DataPassword}));
        db->execute(Sql("CREATE TABLE made.T (X INTEGER)"));
        db->execute(Sql("DETACH DATABASE made"));
    }
    QCOMPARE(pageSizeOf(attached), Database::PageSize);
}

void TestPageSize::newFileFromTheTemplate_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("made");

    // Left by an installation of an earlier build.
    QTest::newRow("earlier template") << Database::EarlierPageSize << DataPassword << true;
    QTest::newRow("current template") << Database::PageSize << DataPassword << true;
    // A template that is no data file of this system makes no file.
    QTest::newRow("foreign template") << Database::EarlierPageSize << QStringLiteral("381958") << false;
}

void TestPageSize::newFileFromTheTemplate()
{
    QFETCH(int, pageSize);
    QFETCH(QString, password);
    QFETCH(bool, made);
    AppDir = m_dir->path();
    QVERIFY(QDir().mkpath(dataFolder()));
    const QString blank = blankTemplate();
    if (password == DataPassword) {
        writeOnPageSize(m_filled, blank, pageSize);
    } else {
        const QString foreign = path(QStringLiteral("foreign"));
        makeBlankFile(foreign, password);
        writeOnPageSize(foreign, blank, pageSize, password);
    }
    QFile templateFile(blank);
    QVERIFY(templateFile.open(QIODevice::ReadOnly));
    const QByteArray templateBytes = templateFile.readAll();
    templateFile.close();
    const QString target = dataFolder() + QStringLiteral("/新文件.mdb");
    // What a creation cut short left behind is cleared first.
    for (const QString &stale : {QStringLiteral("/.新文件.mdb.part"), QStringLiteral("/.新文件.mdb.part.part")}) {
        QFile file(dataFolder() + stale);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half a file");
    }

    const Outcome created = createDataFile(target);
    QCOMPARE(created.ok(), made);

    // Only the template and, when made, the new file: no part file stays.
    const QStringList expected = made ? QStringList{QStringLiteral("Blank"), QStringLiteral("新文件.mdb")}
                                      : QStringList{QStringLiteral("Blank")};
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
    QVERIFY(templateFile.open(QIODevice::ReadOnly));
    QCOMPARE(templateFile.readAll(), templateBytes);
    if (!made) {
        QVERIFY2(created.message().contains(QDir::toNativeSeparators(blank)), qPrintable(created.message()));
        QVERIFY2(created.message().contains(QStringLiteral("不是本系统的数据文件")), qPrintable(created.message()));
        return;
    }
    QCOMPARE(created.message(), QString());
    QCOMPARE(pageSizeOf(target), Database::PageSize);
    QCOMPARE(everyRow(target), everyRow(m_filled));
    QVERIFY(openFile(target)->integrityCheck().isEmpty());
    QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // A template on the current size is copied byte for byte.
    if (pageSize == Database::PageSize) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), templateBytes);
    }
}

void TestPageSize::earlierFileMovesWithEveryRow_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("from");
    QTest::newRow("engine compaction, earlier file") << "compact" << Database::EarlierPageSize;
    QTest::newRow("compaction window, earlier file") << "window" << Database::EarlierPageSize;
    QTest::newRow("restore of an earlier backup") << "restore" << Database::EarlierPageSize;
}

void TestPageSize::earlierFileMovesWithEveryRow()
{
    QFETCH(QString, route);
    QFETCH(int, from);
    const QString source = filledOn(QStringLiteral("source"), from);
    // The file opens as it is, on the size it was written with.
    QCOMPARE(pageSizeOf(source), from);
    const QStringList before = everyRow(source);
    QVERIFY(before.size() > 2500);

    QString result;
    if (route == QLatin1String("compact")) {
        result = path(QStringLiteral("compacted"));
        Database::compact(source, result, DataPassword);
        QCOMPARE(pageSizeOf(source), from); // the source is left as it was
    } else if (route == QLatin1String("window")) {
        TDM dm;
        dm.DbBase->open(source, TDM::Password);
        const Result<double> compacted = dm.CompactWorkingFile();
        QVERIFY2(compacted.ok(), qPrintable(compacted.message()));
        QVERIFY(*compacted > 0);
        QCOMPARE(dm.DbBase->cipherPageSize(), 0); // closed; the next query opens the new file
        dm.DbBase->ensureOpen();
        QCOMPARE(dm.DbBase->cipherPageSize(), Database::PageSize);
        result = source;
    } else {
        TDM dm;
        result = path(QStringLiteral("restored"));
        QList<int> seen;
        const Outcome restored = restoreDataFile(source, result, [&seen](int percent) { seen << percent; });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral(".restored.mdb.part"))));
    }
    QCOMPARE(pageSizeOf(result), Database::PageSize);
    QCOMPARE(everyRow(result), before);
    QVERIFY(openFile(result)->integrityCheck().isEmpty());
}

void TestPageSize::backupKeepsThePageSize_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("journal");
    // Byte for byte in rollback mode, page by page in WAL mode.
    QTest::newRow("earlier pages, rollback journal") << Database::EarlierPageSize << QStringLiteral("delete");
    QTest::newRow("earlier pages, WAL") << Database::EarlierPageSize << QStringLiteral("wal");
    QTest::newRow("current pages, WAL") << Database::PageSize << QStringLiteral("wal");
}

void TestPageSize::backupKeepsThePageSize()
{
    QFETCH(int, pageSize);
    QFETCH(QString, journal);
    const QString source = filledOn(QStringLiteral("working"), pageSize);
    const QStringList before = everyRow(source);
    const QString copy = path(QStringLiteral("copy"));
    {
        auto db = openFile(source);
        db->execute(Sql(QStringLiteral("PRAGMA journal_mode=%1").arg(journal)));
        db->execute(Sql("DELETE FROM TbLog WHERE ID > 400"));
        db->backupTo(copy);
    }
    QCOMPARE(pageSizeOf(copy), pageSize);
    QCOMPARE(everyRow(copy), everyRow(source));
    QVERIFY(everyRow(copy) != before);
}

void TestPageSize::wrongPasswordSaysSo_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::newRow("earlier pages") << Database::EarlierPageSize;
    QTest::newRow("current pages") << Database::PageSize;
}

void TestPageSize::wrongPasswordSaysSo()
{
    QFETCH(int, pageSize);
    const QString file = filledOn(QStringLiteral("file"), pageSize);
    const QString expected = QStringLiteral("无法打开数据文件“%1”：密码不正确，或者它不是本系统的数据文件。")
                                 .arg(QFileInfo(file).absoluteFilePath());
    Database db;
    try {
        db.open(file, QStringLiteral("381958"));
        QFAIL("opened with a wrong password");
    } catch (const EngineError &e) {
        QCOMPARE(e.message(), expected);
        QCOMPARE(e.code() & 0xff, 26); // not a database
    }
    QVERIFY(!db.isOpen());
    QCOMPARE(db.cipherPageSize(), 0);

    // Attached with a wrong password, on either size, it is refused too.
    const QString other = path(QStringLiteral("other"));
    makeBlankFile(other);
    auto working = openFile(other);
    try {
        working->attach(file, QStringLiteral("shared"), QStringLiteral("381958"));
        QFAIL("attached with a wrong password");
    } catch (const EngineError &e) {
        QCOMPARE(e.code() & 0xff, 26);
        QCOMPARE(e.message(), QStringLiteral("这个文件不是本系统的数据文件，或者它的密码不对。"));
    }
    // The failed tries leave the engine making new files on the current size.
    const QString fresh = path(QStringLiteral("fresh"));
    working->attach(fresh, QStringLiteral("fresh"), DataPassword);
    working->execute(Sql("CREATE TABLE fresh.T (X INTEGER)"));
    working->execute(Sql("DETACH DATABASE fresh"));
    QCOMPARE(pageSizeOf(fresh), Database::PageSize);
    // And with the right one it reads every row.
    working->attach(file, QStringLiteral("shared"), DataPassword);
    auto count = working->prepare(Sql("SELECT count(*) FROM shared.TbRental"));
    QVERIFY(count->step());
    QCOMPARE(count->int64(0), 2000);
    QCOMPARE(pageSizeOf(file), pageSize);
}

void TestPageSize::exchangeAcrossPageSizes_data()
{
    QTest::addColumn<int>("working");
    QTest::addColumn<int>("shared");
    QTest::newRow("current file, earlier copy") << Database::PageSize << Database::EarlierPageSize;
    QTest::newRow("earlier file, current copy") << Database::EarlierPageSize << Database::PageSize;
}

void TestPageSize::exchangeAcrossPageSizes()
{
    QFETCH(int, working);
    QFETCH(int, shared);
    const QString branch = path(QStringLiteral("branch"));
    const QString other = path(QStringLiteral("other"));
    const QString copy = path(QStringLiteral("Temp"));
    for (const QString &file : {branch, other, copy})
        makeBlankFile(file);
    addRental(branch, QStringLiteral("A1"), QStringLiteral("一店甲"));
    addRental(branch, QStringLiteral("A2"), QStringLiteral("一店乙"));
    addRental(other, QStringLiteral("B1"), QStringLiteral("二店甲"));
    moveToPageSize(branch, working);
    moveToPageSize(copy, shared);

    // The other branch runs on the current size and exchanges first; the
    // branch then takes its row and gives its own.
    synchronise(*openFile(other), copy, DataPassword);
    synchronise(*openFile(branch), copy, DataPassword);

    // A copy keeps the size it was written with: a peer of an earlier
    // build still reads a copy it wrote.
    QCOMPARE(pageSizeOf(copy), shared);
    QCOMPARE(pageSizeOf(branch), working);
    const QStringList rows = sharedRows(branch);
    QCOMPARE(sharedRows(copy), rows);
    QCOMPARE(rowsOf(*openFile(branch), QStringLiteral("SELECT SJH, FWDZ FROM TbRental ORDER BY SJH")),
             (QStringList{QStringLiteral("A1|一店甲"), QStringLiteral("A2|一店乙"), QStringLiteral("B1|二店甲")}));
}

QTEST_MAIN(TestPageSize)
#include "TestPageSize.moc"
