/*
 * Tests how ConditionBuilder turns caption|field|comparison|value rows and a state number into SQL
 * over the rental table. The shared fixture is a blank database file holding five houses with
 * awkward values. The tests check the comparisons each field type offers, which houses each
 * condition finds, the fault message and row for bad input, that typed text travels only as bound
 * values, and that the state test is kept out of index lookups. Field types come from the opened
 * base statement, so conditions are typed exactly as the search window would type them.
 */
#include "datastore/DataSet.h"
#include "search/ConditionBuilder.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

namespace {

// The rental search's own statement: every column and the state as text.
const Sql RentalBase(QStringLiteral(
    "SELECT A.*,CASE A.ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END "
    "AS ZTW_TXT FROM TbRental AS A"));

// A condition row as a test writes it: caption|field|comparison|value.
struct RowText {
    const char *caption;
    const char *field;
    const char *comparison;
    const char *value;
};

} // namespace

// Registering the list type lets QTest carry a whole set of condition rows in one data column.
Q_DECLARE_METATYPE(QList<RowText>)

class TestConditionBuilder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void pickListsFollowTheFieldType_data();
    void pickListsFollowTheFieldType();
    void rowsFindExactlyTheirHouses_data();
    void rowsFindExactlyTheirHouses();
    void faultsNameTheirRow_data();
    void faultsNameTheirRow();
    void userTextNeverEntersTheStatement();
    void stateIsNeverLookedUpInAnIndex();

private:
    QVector<ConditionRow> rows(const QList<RowText> &texts) const;
    QStringList receiptsOf(const Sql &statement) const;

    QTemporaryDir m_dir;
    Database m_db;
    QHash<QString, FieldType> m_types;
};

void TestConditionBuilder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The non-ASCII file name also exercises opening a database whose path is not plain ASCII.
    const QString file = m_dir.filePath(QStringLiteral("条件.mdb"));
    test::makeBlankFile(file);
    m_db.open(file, test::DataPassword);
    // Awkward values on purpose: the LIKE wildcards, the escape character, a
    // quote, a time of day on a range's last day, an empty floor and flag.
    const char *insert = "INSERT INTO TbRental (SJH,QY,DGDZ,JZMJ,LC,ZJ,LRRQ,ZTW,GZBJBZ) VALUES (?,?,?,?,?,?,?,?,?)";
    // R4 has no floor and R5 has no district or flag, so the "not equal" and "no" cases show how
    // nulls are treated; R2's rent of 2999.99 and R4's area of 120.5 sit just inside and just
    // outside range ends.
    const QList<QVariantList> houses{
        {"R1", "城东", "人民路50%折扣", 80, 3, 1200, "2024-03-01", "00", 0},
        {"R2", "城东新区", "和平_里", 100, 5, 2999.99, "2024-03-15 18:30:00", "01", 0},
        {"R3", "城西", "解放\\路 \"引号\"", 120, 12, 3000, "2024-03-31", "00", 0},
        {"R4", "城北", "人民路 8号", 120.5, QVariant(), 5000, "2024-04-01", "02", 1},
        {"R5", QVariant(), "中山路", 60, 1, 800, "2024-02-29 00:00:00", "00", QVariant()},
    };
    for (const QVariantList &h : houses)
        m_db.execute(Sql(QString::fromLatin1(insert), h));
    DataSet q(&m_db);
    q.setSql(RentalBase);
    q.open();
    // Names are upper-cased here and again in rows(), so a field written in any case in a test row
    // finds its type.
    for (const FieldInfo &f : q.fields())
        m_types.insert(f.name.toUpper(), f.type);
}

void TestConditionBuilder::cleanupTestCase()
{
    m_db.close();
}

