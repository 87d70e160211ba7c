// Data files of older builds, made by the project's generator with the
// sample office's rows, brought to the current build when they are opened.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Schema.h"
#include "datastore/Upgrade.h"
#include "support/OldBuildFiles.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDate>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

namespace {

using Rows = QHash<qint64, QVariantMap>;

// Keys each row by its ID and each field by its upper-cased column name, so comparisons ignore the
// case the schema used. Rows sharing an ID keep only the last one read.
Rows readRows(Database &db, const QString &table)
{
    Rows out;
    auto st = db.prepare(Sql(QStringLiteral("SELECT * FROM %1").arg(table)));
    while (st->step()) {
        QVariantMap row;
        for (int c = 0; c < st->columnCount(); ++c)
            row.insert(st->columnName(c).toUpper(), st->value(c));
        out.insert(row.value(QStringLiteral("ID")).toLongLong(), row);
    }
    return out;
}

// Returns the first column of every result row in order; callers take value(0) for a single value,
// which is an invalid QVariant when no row came back.
QVariantList column(Database &db, const Sql &sql)
{
    QVariantList out;
    auto st = db.prepare(sql);
    while (st->step())
        out << st->value(0);
    return out;
}

/// Every table's columns as "NAME TYPE [NOT NULL]", in no particular order.
QSet<QString> columnShapes(Database &db)
{
    // Only the tables listed in Schema::tables() are covered, so tables outside the schema do not
    // affect the comparison.
    QSet<QString> out;
    for (const TableDef &t : Schema::tables()) {
        auto st = db.prepare(Sql(QStringLiteral("PRAGMA table_info(%1)").arg(t.name)));
        while (st->step())
            out << QStringLiteral("%1.%2 %3%4")
                       .arg(t.name, st->value(1).toString().toUpper(), st->value(2).toString().toUpper(),
                            st->int64(3) ? QStringLiteral(" NOT NULL") : QString());
    }
    return out;
}

// Compares the column name case-sensitively and returns an empty string when the table or column
// is absent.
QString declaredType(Database &db, const QString &table, const QString &col)
{
    auto st = db.prepare(Sql(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
    while (st->step())
        if (st->value(1).toString() == col)
            return st->value(2).toString();
    return {};
}

// sql IS NOT NULL drops the indexes SQLite creates itself for UNIQUE and PRIMARY KEY constraints,
// leaving only indexes made by statements.
QSet<QString> indexNames(Database &db)
{
    QSet<QString> out;
    for (const QVariant &v : column(db, Sql("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL")))
        out << v.toString();
    return out;
}

QByteArray digest(const QString &path)
{
    return test::fileDigest(path);
}

// The three rights group names in Sort order 1 to 3, as every user's default TbRes rows carry
// them.
const QStringList RightsGroups = {QStringLiteral("房屋出租"), QStringLiteral("房屋出售"), QStringLiteral("求租求购")};

} // namespace

// Each test gets a fresh TDM whose upgrade hook runs UpgradeDb and records what its progress
// callbacks report.
class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oldBuildReachesCurrentInOneOpening_data();
    void oldBuildReachesCurrentInOneOpening();
    void currentBuildIsLeftUntouched();
    void unknownBuildText_data();
    void unknownBuildText();
    void refusedFileLeavesThePreviousWorkingFile();
    void failedStepLeavesThePreviousBuild_data();
    void failedStepLeavesThePreviousBuild();
    void changedColumnKeepsValuesIndexesAndSequence();
    void valueThatCannotBeConvertedIsRefused();
    void twoColumnsRetypedTogether_data();
    void twoColumnsRetypedTogether();

private:
    // Gives the path of a data file at the given build inside m_made; callers treat an empty path
    // as failure.
    QString oldFile(const QString &build)
    {
        return test::oldBuildFile(m_made.path(), build, QStringLiteral("work-%1.mdb").arg(build));
    }
    /// Opens path as the working file with the upgrade as its only step before login.
    void openWorkingFile(const QString &path);

    // Lives for the whole test case and holds the generated old-build files and current files made
    // by unknownBuildText.
    QTemporaryDir m_made;
    std::unique_ptr<TDM> m_dm;
    // One entry per started step, written as from>to, for example Build1.04>Build1.05.
    QStringList m_steps;
    // Counts calls of the finished callback; tests expect 1 after an upgrade, even a failed one,
    // and 0 when nothing ran.
    int m_finished = 0;
};

// Stops the run early when the data generator is not executable, printing its path, since every
// old-build case needs it.
void TestUpgrade::initTestCase()
{
    QVERIFY(m_made.isValid());
    QVERIFY2(QFileInfo(test::dataGenerator()).isExecutable(), qPrintable(test::dataGenerator()));
}

void TestUpgrade::init()
{
    clearGlobals();
    m_steps.clear();
    m_finished = 0;
    m_dm = std::make_unique<TDM>();
    // OpenWorkingFile calls this hook for its upgrade, which runs UpgradeDb with callbacks feeding
    // m_steps and m_finished.
    m_dm->hooks.upgrade = [this] {
        UpgradeProgress p;
        p.stepStarted = [this](const QString &from, const QString &to) { m_steps << from + QStringLiteral(">") + to; };
        p.finished = [this] { ++m_finished; };
        UpgradeDb(p);
    };
}

// m_dm is released before the globals are cleared, the reverse of init's order.
void TestUpgrade::cleanup()
{
    m_dm.reset();
    clearGlobals();
}

// A failing QVERIFY returns only from this helper; the calling test keeps running after it.
void TestUpgrade::openWorkingFile(const QString &path)
{
    QVERIFY(m_dm->OpenWorkingFile(path, true));
}

// Each row gives an old build, the number of steps it takes to reach the current build, which
// conversions apply, the expected options and the expected WLTXZ value.
void TestUpgrade::oldBuildReachesCurrentInOneOpening_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("pricesInYuan");
    QTest::addColumn<bool>("rightsInUserRows");
    QTest::addColumn<bool>("withoutRoughAddress");
    QTest::addColumn<QString>("options"); // ZDSJH,XSLJ,CZRZ after the upgrade
    QTest::addColumn<QVariant>("passport");

