// The data files the build puts into the program folder, as the generator
// makes them. Generated afresh into a folder of the test's own: the copies
// in the program folder are the user's to change (the first login already
// rewrites the administrator's password), so they prove nothing here.

#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "datastore/Money.h"
#include "datastore/Schema.h"
#include "support/TestFiles.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

// A QtTest fixture whose slots run in declaration order. initTestCase runs once first and
// generates both data files into m_folder, and every later slot reads those files. Slots with a
// _data companion run once for each row that the companion adds.
class TestGeneratedFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void blankHoldsTheRequiredContent();
    void filesAreEncrypted_data();
    void filesAreEncrypted();
    void sampleHasEveryTableOfTheSchema();
    void sampleRegistersHaveRowsInEveryState_data();
    void sampleRegistersHaveRowsInEveryState();
    void sampleDealsAreComplete();
    void sampleSaleCommissionsFollowTheSaleWindow();
    void sampleUsersHaveRights();
    void samplePicturesAreRealJpegs();
    void sampleAlertsFallInTheComingWeek();

private:
    // This is only valid after initTestCase has set m_appDir; before that it yields a path
    // relative to the current folder.
    QString blank() const { return m_appDir + QStringLiteral("/Data/Blank"); }
    QString sample() const { return m_appDir + QStringLiteral("/Data/例子数据文件.mdb"); }
    // Collects column 0 of every result row of sql, in row order.
    static QVariantList column(Database &db, const Sql &sql);
    // Reads the first value as an int. An empty result gives an invalid QVariant, so the count
    // reads as 0.
    static int count(Database &db, const Sql &sql) { return column(db, sql).value(0).toInt(); }

    // Holds the whole generated program folder. A QTemporaryDir removes itself by default when the
    // fixture is destroyed, so nothing generated outlives the run.
    QTemporaryDir m_folder;
    // This is empty until initTestCase copies the temporary path into it.
    QString m_appDir;
};

// Steps the prepared statement until step() returns false. Only value(0) is taken, so extra
// selected columns are ignored.
QVariantList TestGeneratedFiles::column(Database &db, const Sql &sql)
{
    QVariantList out;
    auto st = db.prepare(sql);
    while (st->step())
        out << st->value(0);
    return out;
}

void TestGeneratedFiles::initTestCase()
{
    // BRELVANTO_DATAGEN names the generator; by default it is where the
    // build puts it beside the tests.
    QString generator = qEnvironmentVariable("BRELVANTO_DATAGEN");
    if (generator.isEmpty())
        generator = QCoreApplication::applicationDirPath() + QStringLiteral("/../datagen/brelvanto-datagen");
    // The message carries the path that was tried, so a failure shows which generator was looked
    // for.
    QVERIFY2(QFileInfo(generator).isExecutable(), qPrintable(generator));
    QVERIFY(m_folder.isValid());
    m_appDir = m_folder.path();
    QProcess datagen;
    // The generator's stderr goes straight into the test log, while its stdout stays with the
    // QProcess and is never read.
    datagen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The target folder is the generator's only argument, so it lays out Data and Picture beneath
    // m_appDir.
    datagen.start(generator, {m_appDir});
    // This waits up to two minutes. A failed check in initTestCase stops QtTest from running the
    // other slots, so none of them reads missing files.
    QVERIFY(datagen.waitForFinished(120000));
    // A crash and a nonzero exit code are checked separately, so each kind of failure is reported
    // on its own.
    QCOMPARE(datagen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(datagen.exitCode(), 0);
    QVERIFY2(QFileInfo(blank()).isFile(), qPrintable(blank()));
    QVERIFY2(QFileInfo(sample()).isFile(), qPrintable(sample()));
}

void TestGeneratedFiles::blankHoldsTheRequiredContent()
{
    Database db;
    db.open(blank(), test::DataPassword);
    QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{Schema::CurrentBuild});
    // The three settings are concatenated, so one comparison checks all of them; values 1, 1 and 0
    // read as "1,1,0".
    QCOMPARE(column(db, Sql("SELECT ZDSJH || ',' || XSLJ || ',' || CZRZ FROM TbSetings")),
             QVariantList{QStringLiteral("1,1,0")});
    QCOMPARE(column(db, Sql("SELECT ID FROM TbUser")), QVariantList{qint64(1)});
    // COALESCE makes a NULL password and an empty one compare alike.
    QCOMPARE(column(db, Sql("SELECT COALESCE(YHMM, '') FROM TbUser WHERE ID=1")), QVariantList{QString()});
    // User 1 must hold all three resources with every flag set to 1. ORDER BY Sort fixes the order
    // that the list comparison needs.
    QCOMPARE(column(db, Sql("SELECT ZYMC FROM TbRes WHERE YHID=1 AND Sort IN (1,2,3) AND LLQX=1 AND XZQX=1 AND "
                            "XGQX=1 AND SCQX=1 AND DYQX=1 AND DHQX=1 AND GLQX=1 ORDER BY Sort")),
             (QVariantList{QStringLiteral("房屋出租"), QStringLiteral("房屋出售"), QStringLiteral("求租求购")}));
    // Together with the query above, this means user 1's three rows are the only ones in TbRes.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRes")), 3);
    QCOMPARE(column(db, Sql("SELECT ID FROM TbCompanyInfo")), QVariantList{qint64(1)});
    QCOMPARE(column(db, Sql("SELECT ID FROM TbFee ORDER BY ID")), (QVariantList{qint64(2), qint64(3)}));
    // The register tables plus TbLog and TbBranch must be empty.
    for (const QString &table :
         Schema::registerTables() + QStringList{QStringLiteral("TbLog"), QStringLiteral("TbBranch")})
        QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))), 0);
    for (const TableDef &t : Schema::tables())
        QVERIFY2(db.tableExists(t.name), qPrintable(t.name));
}

