/*
 * Unit tests of LoanCalc's three calculations: schedule builds an amortisation table of Money
 * rows, loanSum gives the sum that a run of payments repays, and paymentCount gives how many
 * payments repay a sum. The schedule is checked against fixed cents, against a golden text file
 * shared with the window test, and by reconciling every row. Unusable terms must give a failed
 * Result with the invalid-input message. loanSum and paymentCount are compared with reference
 * values worked out separately to many digits.
 */
#include "support/GoldenFile.h"
#include "tools/LoanCalc.h"

#include <QTest>

using namespace brel;

// Lets QFETCH carry a std::optional<int>, where an empty value means a failure is expected instead
// of a count.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

Money yuan(const char *text)
{
    // The parse result is dereferenced unchecked, so only literals known to parse may be passed.
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

class TestLoanCalc : public QObject {
    Q_OBJECT
private slots:
    void exampleTable();
    void halfCentsRoundToEven_data();
    void halfCentsRoundToEven();
    void zeroSumGivesOneRowOfZeros();
    void tableReconciles_data();
    void tableReconciles();
    void unusableTerms_data();
    void unusableTerms();
    void loanSum_data();
    void loanSum();
    void paymentCount_data();
    void paymentCount();
};

// 100000 yuan at 6 % over 12 months, monthly: i = 0.005.
void TestLoanCalc::exampleTable()
{
    // Arguments are sum, annual rate in percent, term in months and payments per month. The
    // payment is 100000 × 0.005 / (1 − 1.005^−12) = 500 / 0.0580947 ≈ 8606.64.
    const auto s = LoanCalc::schedule(yuan("100000"), 6, 12, 1);
    QVERIFY(s);
    QCOMPARE(s->payment, yuan("8606.64"));
    QCOMPARE(s->rows.size(), 12);
    const LoanCalc::Row &first = s->rows.first();
    QCOMPARE(first.period, 1);
    QCOMPARE(first.balance, yuan("91893.36"));
    // Row 1: interest 100000 × 0.005 = 500.00, principal 8606.64 − 500.00 = 8106.64, balance
    // 100000 − 8106.64 = 91893.36.
    QCOMPARE(first.interest, yuan("500.00"));
    QCOMPARE(first.interestSoFar, yuan("500.00"));
    QCOMPARE(first.principal, yuan("8106.64"));
    QCOMPARE(first.principalSoFar, yuan("8106.64"));
    QCOMPARE(s->rows.last().balance, Money());
    // The last row clears the remaining 8563.87, whose interest rounds to 42.82. The final payment
    // is therefore 8563.87 + 42.82 = 8606.69, and the total is 11 × 8606.64 + 8606.69 = 103279.73.
    QCOMPARE(s->rows.last().interest, yuan("42.82"));
    QCOMPARE(s->lastPayment, yuan("8606.69"));
    QCOMPARE(s->totalPaid, yuan("103279.73"));
    QCOMPARE(s->interestTotal(), yuan("3279.73"));

    // Lines are joined with a final newline to match the golden file byte for byte; the window
    // test compares its table with the same file.
    const QByteArray text = (s->lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    const QString diff = test::compareWithGolden(QStringLiteral("loan-schedule.txt"), text);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// One payment of 1 yuan plus interest: the payment and the interest fall
// exactly on half a cent, and half a cent goes to the even cent.
void TestLoanCalc::halfCentsRoundToEven_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<Money>("payment");
    QTest::addColumn<Money>("interest");
    // At 6 % monthly i is 0.005, so 1 yuan earns exactly half a cent: 0.005 goes to 0.00 and 1.005
    // to 1.00. At 18 % i is 0.015, and 1.015 goes up to the even 1.02.
    QTest::newRow("1.005 -> 1.00") << 6.0 << yuan("1.00") << yuan("0.00");
    QTest::newRow("1.015 -> 1.02") << 18.0 << yuan("1.02") << yuan("0.02");
}

void TestLoanCalc::halfCentsRoundToEven()
{
    QFETCH(double, rate);
    QFETCH(Money, payment);
    QFETCH(Money, interest);
    const auto s = LoanCalc::schedule(yuan("1"), rate, 1, 1);
    QVERIFY(s);
    QCOMPARE(s->payment, payment);
    QCOMPARE(s->rows.size(), 1);
    QCOMPARE(s->rows.first().interest, interest);
    // With a single payment, the last payment is the whole sum plus its rounded interest.
    QCOMPARE(s->lastPayment, yuan("1") + interest);
}

void TestLoanCalc::zeroSumGivesOneRowOfZeros()
{
    // A zero sum still yields a table, with one row instead of 240.
    const auto s = LoanCalc::schedule(Money(), 6, 240, 1);
    QVERIFY(s);
    QCOMPARE(s->payment, Money());
    QCOMPARE(s->rows.size(), 1);
    const QStringList lines = s->lines();
    // Index 12 is the first table row after the header lines, matching the block numbers the
    // window test reads.
    QCOMPARE(lines.at(12), QStringLiteral("    1          0.00       0.00       0.00       0.00        0.00"));
    QCOMPARE(lines.last(), QStringLiteral(" 利息金额    =        0.00"));
}

// Whatever the loan, the rows add up: the principal parts repay the loan to
// the cent, the payments are the totals, and each balance follows the last.
void TestLoanCalc::tableReconciles_data()
{
    QTest::addColumn<Money>("sum");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("frequency");
    QTest::newRow("300000 over 20 years") << yuan("300000") << 4.9 << 240 << 1;
    QTest::newRow("twice a month, 30 years") << yuan("123456.78") << 5.5 << 360 << 2;
    QTest::newRow("weekly, odd rate") << yuan("87654.32") << 3.875 << 180 << 4;
    QTest::newRow("high rate, short") << yuan("5000") << 36.0 << 6 << 1;
}

void TestLoanCalc::tableReconciles()
{
    QFETCH(Money, sum);
    QFETCH(double, rate);
    QFETCH(int, months);
    QFETCH(int, frequency);
    const auto s = LoanCalc::schedule(sum, rate, months, frequency);
    QVERIFY(s);
    // One row per payment: 240, 720, 720 and 6 rows for the four cases.
    QCOMPARE(s->rows.size(), months * frequency);
    Money balance = sum, paid, interest, principal;
    for (const LoanCalc::Row &r : s->rows) {
        // The running balance, totals and principal are rebuilt independently from each row's two
        // parts and must equal what the row reports.
        balance -= r.principal;
        interest += r.interest;
        principal += r.principal;
        paid += r.interest + r.principal;
        QCOMPARE(r.balance, balance);
        QCOMPARE(r.interestSoFar, interest);
        QCOMPARE(r.principalSoFar, principal);
        // The rows are numbered from period 1, so this skips only the final row, which absorbs the
        // rounding.
        if (r.period < s->rows.size())
            QCOMPARE(r.interest + r.principal, s->payment);
    }
    QCOMPARE(balance, Money());
    QCOMPARE(principal, sum);
    QCOMPARE(paid, s->totalPaid);
    QCOMPARE(s->interestTotal(), interest);
    // The last payment differs from the others by the rounding of the cents only.
    QVERIFY(qAbs((s->lastPayment - s->payment).toDouble()) < 0.01 * s->rows.size());
}

void TestLoanCalc::unusableTerms_data()
{
    QTest::addColumn<Money>("sum");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("frequency");
    // Each row must be refused: zero rate, frequency or term, a negative term or sum, a term of
    // 2000000000 months, and a rate of 1e12 % on 1e11 yuan.
    QTest::newRow("zero rate") << yuan("100000") << 0.0 << 12 << 1;
    QTest::newRow("zero frequency") << yuan("100000") << 6.0 << 12 << 0;
    QTest::newRow("zero term") << yuan("100000") << 6.0 << 0 << 1;
    QTest::newRow("negative term") << yuan("100000") << 6.0 << -12 << 1;
    QTest::newRow("negative sum") << yuan("-100000") << 6.0 << 12 << 1;
    QTest::newRow("more payments than a table can list") << yuan("100000") << 6.0 << 2000000000 << 1;
    QTest::newRow("payment beyond any amount") << yuan("100000000000") << 1e12 << 12 << 1;
}

void TestLoanCalc::unusableTerms()
{
    QFETCH(Money, sum);
    QFETCH(double, rate);
    QFETCH(int, months);
    QFETCH(int, frequency);
    const Result<LoanCalc::Schedule> s = LoanCalc::schedule(sum, rate, months, frequency);
    QVERIFY(!s.ok());
    // Every refusal carries this one message, which the window shows unchanged.
    QCOMPARE(s.message(), QStringLiteral("输入数据无效，无法计算出结果"));
}

// Reference amounts: a spreadsheet's PV(R/100/(12 f), n, -A), that is
// A (1 - (1 + i)^-n) / i, worked out to 50 digits with Python's decimal module.
void TestLoanCalc::loanSum_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("payments");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("payment");
    QTest::addColumn<double>("expected");
    // The rounded payment 8606.64 repays slightly less than the 100000 it came from.
    QTest::newRow("the example's payment") << 6.0 << 12 << 1 << 8606.64 << 99999.965483544787681;
    QTest::newRow("20 years monthly") << 4.9 << 240 << 1 << 1963.33 << 299999.67194583528506;
    QTest::newRow("480 payments, twice a month") << 4.9 << 480 << 2 << 981.00 << 299976.38948699675787;
    // No payments repay nothing.
    QTest::newRow("no payments") << 4.9 << 0 << 1 << 1000.0 << 0.0;
}

void TestLoanCalc::loanSum()
{
    QFETCH(double, rate);
    QFETCH(int, payments);
    QFETCH(int, frequency);
    QFETCH(double, payment);
    QFETCH(double, expected);
    const auto sum = LoanCalc::loanSum(rate, payments, frequency, payment);
    QVERIFY(sum);
    // The result must lie within 1e-6 of the reference and also print the same to two places, so
    // it rounds to the same cent.
    QVERIFY2(qAbs(*sum - expected) < 1e-6, qPrintable(QString::number(*sum, 'f', 9)));
    QCOMPARE(QString::asprintf("%0.2f", *sum), QString::asprintf("%0.2f", expected));
}

// Reference counts: a spreadsheet's ROUNDUP(NPER(R/100/(12 f), -A, P), 0),
// NPER = -ln(1 - P i / A) / ln(1 + i), to 50 digits with Python's decimal module.
void TestLoanCalc::paymentCount_data()
{
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<double>("payment");
    QTest::addColumn<std::optional<int>>("expected");
    // NPER is rounded up to whole payments: 232.6466 becomes 233.
    QTest::newRow("NPER 232.6466") << 300000.0 << 4.9 << 1 << 2000.0 << std::optional<int>(233);
    QTest::newRow("NPER 464.8197, twice a month") << 300000.0 << 4.9 << 2 << 1000.0 << std::optional<int>(465);
    // The rounded payment leaves NPER a hair above 12, so a 13th payment is needed.
    QTest::newRow("NPER 12.0000043: a cent short") << 100000.0 << 6.0 << 1 << 8606.64 << std::optional<int>(13);
    // i = 1200 / 100 / 12 = 1. NPER = −ln(1 − 3 × 1 / 4) / ln 2 = −ln 0.25 / ln 2 = 2 exactly,
    // which stays 2.
    QTest::newRow("NPER exactly 2: not rounded up") << 3.0 << 1200.0 << 1 << 4.0 << std::optional<int>(2);
    QTest::newRow("nothing borrowed") << 0.0 << 6.0 << 1 << 100.0 << std::optional<int>(0);
    // The monthly interest on 100000 is 500. A payment below it expects a count of 0, while a
    // payment equal to it expects a failure.
    QTest::newRow("payment below the interest") << 100000.0 << 6.0 << 1 << 499.99 << std::optional<int>(0);
    QTest::newRow("payment equal to the interest") << 100000.0 << 6.0 << 1 << 500.0 << std::optional<int>();
    QTest::newRow("zero payment") << 100000.0 << 6.0 << 1 << 0.0 << std::optional<int>();
    QTest::newRow("zero rate") << 100000.0 << 0.0 << 1 << 1000.0 << std::optional<int>();
    QTest::newRow("zero frequency") << 100000.0 << 6.0 << 0 << 1000.0 << std::optional<int>();
    // i is 8.3e-12: about 2e11 payments.
    QTest::newRow("more payments than a count holds") << 100000.0 << 0.0001 << 1000 << 0.00001 << std::optional<int>();
}

void TestLoanCalc::paymentCount()
{
    QFETCH(double, sum);
    QFETCH(double, rate);
    QFETCH(int, frequency);
    QFETCH(double, payment);
    QFETCH(std::optional<int>, expected);
    const Result<int> count = LoanCalc::paymentCount(sum, rate, frequency, payment);
    // ok() must match whether a count is expected; only then is either the count or the message
    // compared.
    QCOMPARE(count.ok(), expected.has_value());
    if (expected)
        QCOMPARE(*count, *expected);
    else
        QCOMPARE(count.message(), QStringLiteral("输入数据无效，无法计算出结果"));
}

QTEST_GUILESS_MAIN(TestLoanCalc)
#include "TestLoanCalc.moc"