QVector<ConditionRow> TestConditionBuilder::rows(const QList<RowText> &texts) const
{
    QVector<ConditionRow> out;
    for (const RowText &t : texts) {
        ConditionRow r;
        r.caption = QString::fromUtf8(t.caption);
        r.field = QString::fromLatin1(t.field);
        // A field missing from the base statement becomes FieldType::Unknown, which offers no
        // comparisons.
        r.type = m_types.value(r.field.toUpper(), FieldType::Unknown);
        // The comparison is parsed from its displayed text, so an empty string gives the "no
        // comparison chosen" value that value-only rows and ranges rely on.
        r.comparison = ConditionBuilder::comparisonOfText(QString::fromUtf8(t.comparison));
        r.value = QString::fromUtf8(t.value);
        out << r;
    }
    return out;
}

QStringList TestConditionBuilder::receiptsOf(const Sql &statement) const
{
    // The statement is prepared from its own text and values, with "SJH" passed as the third Sql
    // argument; the expected lists below are in receipt-number order.
    auto st = const_cast<Database &>(m_db).prepare(Sql(statement.text, statement.values, QStringLiteral("SJH")));
    int sjh = 0;
    // The loop looks for the SJH column by name, starting at column 0; the A.* in every base
    // tested includes it.
    while (st->columnName(sjh) != QLatin1String("SJH"))
        ++sjh;
    QStringList out;
    while (st->step())
        out << st->value(sjh).toString();
    return out;
}

void TestConditionBuilder::pickListsFollowTheFieldType_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("comparisons");
    // Text fields offer equality, inequality and containment, while money, integer and date fields
    // offer the six ordered comparisons instead of containment.
    const QStringList text{"等于", "不等于", "包含有"};
    const QStringList ordered{"等于", "不等于", "大于等于", "大于", "小于", "小于等于"};
    QTest::newRow("text") << "QY" << text;
    QTest::newRow("money") << "JZMJ" << ordered;
    QTest::newRow("integer") << "LC" << ordered;
    QTest::newRow("date") << "LRRQ" << ordered;
    // A yes/no field offers only equal and not equal.
    QTest::newRow("yes/no") << "GZBJBZ" << QStringList{"等于", "不等于"};
}

void TestConditionBuilder::pickListsFollowTheFieldType()
{
    QFETCH(QString, field);
    QFETCH(QStringList, comparisons);
    QCOMPARE(ConditionBuilder::comparisonTextsFor(m_types.value(field)), comparisons);
    QCOMPARE(ConditionBuilder::comparisonTextsFor(FieldType::Unknown), QStringList());
    // District values come from TbArea; a field with no pick list, such as area, gets an empty
    // statement text.
    QCOMPARE(ConditionBuilder::valueChoicesStatement(QStringLiteral("QY")).text,
             QStringLiteral("SELECT QY AS TXT FROM TbArea"));
    QVERIFY(ConditionBuilder::valueChoicesStatement(QStringLiteral("JZMJ")).text.isEmpty());
}

