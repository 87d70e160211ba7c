/*
 * Checks RegisterCounts, which keeps counts of register rows by state (ZTW) and entry day (LRRQ)
 * in table RcDay, kept up by triggers named Rc…, and answers search counts from it where the
 * statement allows. seededFile builds a blank file, seeds every register and calls ensure, after
 * which verifyExact compares RcDay with a GROUP BY over the real rows. The tests cover every kind
 * of write, repair of damaged counts when TDM opens the working file, which searches RcDay can
 * answer, and reuse of one count (tracked by countsRun) until a write happens. init gives each
 * test its own temporary directory, and cleanup stops the main window only if a test started it.
 */
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/DataSet.h"
#include "datastore/Globalvar.h"
#include "datastore/RegisterCounts.h"
#include "datastore/Replica.h"
#include "datastore/Schema.h"
#include "datastore/SqlText.h"
#include "datastore/Upgrade.h"
#include "search/RegisterSearchForm.h"
#include "support/BranchFiles.h"
#include "support/MainWindowFixture.h"
#include "support/OldBuildFiles.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;
using namespace brel::test;

namespace {

/// The maintained counts of a register beside what its rows say, as
/// "state|day|rows" lines; equal when the counts are exact.
QStringList maintained(Database &db, const QString &table)
{
    // N<>0 drops groups whose count fell to zero, and ORDER BY 1, 2 lets the result be compared
    // line by line with counted.
    return rowsOf(db, QStringLiteral("SELECT ZTW, Day, N FROM RcDay WHERE Tb='%1' AND N<>0 ORDER BY 1, 2").arg(table));
}

QStringList counted(Database &db, const QString &table)
{
    // Registers without ZTW group under NULL, so their RcDay state must compare equal to that.
    const bool state = db.columnNames(table).contains(QStringLiteral("ZTW"), Qt::CaseInsensitive);
    // Text dates are cut to their first ten characters, the day, so "2024-01-05 09:30:00" counts
    // with "2024-01-05"; NULL passes unchanged.
    return rowsOf(db, QStringLiteral("SELECT %1, CASE WHEN typeof(LRRQ)='text' THEN substr(LRRQ,1,10) ELSE LRRQ END, "
                                     "COUNT(*) FROM %2 GROUP BY 1, 2 ORDER BY 1, 2")
                          .arg(state ? QStringLiteral("ZTW") : QStringLiteral("NULL"), table));
}

void verifyExact(Database &db)
{
    // Each register must first be usable and then match its rows exactly.
    for (const QString &t : Schema::registerTables()) {
        QVERIFY2(RegisterCounts::usable(db, t), qPrintable(t));
        QCOMPARE(maintained(db, t), counted(db, t));
    }
}

void addRow(Database &db, const QString &table, const QString &receipt, const QVariant &state, const QVariant &entered)
{
    // For registers without ZTW the state argument is ignored.
    if (db.columnNames(table).contains(QStringLiteral("ZTW"), Qt::CaseInsensitive))
        db.execute(Sql(QStringLiteral("INSERT INTO %1 (SJH, ZTW, LRRQ) VALUES (?, ?, ?)").arg(table),
                       {receipt, state, entered}));
    else
        db.execute(Sql(QStringLiteral("INSERT INTO %1 (SJH, LRRQ) VALUES (?, ?)").arg(table), {receipt, entered}));
}

/// Rows of every register over a few states and days, a time of day, no
/// state and no date among them.
void seed(Database &db)
{
    // A null QVariant binds SQL NULL.
    const QVariant none;
    for (const QString &t : Schema::registerTables()) {
        // For a register with ZTW the groups become (00, 2024-01-05)=2, (01, 2024-01-05)=1, (00,
        // NULL)=1, (NULL, 2024-02-01)=1 and (02, 2024-03-01)=1.
        addRow(db, t, QStringLiteral("s1"), QStringLiteral("00"), QStringLiteral("2024-01-05"));
        addRow(db, t, QStringLiteral("s2"), QStringLiteral("00"), QStringLiteral("2024-01-05 09:30:00"));
        addRow(db, t, QStringLiteral("s3"), QStringLiteral("01"), QStringLiteral("2024-01-05"));
        addRow(db, t, QStringLiteral("s4"), QStringLiteral("00"), none);
        addRow(db, t, QStringLiteral("s5"), none, QStringLiteral("2024-02-01"));
        addRow(db, t, QStringLiteral("s6"), QStringLiteral("02"), QStringLiteral("2024-03-01"));
    }
}

qint64 idOf(Database &db, const QString &table, const QString &receipt)
{
    auto st = db.prepare(Sql(QStringLiteral("SELECT ID FROM %1 WHERE SJH=?").arg(table), {receipt}));
    // Returns 0 when no row has that receipt.
    return st->step() ? st->int64(0) : 0;
}

QString plan(Database &db, const Sql &sql)
{
    // Column 3 of EXPLAIN QUERY PLAN is the detail text; the lines are joined with '|' so one
    // contains() can search them all.
    auto st = db.prepare(Sql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.text, sql.values));
    QStringList lines;
    while (st->step())
        lines << st->value(3).toString();
    return lines.join(QLatin1Char('|'));
}

} // namespace

