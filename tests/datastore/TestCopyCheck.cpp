// The checks of a shared copy before any row of it is exchanged: real keyed
// files in a temporary folder, the copy attached to a working file's
// connection the way the exchange attaches it.

#include "datastore/CopyCheck.h"
#include "datastore/Engine.h"
#include "datastore/FieldValue.h"
#include "datastore/PasswordHash.h"
#include "datastore/Replica.h"
#include "datastore/Schema.h"
#include "support/BranchFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;
using namespace brel::test;

namespace {

/// The layer the exchange makes: its tables, and its triggers named after
/// what they do and the table they watch.
CopyLayout replicaLayout()
{
    // Tables named here are accepted in the copy as the layer's own, besides the schema's tables.
    CopyLayout layout;
    layout.layerTables = {QStringLiteral("RpInfo"), QStringLiteral("RpRow"), QStringLiteral("RpHistory"),
                          QStringLiteral("RpBranch"), QStringLiteral("RpConflict")};
    // A trigger passes only if its name is Rp, then Ins, Upd or Del, then a table name matching,
    // ignoring case, the table it is on. RpInsTbBranch on TbBranch passes, and RpInsTbRental on
    // TbUser does not. The third argument is not looked at.
    layout.triggerAllowed = [](const QString &name, const QString &table, const QString &) {
        // The pattern is static, so it is compiled once for all calls.
        static const QRegularExpression layer(QStringLiteral("^Rp(Ins|Upd|Del)(\\w+)$"));
        const auto m = layer.match(name);
        return m.hasMatch() && m.captured(2).compare(table, Qt::CaseInsensitive) == 0;
    };
    return layout;
}

/// Runs each statement of a script on the file (one connection, no layer).
void run(const QString &path, const QStringList &script)
{
    // The connection closes when this returns, before the test attaches the file from another
    // connection.
    auto db = openFile(path);
    for (const QString &s : script)
        db->execute(Sql(s));
}

/// A value of the column's type in the form the program stores it, as long
/// as the column allows: what a clerk's row may hold at most.
QVariant fullValue(const TableDef &t, const ColumnDef &c, int row)
{
    // Another state code such as 07 is refused, as a case below shows, so every row takes 01.
    if (c.name == QLatin1String("ZTW"))
        return QStringLiteral("01");
    // A TbRes row must belong to an existing user, and the template has a user with ID 1.
    if (t.name == QLatin1String("TbRes") && c.name == QLatin1String("YHID"))
        return 1;
    switch (c.type) {
    case ColType::Counter:
        // Counter values are the row numbers 100 and 101, so the two inserted rows get distinct
        // keys.
        return row;
    case ColType::Integer:
        // Rights columns of TbRes take 1, since a value such as 5 is refused. Other integers sit
        // near the low end of 32 bits, for example -2147483547 for row 100.
        return t.name == QLatin1String("TbRes") && c.name != QLatin1String("Sort") ? 1 : -2147483647 + row;
    case ColType::Money:
        // Raw amounts sit just inside the negative storage limit: -(MoneyStorageLimit - 1) + 100
        // for row 100, and the row only moves the amount upward, so it stays in range.
        return toStorage(QVariant::fromValue(Money::fromRaw(-(MoneyStorageLimit - 1) + row)));
    case ColType::Date:
        // Row 101 stores the leap day 2024-02-29 with no time, and row 100 stores the first year
        // with the time 23:59:58, so both date forms are checked.
        return row % 2 ? toStorage(QDate(2024, 2, 29)) : toStorage(QDateTime(QDate(1, 1, 1), QTime(23, 59, 58)));
    case ColType::Bit:
        // Row 100 stores true and row 101 stores false.
        return toStorage(row % 2 == 0);
    case ColType::Text:
        // The text is exactly c.size characters, the most the column takes; one more is refused,
        // as the 201-character case shows.
        return QString(c.size, QChar(u'房'));
    case ColType::Memo:
        return QString(5000, QChar(u'图'));
    }
    // This is reached only if the type matches none of the cases above.
    return {};
}

} // namespace