    const QVariant none;
    const QVariant passport(QStringLiteral("LYAJ-20050301"));
    // The files from Build1.01 on had numbering switched off, from Build1.03
    // on the caption option too, and the Build1.04 file keeps its log: the
    // upgrade sets only the options it adds.
    QTest::newRow("Build1.00") << "Build1.00" << 5 << true << true << true << "1,1,0" << none;
    QTest::newRow("Build1.01") << "Build1.01" << 4 << false << true << true << "0,1,0" << none;
    QTest::newRow("Build1.02") << "Build1.02" << 3 << false << true << true << "0,1,0" << passport;
    QTest::newRow("Build1.03") << "Build1.03" << 2 << false << false << false << "0,0,0" << passport;
    QTest::newRow("Build1.04") << "Build1.04" << 1 << false << false << false << "0,0,1" << passport;
}

void TestUpgrade::oldBuildReachesCurrentInOneOpening()
{
    QFETCH(QString, build);
    QFETCH(int, steps);
    QFETCH(bool, pricesInYuan);
    QFETCH(bool, rightsInUserRows);
    QFETCH(bool, withoutRoughAddress);
    QFETCH(QString, options);
    QFETCH(QVariant, passport);

    const QString path = oldFile(build);
    QVERIFY(!path.isEmpty());
    QHash<QString, Rows> before;
    QHash<QString, qint64> sequence;
    Rows rightsBefore;
    {
        Database db;
        db.open(path, test::DataPassword);
        // Confirms the generated file really carries the build named by the row before anything is
        // upgraded.
        QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{build});
        // These tables' rows must survive the upgrade; each needs at least three rows so the
        // comparisons below have something to check.
        for (const QString &t : Schema::registerTables() + QStringList{QStringLiteral("TbUser")}) {
            before.insert(t, readRows(db, t));
            QVERIFY2(before[t].size() >= 3, qPrintable(t));
            // sqlite_sequence holds the highest AUTOINCREMENT number handed out so far, which can
            // exceed the largest ID still present after deletions.
            sequence.insert(t,
                            column(db, Sql("SELECT seq FROM sqlite_sequence WHERE name=?", {t})).value(0).toLongLong());
        }
        // Files from Build1.03 on already have TbRes, which must come through unchanged.
        if (!rightsInUserRows)
            rightsBefore = readRows(db, QStringLiteral("TbRes"));
    }

    openWorkingFile(path);
    QCOMPARE(m_steps.size(), steps);
    // Whatever the start, the last step is always the one into the current build.
    QCOMPARE(m_steps.last(), QStringLiteral("Build1.04>Build1.05"));
    // finished fires once per opening, however many steps ran.
    QCOMPARE(m_finished, 1);

    Database &db = *m_dm->DbBase;
    // The upgrade stamps the current build together with the day it ran.
    QCOMPARE(column(db, Sql("SELECT BBH || ' ' || FBRQ FROM TbVersion")),
             QVariantList{QStringLiteral("Build1.05 ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});

    // The same tables, columns, types and indexes as a file made at the current build.
    {
        QTemporaryDir dir;
        const QString blank = dir.filePath(QStringLiteral("blank"));
        test::makeBlankFile(blank);
        Database fresh;
        fresh.open(blank, test::DataPassword);
        // Compares name, declared type and NOT NULL of each column, ignoring column order.
        QCOMPARE(columnShapes(db), columnShapes(fresh));
        QCOMPARE(indexNames(db), indexNames(fresh));
    }
    // Types changed in the schema's text leave a sound file, also as another connection reads it.
    QCOMPARE(db.integrityCheck(), QStringList());
    {
        // A second connection must read the same declared types as the one that ran the upgrade.
        Database other;
        other.open(path, test::DataPassword);
        QCOMPARE(columnShapes(other), columnShapes(db));
    }

    // Every value of every row is still there; prices once in units of 10,000 yuan.
    for (const QString &t : Schema::registerTables() + QStringList{QStringLiteral("TbUser")}) {
        const Rows after = readRows(db, t);
        QCOMPARE(after.keys().size(), before[t].size());
        for (auto row = before[t].begin(); row != before[t].end(); ++row) {
            QVERIFY2(after.contains(row.key()), qPrintable(QStringLiteral("%1 %2").arg(t).arg(row.key())));
            const QVariantMap &now = after[row.key()];
            for (auto field = row->begin(); field != row->end(); ++field) {
                const QString where = QStringLiteral("%1 %2 %3").arg(t).arg(row.key()).arg(field.key());
                // Columns whose names start with QX must be gone after the upgrade.
                if (field.key().startsWith(QLatin1String("QX"))) {
                    QVERIFY2(!now.contains(field.key()), qPrintable(where));
                } else if (field.key() == QLatin1String("SJ") && pricesInYuan) {
                    // For Build1.00 files SJ is divided by 10000, so 1200000 becomes 120, and
                    // every result must stay under 2000.
                    QCOMPARE(now.value(field.key()).toDouble(), field.value().toDouble() / 10000.0);
                    QVERIFY2(now.value(field.key()).toDouble() < 2000, qPrintable(where));
                } else if (field.value().typeId() == QMetaType::LongLong ||
                           field.value().typeId() == QMetaType::Double) {
                    // Adding 1 avoids qFuzzyCompare's failure when comparing with zero; comparing
                    // as doubles tolerates integers that come back as doubles after retyping.
                    QVERIFY2(qFuzzyCompare(now.value(field.key()).toDouble() + 1, field.value().toDouble() + 1),
                             qPrintable(where));
                } else {
                    QVERIFY2(now.value(field.key()) == field.value(),
                             qPrintable(where + QStringLiteral(": ") + now.value(field.key()).toString()));
                }
            }
            // Files that lacked DGDZ get it filled from FWDZ in each register table; TbUser has
            // neither column.
            if (t != QLatin1String("TbUser") && withoutRoughAddress)
                QCOMPARE(now.value(QStringLiteral("DGDZ")), row->value(QStringLiteral("FWDZ")));
        }
        // The next row gets a number never used, not that of a deleted row.
        const QString key = t == QLatin1String("TbUser") ? QStringLiteral("YHXM") : QStringLiteral("SJH");
        db.execute(Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES ('x')").arg(t, key)));
        // With AUTOINCREMENT the new ID is the recorded sequence plus one, even when the row with
        // the highest ID was deleted.
        QCOMPARE(db.lastInsertId(), sequence[t] + 1);
    }

    // Rights: three rows per user, all granted, where the build had none.
    const QVariantList users = column(db, Sql("SELECT ID FROM TbUser WHERE YHXM<>'x' ORDER BY ID"));
    QVERIFY(users.size() >= 3);
    if (rightsInUserRows) {
        // Three rows per user, one for each group.
        QCOMPARE(column(db, Sql("SELECT COUNT(*) FROM TbRes")).value(0).toInt(), 3 * int(users.size()));
        for (const QVariant &id : users)
            QCOMPARE(column(db, Sql("SELECT ZYMC FROM TbRes WHERE YHID=? AND LLQX=1 AND XZQX=1 AND XGQX=1 AND SCQX=1 "
                                    "AND DYQX=1 AND DHQX=1 AND GLQX=1 ORDER BY Sort",
                                    {id})),
                     (QVariantList{RightsGroups[0], RightsGroups[1], RightsGroups[2]}));
    } else {
        // Existing rights rows come through unchanged, row for row.
        QCOMPARE(readRows(db, QStringLiteral("TbRes")), rightsBefore);
    }

    // One TbSetings row is expected, with the three options joined by commas.
    QCOMPARE(column(db, Sql("SELECT ZDSJH || ',' || XSLJ || ',' || CZRZ FROM TbSetings")), QVariantList{options});
    QCOMPARE(column(db, Sql("SELECT WLTXZ FROM TbSetings")).value(0), passport);

    // A second opening finds nothing to do.
    m_steps.clear();
    // Opening the upgraded file again must start no step.
    openWorkingFile(path);
    QVERIFY(m_steps.isEmpty());
}

void TestUpgrade::currentBuildIsLeftUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("current.mdb"));
    test::makeBlankFile(path);
    // The digest is taken before opening, so the comparison below catches any write, even a
    // version stamp.
    const QByteArray was = digest(path);
    openWorkingFile(path);
    // Closed first, so that no connection holds the file while its digest is taken again.
    m_dm->DbBase->close();
    QVERIFY(m_steps.isEmpty());
    QCOMPARE(m_finished, 0);
    QCOMPARE(digest(path), was);
}

void TestUpgrade::unknownBuildText_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal"); ///< empty: the file opens as it is
    // A file with every table and column of the current build opens without
    // any step, whatever its version text says.
    QTest::newRow("newer build") << "Build1.05"
                                 << "UPDATE TbVersion SET BBH='Build1.06'"
                                 << "";
    // Version text with different case still opens with no step; only the tables and columns
    // decide.
    QTest::newRow("other spelling") << "Build1.05"
                                    << "UPDATE TbVersion SET BBH='build1.05'"
                                    << "";
    QTest::newRow("trailing space") << "Build1.05"
                                    << "UPDATE TbVersion SET BBH='Build1.05 '"
                                    << "";
    QTest::newRow("no version row") << "Build1.05"
                                    << "DELETE FROM TbVersion"
                                    << "";
    // An old file whose version text was lost lacks the later tables: refused, untouched.
    QTest::newRow("old file, other spelling") << "Build1.00"
                                              << "UPDATE TbVersion SET BBH='build1.00'"
                                              << "不是本程序能识别的数据文件（缺少数据表“TbRental”的字段“";
    // The refusal names the first missing column: ZLC of TbRental for a Build1.04 file.
    QTest::newRow("old file, no version row") << "Build1.04"
                                              << "DELETE FROM TbVersion"
                                              << "（缺少数据表“TbRental”的字段“ZLC”）";
}

