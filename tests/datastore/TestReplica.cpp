// The replica exchange between branch files and one shared copy: real keyed
// files in a temporary folder, exchanged the way the synchronisation does.

#include "datastore/Engine.h"
#include "datastore/PasswordHash.h"
#include "datastore/Replica.h"
#include "support/BranchFiles.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace brel;
using namespace brel::test;

namespace {

SyncResult sync(const QString &branch, const QString &shared)
{
    auto db = openFile(branch);
    return synchronise(*db, shared, DataPassword);
}

/// The message of the exchange's failure; empty when it succeeded.
QString syncError(Database &db, const QString &shared, const QString &password)
{
    try {
        synchronise(db, shared, password);
    } catch (const EngineError &e) {
        return e.message();
    }
    return {};
}

QString value(const QString &path, const QString &sql)
{
    const QStringList rows = rowsOf(*openFile(path), sql);
    return rows.isEmpty() ? QString() : rows.first();
}

} // namespace

class TestReplica : public QObject {
    Q_OBJECT

private slots:
    void init();
    void threeBranchesConverge();
    void rowsFromBeforeTheFirstMeeting_data();
    void rowsFromBeforeTheFirstMeeting();
    void receiptNumbersStayUnique_data();
    void receiptNumbersStayUnique();
    void passwordsAreNeverReset_data();
    void passwordsAreNeverReset();
    void hostileCopyIsRefused_data();
    void hostileCopyIsRefused();
    void massDeletionAsksFirst_data();
    void massDeletionAsksFirst();
    void cancelledExchangeChangesNothing();
    void conflictsAreSeenEverywhere_data();
    void conflictsAreSeenEverywhere();
    void failureChangesNothing_data();
    void failureChangesNothing();
    void localTablesStayLocal();
    void anotherSharedCopy();
    void copyThatNeverArrived();

private:
    QString path(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".mdb")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shared, m_b1, m_b2, m_b3;
};

void TestReplica::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_shared = path(QStringLiteral("Temp"));
    m_b1 = path(QStringLiteral("b1"));
    m_b2 = path(QStringLiteral("b2"));
    m_b3 = path(QStringLiteral("b3"));
    for (const QString &p : {m_shared, m_b1, m_b2, m_b3})
        makeBlankFile(p);
}