// Each test works on two fresh files, a copy and a working file, and checks the copy after
// attaching it to the working file's connection through attached().
class TestCopyCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void structure_data();
    void structure();
    void layerOfARealExchangePasses();

    void everyValidValuePasses();
    void refusedValues_data();
    void refusedValues();
    void rowIdsChooseTheRowsChecked_data();
    void rowIdsChooseTheRowsChecked();

private:
    /// The working file's connection with the copy attached as "shared".
    std::unique_ptr<Database> attached();

    // m_templates lives for the whole test case and holds the blank file made once. m_dir, m_copy
    // and m_working are renewed before every test function. m_hash is the stored form of the
    // administrator password written into the template.
    QTemporaryDir m_templates;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_copy, m_working;
    QString m_hash;
};

void TestCopyCheck::initTestCase()
{
    QVERIFY(m_templates.isValid());
    const QString blank = m_templates.filePath(QStringLiteral("blank.mdb"));
    makeBlankFile(blank);
    // A copy that passed through the program holds passwords only as hashes.
    m_hash = PasswordHash::hash(QStringLiteral("admin-pw"));
    // Every user row gets the same hash, so copies of the template pass the password check unless
    // a test changes them.
    exec(blank, Sql(QStringLiteral("UPDATE TbUser SET YHMM=?"), {m_hash}));
}

void TestCopyCheck::init()
{
    // A new folder per test discards the previous test's copy and working file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_copy = m_dir->filePath(QStringLiteral("Temp.mdb"));
    m_working = m_dir->filePath(QStringLiteral("branch.mdb"));
    // Copies of one file made once: opening a keyed file takes a while.
    for (const QString &path : {m_copy, m_working})
        QVERIFY(QFile::copy(m_templates.filePath(QStringLiteral("blank.mdb")), path));
}

std::unique_ptr<Database> TestCopyCheck::attached()
{
    auto db = openFile(m_working);
    // The copy is keyed with DataPassword. The checks read it under the schema name 'shared',
    // while 'main' stays the working file.
    db->execute(Sql(QStringLiteral("ATTACH DATABASE ? AS shared KEY ?"), {m_copy, DataPassword}));
    return db;
}