// Each row gives a path relative to m_appDir and texts known to be stored in that file. None of
// them may appear as plain bytes.
void TestGeneratedFiles::filesAreEncrypted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("storedTexts");
    QTest::newRow("blank") << "/Data/Blank"
                           << QStringList{Schema::CurrentBuild, QStringLiteral("房屋出租"),
                                          QStringLiteral("CREATE TABLE")};
    QTest::newRow("sample") << "/Data/例子数据文件.mdb"
                            << QStringList{QStringLiteral("洛阳市"), QStringLiteral("两室一厅"),
                                           QStringLiteral("admin"), QStringLiteral("fxt0")};
}

void TestGeneratedFiles::filesAreEncrypted()
{
    QFETCH(QString, file);
    QFETCH(QStringList, storedTexts);
    const QString path = m_appDir + file;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // Requiring more than 1 KiB keeps an empty or truncated file from passing the header check
    // below.
    QVERIFY(raw.size() > 1024);
    // An unencrypted SQLite file begins with this header text.
    QVERIFY(!raw.startsWith("SQLite format 3"));
    for (const QString &text : storedTexts)
        QVERIFY2(!raw.contains(text.toUtf8()), qPrintable(text));

    Database db;
    // Two rejected passwords come first, then the right one on the same Database object, so an
    // open that throws must leave the object reusable.
    QVERIFY_THROWS_EXCEPTION(EngineError, db.open(path, QStringLiteral("381958")));
    QVERIFY_THROWS_EXCEPTION(EngineError, db.open(path, QString()));
    db.open(path, test::DataPassword);
    QCOMPARE(db.cipherPageSize(), Database::PageSize);
    // Reading a known row through a bound parameter proves that the decrypted file can actually be
    // queried.
    QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM TbUser WHERE YHXM=?"), {QStringLiteral("admin")})), 1);
}

void TestGeneratedFiles::sampleHasEveryTableOfTheSchema()
{
    Database db;
    db.open(sample(), test::DataPassword);
    QCOMPARE(column(db, Sql("SELECT BBH FROM TbVersion")), QVariantList{Schema::CurrentBuild});
    for (const TableDef &t : Schema::tables()) {
        QVERIFY2(db.tableExists(t.name), qPrintable(t.name));
        QStringList expected;
        for (const ColumnDef &c : t.columns)
            expected << c.name;
        // QStringList comparison is order-sensitive, so the file's columns must match the schema's
        // columns in their declared order.
        QCOMPARE(db.columnNames(t.name), expected);
    }
    // The lookup lists and the single rows a newcomer looks at first.
    for (const char *table : {"TbStyle", "TbDirection", "TbArea", "TbFitment", "TbEquip", "TbAmbience", "TbPropertyId",
                              "TbPropertyType", "TbBank", "TbPayMode", "TbBranch"})
        QVERIFY2(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))) >= 3, table);
    QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM TbStyle WHERE FX=?"), {QStringLiteral("两室一厅")})),
             1);
    // The two TbFee rows, in ID order, hold 2 and 50.
    QCOMPARE(column(db, Sql("SELECT CSZ FROM TbFee ORDER BY ID")), (QVariantList{2.0, 50.0}));
    // Comparing a NULL with '' is never true, so each of the five columns must be non-NULL and
    // non-empty.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbCompanyInfo WHERE ID=1 AND QYMC<>'' AND QYDZ<>'' AND LXDH<>'' "
                           "AND WZ<>'' AND DZYJ<>''")),
             1);
}

