/*
 * Tests the log helpers WriteLog, writeRecordLog and PurgeLog on a fresh copy of a blank data
 * file, which a TDM opens for each test. The logged-in user is set through CurrentUser and record
 * logging through SysOptions.CZRZ, and globals are cleared before and after each test. Results are
 * read back through a separate Database connection, so every check also shows that the entry
 * reached the file. Purge cases seed TbLog with chosen stamps and purge relative to the fixed
 * PurgeToday.
 */
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

namespace {

// One log row as read back: stamp, activity, operator, details.
using LogRow = QStringList;

// The fixed day the purge cases count back from: a month and a year boundary
// lie within its sixteen days.
const QDate PurgeToday(2026, 1, 10);

QString dayText(int offset)
{
    // Days are written as yyyy-MM-dd, the same form the log's stamps start with, so text order
    // matches time order.
    return PurgeToday.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

QString stamp(int offset, const char *time)
{
    // For example, stamp(-16, "00:00:01") is the day sixteen days before PurgeToday, followed by
    // that time.
    return dayText(offset) + QLatin1Char(' ') + QLatin1String(time);
}

} // namespace

class TestOperationLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryIsWrittenAsGiven_data();
    void entryIsWrittenAsGiven();
    void overLongTextsAreCutToTheColumn_data();
    void overLongTextsAreCutToTheColumn();
    void recordEntriesFollowTheSetting();
    void writingLeavesTheSharedQueryAlone();
    void purge_data();
    void purge();

private:
    // Read through a second connection: what another program would see.
    QList<LogRow> readElsewhere() const;
    void insertStamps(const QStringList &stamps);

    QTemporaryDir m_templates;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    QString m_file;
};

void TestOperationLog::initTestCase()
{
    QVERIFY(m_templates.isValid());
    test::makeBlankFile(m_templates.filePath(QStringLiteral("blank.mdb")));
}

void TestOperationLog::init()
{
    clearGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    // The file name is non-ASCII, so opening and reading back also go through a non-ASCII path.
    m_file = m_dir->filePath(QStringLiteral("日志.mdb"));
    QVERIFY(QFile::copy(m_templates.filePath(QStringLiteral("blank.mdb")), m_file));
    m_dm = std::make_unique<TDM>();
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
    CurrentUser.Id = 1;
    CurrentUser.YHXM = QStringLiteral("管理员");
}

void TestOperationLog::cleanup()
{
    // The module is released before the temporary directory, so the file is closed before it is
    // removed.
    m_dm.reset();
    m_dir.reset();
    clearGlobals();
}

QList<LogRow> TestOperationLog::readElsewhere() const
{
    Database db;
    db.open(m_file, test::DataPassword);
    // Ordering by CZSJ and then ID gives a stable row order, which the purge cases compare against
    // their stamps in sorted order.
    auto st = db.prepare(Sql("SELECT CZSJ, CZHD, CZRY, XXQK FROM TbLog ORDER BY CZSJ, ID"));
    QList<LogRow> rows;
    while (st->step())
        rows.append(
            {st->value(0).toString(), st->value(1).toString(), st->value(2).toString(), st->value(3).toString()});
    return rows;
}

void TestOperationLog::insertStamps(const QStringList &stamps)
{
    Database db;
    db.open(m_file, test::DataPassword);
    // All stamps go in within one transaction, committed before the connection closes.
    Transaction t(db);
    for (const QString &s : stamps)
        db.execute(Sql("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?, '新增出租单', '管理员', ' ')", {s}));
    t.commit();
}