void TestCopyCheck::structure_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected"); // parts of the refusal; empty = sound

    // An empty expected list means the structure must pass. A layer table in lower case, the
    // engine's statistics from ANALYZE, an extra index and a correctly named layer trigger are all
    // accepted.
    QTest::newRow("blank copy") << QStringList() << QStringList();
    QTest::newRow("layer table, any case")
        << QStringList{QStringLiteral("CREATE TABLE rpconflict (Guid TEXT, Ver TEXT)")} << QStringList();
    QTest::newRow("statistics of the engine") << QStringList{QStringLiteral("ANALYZE")} << QStringList();
    QTest::newRow("index of its own") << QStringList{QStringLiteral("CREATE INDEX IxOwn ON TbRental (LXR)")}
                                      << QStringList();
    QTest::newRow("layer trigger") << QStringList{QStringLiteral(
                                          "CREATE TRIGGER RpInsTbBranch AFTER INSERT ON TbBranch BEGIN SELECT 1; END")}
                                   << QStringList();
    // The expected fragments name the table and, where given, the column or object at fault; each
    // must appear in the refusal.
    QTest::newRow("missing table") << QStringList{QStringLiteral("DROP TABLE TbSale")}
                                   << QStringList{QStringLiteral("缺少数据表“出售登记”")};
    QTest::newRow("missing column")
        << QStringList{QStringLiteral("DROP TABLE TbVersion"),
                       QStringLiteral("CREATE TABLE TbVersion (ID INTEGER PRIMARY KEY AUTOINCREMENT, BBH TEXT(20))")}
        << QStringList{QStringLiteral("版本信息"), QStringLiteral("缺少“升级日期”")};
    // TbArea is rebuilt with ID as a plain column instead of the primary key.
    QTest::newRow("key that is no key") << QStringList{QStringLiteral("DROP TABLE TbArea"),
                                                       QStringLiteral("CREATE TABLE TbArea (ID INTEGER, QY TEXT(20))")}
                                        << QStringList{QStringLiteral("基础数据“区域”"),
                                                       QStringLiteral("“编号”不是唯一的主键")};
    QTest::newRow("extra column") << QStringList{QStringLiteral("ALTER TABLE TbUser ADD COLUMN Backdoor TEXT")}
                                  << QStringList{QStringLiteral("用户"), QStringLiteral("Backdoor")};
    QTest::newRow("unknown table") << QStringList{QStringLiteral("CREATE TABLE Stash (x)")}
                                   << QStringList{QStringLiteral("不认识的数据表“Stash”")};
    QTest::newRow("view") << QStringList{QStringLiteral("CREATE VIEW Logins AS SELECT YHXM, YHMM FROM TbUser")}
                          << QStringList{QStringLiteral("视图“Logins”")};
    // A trigger outside the layer's naming is refused whatever it does. This one would change user
    // 1's password on any insert into TbRental.
    QTest::newRow("foreign trigger rewriting the administrator")
        << QStringList{QStringLiteral("CREATE TRIGGER Takeover AFTER INSERT ON TbRental BEGIN "
                                      "UPDATE TbUser SET YHMM='x' WHERE ID=1; END")}
        << QStringList{QStringLiteral("触发器“Takeover”")};
    QTest::newRow("layer name on another table")
        << QStringList{QStringLiteral("CREATE TRIGGER RpInsTbRental AFTER INSERT ON TbUser BEGIN SELECT 1; END")}
        << QStringList{QStringLiteral("触发器“RpInsTbRental”")};
    // Both faults in one copy must be reported in the one message.
    QTest::newRow("several faults are listed")
        << QStringList{QStringLiteral("DROP TABLE TbBank"), QStringLiteral("CREATE VIEW V1 AS SELECT 1")}
        << QStringList{QStringLiteral("贷款银行登记"), QStringLiteral("视图“V1”")};
}

void TestCopyCheck::structure()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    // The script changes only the copy, so the working file stays as the template left it.
    run(m_copy, script);

    auto db = attached();
    const Outcome sound = checkCopyStructure(*db, QStringLiteral("shared"), replicaLayout());
    const QString &message = sound.message();
    if (expected.isEmpty()) {
        QVERIFY2(sound.ok(), qPrintable(message));
        return;
    }
    // Each expected fragment is looked for anywhere in the one message, so their order does not
    // matter.
    QVERIFY(!sound.ok());
    for (const QString &part : expected)
        QVERIFY2(message.contains(part), qPrintable(message));
    // The working file's own tables and its missing layer are not the copy's faults.
    const Outcome working = checkCopyStructure(*db, QStringLiteral("main"), replicaLayout());
    QVERIFY2(working.ok(), qPrintable(working.message()));
}

void TestCopyCheck::layerOfARealExchangePasses()
{
    // One rental in the working file gives the exchange a row to carry into the copy.
    addRental(m_working, QStringLiteral("00000001"), QStringLiteral("中州路 1 号"));
    // Synchronising builds the layer in the copy, with its Rp tables and triggers, which the
    // structure check must then accept.
    synchronise(*openFile(m_working), m_copy, DataPassword);

    auto db = attached();
    const Outcome sound = checkCopyStructure(*db, QStringLiteral("shared"), replicaLayout());
    QVERIFY2(sound.ok(), qPrintable(sound.message()));
    // After a real exchange the values of every replicated table in the copy pass as well.
    for (const QString &t : replicatedTables()) {
        const Outcome valid = checkCopyValues(*db, QStringLiteral("shared"), t);
        QVERIFY2(valid.ok(), qPrintable(valid.message()));
    }
    // Without the layer's leave its tables and triggers are strangers.
    const Outcome withoutLayer = checkCopyStructure(*db, QStringLiteral("shared"), CopyLayout{});
    QVERIFY(!withoutLayer.ok());
    const QString &strangers = withoutLayer.message();
    QVERIFY2(strangers.contains(QStringLiteral("RpRow")), qPrintable(strangers));
    QVERIFY2(strangers.contains(QStringLiteral("触发器")), qPrintable(strangers));
}