void TestReplica::threeBranchesConverge()
{
    // Files made without the layer gain it at their first exchange.
    QVERIFY(!hasReplicaLayer(*openFile(m_b1)));

    addRental(m_b1, QStringLiteral("A1"), QStringLiteral("一店甲"));
    addRental(m_b1, QStringLiteral("A2"), QStringLiteral("一店乙"));
    addUser(m_b1, QStringLiteral("zhang"), 1);
    // Branch 2 numbers its own rental 1 and its user 2, as branch 1 did.
    addRental(m_b2, QStringLiteral("B1"), QStringLiteral("二店甲"));
    addUser(m_b2, QStringLiteral("li"), 0);

    sync(m_b1, m_shared);
    QVERIFY(hasReplicaLayer(*openFile(m_b1)));
    const SyncResult second = sync(m_b2, m_shared);
    QCOMPARE(second.renumbered, 1 + 1 + 3); // the rental, the user, the user's rights
    // The numbering goes on above the moved rows, or the next new row would collide.
    for (const QString &t : {QStringLiteral("TbRental"), QStringLiteral("TbUser"), QStringLiteral("TbRes")})
        QCOMPARE(value(m_b2, QStringLiteral("SELECT (SELECT seq FROM sqlite_sequence WHERE name='%1') >= "
                                            "(SELECT max(ID) FROM %1)")
                                 .arg(t)),
                 QStringLiteral("1"));
    sync(m_b3, m_shared);
    QVERIFY(replicaId(*openFile(m_b1)) != replicaId(*openFile(m_b2)));

    // Edits and deletions on every branch, after the layer is in place.
    exec(m_b1, Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE SJH='A1'"), {QStringLiteral("一店甲改")}));
    exec(m_b2, Sql("DELETE FROM TbRental WHERE SJH='A2'"));
    exec(m_b2, Sql(QStringLiteral("UPDATE TbUser SET SSFD=? WHERE YHXM='li'"), {QStringLiteral("二店")}));
    addRental(m_b3, QStringLiteral("C1"), QStringLiteral("三店甲"));
    addUser(m_b3, QStringLiteral("wang"), 1);
    exec(m_b3, Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE SJH='B1'"), {QStringLiteral("二店甲改")}));
    exec(m_b3, Sql(QStringLiteral("INSERT INTO TbArea (QY) VALUES (?)"), {QStringLiteral("东城")}));
    // Clashes between rows made with the layer: the same next IDs on two branches.
    addRental(m_b1, QStringLiteral("A3"), QStringLiteral("一店丙"));
    addRental(m_b2, QStringLiteral("B2"), QStringLiteral("二店乙"));
    addUser(m_b1, QStringLiteral("zhao"), 0);
    const QString zhao = value(m_b1, QStringLiteral("SELECT ID FROM TbUser WHERE YHXM='zhao'"));
    QCOMPARE(value(m_shared, QStringLiteral("SELECT count(*) FROM TbUser WHERE ID=") + zhao), QStringLiteral("1"));

    for (const QString &b : {m_b1, m_b2, m_b3, m_b1, m_b2})
        sync(b, m_shared);

    const QStringList expected = sharedRows(m_shared);
    QCOMPARE(sharedRows(m_b1), expected);
    QCOMPARE(sharedRows(m_b2), expected);
    QCOMPARE(sharedRows(m_b3), expected);

    // Every change arrived once: no row lost, none doubled, each edit kept.
    QCOMPARE(rowsOf(*openFile(m_b1), QStringLiteral("SELECT SJH, FWDZ FROM TbRental ORDER BY SJH")),
             QStringList({QStringLiteral("A1|一店甲改"), QStringLiteral("A3|一店丙"), QStringLiteral("B1|二店甲改"),
                          QStringLiteral("B2|二店乙"), QStringLiteral("C1|三店甲")}));
    QCOMPARE(value(m_b1, QStringLiteral("SELECT count(*) FROM TbArea WHERE QY='东城'")), QStringLiteral("1"));
    QCOMPARE(value(m_b1, QStringLiteral("SELECT SSFD FROM TbUser WHERE YHXM='li'")), QStringLiteral("二店"));
    // Each user's rights follow the user through the renumbering.
    QCOMPARE(rowsOf(*openFile(m_b1), QStringLiteral("SELECT u.YHXM, count(r.ID), sum(r.XZQX) FROM TbUser u "
                                                    "LEFT JOIN TbRes r ON r.YHID=u.ID GROUP BY u.ID ORDER BY u.YHXM")),
             QStringList({QStringLiteral("admin|3|3"), QStringLiteral("li|3|0"), QStringLiteral("wang|3|3"),
                          QStringLiteral("zhang|3|3"), QStringLiteral("zhao|3|0")}));
    QCOMPARE(value(m_b1, QStringLiteral("SELECT ID FROM TbUser WHERE YHXM='admin'")), QStringLiteral("1"));

    // A second run changes nothing in any file.
    QList<QStringList> before;
    for (const QString &b : {m_b1, m_b2, m_b3, m_shared})
        before << wholeFile(b);
    for (const QString &b : {m_b1, m_b2, m_b3}) {
        const SyncResult again = sync(b, m_shared);
        QVERIFY(again.changedNothing());
        QCOMPARE(again.conflicts, 0);
    }
    int i = 0;
    for (const QString &b : {m_b1, m_b2, m_b3, m_shared})
        QCOMPARE(wholeFile(b), before[i++]);

    // The triggers keep recording after the exchange.
    exec(m_b2, Sql("DELETE FROM TbRental WHERE SJH='C1'"));
    sync(m_b2, m_shared);
    sync(m_b1, m_shared);
    QCOMPARE(value(m_b1, QStringLiteral("SELECT count(*) FROM TbRental WHERE SJH='C1'")), QStringLiteral("0"));
}

namespace {

QStringList rentals(const QString &path)
{
    return rowsOf(*openFile(path), QStringLiteral("SELECT FWDZ FROM TbRental ORDER BY FWDZ"));
}

/// Receipt numbers held by more than one rental.
QStringList doubledReceipts(const QString &path)
{
    return rowsOf(*openFile(path), QStringLiteral("SELECT SJH FROM TbRental GROUP BY SJH HAVING count(*)>1"));
}

void addNumbered(const QString &path, const QString &address)
{
    auto db = openFile(path);
    addRental(*db, nextReceiptNo(*db, QStringLiteral("TbRental")), address);
}

} // namespace

// Files that each registered houses before they first met: two houses are
// one only when everything stored is equal; nothing is merged or lost.
void TestReplica::rowsFromBeforeTheFirstMeeting_data()
{
    QTest::addColumn<QStringList>("first");  // addresses branch 1 registers, numbered from 1
    QTest::addColumn<QStringList>("second"); // and branch 2; "=" makes branch 2 a copy of branch 1 first
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("the same next number, different houses")
        << QStringList{"甲"} << QStringList{"乙"} << QStringList{"乙", "甲"};
    QTest::newRow("three houses each, from blank files")
        << QStringList{"甲", "乙", "丙"} << QStringList{"丁", "戊", "己"}
        << QStringList{"丁", "丙", "乙", "己", "戊", "甲"};
    QTest::newRow("copies of one file") << QStringList{"甲", "乙"} << QStringList{"="} << QStringList{"乙", "甲"};
    QTest::newRow("copies of one file, one house edited on one")
        << QStringList{"甲", "乙"} << QStringList{"=", "乙改"} << QStringList{"乙", "乙改", "甲"};
    QTest::newRow("an equal house registered on both") << QStringList{"甲"} << QStringList{"甲"} << QStringList{"甲"};
}

void TestReplica::rowsFromBeforeTheFirstMeeting()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);

    for (const QString &a : first)
        addNumbered(m_b1, a);
    for (const QString &a : second) {
        if (a == QLatin1String("=")) {
            QVERIFY(QFile::remove(m_b2));
            QVERIFY(QFile::copy(m_b1, m_b2));
        } else if (a.endsWith(QStringLiteral("改"))) {
            exec(m_b2, Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE FWDZ=?"), {a, a.chopped(1)}));
        } else {
            addNumbered(m_b2, a);
        }
    }
    for (const QString &b : {m_b1, m_b2, m_b1, m_b3})
        sync(b, m_shared);

    for (const QString &b : {m_b1, m_b2, m_b3, m_shared}) {
        QCOMPARE(rentals(b), expected);
        QVERIFY(doubledReceipts(b).isEmpty());
    }
    QCOMPARE(sharedRows(m_b1), sharedRows(m_b2));
    QCOMPARE(sharedRows(m_b1), sharedRows(m_b3));
    // One administrator, with his rights, in every file.
    QCOMPARE(value(m_b1, QStringLiteral("SELECT count(*) FROM TbUser")), QStringLiteral("1"));
    QCOMPARE(value(m_b1, QStringLiteral("SELECT count(*) FROM TbRes")),
             value(m_b3, QStringLiteral("SELECT count(*) FROM TbRes")));
}

// After two files met they never offer the same automatic number; a number
// that still arrives twice (typed alike) is given anew, and every branch is told.
void TestReplica::receiptNumbersStayUnique_data()
{
    QTest::addColumn<QString>("first"); // receipt numbers typed on branch 1 and 2; empty: automatic
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("renumbered");

    QTest::newRow("automatic on both") << QString() << QString() << 0;
    QTest::newRow("typed alike") << "A-100"
                                 << "A-100" << 1;
    QTest::newRow("typed as the other's automatic number") << QString() << "*" << 1;
}

void TestReplica::receiptNumbersStayUnique()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, renumbered);

    addNumbered(m_b1, QStringLiteral("旧房"));
    for (const QString &b : {m_b1, m_b2, m_b1})
        sync(b, m_shared);
    const int one = branchNumber(*openFile(m_b1));
    const int two = branchNumber(*openFile(m_b2));
    QVERIFY(one > 0 && two > 0 && one != two);

    const QString firstNo = first.isEmpty() ? nextReceiptNo(*openFile(m_b1), QStringLiteral("TbRental")) : first;
    QVERIFY2(firstNo.size() <= 10, qPrintable(firstNo));
    addRental(m_b1, firstNo, QStringLiteral("一店新房"));
    const QString secondNo = second == QLatin1String("*") ? firstNo
                             : second.isEmpty()           ? nextReceiptNo(*openFile(m_b2), QStringLiteral("TbRental"))
                                                          : second;
    addRental(m_b2, secondNo, QStringLiteral("二店新房"));
    if (first.isEmpty() && second.isEmpty())
        QVERIFY(firstNo != secondNo);

    sync(m_b1, m_shared);
    const SyncResult r = sync(m_b2, m_shared);
    sync(m_b1, m_shared);
    QCOMPARE(r.receipts.size(), renumbered);
    for (const QString &b : {m_b1, m_b2, m_shared}) {
        QVERIFY(doubledReceipts(b).isEmpty());
        QCOMPARE(rentals(b),
                 QStringList({QStringLiteral("一店新房"), QStringLiteral("二店新房"), QStringLiteral("旧房")}));
    }
    // The house that reached the copy first keeps its number.
    QCOMPARE(value(m_b2, QStringLiteral("SELECT SJH FROM TbRental WHERE FWDZ='一店新房'")), firstNo);
    const QStringList logSql = {QStringLiteral("SELECT XXQK FROM TbLog WHERE CZHD='同步收件号重编'")};
    for (const QString &b : {m_b1, m_b2}) {
        const QStringList entries = rowsOf(*openFile(b), logSql.first());
        QCOMPARE(entries.size(), renumbered);
        if (renumbered) {
            const QString now = value(b, QStringLiteral("SELECT SJH FROM TbRental WHERE FWDZ='二店新房'"));
            QCOMPARE(now, r.receipts.first().newNo);
            QVERIFY2(entries.first().contains(secondNo) && entries.first().contains(now), qPrintable(entries.first()));
        }
    }
    // The next automatic number of either branch is free everywhere.
    for (const QString &b : {m_b1, m_b2}) {
        const QString next = nextReceiptNo(*openFile(b), QStringLiteral("TbRental"));
        QCOMPARE(value(m_shared, QStringLiteral("SELECT count(*) FROM TbRental WHERE SJH='%1'").arg(next)),
                 QStringLiteral("0"));
    }
}