void TestOperationLog::entryIsWrittenAsGiven_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("details");
    QTest::newRow("quote in the user name")
        << QStringLiteral("张\"三") << QStringLiteral("修改出租单") << receiptLogDetails(QStringLiteral("00000012"));
    QTest::newRow("quote in the receipt number")
        << QStringLiteral("李四") << QStringLiteral("房屋出租") << receiptLogDetails(QStringLiteral("A\"1'2"));
    QTest::newRow("statement text in the details") << QStringLiteral("王五") << QStringLiteral("删除销售单")
                                                   << receiptLogDetails(QStringLiteral("'); DROP TABLE TbLog; --"));
    // The user name holds %, _ and a backslash, which have special meaning in LIKE patterns, and
    // it must come back unchanged.
    QTest::newRow("new record: a single space")
        << QStringLiteral("100%_\\") << QStringLiteral("新增求租单") << QStringLiteral(" ");
}

void TestOperationLog::entryIsWrittenAsGiven()
{
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QString, details);
    CurrentUser.YHXM = user;
    // The stamp has whole seconds, so a second of slack on each side keeps the check from failing
    // at a second boundary.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    WriteLog(action, details);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QList<LogRow> rows = readElsewhere();
    QCOMPARE(rows.size(), 1);
    // Each field must come back exactly as given; mid(1) skips the stamp.
    QCOMPARE(rows[0].mid(1), (QStringList{action, user, details}));
    // The program's clock, written with its time even when that is midnight.
    const QDateTime stamped = QDateTime::fromString(rows[0][0], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(stamped.isValid(), qPrintable(rows[0][0]));
    QVERIFY2(before <= stamped && stamped <= after, qPrintable(rows[0][0]));
}

void TestOperationLog::overLongTextsAreCutToTheColumn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QStringList>("stored"); // activity, operator, details

    const QString action20 = QString(20, QChar(u'活'));
    const QString user20 = QString(20, QChar(u'员'));
    // A four-character prefix plus 251 digits makes exactly 255 characters, the details column
    // size; activity and operator are cut at 20.
    const QString details255 = QStringLiteral("收件号：") + QString(251, QChar(u'9'));
    QTest::newRow("exactly the column sizes")
        << action20 << user20 << details255 << QStringList{action20, user20, details255};
    QTest::newRow("one character over each")
        << action20 + u'X' << user20 + u'X' << details255 + u'X' << QStringList{action20, user20, details255};
    QTest::newRow("far over") << QString(300, QChar(u'a')) << QString(64, QChar(u'b')) << QString(2000, QChar(u'c'))
                              << QStringList{QString(20, QChar(u'a')), QString(20, QChar(u'b')),
                                             QString(255, QChar(u'c'))};
    // A character outside the basic plane counts once and is never halved.
    const QString wide = QStringLiteral("𠀀");
    // Each of these characters takes two UTF-16 code units. Twenty-one of them, 42 units, must be
    // cut to 20 characters, not to 20 units.
    QTest::newRow("characters of two code units")
        << wide.repeated(21) << QStringLiteral("𠀁").repeated(25) << wide.repeated(256)
        << QStringList{wide.repeated(20), QStringLiteral("𠀁").repeated(20), wide.repeated(255)};
}

void TestOperationLog::overLongTextsAreCutToTheColumn()
{
    QFETCH(QString, action);
    QFETCH(QString, user);
    QFETCH(QString, details);
    QFETCH(QStringList, stored);
    CurrentUser.YHXM = user;
    WriteLog(action, details);
    const QList<LogRow> rows = readElsewhere();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].mid(1), stored);
    // Cutting the entry leaves the logged-in user as he was.
    QCOMPARE(CurrentUser.YHXM, user);
}

void TestOperationLog::recordEntriesFollowTheSetting()
{
    SysOptions.CZRZ = false;
    // With CZRZ off, writeRecordLog reports false and writes nothing, while WriteLog still writes.
    QCOMPARE(writeRecordLog(QStringLiteral("修改出租单"), receiptLogDetails(QStringLiteral("00000001"))), false);
    QCOMPARE(readElsewhere().size(), 0);
    // The commands' own entries are written with logging off too.
    WriteLog(QStringLiteral("房屋出租"), receiptLogDetails(QStringLiteral("00000001")));
    QCOMPARE(readElsewhere().size(), 1);

    SysOptions.CZRZ = true;
    QCOMPARE(writeRecordLog(QStringLiteral("删除出租单"), receiptLogDetails(QStringLiteral("00000001"))), true);
    const QList<LogRow> rows = readElsewhere();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][1], QStringLiteral("删除出租单"));
    // rows[1] is the newer entry; its fields are stamp, activity, operator and details.
    QCOMPARE(rows[1][3], QStringLiteral("收件号：00000001"));
}