void TestCopyCheck::everyValidValuePasses()
{
    // Two rows in every table holding the extremes the program writes: the
    // longest texts, the largest amounts, dates with and without a time.
    {
        // The copy is filled through its own connection inside this block, which closes it before
        // attached() opens the working file with the copy attached.
        auto db = openFile(m_copy);
        for (const TableDef &t : Schema::tables()) {
            for (int row = 100; row <= 101; ++row) {
                QStringList names, marks;
                QVariantList values;
                for (const ColumnDef &c : t.columns) {
                    names << c.name;
                    marks << QStringLiteral("?");
                    // YHMM gets the template's hash, since plain text in YHMM is refused.
                    values << (t.name == QLatin1String("TbUser") && c.name == QLatin1String("YHMM")
                                   ? QVariant(m_hash)
                                   : fullValue(t, c, row));
                }
                // Every column is named with one placeholder each, so each row sets all columns
                // explicitly, the counter included.
                db->execute(Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(t.name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                values));
            }
        }
        // And a row with nothing but its receipt number, as a new row is posted,
        // and one with blank text where a number or date is empty to the program.
        db->execute(Sql("INSERT INTO TbSale (SJH) VALUES ('00000003')"));
        // Empty text in ZJ and LRRQ and a single blank in LC stand for empty values and must pass.
        db->execute(Sql("INSERT INTO TbQRental (SJH, ZJ, LC, LRRQ) VALUES ('00000004', '', ' ', '')"));
    }
    auto db = attached();
    const Outcome sound = checkCopyStructure(*db, QStringLiteral("shared"), replicaLayout());
    QVERIFY2(sound.ok(), qPrintable(sound.message()));
    // Every schema table is checked, the replicated ones and the rest.
    for (const TableDef &t : Schema::tables()) {
        const Outcome valid = checkCopyValues(*db, QStringLiteral("shared"), t.name);
        QVERIFY2(valid.ok(), qPrintable(valid.message()));
    }
}