// A password goes to the server hashed, and turning a typed password into
// its hash is no edit: it never wins over a password changed elsewhere, and
// a blank file joining the exchange never hands its empty password on.
void TestReplica::passwordsAreNeverReset_data()
{
    QTest::addColumn<bool>("changedBeforeMeeting"); // branch 1 changes it before its first exchange, else after
    QTest::addColumn<QStringList>("order");         // branches exchanging after the change

    QTest::newRow("changed before anyone met, a blank file joins") << true << QStringList{"b1", "b2", "b1", "b3", "b2"};
    QTest::newRow("changed after the blank password went round") << false << QStringList{"b2", "b1", "b2", "b3"};
}

void TestReplica::passwordsAreNeverReset()
{
    QFETCH(bool, changedBeforeMeeting);
    QFETCH(QStringList, order);

    const auto setPassword = [](const QString &file) {
        exec(file, Sql("UPDATE TbUser SET YHMM=? WHERE ID=1", {PasswordHash::hash(QStringLiteral("secret"))}));
    };
    if (changedBeforeMeeting) {
        setPassword(m_b1);
    } else {
        for (const QString &b : {m_b1, m_b2})
            sync(b, m_shared);
        QThread::msleep(20);
        setPassword(m_b1);
    }
    for (const QString &name : order)
        sync(path(name), m_shared);
    sync(m_b1, m_shared);

    for (const QString &b : {m_b1, m_b2, m_b3, m_shared}) {
        const QString stored = value(b, QStringLiteral("SELECT YHMM FROM TbUser WHERE ID=1"));
        QVERIFY2(PasswordHash::isHashed(stored), qPrintable(b));
        QVERIFY2(PasswordHash::verify(QStringLiteral("secret"), stored), qPrintable(b));
    }
    // Only branch 1 changed anything: nothing to call a conflict, and no
    // blank file's empty password is listed against it.
    const QList<ConflictRecord> conflicts = conflictList(*openFile(m_b1));
    QStringList seen;
    for (const ConflictRecord &c : conflicts)
        seen << c.table + QLatin1Char(' ') + c.receipt + QLatin1Char(' ') + c.field + QLatin1Char(' ') + c.kept +
                    QLatin1Char('/') + c.lost;
    QVERIFY2(conflicts.isEmpty(), qPrintable(seen.join(QStringLiteral("; "))));
}