class TestRegisterCounts : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countsFollowEveryWrite_data();
    void countsFollowEveryWrite();
    void brokenCountsAreRebuiltAtOpening_data();
    void brokenCountsAreRebuiltAtOpening();
    void searchCountsAnswered_data();
    void searchCountsAnswered();
    void oneCountPerStatementAndFileState();
    void triggersDroppedAreSeenByTheNextCount_data();
    void triggersDroppedAreSeenByTheNextCount();
    void resortedSearchIsNotCountedAgain();

private:
    QString path(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".mdb")); }
    /// A blank file with seeded rows and its counts in place, open.
    std::unique_ptr<Database> seededFile(const QString &name);

    // Recreated by init and dropped by cleanup, which deletes the files with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only by the test that starts the main window.
    bool m_windowOpen = false;
};

void TestRegisterCounts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRegisterCounts::cleanup()
{
    if (m_windowOpen)
        stopMainWindow();
    m_windowOpen = false;
    m_dir.reset();
}

std::unique_ptr<Database> TestRegisterCounts::seededFile(const QString &name)
{
    makeBlankFile(path(name));
    auto db = openFile(path(name));
    seed(*db);
    // ensure is called after the rows are written, so the counts it leaves must already cover
    // them.
    RegisterCounts::ensure(*db);
    return db;
}