void TestUpgrade::unknownBuildText()
{
    QFETCH(QString, build);
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    QString path;
    // Current-build rows get a fresh blank file per data tag, so one row's statement never reaches
    // another row's file.
    if (build == Schema::CurrentBuild) {
        path = m_made.filePath(QStringLiteral("current-%1.mdb").arg(QTest::currentDataTag()));
        test::makeBlankFile(path);
    } else {
        path = oldFile(build);
    }
    {
        Database db;
        db.open(path, test::DataPassword);
        // The statement is applied before the digest, so only changes made by the opening itself
        // would be caught.
        db.execute(Sql(statement));
    }
    const QByteArray was = digest(path);
    bool loggedIn = false;
    // Records whether login was reached; a refused file must never get that far.
    m_dm->hooks.login = [&] { return loggedIn = true; };
    if (refusal.isEmpty()) {
        QVERIFY(m_dm->OpenWorkingFile(path, true));
        QVERIFY(loggedIn);
        QVERIFY(m_steps.isEmpty());
        QCOMPARE(m_finished, 0);
        m_dm->DbBase->close();
        QCOMPARE(digest(path), was);
        return;
    }
    try {
        m_dm->OpenWorkingFile(path, true);
        QFAIL("the file was opened");
    } catch (const EngineError &e) {
        QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        // The refusal message must also name the file it refused.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QVERIFY(!loggedIn);
    // A refused file is closed again, and its bytes match the digest taken before the opening.
    QVERIFY(!m_dm->DbBase->isOpen());
    QVERIFY(m_steps.isEmpty());
    QCOMPARE(digest(path), was);
}

void TestUpgrade::refusedFileLeavesThePreviousWorkingFile()
{
    QTemporaryDir dir;
    const QString previous = dir.filePath(QStringLiteral("previous.mdb"));
    test::makeBlankFile(previous);
    openWorkingFile(previous);
    // Marks the previous working file, so the read below shows which file the next statement
    // reaches.
    m_dm->ExecSql(Sql("UPDATE TbCompanyInfo SET QYMC='previous' WHERE ID=1"));
    const QString newer = oldFile(QStringLiteral("Build1.04"));
    {
        Database db;
        db.open(newer, test::DataPassword);
        db.execute(Sql("UPDATE TbVersion SET BBH='Build2.00'"));
    }
    // The opening with false as its second argument must throw for the Build2.00 file.
    QVERIFY_THROWS_EXCEPTION(EngineError, m_dm->OpenWorkingFile(newer, false));
    // The refused opening leaves WorkingFile pointing at the previous file.
    QCOMPARE(WorkingFile, previous);
    // The next statement runs on the working file, not on the refused one.
    QCOMPARE(m_dm->GetValue(Sql("SELECT QYMC FROM TbCompanyInfo WHERE ID=1"), QStringLiteral("QYMC")),
             QStringLiteral("previous"));
    // DbBase points at the previous file again, not at the refused one.
    QCOMPARE(m_dm->DbBase->path(), previous);
}

void TestUpgrade::failedStepLeavesThePreviousBuild_data()
{
    // Each row sets up an obstacle that makes one step fail, a statement that removes it, and the
    // build the file must still report afterwards. The Build1.00 rows show that finished steps
    // stay committed while the failing step is undone whole.
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("removal");
    QTest::addColumn<QString>("leftAt");

    // The stamp of the first step fails after the prices were divided.
    QTest::newRow("stamp refused")
        << "Build1.00"
        << "CREATE TRIGGER Blocker BEFORE UPDATE ON TbVersion BEGIN SELECT RAISE(ABORT, 'blocked'); END"
        << "DROP TRIGGER Blocker"
        << "Build1.00";
    // The fourth step finds its log table already there; three steps are done.
    QTest::newRow("log table exists") << "Build1.00"
                                      << "CREATE TABLE TbLog (X INTEGER)"
                                      << "DROP TABLE TbLog"
                                      << "Build1.03";
    // Half way through the third step: the addresses and ID card columns are
    // done when the rights table turns out to exist.
    QTest::newRow("rights table exists") << "Build1.02"
                                         << "CREATE TABLE TbRes (X INTEGER)"
                                         << "DROP TABLE TbRes"
                                         << "Build1.02";
}

void TestUpgrade::failedStepLeavesThePreviousBuild()
{
    QFETCH(QString, build);
    QFETCH(QString, obstacle);
    QFETCH(QString, removal);
    QFETCH(QString, leftAt);

    const QString path = oldFile(build);
    Rows salesBefore;
    {
        Database db;
        db.open(path, test::DataPassword);
        db.execute(Sql(obstacle));
        salesBefore = readRows(db, QStringLiteral("TbSale"));
    }
    // Prices are divided only when the file starts at Build1.00, by 10000.
    const double divisor = build == QLatin1String("Build1.00") ? 10000.0 : 1.0;

    QVERIFY_THROWS_EXCEPTION(EngineError, m_dm->OpenWorkingFile(path, true));
    // finished fires even when a step throws.
    QCOMPARE(m_finished, 1);
    {
        Database db;
        db.open(path, test::DataPassword);
        QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{leftAt});
        const QStringList columns = db.columnNames(QStringLiteral("TbSale"));
        // Build names share one pattern, so text order works: Build1.03 >= Build1.03 is true and
        // Build1.02 >= Build1.03 is false.
        QCOMPARE(columns.contains(QStringLiteral("DGDZ"), Qt::CaseInsensitive), leftAt >= QLatin1String("Build1.03"));
        // Prices are divided only if the first step committed, which the file's build after the
        // failure shows.
        const bool divided = leftAt > QLatin1String("Build1.00") && divisor > 1;
        const Rows sales = readRows(db, QStringLiteral("TbSale"));
        for (auto row = salesBefore.begin(); row != salesBefore.end(); ++row)
            QCOMPARE(sales[row.key()].value(QStringLiteral("SJ")).toDouble(),
                     row->value(QStringLiteral("SJ")).toDouble() / (divided ? divisor : 1.0));
        // Removing the obstacle lets the next opening resume from the build the file was left at.
        db.execute(Sql(removal));
    }

    m_finished = 0;
    openWorkingFile(path);
    QCOMPARE(m_finished, 1);
    Database &db = *m_dm->DbBase;
    QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{Schema::CurrentBuild});
    const Rows sales = readRows(db, QStringLiteral("TbSale"));
    // After both openings the prices are divided exactly once in total, never twice.
    for (auto row = salesBefore.begin(); row != salesBefore.end(); ++row)
        QCOMPARE(sales[row.key()].value(QStringLiteral("SJ")).toDouble(),
                 row->value(QStringLiteral("SJ")).toDouble() / divisor);
}