// A copy from the server is not trusted: a value the windows would refuse,
// a password kept as typed or a trigger of its own stops the exchange
// before anything is written, with what is wrong named.
void TestReplica::hostileCopyIsRefused_data()
{
    QTest::addColumn<QString>("statement"); // run on the shared copy
    QTest::addColumn<QString>("named");     // what the refusal names

    QTest::newRow("rent as text") << "UPDATE TbRental SET ZJ='abc'"
                                  << "租金";
    QTest::newRow("entry date that is no date") << "UPDATE TbRental SET LRRQ='not a date'"
                                                << "录入日期";
    QTest::newRow("floor as text") << "UPDATE TbRental SET LC='many'"
                                   << "楼层";
    QTest::newRow("password as typed") << "UPDATE TbUser SET YHMM='secret' WHERE ID=1"
                                       << "密码";
    QTest::newRow("a right of 5") << "UPDATE TbRes SET LLQX=5"
                                  << "权限";
    QTest::newRow("a trigger of its own")
        << "CREATE TRIGGER Steal AFTER UPDATE ON TbRental BEGIN UPDATE TbUser SET YHMM='x'; END"
        << "Steal";
    QTest::newRow("a view") << "CREATE VIEW Peek AS SELECT * FROM TbUser"
                            << "Peek";
}