void TestCopyCheck::refusedValues_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected"); // parts of the message
    QTest::addColumn<QString>("secret");       // never shown

    const QString rental = QStringLiteral("TbRental");
    // Rows get receipt 00000007 and a valid LRRQ, so the column under test holds the only wrong
    // value and the message can name the row by its receipt.
    auto addRow = [](const QString &table, const QString &column, const QString &value) {
        return QStringLiteral("INSERT INTO %1 (SJH, LRRQ, %2) VALUES ('00000007', '2026-03-01', %3)")
            .arg(table, column, value);
    };
    QTest::newRow("money text") << rental << QStringList{addRow(rental, QStringLiteral("ZJ"), QStringLiteral("'abc'"))}
                                << QStringList{QStringLiteral("出租登记"), QStringLiteral("收件号“00000007”"),
                                               QStringLiteral("“租金”"), QStringLiteral("“abc”")}
                                << QString();
    // 1e15 is a real number beyond the range the money type holds exactly.
    QTest::newRow("money beyond the exact range")
        << QStringLiteral("TbSale")
        << QStringList{addRow(QStringLiteral("TbSale"), QStringLiteral("SJ"), QStringLiteral("1e15"))}
        << QStringList{QStringLiteral("出售登记"), QStringLiteral("“售价”")} << QString();
    QTest::newRow("date text") << QStringLiteral("TbSale")
                               << QStringList{QStringLiteral(
                                      "INSERT INTO TbSale (SJH, LRRQ) VALUES ('S1', 'not a date')")}
                               << QStringList{QStringLiteral("出售登记"), QStringLiteral("收件号“S1”"),
                                              QStringLiteral("“录入日期”"), QStringLiteral("“not a date”")}
                               << QString();
    // February 2026 has 28 days, so the 30th is refused though its form is right.
    QTest::newRow("day not in the calendar")
        << rental << QStringList{addRow(rental, QStringLiteral("JFRQ"), QStringLiteral("'2026-02-30'"))}
        << QStringList{QStringLiteral("“交房日期”"), QStringLiteral("2026-02-30")} << QString();
    QTest::newRow("date in another form")
        << rental << QStringList{addRow(rental, QStringLiteral("CZRQ"), QStringLiteral("'2026/03/01'"))}
        << QStringList{QStringLiteral("“承租日期”")} << QString();
    QTest::newRow("date as a number") << rental
                                      << QStringList{addRow(rental, QStringLiteral("GZBJRQ"),
                                                            QStringLiteral("20260301"))}
                                      << QStringList{QStringLiteral("“跟踪报警日期”")} << QString();
    QTest::newRow("integer text") << rental
                                  << QStringList{addRow(rental, QStringLiteral("LC"), QStringLiteral("'many'"))}
                                  << QStringList{QStringLiteral("“楼层”"), QStringLiteral("“many”")} << QString();
    QTest::newRow("integer with a fraction")
        << QStringLiteral("TbQRental")
        << QStringList{addRow(QStringLiteral("TbQRental"), QStringLiteral("LC"), QStringLiteral("2.5"))}
        << QStringList{QStringLiteral("求租登记"), QStringLiteral("“楼层”"), QStringLiteral("2.5")} << QString();
    QTest::newRow("bit 2") << rental << QStringList{addRow(rental, QStringLiteral("GGFB"), QStringLiteral("2"))}
                           << QStringList{QStringLiteral("“公告发布”"), QStringLiteral("“2”")} << QString();
    // The column takes 200 characters and the row holds 201; the message must give the limit 200
    // and contain an ellipsis.
    QTest::newRow("text too long") << QStringLiteral("TbQBuy")
                                   << QStringList{addRow(QStringLiteral("TbQBuy"), QStringLiteral("BZ"),
                                                         QStringLiteral("'%1'").arg(QString(201, QChar(u'备'))))}
                                   << QStringList{QStringLiteral("求购登记"), QStringLiteral("“备注”"),
                                                  QStringLiteral("200"), QStringLiteral("…")}
                                   << QString();
    // x'00ff' is a blob literal, so bytes end up in a text column.
    QTest::newRow("bytes in a text column")
        << rental << QStringList{addRow(rental, QStringLiteral("FXT"), QStringLiteral("x'00ff'"))}
        << QStringList{QStringLiteral("“看房型图”"), QStringLiteral("二进制数据")} << QString();
    QTest::newRow("bad state code") << rental
                                    << QStringList{addRow(rental, QStringLiteral("ZTW"), QStringLiteral("'07'"))}
                                    << QStringList{QStringLiteral("“状态位”"), QStringLiteral("“07”")} << QString();
    // With an empty receipt the row is named by its ID, 42, instead.
    QTest::newRow("row without receipt named by its key")
        << rental << QStringList{QStringLiteral("INSERT INTO TbRental (ID, SJH, ZJ) VALUES (42, '', 'abc')")}
        << QStringList{QStringLiteral("编号 42"), QStringLiteral("“租金”")} << QString();
    QTest::newRow("key not positive") << QStringLiteral("TbBranch")
                                      << QStringList{QStringLiteral(
                                             "INSERT INTO TbBranch (ID, FDMC) VALUES (-3, '涧西分店')")}
                                      << QStringList{QStringLiteral("分店"), QStringLiteral("编号 -3")} << QString();
    // NOT NULL held by the copy's own table definition, which it may drop.
    QTest::newRow("not null column null")
        << QStringLiteral("TbRes")
        << QStringList{QStringLiteral("DROP TABLE TbRes"),
                       QStringLiteral(
                           "CREATE TABLE TbRes (ID INTEGER PRIMARY KEY, ZYMC TEXT, LLQX INTEGER, XZQX INTEGER, "
                           "XGQX INTEGER, SCQX INTEGER, DYQX INTEGER, DHQX INTEGER, GLQX INTEGER, "
                           "Sort INTEGER, YHID INTEGER)"),
                       QStringLiteral("INSERT INTO TbRes VALUES (5, NULL, 1, 1, 1, 1, 1, 1, 1, 1, 1)")}
        << QStringList{QStringLiteral("用户权限"), QStringLiteral("编号 5"), QStringLiteral("“功能名称”不能为空")}
        << QString();
    // The fourth column holds text the message must not contain, so a plain password is never
    // echoed back.
    QTest::newRow("plain-text password") << QStringLiteral("TbUser")
                                         << QStringList{QStringLiteral("UPDATE TbUser SET YHMM='letmein' WHERE ID=1")}
                                         << QStringList{QStringLiteral("用户"), QStringLiteral("编号 1"),
                                                        QStringLiteral("“用户密码”")}
                                         << QStringLiteral("letmein");
    QTest::newRow("empty password") << QStringLiteral("TbUser")
                                    << QStringList{QStringLiteral("UPDATE TbUser SET YHMM='' WHERE ID=1")}
                                    << QStringList{QStringLiteral("“用户密码”")} << QString();
    QTest::newRow("no password") << QStringLiteral("TbUser")
                                 << QStringList{QStringLiteral(
                                        "INSERT INTO TbUser (ID, YHXM, YHMM) VALUES (9, '王强', NULL)")}
                                 << QStringList{QStringLiteral("编号 9"), QStringLiteral("“用户密码”不能为空")}
                                 << QString();
    // This value has the stored hash shape but must be refused, and the whole value is the secret.
    const QString damaged = QStringLiteral("pbkdf2-sha256$200000$c2FsdHNhbHRzYWx0$AAAA");
    QTest::newRow("damaged hash") << QStringLiteral("TbUser")
                                  << QStringList{QStringLiteral("UPDATE TbUser SET YHMM='%1' WHERE ID=1").arg(damaged)}
                                  << QStringList{QStringLiteral("“用户密码”")} << damaged;
    // The figure between dollar signs in user 1's own hash is raised from 200000 to 2000000000.
    // The check must refuse it, and the large figure must not appear in the message.
    QTest::newRow("hash asking for endless work")
        << QStringLiteral("TbUser")
        << QStringList{QStringLiteral("UPDATE TbUser SET YHMM=replace(YHMM, '$200000$', '$2000000000$') WHERE ID=1")}
        << QStringList{QStringLiteral("“用户密码”")} << QStringLiteral("2000000000");
    // Row 2 of TbRes takes a rights value outside those allowed.
    QTest::newRow("right value 5") << QStringLiteral("TbRes")
                                   << QStringList{QStringLiteral("UPDATE TbRes SET DHQX=5 WHERE ID=2")}
                                   << QStringList{QStringLiteral("用户权限"), QStringLiteral("编号 2"),
                                                  QStringLiteral("“电话权限”"), QStringLiteral("“5”")}
                                   << QString();
    // YHID 77 points at no row of TbUser.
    QTest::newRow("rights of no user") << QStringLiteral("TbRes")
                                       << QStringList{QStringLiteral("UPDATE TbRes SET YHID=77 WHERE ID=3")}
                                       << QStringList{QStringLiteral("“所属用户”"), QStringLiteral("“77”")}
                                       << QString();
}