void TestUpgrade::changedColumnKeepsValuesIndexesAndSequence()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    test::makeBlankFile(path);
    openWorkingFile(path);
    Database &db = *m_dm->DbBase;
    // B is NOT NULL with a default, so the rebuild must keep constraints and defaults of columns
    // it does not retype.
    db.execute(Sql("CREATE TABLE TbOld (ID INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT(10), JZMJ INTEGER, B TEXT(10) NOT "
                   "NULL DEFAULT 'b')"));
    db.execute(Sql("CREATE INDEX IxTbOldJZMJ ON TbOld (JZMJ)"));
    db.execute(Sql("CREATE INDEX IxTbOldA_JZMJ ON TbOld (A, JZMJ)"));
    // A partial index, whose WHERE clause must survive the rebuild.
    db.execute(Sql("CREATE INDEX IxTbOldB ON TbOld (B, JZMJ) WHERE A='整数'"));
    db.execute(Sql("CREATE TABLE TbCount (N INTEGER)"));
    db.execute(Sql("INSERT INTO TbCount VALUES (0)"));
    // Counts inserts, so the count shows later whether the trigger was recreated.
    db.execute(Sql("CREATE TRIGGER TbOldCount AFTER INSERT ON TbOld BEGIN UPDATE TbCount SET N=N+1; END"));
    // The rows get IDs 1 to 6; JZMJ holds an integer, decimal text, empty text, NULL and a long
    // decimal.
    db.execute(
        Sql("INSERT INTO TbOld (A, JZMJ) VALUES ('整数', 85), ('小数文本', '85.5'), ('空文本', ''), ('无', NULL), "
            "('末行', 7), ('长小数', '12.345678')"));
    db.execute(Sql("DELETE FROM TbOld WHERE A='末行'"));

    // Arguments: table, old column name, new column name and the new type text, here with NULL
    // added.
    ChangeColumnType(QStringLiteral("TbOld"), QStringLiteral("JZMJ"), QStringLiteral("JZMJ"),
                     QStringLiteral("MONEY NULL"));

    QCOMPARE(db.columnNames(QStringLiteral("TbOld")),
             (QStringList{QStringLiteral("ID"), QStringLiteral("A"), QStringLiteral("JZMJ"), QStringLiteral("B")}));
    // The declared type keeps only MONEY, without the NULL word.
    QCOMPARE(declaredType(db, QStringLiteral("TbOld"), QStringLiteral("JZMJ")), QStringLiteral("MONEY"));
    // Empty text becomes NULL, '85.5' becomes 85.5 and 12.345678 is rounded to four decimals,
    // 12.3457.
    QCOMPARE(column(db, Sql("SELECT A || ':' || COALESCE(JZMJ, 'null') FROM TbOld ORDER BY ID")),
             (QVariantList{QStringLiteral("整数:85"), QStringLiteral("小数文本:85.5"), QStringLiteral("空文本:null"),
                           QStringLiteral("无:null"), QStringLiteral("长小数:12.3457")}));
    QCOMPARE(
        column(db, Sql("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='TbOld' ORDER BY name")),
        (QVariantList{QStringLiteral("IxTbOldA_JZMJ"), QStringLiteral("IxTbOldB"), QStringLiteral("IxTbOldJZMJ")}));
    // A partial index still holds only its rows.
    QVERIFY(column(db, Sql("SELECT sql FROM sqlite_master WHERE name='IxTbOldB'"))
                .value(0)
                .toString()
                .endsWith(QStringLiteral(" WHERE A='整数'")));
    // INDEXED BY fails unless IxTbOldB exists and can serve the query, so one row here shows the
    // partial index still works.
    QCOMPARE(column(db, Sql("SELECT COUNT(*) FROM TbOld INDEXED BY IxTbOldB WHERE A='整数' AND B='b'")),
             QVariantList{qint64(1)});
    QCOMPARE(column(db, Sql("SELECT B FROM TbOld WHERE ID=1")), QVariantList{QStringLiteral("b")});
    // The deleted last row's number is not given again, and the trigger still runs.
    db.execute(Sql("INSERT INTO TbOld (A) VALUES ('新行')"));
    // Six rows were inserted before, so the next ID is 7.
    QCOMPARE(db.lastInsertId(), qint64(7));
    // Six inserts before the rebuild plus this one make 7, which shows the trigger still fires.
    QCOMPARE(column(db, Sql("SELECT N FROM TbCount")), QVariantList{qint64(7)});
    // The temporary table used for the rebuild must not outlive the change.
    QVERIFY(!db.tableExists(QStringLiteral("brel_rebuild_TbOld")));
}