void TestReplica::hostileCopyIsRefused()
{
    QFETCH(QString, statement);
    QFETCH(QString, named);

    addNumbered(m_b1, QStringLiteral("甲"));
    sync(m_b1, m_shared);
    exec(m_shared, Sql(statement));
    addNumbered(m_b1, QStringLiteral("乙"));

    const QStringList working = wholeFile(m_b1);
    const QStringList shared = wholeFile(m_shared);
    auto db = openFile(m_b1);
    const QString message = syncError(*db, m_shared, DataPassword);
    db.reset();
    QVERIFY2(message.contains(named), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message));
    QCOMPARE(wholeFile(m_b1), working);
    QCOMPARE(wholeFile(m_shared), shared);
}

// More than a tenth of a register going at once stops and asks first;
// refused, nothing changes in either file.
void TestReplica::massDeletionAsksFirst_data()
{
    QTest::addColumn<int>("deleted"); // of the ten rentals branch 1 registered
    QTest::addColumn<bool>("agree");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("left");

    QTest::newRow("one of ten") << 1 << false << false << 9;
    QTest::newRow("two of ten, agreed") << 2 << true << true << 8;
    QTest::newRow("two of ten, refused") << 2 << false << true << 10;
}

void TestReplica::massDeletionAsksFirst()
{
    QFETCH(int, deleted);
    QFETCH(bool, agree);
    QFETCH(bool, asked);
    QFETCH(int, left);

    for (int i = 1; i <= 10; ++i)
        addNumbered(m_b1, QStringLiteral("房%1").arg(i));
    sync(m_b1, m_shared);
    sync(m_b2, m_shared);
    exec(m_b1, Sql(QStringLiteral("DELETE FROM TbRental WHERE ID IN (SELECT ID FROM TbRental ORDER BY ID LIMIT %1)")
                       .arg(deleted)));
    sync(m_b1, m_shared);

    const QStringList before = wholeFile(m_b2);
    const QStringList sharedBefore = wholeFile(m_shared);
    QString question;
    SyncCallbacks callbacks;
    callbacks.confirmDeletions = [&](const QString &q) {
        question = q;
        return agree;
    };
    QString message;
    {
        auto db = openFile(m_b2);
        try {
            synchronise(*db, m_shared, DataPassword, callbacks);
        } catch (const EngineError &e) {
            message = e.message();
        }
    }
    QCOMPARE(!question.isEmpty(), asked);
    if (asked)
        QVERIFY2(question.contains(QStringLiteral("出租登记")) && question.contains(QString::number(deleted)),
                 qPrintable(question));
    QCOMPARE(value(m_b2, QStringLiteral("SELECT count(*) FROM TbRental")), QString::number(left));
    if (left == 10) {
        QVERIFY2(message.contains(QStringLiteral("没有改变")), qPrintable(message));
        QCOMPARE(wholeFile(m_b2), before);
        QCOMPARE(wholeFile(m_shared), sharedBefore);
    }
}