void TestConditionBuilder::rowsFindExactlyTheirHouses_data()
{
    QTest::addColumn<QList<RowText>>("conditions");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("found");
    using L = QList<RowText>;
    auto add = [](const char *name, L rows, int state, QStringList found) {
        QTest::newRow(name) << rows << state << found;
    };
    // A value made only of spaces counts as unfilled, so the row adds nothing and state 0 applies
    // no state filter.
    add("nothing filled, all states", {{"区域", "QY", "等于", "  "}}, 0, {"R1", "R2", "R3", "R4", "R5"});
    // State 1 keeps the '00' houses, which is why R1, R3 and R5 are found.
    add("nothing filled, a state", {}, 1, {"R1", "R3", "R5"});
    add("text equal", {{"区域", "QY", "等于", "城东"}}, 0, {"R1"});
    // R5, whose district is null, is not found, so "not equal" does not match nulls.
    add("text not equal", {{"区域", "QY", "不等于", "城东"}}, 0, {"R2", "R3", "R4"});
    add("text contains", {{"区域", "QY", "包含有", "城东"}}, 0, {"R1", "R2"});
    // The %, _ and backslash are searched as literal characters, so each one finds only the single
    // address that contains it.
    add("contains a percent sign", {{"房屋地址", "DGDZ", "包含有", "%"}}, 0, {"R1"});
    add("contains an underscore", {{"房屋地址", "DGDZ", "包含有", "_"}}, 0, {"R2"});
    add("contains the escape character", {{"房屋地址", "DGDZ", "包含有", "\\"}}, 0, {"R3"});
    add("contains a quote", {{"房屋地址", "DGDZ", "包含有", "\"引号\""}}, 0, {"R3"});
    add("a text with a space is one value", {{"房屋地址", "DGDZ", "等于", "人民路 8号"}}, 0, {"R4"});
    add("money equal", {{"建筑面积", "JZMJ", "等于", "120"}}, 0, {"R3"});
    add("money not equal", {{"建筑面积", "JZMJ", "不等于", "120"}}, 0, {"R1", "R2", "R4", "R5"});
    add("money at least", {{"建筑面积", "JZMJ", "大于等于", "100"}}, 0, {"R2", "R3", "R4"});
    add("money greater", {{"建筑面积", "JZMJ", "大于", "100"}}, 0, {"R3", "R4"});
    add("money less", {{"建筑面积", "JZMJ", "小于", "100"}}, 0, {"R1", "R5"});
    add("money at most", {{"建筑面积", "JZMJ", "小于等于", "100"}}, 0, {"R1", "R2", "R5"});
    // A value with no comparison and two numbers is an inclusive range: 80 and 120 take in R1
    // (80), R2 (100) and R3 (120), but not R4 (120.5).
    add("money range, both ends in", {{"建筑面积", "JZMJ", "", "80 120"}}, 0, {"R1", "R2", "R3"});
    // Surrounding and repeated spaces are dropped, and two values make a range even though
    // equality was chosen, so 2999.99 to 3000 finds R2 and R3.
    add("range ignores the comparison", {{"租金", "ZJ", "等于", " 2999.99   3000 "}}, 0, {"R2", "R3"});
    // A range whose low end comes second is not swapped, so nothing falls between 120 and 80.
    add("range the wrong way round", {{"建筑面积", "JZMJ", "", "120 80"}}, 0, {});
    add("integer range", {{"楼层", "LC", "", "3 5"}}, 0, {"R1", "R2"});
    add("integer greater", {{"楼层", "LC", "大于", "5"}}, 0, {"R3"});
    // Equality on a date covers the whole day, so R2, entered at 18:30 on the 15th, matches.
    add("date equal takes in a time of day", {{"录入日期", "LRRQ", "等于", "2024-03-15"}}, 0, {"R2"});
    // A month written without its leading zero is still read as the same date.
    add("date not equal", {{"录入日期", "LRRQ", "不等于", "2024-3-15"}}, 0, {"R1", "R3", "R4", "R5"});
    add("date at least", {{"录入日期", "LRRQ", "大于等于", "2024-03-15"}}, 0, {"R2", "R3", "R4"});
    add("date greater", {{"录入日期", "LRRQ", "大于", "2024-03-15"}}, 0, {"R3", "R4"});
    add("date less", {{"录入日期", "LRRQ", "小于", "2024-03-15"}}, 0, {"R1", "R5"});
    // "At most" runs to the end of the day, so it includes R2's evening entry.
    add("date at most takes in the whole day", {{"录入日期", "LRRQ", "小于等于", "2024-03-15"}}, 0, {"R1", "R2", "R5"});
    add("date range, a time on the last day is in", {{"录入日期", "LRRQ", "", "2024-03-01 2024-03-15"}}, 0,
        {"R1", "R2"});
    // The range 2024-2-29 to 2024-3-1 takes in R5 at midnight on the leap day and R1 on the next
    // day.
    add("date range across a leap day", {{"录入日期", "LRRQ", "大于", "2024-2-29 2024-3-1"}}, 0, {"R1", "R5"});
    // A date followed by a time stays a single value rather than being split at the space into a
    // range.
    add("a date with its time is one day", {{"录入日期", "LRRQ", "等于", "2024-03-15 08:00"}}, 0, {"R2"});
    add("yes", {{"跟踪报警标志", "GZBJBZ", "等于", "是"}}, 0, {"R4"});
    // "No" also matches R5, whose flag is null.
    add("no takes in an empty flag", {{"跟踪报警标志", "GZBJBZ", "等于", "否"}}, 0, {"R1", "R2", "R3", "R5"});
    // Conditions are joined with AND: the area range gives R1 to R3, district containment keeps
    // all three, the date limit keeps all three, and state 1 drops R2.
    add("three conditions and a state",
        {{"建筑面积", "JZMJ", "", "80 120"},
         {"区域", "QY", "包含有", "城"},
         {"录入日期", "LRRQ", "小于等于", "2024-03-31"}},
        1, {"R1", "R3"});
    // A row with neither comparison nor value is skipped without a fault, so state 2 alone gives
    // the '01' house.
    add("the let state alone", {{"区域", "QY", "", ""}}, 2, {"R2"});
    // State 3 selects R4, the only '02' house, but its null floor fails "greater than 1", so
    // nothing is found.
    add("the voided state with a condition", {{"楼层", "LC", "大于", "1"}}, 3, {});
}