void TestUpgrade::valueThatCannotBeConvertedIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    test::makeBlankFile(path);
    openWorkingFile(path);
    Database &db = *m_dm->DbBase;
    db.execute(Sql("CREATE TABLE TbOld (ID INTEGER PRIMARY KEY AUTOINCREMENT, JZMJ INTEGER)"));
    // The second row gets ID 2 and holds text that cannot become a number.
    db.execute(Sql("INSERT INTO TbOld (JZMJ) VALUES (60), ('六十平方')"));
    try {
        ChangeColumnType(QStringLiteral("TbOld"), QStringLiteral("JZMJ"), QStringLiteral("JZMJ"),
                         QStringLiteral("MONEY"));
        QFAIL("converted");
    } catch (const EngineError &e) {
        // The refusal names the table, the row's ID, the column and the value itself.
        QVERIFY2(e.message().contains(QStringLiteral("“TbOld”中 ID 为 2 的记录，其“JZMJ”的值“六十平方”")),
                 qPrintable(e.message()));
    }
    // Nothing changed: the old column, its type and its values.
    QCOMPARE(declaredType(db, QStringLiteral("TbOld"), QStringLiteral("JZMJ")), QStringLiteral("INTEGER"));
    QCOMPARE(column(db, Sql("SELECT JZMJ FROM TbOld ORDER BY ID")),
             (QVariantList{qint64(60), QStringLiteral("六十平方")}));
    // The failed change leaves no transaction open on the connection.
    QVERIFY(!db.inTransaction());
}