void TestReplica::cancelledExchangeChangesNothing()
{
    for (int i = 1; i <= 200; ++i)
        addNumbered(m_b1, QStringLiteral("房%1").arg(i));
    sync(m_b1, m_shared);
    addNumbered(m_b2, QStringLiteral("二店"));
    const QStringList before = wholeFile(m_b2);
    const QStringList sharedBefore = wholeFile(m_shared);
    for (const int after : {1, 3, 10}) {
        int calls = 0;
        SyncCallbacks callbacks;
        callbacks.progress = [&] { ++calls; };
        callbacks.cancelled = [&] { return calls >= after; };
        auto db = openFile(m_b2);
        try {
            synchronise(*db, m_shared, DataPassword, callbacks);
            QFAIL("the exchange ran to its end");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), SyncStoppedCode);
            QVERIFY2(e.message().contains(QStringLiteral("取消")), qPrintable(e.message()));
        }
        QVERIFY(!db->inTransaction());
        db.reset();
        QCOMPARE(wholeFile(m_b2), before);
        QCOMPARE(wholeFile(m_shared), sharedBefore);
    }
}

void TestReplica::conflictsAreSeenEverywhere_data()
{
    QTest::addColumn<QString>("earlier"); // what branch 1 does first
    QTest::addColumn<QString>("later");   // what branch 2 does afterwards
    QTest::addColumn<bool>("laterSyncsFirst");
    QTest::addColumn<QString>("address"); // the row's address in the end, empty when gone
    QTest::addColumn<QString>("kept");    // the conflict's kept and lost values; empty: no conflict
    QTest::addColumn<QString>("lost");

    QTest::newRow("edits, earlier synchronises first") << "一改"
                                                       << "二改" << false << "二改"
                                                       << "二改"
                                                       << "一改";
    QTest::newRow("edits, later synchronises first") << "一改"
                                                     << "二改" << true << "二改"
                                                     << "二改"
                                                     << "一改";
    // An edit is never lost to a deletion made elsewhere, whichever came last.
    QTest::newRow("edit after a deletion") << "delete"
                                           << "二改" << false << "二改"
                                           << "保留"
                                           << "删除";
    QTest::newRow("deletion after an edit") << "一改"
                                            << "delete" << true << "一改"
                                            << "保留"
                                            << "删除";
    QTest::newRow("deletions on both sides") << "delete"
                                             << "delete" << false << ""
                                             << ""
                                             << "";
    QTest::newRow("the same edit on both sides") << "同改"
                                                 << "同改" << true << "同改"
                                                 << ""
                                                 << "";
}