void TestCopyCheck::refusedValues()
{
    QFETCH(QString, table);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    QFETCH(QString, secret);
    // The script runs on the copy only, which is why the check of main below must pass.
    run(m_copy, script);

    auto db = attached();
    const Outcome valid = checkCopyValues(*db, QStringLiteral("shared"), table);
    const QString &message = valid.message();
    QVERIFY(!valid.ok());
    QVERIFY(!message.isEmpty());
    for (const QString &part : expected)
        QVERIFY2(message.contains(part), qPrintable(message));
    // The check is skipped for an empty secret, since every string contains the empty string.
    if (!secret.isEmpty())
        QVERIFY2(!message.contains(secret), qPrintable(message));
    // No % may remain, so no unfilled %1-style marker in the message text reaches the reader.
    QVERIFY2(!message.contains(QLatin1Char('%')), qPrintable(message));
    // What the copy holds is the copy's fault: the working file is sound.
    const Outcome working = checkCopyValues(*db, QStringLiteral("main"), table);
    QVERIFY2(working.ok(), qPrintable(working.message()));
}

void TestCopyCheck::rowIdsChooseTheRowsChecked_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("badRow");
    QTest::addColumn<QString>("goodRow");

    // In both cases row 10 holds a refused value and row 11 a valid one. For users the valid row
    // copies user 1's hashed password.
    QTest::newRow("register") << QStringLiteral("TbRental")
                              << QStringLiteral("INSERT INTO TbRental (ID, SJH, ZJ) VALUES (10, 'A10', 'abc')")
                              << QStringLiteral("INSERT INTO TbRental (ID, SJH, ZJ) VALUES (11, 'A11', 1500)");
    // The passwords are looked at row by row: the choice must hold there too.
    QTest::newRow("users") << QStringLiteral("TbUser")
                           << QStringLiteral("INSERT INTO TbUser (ID, YHXM, YHMM) VALUES (10, '李娜', 'plain')")
                           << QStringLiteral(
                                  "INSERT INTO TbUser (ID, YHXM, YHMM) SELECT 11, '刘洋', YHMM FROM TbUser WHERE ID=1");
}

