/*
 * Checks the SQL built by matchScoreSql against real engine evaluation. Each data row writes one
 * request into TbQRental, builds five criteria (three numeric, two text) with their default
 * tolerances and the row's weights, then selects the score and the missed-names expressions for
 * that request. The blank data file is created once in initTestCase and shared by every row, which
 * is why each row first clears the table. With five equal weights each criterion is worth 20
 * points, and a numeric one short by part of its tolerance earns that part's share.
 */
#include "datastore/Engine.h"
#include "datastore/MatchScore.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

/// The match score as the engine computes it, pair by pair: each
/// criterion, each tolerance and its edges, weights, and what counts.
class TestMatchScore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scoreOfAPair_data();
    void scoreOfAPair();
    void defaultTolerances();

private:
    // Declared before m_db so it is destroyed after it, and the database closes before its folder
    // is removed.
    QTemporaryDir m_dir;
    Database m_db;
};

namespace {

/// A house for rent matched against requests to rent (or, at most, the
/// other way round): 租金, 建筑面积, 楼层 by number, 区域 and 房型 by text.
QList<MatchCriterion> criteria(MatchCriterion::Kind numbers, const QList<int> &weights)
{
    QList<MatchCriterion> list = {
        {QStringLiteral("租金"), QStringLiteral("ZJ"), numbers},
        {QStringLiteral("建筑面积"), QStringLiteral("JZMJ"), numbers},
        {QStringLiteral("楼层"), QStringLiteral("LC"), numbers},
        {QStringLiteral("区域"), QStringLiteral("QY"), MatchCriterion::Kind::Contains},
        {QStringLiteral("房型"), QStringLiteral("FX"), MatchCriterion::Kind::Contains},
    };
    for (int i = 0; i < list.size(); ++i) {
        applyDefaultTolerance(list[i]);
        // A missing weight defaults to 1, so an empty list gives equal weights.
        list[i].weight = weights.value(i, 1);
    }
    return list;
}

} // namespace

void TestMatchScore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("配对.mdb"));
    test::makeBlankFile(file);
    m_db.open(file, test::DataPassword);
}

void TestMatchScore::scoreOfAPair_data()
{
    QTest::addColumn<bool>("atMost");
    QTest::addColumn<QList<int>>("weights");
    QTest::addColumn<QVariantList>("searched"); ///< 租金, 建筑面积, 楼层, 区域, 房型 of the searched row
    QTest::addColumn<QVariantMap>("matched");   ///< the matched row, over the one that fits whole
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("missed");

    // Scores follow from each criterion's share. Rent of 1425 against a searched 1500 with 10 %
    // tolerance (150) is 75 short, half the tolerance, so it earns 10 of 20 and the score is 90.
    // With a rent weight of 3 and it missed, 4/7 of 100 rounds to 57.
    const QList<int> even = {1, 1, 1, 1, 1};
    auto row = [](const char *tag, const QVariantMap &changes, int score, const char *missed, bool atMost = false,
                  const QList<int> &weights = {1, 1, 1, 1, 1},
                  const QVariantList &searched = {1500.0, 80.0, 5, QStringLiteral("西工区"), QStringLiteral("两室")}) {
        QTest::newRow(tag) << atMost << weights << searched << changes << score << QString::fromUtf8(missed);
    };
    row("everything holds", {}, 100, "");
    row("rent exactly the offer's", {{QStringLiteral("ZJ"), 1500.0}}, 100, "");
    row("rent half the tolerance short", {{QStringLiteral("ZJ"), 1425.0}}, 90, "租金");
    row("rent a cent short is not whole", {{QStringLiteral("ZJ"), 1499.99}}, 99, "租金");
    row("rent at the tolerance's edge", {{QStringLiteral("ZJ"), 1350.0}}, 80, "租金");
    row("rent past the tolerance", {{QStringLiteral("ZJ"), 1000.0}}, 80, "租金");
    row("no rent", {{QStringLiteral("ZJ"), QVariant()}}, 80, "租金");
    row("area within 15 %", {{QStringLiteral("JZMJ"), 74.0}}, 90, "建筑面积");
    row("floor one short of two", {{QStringLiteral("LC"), 4}}, 90, "楼层");
    row("floor two short", {{QStringLiteral("LC"), 3}}, 80, "楼层");
    row("district another", {{QStringLiteral("QY"), QStringLiteral("老城区")}}, 80, "区域");
    row("district and layout missed, in the list's order",
        {{QStringLiteral("FX"), QStringLiteral("一室")}, {QStringLiteral("QY"), QString()}}, 60, "区域、房型");
    row("everything missed",
        {{QStringLiteral("ZJ"), 1.0},
         {QStringLiteral("JZMJ"), 1.0},
         {QStringLiteral("LC"), 1},
         {QStringLiteral("QY"), QStringLiteral("甲")},
         {QStringLiteral("FX"), QStringLiteral("乙")}},
        0, "租金、建筑面积、楼层、区域、房型");
    // An empty searched value drops that criterion from both the score and the total.
    row("an empty searched district does not count", {{QStringLiteral("QY"), QStringLiteral("老城区")}}, 100, "", false,
        even, {1500.0, 80.0, 5, QString(), QStringLiteral("两室")});
    row("nothing searched counts", {}, 100, "", false, even,
        {QVariant(), QVariant(), QVariant(), QString(), QString()});
    row("weighted rent missed", {{QStringLiteral("ZJ"), 1000.0}}, 57, "租金", false, {3, 1, 1, 1, 1});
    row("a weight of 0 leaves the criterion out", {{QStringLiteral("ZJ"), 1000.0}}, 100, "", false, {0, 1, 1, 1, 1});
    row("at most: rent within the tolerance above", {{QStringLiteral("ZJ"), 1575.0}}, 90, "租金", true);
    row("at most: a smaller house fits", {{QStringLiteral("JZMJ"), 60.0}, {QStringLiteral("ZJ"), 900.0}}, 100, "",
        true);
    // "室_" would match 两室一厅 as a pattern; taken literally it does not.
    row("text with the pattern characters is taken literally", {}, 80, "房型", false, even,
        {1500.0, 80.0, 5, QStringLiteral("西工区"), QStringLiteral("室_")});
}