void TestReplica::conflictsAreSeenEverywhere()
{
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    QFETCH(bool, laterSyncsFirst);
    QFETCH(QString, address);
    QFETCH(QString, kept);
    QFETCH(QString, lost);

    addRental(m_b1, QStringLiteral("R1"), QStringLiteral("原址"));
    sync(m_b1, m_shared);
    sync(m_b2, m_shared);
    sync(m_b1, m_shared);

    auto act = [](const QString &branch, const QString &what) {
        if (what == QLatin1String("delete"))
            exec(branch, Sql("DELETE FROM TbRental WHERE SJH='R1'"));
        else
            exec(branch, Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE SJH='R1'"), {what}));
    };
    act(m_b1, earlier);
    QThread::msleep(20);
    act(m_b2, later);

    const QStringList order = laterSyncsFirst ? QStringList{m_b2, m_b1} : QStringList{m_b1, m_b2};
    QList<ConflictNote> notes;
    for (const QString &b : order)
        notes += sync(b, m_shared).conflictNotes;
    for (const QString &b : {m_b1, m_b2, m_b3})
        sync(b, m_shared);

    for (const QString &b : {m_b1, m_b2, m_b3})
        QCOMPARE(value(b, QStringLiteral("SELECT FWDZ FROM TbRental WHERE SJH='R1'")), address);
    QCOMPARE(sharedRows(m_b1), sharedRows(m_b2));
    QCOMPARE(sharedRows(m_b1), sharedRows(m_b3));

    // The run that met the conflict says so; every branch's log and conflict
    // list keep it, also of the branches that did not run that exchange.
    QCOMPARE(notes.size(), kept.isEmpty() ? 0 : 1);
    const QString logSql = QStringLiteral("SELECT XXQK FROM TbLog WHERE CZHD='同步冲突'");
    for (const QString &name : {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}) {
        const QStringList entries = rowsOf(*openFile(path(name)), logSql);
        const QList<ConflictRecord> list = conflictList(*openFile(path(name)));
        if (kept.isEmpty()) {
            QVERIFY2(entries.isEmpty(), qPrintable(entries.join(QLatin1Char('\n'))));
            QVERIFY(list.isEmpty());
            continue;
        }
        QCOMPARE(entries.size(), 1);
        for (const QString &text :
             {QStringLiteral("R1"), QStringLiteral("“%1”").arg(kept), QStringLiteral("“%1”").arg(lost)})
            QVERIFY2(entries.first().contains(text), qPrintable(entries.first()));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().receipt, QStringLiteral("R1"));
        QCOMPARE(list.first().kept, kept);
        QCOMPARE(list.first().lost, lost);
    }
}

void TestReplica::failureChangesNothing_data()
{
    QTest::addColumn<QString>("refusing"); // the file whose trigger refuses a rental
    QTest::addColumn<QString>("password");
    QTest::newRow("the shared copy refuses a row") << "shared" << QString(DataPassword);
    QTest::newRow("the working file refuses a row") << "working" << QString(DataPassword);
    QTest::newRow("the shared copy has another key") << ""
                                                     << "wrong";
}

void TestReplica::failureChangesNothing()
{
    QFETCH(QString, refusing);
    QFETCH(QString, password);

    addRental(m_b1, QStringLiteral("A1"), QStringLiteral("一店"));
    sync(m_b1, m_shared);
    addRental(m_b2, QStringLiteral("B1"), QStringLiteral("二店"));
    const QString refuse = QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON TbRental "
                                          "BEGIN SELECT RAISE(ABORT, '拒绝写入'); END");
    if (refusing == QLatin1String("shared"))
        exec(m_shared, Sql(refuse));
    else if (refusing == QLatin1String("working"))
        exec(m_b2, Sql(refuse));

    const QStringList working = wholeFile(m_b2);
    const QStringList shared = wholeFile(m_shared);
    auto db = openFile(m_b2);
    const QString message = syncError(*db, m_shared, password);
    QVERIFY2(message.startsWith(QStringLiteral("同步数据失败：")), qPrintable(message));
    // The connection is usable and holds no transaction or attachment.
    QVERIFY(!db->inTransaction());
    QVERIFY(!rowsOf(*db, QStringLiteral("PRAGMA database_list"))
                 .join(QLatin1Char(' '))
                 .contains(QLatin1String("|shared|")));
    db.reset();

    QCOMPARE(wholeFile(m_b2), working);
    QCOMPARE(wholeFile(m_shared), shared);
    QVERIFY(!hasReplicaLayer(*openFile(m_b2)));
}