void TestGeneratedFiles::sampleRegistersHaveRowsInEveryState_data()
{
    QTest::addColumn<QString>("table");
    // Only rentals and sales carry a ZTW state; the request registers skip that check.
    QTest::addColumn<bool>("hasState");
    QTest::newRow("rentals") << "TbRental" << true;
    QTest::newRow("sales") << "TbSale" << true;
    QTest::newRow("rent requests") << "TbQRental" << false;
    QTest::newRow("buy requests") << "TbQBuy" << false;
}

void TestGeneratedFiles::sampleRegistersHaveRowsInEveryState()
{
    QFETCH(QString, table);
    QFETCH(bool, hasState);
    Database db;
    db.open(sample(), test::DataPassword);
    const int rows = count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    // The row count is the failure message, so a register outside 40 to 80 shows its actual size.
    QVERIFY2(rows >= 40 && rows <= 80, qPrintable(QString::number(rows)));
    // Receipt numbers are unique and in the automatic form; every row has its entering clerk and branch.
    QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(DISTINCT SJH) FROM %1 WHERE length(SJH)=8").arg(table))), rows);
    // LRRQ may not be later than today, and LRR must name a user in the same SSFD as the row.
    QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE LRRQ<=? AND EXISTS "
                                          "(SELECT 1 FROM TbUser U WHERE U.YHXM=A.LRR AND U.SSFD=A.SSFD)")
                               .arg(table),
                           {QDate::currentDate()})),
             rows);
    if (hasState) {
        for (const char *state : {"00", "01", "02"})
            QVERIFY2(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZTW=?").arg(table),
                                   {QString::fromLatin1(state)})) > 0,
                     state);
        // Together with the loop above, ZTW uses exactly the states 00, 01 and 02, each at least
        // once.
        QCOMPARE(count(db, Sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZTW NOT IN ('00','01','02')").arg(table))),
                 0);
    }
}

void TestGeneratedFiles::sampleDealsAreComplete()
{
    Database db;
    db.open(sample(), test::DataPassword);
    // Let houses carry the tenant, the handling clerk and the commission at the sample's rate (50 %).
    const int let = count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE ZTW='01'"));
    // The tolerance absorbs floating-point error: a CZJG of 1500 must store a YJJE of 750. The end
    // date must also fall after the start date.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE ZTW='01' AND CZRXM<>'' AND CZRLXDH<>'' AND SLR<>'' "
                           "AND SLRQ>=LRRQ AND CZJZRQ>CZRQ AND abs(YJJE - CZJG*0.5) < 0.0001 AND YJJE>0")),
             let);
    const int sold = count(db, Sql("SELECT COUNT(*) FROM TbSale WHERE ZTW='01'"));
    // Their commissions: sampleSaleCommissionsFollowTheSaleWindow.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbSale WHERE ZTW='01' AND GMRXM<>'' AND SLR<>'' AND SLRQ>=LRRQ "
                           "AND GMJG>0 AND YJJE>0")),
             sold);
    // Open offers have no deal yet.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE ZTW<>'01' AND (SLR IS NOT NULL OR YJJE<>0)")), 0);
}

void TestGeneratedFiles::sampleSaleCommissionsFollowTheSaleWindow()
{
    Database db;
    db.open(sample(), test::DataPassword);
    // The rate is the TbFee row 2 value. A zero rate would make every stored zero commission
    // match, so it is rejected first.
    const Money rate = Money::fromDouble(column(db, Sql("SELECT CSZ FROM TbFee WHERE ID=2")).value(0).toDouble());
    QVERIFY(!rate.isZero());
    // Ordering by ID makes the first failing receipt the same on every run.
    auto st = db.prepare(Sql("SELECT SJH, ZTW, SJ, GMJG, YJJE FROM TbSale ORDER BY ID"));
    int sold = 0, talkedDown = 0;
    while (st->step()) {
        const QString receipt = st->value(0).toString();
        const Money asking = Money::fromDouble(st->value(2).toDouble());
        const Money paid = Money::fromDouble(st->value(3).toDouble());
        const Money stored = Money::fromDouble(st->value(4).toDouble());
        // Unsold rows must carry no price and no commission.
        if (st->value(1).toString() != QLatin1String("01")) {
            QVERIFY2(paid.isZero() && stored.isZero(), qPrintable(receipt));
            continue;
        }
        ++sold;
        // 房屋出售 copies the asking price and keeps four decimals; a price
        // typed over it gives the commission in cents.
        const bool typed = paid != asking;
        // The bool adds 1 for each sale whose price differs from the asking price.
        talkedDown += typed;
        QVERIFY2(paid <= asking, qPrintable(receipt));
        // The commission is recomputed with the same rule, at 4 places when the price was copied
        // and 2 when it was typed.
        QVERIFY2(stored == commission(paid, rate, typed ? 2 : 4),
                 qPrintable(receipt + QLatin1Char(' ') + stored.toString()));
    }
    QVERIFY(sold > 0);
    // Both ways of reaching the price occur.
    QVERIFY(talkedDown > 0 && talkedDown < sold);
}