void TestOperationLog::writingLeavesTheSharedQueryAlone()
{
    m_dm->OpenSql(Sql("SELECT * FROM TbUser"));
    // Q1 is left browsing a TbUser query, and the log calls must not disturb its state.
    QCOMPARE(m_dm->Q1->state(), DataSet::State::Browse);
    WriteLog(QStringLiteral("房屋作废"), receiptLogDetails(QStringLiteral("7")));
    SysOptions.CZRZ = true;
    writeRecordLog(QStringLiteral("新增出租单"), QStringLiteral(" "));
    PurgeLog();
    QCOMPARE(m_dm->Q1->state(), DataSet::State::Browse);
    // Both entries written here are recent, so both survive the purge.
    QCOMPARE(readElsewhere().size(), 2);
}

void TestOperationLog::purge_data()
{
    QTest::addColumn<QStringList>("stamps");
    QTest::addColumn<QStringList>("kept");

    // Fifteen distinct days are kept however old they are and however many
    // rows each day holds.
    QStringList fifteenOld;
    // Days -40 to -26 are fifteen days with two rows each, and all thirty rows stay.
    for (int d = -40; d < -25; ++d)
        fifteenOld << stamp(d, "08:00:00") << stamp(d, "17:30:00");
    QTest::newRow("15 old days") << fifteenOld << fifteenOld;

    // Sixteen days: everything up to 00:00:00 of the day sixteen days ago
    // goes; that day's later rows stay.
    QStringList sixteen{stamp(-17, "10:00:00"), dayText(-16), stamp(-16, "00:00:00"), stamp(-16, "00:00:01"),
                        stamp(-16, "23:59:59")};
    // Days -15 to -2 add fourteen more, making sixteen distinct days with -17 and -16.
    for (int d = -15; d <= -2; ++d)
        sixteen << stamp(d, "12:00:00");
    // Three rows are cut: the 10:00 row of day -17, the bare date of day -16 (which sorts before
    // any stamp of that day) and its midnight stamp. mid(3) is what is left, because readElsewhere
    // returns rows in stamp order.
    QTest::newRow("16 days around the boundary") << sixteen << sixteen.mid(3);

    // The cut does not stop at fifteen remaining days.
    QStringList sixteenOld;
    // Days -40 to -25 make sixteen days, one more than the fifteen kept in the first case.
    for (int d = -40; d < -24; ++d)
        sixteenOld << stamp(d, "09:00:00");
    QTest::newRow("16 old days all go") << sixteenOld << QStringList();

    // Sixteen days that are all recent: nothing is old enough to go.
    QStringList sixteenRecent;
    // Days -15 to 0 are sixteen days, but even their midnight rows fall after the cut at day -16.
    for (int d = -15; d <= 0; ++d)
        sixteenRecent << stamp(d, "00:00:00");
    QTest::newRow("16 recent days") << sixteenRecent << sixteenRecent;
}

void TestOperationLog::purge()
{
    QFETCH(QStringList, stamps);
    QFETCH(QStringList, kept);
    // Stamps are seeded directly, so no row carries the current time.
    insertStamps(stamps);
    PurgeLog(PurgeToday);
    QStringList left;
    for (const LogRow &row : readElsewhere())
        left << row[0];
    QCOMPARE(left, kept);
}

QTEST_GUILESS_MAIN(TestOperationLog)
#include "TestOperationLog.moc"