void TestConditionBuilder::rowsFindExactlyTheirHouses()
{
    QFETCH(QList<RowText>, conditions);
    QFETCH(int, state);
    QFETCH(QStringList, found);
    const ConditionBuilder::Built r = ConditionBuilder::statement(RentalBase, rows(conditions), state);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(receiptsOf(r.sql), found);
}

void TestConditionBuilder::faultsNameTheirRow_data()
{
    QTest::addColumn<QList<RowText>>("conditions");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("a value without a comparison")
        << QList<RowText>{{"区域", "QY", "等于", "城东"}, {"建筑面积", "JZMJ", "", "80"}} << 1
        << "“建筑面积”还没有选择查找条件，请在“查找条件”中选择。";
    QTest::newRow("not an amount") << QList<RowText>{{"租金", "ZJ", "大于", "三千"}} << 0
                                   << "“租金”输入不正确：“三千”不是金额。";
    QTest::newRow("not a whole number") << QList<RowText>{{"楼层", "LC", "等于", "3.5"}} << 0
                                        << "“楼层”输入不正确：“3.5”不是整数。";
    QTest::newRow("a bad date") << QList<RowText>{{"录入日期", "LRRQ", "等于", "2024-02-30"}} << 0
                                << "“录入日期”日期输入不正确：“2024-02-30”，请按 yyyy-MM-dd 输入。";
    // In a range each end is checked on its own, and the message quotes the end that failed.
    QTest::newRow("a bad end of a date range") << QList<RowText>{{"录入日期", "LRRQ", "", "2024-03-01 2024-13-01"}} << 0
                                               << "“录入日期”日期输入不正确：“2024-13-01”，请按 yyyy-MM-dd 输入。";
    QTest::newRow("a bad end of a range")
        << QList<RowText>{{"建筑面积", "JZMJ", "", "80 约120"}} << 0 << "“建筑面积”输入不正确：“约120”不是金额。";
    // A range takes exactly two values, so three values gives a fault instead of a guess.
    QTest::newRow("three values") << QList<RowText>{{"建筑面积", "JZMJ", "", "80 100 120"}} << 0
                                  << "“建筑面积”的查找范围应是两个值，中间用一个空格分开，如：80 120。";
    QTest::newRow("a comparison the type does not offer") << QList<RowText>{{"建筑面积", "JZMJ", "包含有", "80"}} << 0
                                                          << "“建筑面积”不能按“包含有”查找，请重新选择查找条件。";
    QTest::newRow("not yes or no") << QList<RowText>{{"跟踪报警标志", "GZBJBZ", "等于", "也许"}} << 0
                                   << "“跟踪报警标志”输入不正确：“也许”不是“是”或“否”。";
}

void TestConditionBuilder::faultsNameTheirRow()
{
    QFETCH(QList<RowText>, conditions);
    QFETCH(int, row);
    QFETCH(QString, message);
    const ConditionBuilder::Built r = ConditionBuilder::statement(RentalBase, rows(conditions), 1);
    QVERIFY(!r.ok());
    QCOMPARE(r.message(), message);
    QCOMPARE(r.faultRow, row);
    // A failed build returns no statement text at all, not a partial one.
    QVERIFY(r.sql.text.isEmpty());
}