void TestGeneratedFiles::sampleUsersHaveRights()
{
    Database db;
    db.open(sample(), test::DataPassword);
    QCOMPARE(column(db, Sql("SELECT YHXM || '/' || COALESCE(YHMM, '') FROM TbUser WHERE ID=1")),
             QVariantList{QStringLiteral("admin/")});
    const int users = count(db, Sql("SELECT COUNT(*) FROM TbUser"));
    QVERIFY(users >= 3);
    // With 4 users there must be 12 TbRes rows. The next query requires 3 distinct Sort values per
    // user, so no user has a duplicate Sort.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRes")), users * 3);
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbUser U WHERE (SELECT COUNT(DISTINCT Sort) FROM TbRes R "
                           "WHERE R.YHID=U.ID) = 3")),
             users);
    QVERIFY(count(db, Sql("SELECT COUNT(DISTINCT SSFD) FROM TbUser")) >= 2);
    // Every SSFD must name an existing TbBranch FDMC.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbUser WHERE SSFD NOT IN (SELECT FDMC FROM TbBranch)")), 0);
    // Not everybody may do everything.
    QVERIFY(count(db, Sql("SELECT COUNT(*) FROM TbRes WHERE GLQX=0")) > 0);
    QVERIFY(count(db, Sql("SELECT COUNT(*) FROM TbRes WHERE DHQX=0")) > 0);
}

void TestGeneratedFiles::samplePicturesAreRealJpegs()
{
    Database db;
    db.open(sample(), test::DataPassword);
    QSet<QString> names;
    // FXT holds comma-separated file names. A set gathers them so that a picture shared by several
    // rows is checked once; "a,b" yields two names.
    for (const char *table : {"TbRental", "TbSale"}) {
        const QVariantList lists =
            column(db, Sql(QStringLiteral("SELECT FXT FROM %1 WHERE FXT<>''").arg(QLatin1String(table))));
        QVERIFY2(!lists.isEmpty(), table);
        for (const QVariant &list : lists)
            for (const QString &name : list.toString().split(QLatin1Char(',')))
                names << name;
    }
    QVERIFY(names.size() >= 3);
    for (const QString &name : names) {
        const QString path = m_appDir + QStringLiteral("/Picture/") + name;
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        // FF D8 FF is the JPEG start-of-image marker followed by the start of the next marker.
        QVERIFY(f.read(3) == QByteArray("\xFF\xD8\xFF", 3));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // Decoding the whole image, not only the header, catches a file that is truncated after
        // its first bytes.
        QVERIFY(image.width() >= 320 && image.height() >= 240);
    }
}

void TestGeneratedFiles::sampleAlertsFallInTheComingWeek()
{
    Database db;
    db.open(sample(), test::DataPassword);
    // Counted from the day the file was made (its version date), today when built today.
    const QDate made = QDate::fromString(column(db, Sql("SELECT FBRQ FROM TbVersion")).value(0).toString(),
                                         QStringLiteral("yyyy-MM-dd"));
    QVERIFY(made.isValid());
    // Both bounds are inclusive, so the window spans eight days, from day D to day D+7.
    const int due =
        count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE ZTW='01' AND GZBJBZ=1 AND GZBJRQ>=? AND GZBJRQ<=?",
                      {made, made.addDays(7)}));
    QVERIFY2(due >= 3, qPrintable(QString::number(due)));
    // Exactly one alert falls on the version date itself.
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE ZTW='01' AND GZBJBZ=1 AND GZBJRQ=?", {made})), 1);
    // Alerts exist only on let houses, and later ones too (they are not due yet).
    QCOMPARE(count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE GZBJBZ=1 AND ZTW<>'01'")), 0);
    // Alerts also exist after the window, so the sample covers alerts that are not yet due.
    QVERIFY(count(db, Sql("SELECT COUNT(*) FROM TbRental WHERE GZBJBZ=1 AND GZBJRQ>?", {made.addDays(7)})) > 0);
}

// Builds a main() around a QCoreApplication, so the test needs no GUI application.
QTEST_GUILESS_MAIN(TestGeneratedFiles)
#include "TestGeneratedFiles.moc"