void TestCopyCheck::rowIdsChooseTheRowsChecked()
{
    QFETCH(QString, table);
    QFETCH(QString, badRow);
    QFETCH(QString, goodRow);
    run(m_copy, {badRow, goodRow});

    auto db = attached();
    // A temporary table lives only in this connection's temp schema, so neither file gets it. Its
    // query picks the rows that checkCopyValues examines.
    db->execute(Sql("CREATE TEMP TABLE Chosen (RowId INTEGER)"));
    db->execute(Sql("INSERT INTO temp.Chosen VALUES (11)"));
    // With only 11 chosen, the bad row 10 is not looked at, so the check passes.
    const Outcome good =
        checkCopyValues(*db, QStringLiteral("shared"), table, QStringLiteral("SELECT RowId FROM temp.Chosen"));
    QVERIFY2(good.ok(), qPrintable(good.message()));
    db->execute(Sql("INSERT INTO temp.Chosen VALUES (10)"));
    const Outcome bad =
        checkCopyValues(*db, QStringLiteral("shared"), table, QStringLiteral("SELECT RowId FROM temp.Chosen"));
    // Once 10 is chosen too, the check fails and names row 10 in its message.
    QVERIFY(!bad.ok());
    QVERIFY2(bad.message().contains(QStringLiteral("10")), qPrintable(bad.message()));
    // Without a row query every row of the table is checked, so row 10 is found.
    const Outcome every = checkCopyValues(*db, QStringLiteral("shared"), table);
    QVERIFY(!every.ok());
    QVERIFY(!every.message().isEmpty());
}

QTEST_GUILESS_MAIN(TestCopyCheck)
#include "TestCopyCheck.moc"