void TestConditionBuilder::stateIsNeverLookedUpInAnIndex()
{
    // A state is a tenth of the register or more: counting it through the
    // state indexes (with the rent after it, too) is slower than reading the
    // rows. The rent and area conditions with each state, as a clerk fills them.
    const QVector<ConditionRow> r = rows({{"租金", "ZJ", "大于等于", "1000"}, {"建筑面积", "JZMJ", "", "80 120"}});
    for (int state = 1; state <= 3; ++state) {
        const ConditionBuilder::Built out = ConditionBuilder::statement(RentalBase, r, state);
        QVERIFY(out.ok());
        // The count wraps the built statement the way a count of the search result would; column 3
        // of SQLite's EXPLAIN QUERY PLAN output is the detail text.
        auto st = m_db.prepare(
            Sql(QStringLiteral("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM (%1)").arg(out.sql.text), out.sql.values));
        QStringList plan;
        while (st->step())
            plan << st->value(3).toString();
        // The state is compared as +ZTW, and the unary plus keeps SQLite from using an index on
        // that column, so no plan line names it.
        QVERIFY2(!plan.join(QLatin1Char('\n')).contains(QLatin1String("ZTW")),
                 qPrintable(plan.join(QLatin1Char('\n'))));
    }
    // The rent and area conditions with state 1 still find the right houses: R1 (1200, 80) and R3
    // (3000, 120); R5's rent of 800 fails.
    QCOMPARE(receiptsOf(ConditionBuilder::statement(RentalBase, r, 1).sql), (QStringList{"R1", "R3"}));
}

void TestConditionBuilder::userTextNeverEntersTheStatement()
{
    // The typed text contains a quote, a statement separator and a comment marker.
    const QString typed = QStringLiteral("城东\"); DROP TABLE TbRental; --");
    QVector<ConditionRow> r = rows({{"区域", "QY", "等于", ""}, {"楼层", "LC", "", "3 5"}});
    r[0].value = typed;
    const ConditionBuilder::Built out = ConditionBuilder::statement(RentalBase, r, 1);
    QVERIFY(out.ok());
    QVERIFY(!out.sql.text.contains(typed));
    // Only placeholders appear; the typed district, the range ends and the state code all go into
    // the value list, in the order of the clause.
    QCOMPARE(out.sql.text, RentalBase.text + QStringLiteral(" WHERE QY=? AND +LC>=? AND +LC<=? AND +ZTW=?"));
    QCOMPARE(out.sql.values, (QVariantList{typed, 3, 5, QStringLiteral("00")}));
    // No district equals the typed text, so nothing is found, and the table still exists
    // afterwards.
    QCOMPARE(receiptsOf(out.sql), QStringList());
    QVERIFY(m_db.tableExists(QStringLiteral("TbRental")));
    // The clause a search window appends to its base, and a base with a condition of its own.
    QCOMPARE(ConditionBuilder::where(r, 1).sql.text, QStringLiteral(" WHERE QY=? AND +LC>=? AND +LC<=? AND +ZTW=?"));
    // With no rows and state 0, where() gives empty text, so a caller can append it
    // unconditionally.
    QCOMPARE(ConditionBuilder::where({}, 0).sql.text, QString());
    const Sql own(QStringLiteral("SELECT * FROM TbRental WHERE ZTW<>?"), {QStringLiteral("02")});
    const ConditionBuilder::Built narrowed = ConditionBuilder::statement(own, rows({{"楼层", "LC", "", "3 5"}}), 0);
    // A base that already has WHERE gets its extra conditions joined with AND; its own ZTW<>'02'
    // bound value stays in place and excludes R4.
    QCOMPARE(narrowed.sql.text, own.text + QStringLiteral(" AND +LC>=? AND +LC<=?"));
    QCOMPARE(receiptsOf(narrowed.sql), (QStringList{"R1", "R2"}));
}

QTEST_GUILESS_MAIN(TestConditionBuilder)
#include "TestConditionBuilder.moc"