void TestReplica::localTablesStayLocal()
{
    exec(m_b1, Sql(QStringLiteral("UPDATE TbSetings SET WLTXZ=?, CZRZ=1"), {QStringLiteral("通行证一")}));
    exec(m_b1, Sql(QStringLiteral(
                   "INSERT INTO TbLog (CZSJ,CZHD,CZRY,XXQK) VALUES ('2026-01-01 10:00:00','登录','admin','')")));
    sync(m_b1, m_shared);
    sync(m_b2, m_shared);
    QCOMPARE(value(m_b2, QStringLiteral("SELECT ifnull(WLTXZ,'') || CZRZ FROM TbSetings")), QStringLiteral("0"));
    QCOMPARE(value(m_b2, QStringLiteral("SELECT count(*) FROM TbLog")), QStringLiteral("0"));

    const QString missing = m_dir->filePath(QStringLiteral("none.mdb"));
    auto db = openFile(m_b2);
    const QString message = syncError(*db, missing, DataPassword);
    QVERIFY2(message.contains(missing), qPrintable(message));
    QVERIFY(!QFileInfo::exists(missing)); // attaching would have made an empty file
}

// A branch that meets a copy it does not know (the server's archive was
// replaced) compares every row again: nothing is skipped, nothing doubled.
void TestReplica::anotherSharedCopy()
{
    addRental(m_b1, QStringLiteral("A1"), QStringLiteral("一店"));
    sync(m_b1, m_shared);
    sync(m_b2, m_shared);
    addRental(m_b2, QStringLiteral("B1"), QStringLiteral("二店"));
    exec(m_b1, Sql(QStringLiteral("UPDATE TbRental SET FWDZ=? WHERE SJH='A1'"), {QStringLiteral("一店改")}));
    sync(m_b1, m_shared);

    const QString other = path(QStringLiteral("other"));
    makeBlankFile(other);
    addRental(other, QStringLiteral("X1"), QStringLiteral("别处"));
    for (const QString &b : {m_b2, m_b1, m_b2}) {
        const SyncResult r = sync(b, other);
        QCOMPARE(r.conflicts, 0);
    }
    QCOMPARE(sharedRows(m_b1), sharedRows(other));
    QCOMPARE(sharedRows(m_b2), sharedRows(other));
    QCOMPARE(rowsOf(*openFile(other), QStringLiteral("SELECT SJH, FWDZ FROM TbRental ORDER BY SJH")),
             QStringList({QStringLiteral("A1|一店改"), QStringLiteral("B1|二店"), QStringLiteral("X1|别处")}));
}

// A branch whose merged copy never reached the server (the upload broke)
// meets the older copy again after another branch moved it on by as many
// exchanges: its rows still go across.
void TestReplica::copyThatNeverArrived()
{
    sync(m_b1, m_shared);
    const QString before = path(QStringLiteral("before"));
    QVERIFY(QFile::copy(m_shared, before));
    addRental(m_b1, QStringLiteral("A1"), QStringLiteral("一店"));
    sync(m_b1, m_shared);
    // The copy with A1 is lost; the server still holds the one before it.
    QVERIFY(QFile::remove(m_shared));
    QVERIFY(QFile::copy(before, m_shared));
    addRental(m_b2, QStringLiteral("B1"), QStringLiteral("二店"));
    sync(m_b2, m_shared);

    sync(m_b1, m_shared);
    sync(m_b2, m_shared);
    QCOMPARE(rowsOf(*openFile(m_shared), QStringLiteral("SELECT SJH FROM TbRental ORDER BY SJH")),
             QStringList({QStringLiteral("A1"), QStringLiteral("B1")}));
    QCOMPARE(sharedRows(m_b1), sharedRows(m_shared));
    QCOMPARE(sharedRows(m_b2), sharedRows(m_shared));
}

QTEST_GUILESS_MAIN(TestReplica)
#include "TestReplica.moc"