void TestRegisterCounts::countsFollowEveryWrite_data()
{
    QTest::addColumn<QString>("change");
    // Each name selects one branch of countsFollowEveryWrite, so it must match the literals
    // compared there.
    for (const char *change : {"inserts", "state edits", "entry date edits", "other columns edited", "deletes",
                               "replaced rows", "refused insert", "rollback", "exchange", "old build upgraded"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestRegisterCounts::countsFollowEveryWrite()
{
    QFETCH(QString, change);
    // A file from an old build is opened through TDM with the upgrade hook, as at program start;
    // its counts must be exact at once and stay exact through an insert and a delete.
    if (change == QLatin1String("old build upgraded")) {
        const QString old = oldBuildFile(m_dir->path(), QStringLiteral("Build1.00"), QStringLiteral("old.mdb"));
        QVERIFY(!old.isEmpty());
        // Globals are cleared before and after, so no state passes between this opening and the
        // other rows.
        clearGlobals();
        TDM dm;
        dm.hooks.upgrade = [] { UpgradeDb(); };
        QVERIFY(dm.OpenWorkingFile(old, true));
        Database &db = *dm.DbBase;
        // The old file holds rental rows, so the counts are checked against real data.
        QVERIFY(!rowsOf(db, QStringLiteral("SELECT ID FROM TbRental")).isEmpty());
        verifyExact(db);
        addRow(db, QStringLiteral("TbRental"), QStringLiteral("n1"), QStringLiteral("00"),
               QStringLiteral("2024-06-01"));
        db.execute(Sql("DELETE FROM TbSale WHERE ID=(SELECT min(ID) FROM TbSale)"));
        verifyExact(db);
        db.close();
        clearGlobals();
        return;
    }

    auto db = seededFile(QStringLiteral("work"));
    verifyExact(*db);
    const QString rental = QStringLiteral("TbRental");
    if (change == QLatin1String("inserts")) {
        for (const QString &t : Schema::registerTables()) {
            // n1 carries a time, so it must raise the existing (00, 2024-01-05) group to 3; n3
            // starts a (NULL, NULL) group.
            addRow(*db, t, QStringLiteral("n1"), QStringLiteral("00"), QStringLiteral("2024-01-05 18:00"));
            addRow(*db, t, QStringLiteral("n2"), QStringLiteral("01"), QStringLiteral("2024-07-07"));
            addRow(*db, t, QStringLiteral("n3"), QVariant(), QVariant());
        }
    } else if (change == QLatin1String("state edits")) {
        // Every 00 rental row becomes 01, including the undated s4, so each (00, day) group must
        // move across.
        db->execute(Sql("UPDATE TbRental SET ZTW='01' WHERE ZTW='00'"));
        db->execute(Sql("UPDATE TbSale SET ZTW=NULL WHERE SJH='s3'"));
        db->execute(Sql("UPDATE TbSale SET ZTW='00' WHERE SJH='s5'"));
    } else if (change == QLatin1String("entry date edits")) {
        // Another day, no day, a day given, and the same day at another time.
        db->execute(Sql("UPDATE TbRental SET LRRQ='2024-01-06' WHERE SJH='s1'"));
        db->execute(Sql("UPDATE TbRental SET LRRQ=NULL WHERE SJH='s3'"));
        db->execute(Sql("UPDATE TbRental SET LRRQ='2024-05-05' WHERE SJH='s4'"));
        db->execute(Sql("UPDATE TbRental SET LRRQ='2024-01-05 23:59:59' WHERE SJH='s2'"));
        db->execute(Sql("UPDATE TbQBuy SET LRRQ='2023-12-31' WHERE SJH IN ('s1','s2')"));
        // Changing state and day in one statement must lower (02, 2024-03-01) and raise (01,
        // 2024-02-02).
        db->execute(Sql("UPDATE TbSale SET ZTW='01', LRRQ='2024-02-02' WHERE SJH='s6'"));
    } else if (change == QLatin1String("other columns edited")) {
        // Columns other than ZTW and LRRQ must leave the counts as they were.
        db->execute(Sql("UPDATE TbRental SET ZJ=1500, FWDZ='人民路1号'"));
    } else if (change == QLatin1String("deletes")) {
        db->execute(Sql("DELETE FROM TbRental WHERE ZTW='00'"));
        // Empties a register without ZTW entirely.
        db->execute(Sql("DELETE FROM TbQRental"));
        db->execute(Sql("DELETE FROM TbSale WHERE LRRQ IS NULL"));
    } else if (change == QLatin1String("replaced rows")) {
        // As an exchange writes a row both files hold: the old one goes
        // without a delete trigger.
        db->execute(Sql("INSERT OR REPLACE INTO TbRental (ID, SJH, ZTW, LRRQ) VALUES (?, 's1', '01', '2024-09-09')",
                        {idOf(*db, rental, QStringLiteral("s1"))}));
        db->execute(Sql("INSERT OR REPLACE INTO TbQRental (ID, SJH, LRRQ) VALUES (?, 's4', '2024-09-09')",
                        {idOf(*db, QStringLiteral("TbQRental"), QStringLiteral("s4"))}));
        db->execute(Sql("INSERT OR REPLACE INTO TbSale (ID, SJH, ZTW, LRRQ) VALUES (999, 'n1', '00', '2024-09-09')"));
    } else if (change == QLatin1String("refused insert")) {
        // A key already taken: the statement fails and takes back what its triggers did.
        QVERIFY_THROWS_EXCEPTION(
            EngineError,
            db->execute(Sql("INSERT INTO TbRental (ID, SJH, ZTW, LRRQ) VALUES (?, 'x', '01', '2025-01-01')",
                            {idOf(*db, rental, QStringLiteral("s1"))})));
    } else if (change == QLatin1String("rollback")) {
        // Inside the transaction the counts must follow the uncommitted writes; once the
        // Transaction leaves scope without a commit, they must return to this snapshot.
        const QStringList before = maintained(*db, rental);
        {
            Transaction tx(*db);
            addRow(*db, rental, QStringLiteral("n1"), QStringLiteral("00"), QStringLiteral("2024-01-05"));
            db->execute(Sql("UPDATE TbRental SET ZTW='02'"));
            db->execute(Sql("DELETE FROM TbRental WHERE SJH='s6'"));
            QCOMPARE(maintained(*db, rental), counted(*db, rental));
        }
        QCOMPARE(maintained(*db, rental), before);
    } else if (change == QLatin1String("exchange")) {
        // A second branch with counts of its own; the shared copy is blank.
        makeBlankFile(path(QStringLiteral("shared")));
        auto other = seededFile(QStringLiteral("other"));
        const QString shared = path(QStringLiteral("shared"));
        // The first exchange sends this file's rows to the blank shared copy.
        QVERIFY(synchronise(*db, shared, DataPassword).toShared > 0);
        for (const QString &t : Schema::registerTables())
            addRow(*other, t, QStringLiteral("o1"), QStringLiteral("00"), QStringLiteral("2024-01-05"));
        QVERIFY(synchronise(*other, shared, DataPassword).toShared > 0);
        // The other branch changes rows both hold; this one takes them over,
        // each written in place of its older version.
        other->execute(Sql("UPDATE TbRental SET ZTW='01', LRRQ='2024-08-08' WHERE ZTW='00'"));
        other->execute(Sql("DELETE FROM TbSale WHERE SJH='s1'"));
        synchronise(*other, shared, DataPassword);
        // This file must take in the other branch's changes, each written over the row it already
        // holds.
        QVERIFY(synchronise(*db, shared, DataPassword).toWorking > 0);
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT count(*) FROM TbRental WHERE ZTW='00'")).first(),
                 QStringLiteral("0"));
        // Seven rows are the six seeded plus o1: rows both files hold are written over rather than
        // added.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT count(*) FROM TbRental")).first(), QStringLiteral("7"));
        verifyExact(*other);
    }
    // Every branch above ends with the same check over all registers.
    verifyExact(*db);
}

void TestRegisterCounts::brokenCountsAreRebuiltAtOpening_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("sound file") << "none";
    QTest::newRow("count table dropped") << "table";
    QTest::newRow("rows written without the triggers") << "triggers";
    QTest::newRow("triggers put back after rows were written") << "put back";
    QTest::newRow("one register's triggers dropped") << "one register";
}

void TestRegisterCounts::brokenCountsAreRebuiltAtOpening()
{
    QFETCH(QString, damage);
    {
        auto db = seededFile(QStringLiteral("work"));
        // Names and full texts of the Rc triggers are kept, so they can be dropped and later
        // re-created word for word.
        const QStringList triggers =
            rowsOf(*db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND name LIKE 'Rc%'"));
        const QStringList texts =
            rowsOf(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='trigger' AND name LIKE 'Rc%'"));
        QCOMPARE(triggers.size(), 16);
        if (damage == QLatin1String("table")) {
            db->execute(Sql("DROP TABLE RcDay"));
        } else if (damage == QLatin1String("triggers") || damage == QLatin1String("put back")) {
            for (const QString &t : triggers)
                db->execute(Sql(QStringLiteral("DROP TRIGGER ") + t));
            // With the triggers gone, seeding again and deleting a row leave RcDay behind the real
            // rows.
            seed(*db);
            db->execute(Sql("DELETE FROM TbSale WHERE SJH='s2'"));
            // With the triggers back but the counts stale, usable must still say no: triggers
            // alone do not show the counts are right.
            if (damage == QLatin1String("put back"))
                for (const QString &text : texts)
                    db->execute(Sql(text));
        } else if (damage == QLatin1String("one register")) {
            for (const QString &t : triggers)
                if (t.endsWith(QLatin1String("TbQBuy")))
                    db->execute(Sql(QStringLiteral("DROP TRIGGER ") + t));
            seed(*db);
        }
        // Each kind of damage must make the harmed register unusable.
        if (damage != QLatin1String("none"))
            QVERIFY(!RegisterCounts::usable(*db, damage == QLatin1String("one register") ? QStringLiteral("TbQBuy")
                                                                                         : QStringLiteral("TbRental")));
    }
    // Opening the file as the working file, as the program does.
    clearGlobals();
    TDM dm;
    dm.hooks.upgrade = [] { UpgradeDb(); };
    // Opening with the upgrade hook must rebuild whatever was damaged, for every register.
    QVERIFY(dm.OpenWorkingFile(path(QStringLiteral("work")), true));
    verifyExact(*dm.DbBase);
    // Once repaired, the next opening finds nothing to do.
    QCOMPARE(RegisterCounts::ensure(*dm.DbBase), false);
    // A row written after reopening must be counted, so the triggers are in place again.
    addRow(*dm.DbBase, QStringLiteral("TbQBuy"), QStringLiteral("n1"), QVariant(), QStringLiteral("2024-01-05"));
    verifyExact(*dm.DbBase);
    dm.DbBase->close();
    clearGlobals();
}

void TestRegisterCounts::searchCountsAnswered_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("fromMaintained");

    // Shaped like a search form's statement; the computed ZTW_TXT column must not keep RcDay from
    // answering.
    const QString base =
        QStringLiteral("SELECT A.*, CASE A.ZTW WHEN '00' THEN 'x' ELSE '' END AS ZTW_TXT FROM TbRental AS A");
    QTest::newRow("state since a day") << base + " WHERE ZTW=? AND LRRQ>=?" << QVariantList{"00", "2024-01-05"} << true;
    QTest::newRow("later day") << base + " WHERE ZTW=? AND LRRQ>=?" << QVariantList{"00", "2024-01-06"} << true;
    QTest::newRow("no state matches") << base + " WHERE ZTW=? AND LRRQ>=?" << QVariantList{"09", "2000-01-01"} << true;
    QTest::newRow("every state") << base + " WHERE LRRQ>=?" << QVariantList{"2024-01-05"} << true;
    QTest::newRow("request since a day") << "SELECT * FROM TbQBuy WHERE LRRQ>=?" << QVariantList{"2024-02-01"} << true;
    QTest::newRow("sale state") << "SELECT * FROM TbSale WHERE ZTW=? AND LRRQ>=?" << QVariantList{"01", "2024-01-01"}
                                << true;
    // A time of day in the bound value compares otherwise than a day.
    QTest::newRow("time of day") << base + " WHERE ZTW=? AND LRRQ>=?" << QVariantList{"00", "2024-01-05 10:00:00"}
                                 << false;
    QTest::newRow("receipt number") << base + " WHERE SJH=?" << QVariantList{"s1"} << false;
    QTest::newRow("before a day") << base + " WHERE ZTW=? AND LRRQ<?" << QVariantList{"00", "2024-02-01"} << false;
    QTest::newRow("joined") << "SELECT A.* FROM TbRental A JOIN TbSale B ON B.SJH=A.SJH WHERE A.ZTW=? AND A.LRRQ>=?"
                            << QVariantList{"00", "2024-01-01"} << false;
}

void TestRegisterCounts::searchCountsAnswered()
{
    QFETCH(QString, statement);
    QFETCH(QVariantList, values);
    QFETCH(bool, fromMaintained);
    auto db = seededFile(QStringLiteral("work"));
    const Sql sql(statement, values);
    auto truth = db->prepare(Sql(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(statement), values));
    QVERIFY(truth->step());
    const qint64 rows = truth->int64(0);
    // A negative maintainedCount means RcDay cannot answer; countRows must match the real count
    // either way.
    QCOMPARE(RegisterCounts::maintainedCount(*db, SqlText::countOf(sql)) >= 0, fromMaintained);
    QCOMPARE(RegisterCounts::countRows(*db, sql), rows);
    if (fromMaintained)
        QCOMPARE(RegisterCounts::maintainedCount(*db, SqlText::countOf(sql)), rows);
    // Only the rental state-and-day rows, the time-of-day row included, check the query plans.
    if (statement.contains(QLatin1String("FROM TbRental AS A WHERE ZTW=? AND LRRQ>=?"))) {
        // Counted by the engine (a time of day, a file without kept counts),
        // the state and day are read from the narrow index alone...
        const Sql counted(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW=? AND %1>=?")
                              .arg(RegisterCounts::entryDayExpression()),
                          values);
        QVERIFY2(plan(*db, counted).contains(QLatin1String("COVERING INDEX IxTbRentalZTW_LRRQ")),
                 qPrintable(plan(*db, counted)));
        // ...while the pages keep to the indexes in their order: none is sorted.
        for (const char *order : {" ORDER BY SJH, ID LIMIT 50", " ORDER BY ZJ DESC, ID DESC LIMIT 50"}) {
            const QString pages = plan(*db, Sql(statement + QLatin1String(order), values));
            QVERIFY2(!pages.contains(QLatin1String("TEMP B-TREE")) && !pages.contains(QLatin1String("ZTW_LRRQ")),
                     qPrintable(pages));
        }
    }
}

void TestRegisterCounts::oneCountPerStatementAndFileState()
{
    auto db = seededFile(QStringLiteral("work"));
    const Sql where(QStringLiteral("SELECT * FROM TbRental WHERE ZTW=? AND LRRQ>=?"),
                    {QStringLiteral("00"), QStringLiteral("2024-01-01")});
    DataSet ds(db.get());
    ds.setSql(where.withOrderBy(QStringLiteral("SJH ASC")));
    ds.open();
    // Two rows match: s1 and s2; s4 has state 00 but no date.
    QCOMPARE(ds.recordCount(), 2);
    const quint64 run = RegisterCounts::countsRun(*db);
    // Another order, another data set, a jump to the last row: the same count.
    ds.close();
    ds.setSql(where.withOrderBy(QStringLiteral("ZJ DESC")));
    ds.open();
    QVERIFY(ds.last());
    QCOMPARE(ds.recordCount(), 2);
    DataSet second(db.get());
    second.setSql(where);
    second.open();
    QCOMPARE(second.recordCount(), 2);
    // A new order, a jump to the last row and a second data set all reuse the one count.
    QCOMPARE(RegisterCounts::countsRun(*db), run);

    // A row this data set writes counts at once, and in the next opening.
    QVERIFY(ds.append());
    ds.setValue(QStringLiteral("SJH"), QStringLiteral("n1"));
    ds.setValue(QStringLiteral("ZTW"), QStringLiteral("00"));
    ds.setValue(QStringLiteral("LRRQ"), QStringLiteral("2024-03-03"));
    QVERIFY(ds.post());
    // The posted row counts at once in this data set, and in the other one after refresh.
    QCOMPARE(ds.recordCount(), 3);
    second.refresh();
    QCOMPARE(second.recordCount(), 3);
    ds.remove();
    QCOMPARE(ds.recordCount(), 2);
    second.refresh();
    QCOMPARE(second.recordCount(), 2);

    // Another connection's commit is seen.
    addRow(*openFile(path(QStringLiteral("work"))), QStringLiteral("TbRental"), QStringLiteral("n2"),
           QStringLiteral("00"), QStringLiteral("2024-04-04"));
    QCOMPARE(RegisterCounts::countRows(*db, where), 3);

    // A count taken inside a transaction that is rolled back is not kept.
    {
        Transaction tx(*db);
        addRow(*db, QStringLiteral("TbRental"), QStringLiteral("n3"), QStringLiteral("00"),
               QStringLiteral("2024-04-04"));
        QCOMPARE(RegisterCounts::countRows(*db, where), 4);
    }
    // A count taken inside the rolled-back transaction is not reused: the count returns to 3.
    QCOMPARE(RegisterCounts::countRows(*db, where), 3);
}

void TestRegisterCounts::triggersDroppedAreSeenByTheNextCount_data()
{
    QTest::addColumn<bool>("byAnotherConnection");
    QTest::newRow("by another connection") << true;
    QTest::newRow("by this connection") << false;
}

/// The kept counts are trusted through this connection's own writes; once
/// their triggers are gone, whoever took them away, a count is a real one.
void TestRegisterCounts::triggersDroppedAreSeenByTheNextCount()
{
    QFETCH(bool, byAnotherConnection);
    auto db = seededFile(QStringLiteral("work"));
    const Sql where(QStringLiteral("SELECT * FROM TbRental WHERE ZTW=? AND LRRQ>=?"),
                    {QStringLiteral("00"), QStringLiteral("2024-01-01")});
    // A direct SQL count that does not go through RegisterCounts.
    auto counted = [&] {
        return rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ZTW='00' AND LRRQ>='2024-01-01'"));
    };
    QCOMPARE(QString::number(RegisterCounts::countRows(*db, where)), counted().value(0));
    addRow(*db, QStringLiteral("TbRental"), QStringLiteral("n1"), QStringLiteral("00"), QStringLiteral("2024-03-03"));
    QCOMPARE(QString::number(RegisterCounts::countRows(*db, where)), counted().value(0));

    std::unique_ptr<Database> other = byAnotherConnection ? openFile(path(QStringLiteral("work"))) : nullptr;
    Database &writer = other ? *other : *db;
    // Drops only TbRental's Rc triggers, then writes a row the kept counts miss.
    for (const QString &t : rowsOf(writer, QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' "
                                                          "AND tbl_name='TbRental' AND name LIKE 'Rc%'")))
        writer.execute(Sql(QStringLiteral("DROP TRIGGER ") + t));
    addRow(writer, QStringLiteral("TbRental"), QStringLiteral("n2"), QStringLiteral("00"),
           QStringLiteral("2024-03-04"));
    // usable must notice the missing triggers even when another connection dropped them.
    QVERIFY(!RegisterCounts::usable(*db, QStringLiteral("TbRental")));
    // The count must then include n2, so it comes from the rows and not from RcDay.
    QCOMPARE(QString::number(RegisterCounts::countRows(*db, where)), counted().value(0));
}

void TestRegisterCounts::resortedSearchIsNotCountedAgain()
{
    startMainWindow();
    m_windowOpen = true;
    // Registers the search form under the command name, so triggering the command opens it.
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) { return new TRentalSearchFm(p); });
    Database &db = *m_dm->DbBase;
    // Rows whose i is not a multiple of 3 get state 00, 200 in all; their dates run from
    // 2024-01-01 over 40 days.
    for (int i = 0; i < 300; ++i)
        addRow(db, QStringLiteral("TbRental"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
               i % 3 ? QStringLiteral("00") : QStringLiteral("01"),
               QDate(2024, 1, 1).addDays(i % 40).toString(Qt::ISODate));
    // As the next opening of the file would.
    QVERIFY(RegisterCounts::ensure(db));
    QVERIFY(RegisterCounts::usable(db, QStringLiteral("TbRental")));
    m_form->command(QStringLiteral("atRentalSearch"))->trigger();
    auto *w = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
    QVERIFY(w);
    // The default search: offers on the market, entered since the first day.
    w->setAreaIndex(1);
    w->edLRRQ->setDate(QDate(2024, 1, 1));
    w->btnStart->click();
    QCoreApplication::processEvents();
    // 200 are the 00 rows, all dated 2024-01-01 or later.
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("200 条"));
    const quint64 run = RegisterCounts::countsRun(db);

    DataGrid *grid = w->dgSearch;
    const int rent = grid->columnOfField(QStringLiteral("ZJ"));
    // Three re-sorts by ZJ, then a jump to the last row, must all keep 200 and run no new count.
    for (int click = 0; click < 3; ++click) {
        grid->clickHeader(rent);
        QCoreApplication::processEvents();
        QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("200 条"));
        QCOMPARE(w->QSearch->recordCount(), 200);
    }
    QVERIFY(w->QSearch->last());
    QCOMPARE(RegisterCounts::countsRun(db), run);

    // Once a row was written, the next re-sort counts again.
    addRow(db, QStringLiteral("TbRental"), QStringLiteral("new"), QStringLiteral("00"), QStringLiteral("2024-03-01"));
    // After the write, the re-sort must count again and find 201.
    grid->clickHeader(rent);
    QCoreApplication::processEvents();
    QCOMPARE(w->QSearch->recordCount(), 201);
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("201 条"));
    QVERIFY(RegisterCounts::countsRun(db) > run);
}

// Creates the application object that the main window's widgets need.
QTEST_MAIN(TestRegisterCounts)
#include "TestRegisterCounts.moc"