void TestMatchScore::scoreOfAPair()
{
    QFETCH(bool, atMost);
    QFETCH(QList<int>, weights);
    QFETCH(QVariantList, searched);
    QFETCH(QVariantMap, matched);
    QFETCH(int, score);
    QFETCH(QString, missed);

    // The request that fits the offer whole, changed as the case says.
    QVariantMap row = {{QStringLiteral("ZJ"), atMost ? 1500.0 : 2000.0},
                       {QStringLiteral("JZMJ"), atMost ? 80.0 : 90.0},
                       {QStringLiteral("LC"), 5},
                       {QStringLiteral("QY"), QStringLiteral("洛阳市西工区")},
                       {QStringLiteral("FX"), QStringLiteral("两室一厅")}};
    for (auto it = matched.cbegin(); it != matched.cend(); ++it)
        row[it.key()] = it.value();
    // The file is shared by all rows, so the single request must be the only one in the table.
    m_db.execute(Sql("DELETE FROM TbQRental"));
    m_db.execute(
        Sql("INSERT INTO TbQRental (SJH, ZJ, JZMJ, LC, QY, FX) VALUES ('1',?,?,?,?,?)",
            {row.value(QStringLiteral("ZJ")), row.value(QStringLiteral("JZMJ")), row.value(QStringLiteral("LC")),
             row.value(QStringLiteral("QY")), row.value(QStringLiteral("FX"))}));

    const MatchScoreSql sql = matchScoreSql(
        criteria(atMost ? MatchCriterion::Kind::AtMost : MatchCriterion::Kind::AtLeast, weights), searched);
    // The score and missed expressions carry placeholders, which are bound to sql.values in order.
    auto st = m_db.prepare(Sql(QStringLiteral("SELECT %1, %2 FROM TbQRental").arg(sql.score, sql.missed), sql.values));
    QVERIFY(st->step());
    QCOMPARE(st->value(0).toInt(), score);
    QCOMPARE(st->value(1).toString(), missed);
}

void TestMatchScore::defaultTolerances()
{
    const QList<MatchCriterion> list = criteria(MatchCriterion::Kind::AtLeast, {});
    // Rent has a relative tolerance of 10 % and area 15 %; floor has an absolute tolerance of 2
    // floors; text criteria have none.
    QCOMPARE(list.at(0).tolerance, 0.10);
    QVERIFY(!list.at(0).absolute);
    QCOMPARE(list.at(1).tolerance, 0.15);
    QCOMPARE(list.at(2).tolerance, 2.0);
    QVERIFY(list.at(2).absolute);
    QCOMPARE(list.at(3).tolerance, 0.0);
}

QTEST_GUILESS_MAIN(TestMatchScore)
#include "TestMatchScore.moc"