// Each row gives the SQL values for SYNX and JZMJ of one Build1.00 sale, set before the file is
// upgraded.
void TestUpgrade::twoColumnsRetypedTogether_data()
{
    QTest::addColumn<QString>("years");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("expected"); // SYNX|JZMJ after, or the column named in the refusal
    // The first step gives a sale's years of use and area decimals together.
    QTest::newRow("empty text and a long decimal") << "''"
                                                   << "12.345678"
                                                   << "null|12.3457";
    QTest::newRow("long decimal and empty text") << "7.123456"
                                                 << "''"
                                                 << "7.1235|null";
    QTest::newRow("whole numbers kept") << "20"
                                        << "85"
                                        << "20|85";
    // Text that cannot become a number refuses the whole upgrade, naming its column.
    QTest::newRow("area refused") << "20"
                                  << "'六十平方'"
                                  << "JZMJ";
    QTest::newRow("years refused") << "'二十年'"
                                   << "85"
                                   << "SYNX";
    // Named as the table orders its columns: the area comes first.
    QTest::newRow("both refused") << "'二十年'"
                                  << "'六十平方'"
                                  << "JZMJ";
}

void TestUpgrade::twoColumnsRetypedTogether()
{
    QFETCH(QString, years);
    QFETCH(QString, area);
    QFETCH(QString, expected);
    const QString path = oldFile(QStringLiteral("Build1.00"));
    qint64 id = 0;
    {
        Database db;
        db.open(path, test::DataPassword);
        // The sale with the lowest ID receives this row's values.
        id = column(db, Sql("SELECT MIN(ID) FROM TbSale")).value(0).toLongLong();
        // The values come from this table of cases, never from typed text.
        db.execute(Sql(QStringLiteral("UPDATE TbSale SET SYNX=%1, JZMJ=%2 WHERE ID=?").arg(years, area), {id}));
    }
    // A '|' marks a row that must upgrade; otherwise expected holds the name of the refused
    // column.
    if (expected.contains(QLatin1Char('|'))) {
        openWorkingFile(path);
        Database &db = *m_dm->DbBase;
        QCOMPARE(column(db, Sql("SELECT COALESCE(SYNX,'null') || '|' || COALESCE(JZMJ,'null') FROM TbSale WHERE ID=?",
                                {id})),
                 QVariantList{expected});
        QCOMPARE(declaredType(db, QStringLiteral("TbSale"), QStringLiteral("SYNX")), QStringLiteral("MONEY"));
        QCOMPARE(declaredType(db, QStringLiteral("TbSale"), QStringLiteral("JZMJ")), QStringLiteral("MONEY"));
        return;
    }
    try {
        m_dm->OpenWorkingFile(path, true);
        QFAIL("upgraded a value its new type cannot hold");
    } catch (const EngineError &e) {
        // The message must name TbSale, the row's ID and the refused column, for example JZMJ when
        // both values fail.
        QVERIFY2(e.message().contains(QStringLiteral("“TbSale”中 ID 为 %1 的记录，其“%2”").arg(id).arg(expected)),
                 qPrintable(e.message()));
    }
    Database db;
    db.open(path, test::DataPassword);
    // A refusal in the first step leaves the file at Build1.00.
    QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{QStringLiteral("Build1.00")});
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "TestUpgrade.moc"
