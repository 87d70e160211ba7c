/*
 * Exercises how field values move between their stored, typed, displayed, edited and entered
 * forms. conversion feeds each stored value through fromStorage, displayText, editText and
 * toStorage and back again, then parses the edit text with toFieldValue. input feeds typed text or
 * program values to toFieldValue and, for text, checks that CheckInteger, CheckMoney and CheckDate
 * agree with it. characters covers counting and truncating by code point. A seeded sweep checks
 * that money survives its double storage below MoneyStorageLimit, and throughAFile writes through
 * a DataSet into a fresh file and reads the result back on a second connection.
 */
#include "datastore/DataSet.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <random>

using namespace brel;

namespace {

// Builds a Money variant from its raw count of ten-thousandths, as the rows show: raw 12345000 is
// 1234.5 and raw 1250 is 0.125.
QVariant money(qint64 raw)
{
    return QVariant::fromValue(Money::fromRaw(raw));
}

// Seconds default to 0, so stamp(2020, 3, 4, 5, 6) is 05:06:00, which matches the expected text
// for times typed without seconds.
QVariant stamp(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Literals are decoded as UTF-8 so that the Chinese inputs and expected texts compare equal to the
// QStrings the code produces.
QVariant text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

/// A character outside the basic plane (two UTF-16 units).
const QString Wide = QString::fromUcs4(U"\U00020000");

// This is the field name passed to every toFieldValue and Check call, and each expected message
// below embeds it.
const QString Name = QStringLiteral("字段");
// The %1 placeholders are filled with the refused text exactly as given, for example
// NotInteger.arg("1.5").
const QString NotInteger = QStringLiteral("“字段”输入不正确：“%1”不是整数。");
// The bounds are those of a 32-bit int, so a qint64 such as 3000000000 is refused on input even
// though it can be stored.
const QString IntegerRange = QStringLiteral("“字段”超出范围：整数应在 -2147483648 到 2147483647 之间。");
const QString NotMoney = QStringLiteral("“字段”输入不正确：“%1”不是金额。");
// The bound 549755813888 is 2 to the 39th, and amounts must stay strictly below it in absolute
// value.
const QString MoneyRange = QStringLiteral("“字段”超出范围：金额的绝对值应小于 549755813888。");
const QString BadDate = QStringLiteral("“字段”日期输入不正确：“%1”，请按 yyyy-MM-dd 输入。");
const QString InvalidDate = QStringLiteral("“字段”的日期无效。");

} // namespace

// Each slot with a _data partner runs once per row that the partner adds, while
// amountsReadBackExactlyBelowTheLimit runs once.
class TestFieldValue : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void input_data();
    void input();
    void characters_data();
    void characters();
    void amountsReadBackExactlyBelowTheLimit();
    void throughAFile_data();
    void throughAFile();
};

// A stored value of each type: what the program holds, shows and offers for
// editing, what it writes back, and whether the edit text reads back.
void TestFieldValue::conversion_data()
{
    // The columns are, in order: the raw stored value, the field type, an optional display
    // pattern, the value fromStorage should give, the display and edit texts, what toStorage
    // writes, and whether the edit text parses back to the typed value.
    QTest::addColumn<QVariant>("stored");
    // FieldType is carried as an int and cast back in conversion.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QVariant>("storedAgain");
    QTest::addColumn<bool>("editReadsBack");

    const int integer = int(FieldType::Integer), amount = int(FieldType::Money), date = int(FieldType::Date),
              yesNo = int(FieldType::Bool), textType = int(FieldType::Text), memo = int(FieldType::Memo),
              real = int(FieldType::Float), unknown = int(FieldType::Unknown);
    // An empty format selects each type's default rendering, for example two decimals for money.
    const QString none;
    // The row is returned by reference so the column values can be chained with <<.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    row("null") << QVariant() << integer << none << QVariant() << ""
                << "" << QVariant() << true;
    // A stored qint64 that fits becomes an int, and because metaType is compared as well, that
    // narrowing is checked.
    row("integer") << QVariant(qint64(12)) << integer << none << QVariant(12) << "12"
                   << "12" << QVariant(12) << true;
    // Too big for an int, the value stays a qint64 and shows in full, but its edit text is refused
    // on input as out of integer range, hence false.
    row("integer key beyond 32 bits") << QVariant(qint64(3000000000)) << integer << none << QVariant(qint64(3000000000))
                                      << "3000000000"
                                      << "3000000000" << QVariant(qint64(3000000000)) << false;
    // A whole double becomes int 7, while 7.5 keeps its double and its edit text is refused as not
    // an integer.
    row("integer stored as whole real") << QVariant(7.0) << integer << none << QVariant(7) << "7"
                                        << "7" << QVariant(7) << true;
    row("integer stored as fraction stays") << QVariant(7.5) << integer << none << QVariant(7.5) << "7.5"
                                            << "7.5" << QVariant(7.5) << false;
    // Surrounding spaces are trimmed before parsing, and text that is only blank becomes null.
    row("integer stored as text") << text(" 42 ") << integer << none << QVariant(42) << "42"
                                  << "42" << QVariant(42) << true;
    // Unparsable text is kept as the stored text instead of being dropped, but its edit text is
    // refused, so it does not read back.
    row("integer stored as words stays") << text("abc") << integer << none << text("abc") << "abc"
                                         << "abc" << text("abc") << false;
    row("integer blank text") << text("  ") << integer << none << QVariant() << ""
                              << "" << QVariant() << true;

    // Display uses two decimals while the edit text drops trailing zeros: raw 12345000 shows
    // "1234.50" and edits as "1234.5", and toStorage writes a double.
    row("money") << QVariant(1234.5) << amount << none << money(12345000) << "1234.50"
                 << "1234.5" << QVariant(1234.5) << true;
    row("money up to two decimals") << QVariant(1234.5) << amount << "#.##" << money(12345000) << "1234.5"
                                    << "1234.5" << QVariant(1234.5) << true;
    // printf rounds the exact binary half 0.125 to "0.12". That text reads back as 0.12, not
    // 0.125, so the round trip fails even though storage keeps 0.125.
    row("money printf pattern") << QVariant(0.125) << amount << "%0.2f" << money(1250) << "0.12"
                                << "0.12" << QVariant(0.125) << false;
    // With "#.##", zero displays and edits as empty, and empty input reads as null rather than
    // money(0), so it does not read back.
    row("money zero up to two decimals") << QVariant(0.0) << amount << "#.##" << money(0) << ""
                                         << "" << QVariant(0.0) << false;
    row("money tenth") << QVariant(0.1) << amount << none << money(1000) << "0.10"
                       << "0.1" << QVariant(0.1) << true;
    // 0.1 + 0.2 is not exactly 0.3 as a double, but rounding to ten-thousandths gives raw 3000,
    // and toStorage then writes the double 0.3.
    row("money computed sum") << QVariant(0.1 + 0.2) << amount << none << money(3000) << "0.30"
                              << "0.3" << QVariant(0.3) << true;
    // 1.00005 times 10000 lands on the half at 10000.5, and half to even keeps raw 10000, which
    // the four-decimal pattern shows as 1.0000.
    row("money computed, half to even") << QVariant(1.00005) << amount << "0.0000" << money(10000) << "1.0000"
                                        << "1.0000" << QVariant(1.0) << true;
    // This is the largest raw value below the limit. The default two-decimal display rounds it up
    // to 549755813888.00, while the edit text keeps all four decimals.
    row("money largest stored") << QVariant(549755813887.9999) << amount << none << money(5497558138879999)
                                << "549755813888.00"
                                << "549755813887.9999" << QVariant(549755813887.9999) << true;
    // Beyond the limit the stored double is not made into Money and prints in exponent form, which
    // input then refuses as out of range.
    row("money legacy beyond the limit stays") << QVariant(1e15) << amount << "#0.00" << QVariant(1e15) << "1e+15"
                                               << "1e+15" << QVariant(1e15) << false;
    // Integers and numeric text become Money too, and in these rows the written-back form is a
    // double, 25.0 rather than qint64 25.
    row("money stored as integer") << QVariant(qint64(25)) << amount << none << money(250000) << "25.00"
                                   << "25" << QVariant(25.0) << true;
    row("money stored as text") << text("12.5") << amount << none << money(125000) << "12.50"
                                << "12.5" << QVariant(12.5) << true;
    row("money stored as words stays") << text("12元") << amount << none << text("12元") << "12元"
                                       << "12元" << text("12元") << false;

    // Dates stored as text become a QDate and are written back as normalized yyyy-MM-dd text, so
    // short parts and spaces vanish on the next write.
    row("date") << text("2020-03-04") << date << none << QVariant(QDate(2020, 3, 4)) << "2020-03-04"
                << "2020-03-04" << text("2020-03-04") << true;
    row("date with short parts") << text("2020-3-4") << date << none << QVariant(QDate(2020, 3, 4)) << "2020-03-04"
                                 << "2020-03-04" << text("2020-03-04") << true;
    row("date with spaces") << text(" 2020-03-04 ") << date << none << QVariant(QDate(2020, 3, 4)) << "2020-03-04"
                            << "2020-03-04" << text("2020-03-04") << true;
    // A time part, joined by a space or by T, gives a QDateTime, which is written back with a
    // space and with seconds.
    row("date and time") << text("2020-03-04 05:06:07") << date << none << stamp(2020, 3, 4, 5, 6, 7)
                         << "2020-03-04 05:06:07"
                         << "2020-03-04 05:06:07" << text("2020-03-04 05:06:07") << true;
    row("date and time with T") << text("2020-03-04T05:06:07") << date << none << stamp(2020, 3, 4, 5, 6, 7)
                                << "2020-03-04 05:06:07"
                                << "2020-03-04 05:06:07" << text("2020-03-04 05:06:07") << true;
    row("date and short time") << text("2020-03-04 5:06") << date << none << stamp(2020, 3, 4, 5, 6)
                               << "2020-03-04 05:06:00"
                               << "2020-03-04 05:06:00" << text("2020-03-04 05:06:00") << true;
    // A midnight time collapses to a plain QDate.
    row("date at midnight") << text("2020-03-04 00:00:00") << date << none << QVariant(QDate(2020, 3, 4))
                            << "2020-03-04"
                            << "2020-03-04" << text("2020-03-04") << true;
    // The pattern here changes only the display, and the edit text stays in ISO form, so it reads
    // back.
    row("date with a pattern") << text("2015-03-07") << date << "yyyy年M月d日" << QVariant(QDate(2015, 3, 7))
                               << "2015年3月7日"
                               << "2015-03-07" << text("2015-03-07") << true;
    // With a date-time pattern the edit text follows the pattern too. Slashes are refused on input
    // and the seconds are lost, so it does not read back.
    row("stamp with a pattern") << text("2015-03-07 08:09:10") << date << "yyyy/MM/dd HH:mm"
                                << stamp(2015, 3, 7, 8, 9, 10) << "2015/03/07 08:09"
                                << "2015/03/07 08:09" << text("2015-03-07 08:09:10") << false;
    row("date before 1000") << text("0999-01-02") << date << none << QVariant(QDate(999, 1, 2)) << "0999-01-02"
                            << "0999-01-02" << text("0999-01-02") << true;
    // An impossible day, words and a day number all stay as stored, and no QDate is made.
    row("date no such day stays") << text("2020-02-30") << date << none << text("2020-02-30") << "2020-02-30"
                                  << "2020-02-30" << text("2020-02-30") << false;
    row("date words stay") << text("昨天") << date << none << text("昨天") << "昨天"
                           << "昨天" << text("昨天") << false;
    row("date day number stays") << QVariant(qint64(43000)) << date << none << QVariant(qint64(43000)) << "43000"
                                 << "43000" << QVariant(qint64(43000)) << false;

    // Nonzero numbers are true and 0 is false. Display uses the yes and no words while edit text
    // and storage use 1 and 0, so -1 is written back as 1.
    row("bool 1") << QVariant(qint64(1)) << yesNo << none << QVariant(true) << "是"
                  << "1" << QVariant(1) << true;
    row("bool 0") << QVariant(qint64(0)) << yesNo << none << QVariant(false) << "否"
                  << "0" << QVariant(0) << true;
    row("bool -1") << QVariant(qint64(-1)) << yesNo << none << QVariant(true) << "是"
                   << "1" << QVariant(1) << true;
    // The texts true and false are recognised in any letter case, and so is the yes word.
    row("bool text true") << text("true") << yesNo << none << QVariant(true) << "是"
                          << "1" << QVariant(1) << true;
    row("bool text False") << text("False") << yesNo << none << QVariant(false) << "否"
                           << "0" << QVariant(0) << true;
    row("bool text 是") << text("是") << yesNo << none << QVariant(true) << "是"
                        << "1" << QVariant(1) << true;
    row("bool words stay") << text("abc") << yesNo << none << text("abc") << "abc"
                           << "abc" << text("abc") << false;

    // Text keeps its spaces and quotes untouched, and a number stored in a text field becomes its
    // decimal text.
    row("text") << text("城东 \"一\" ") << textType << none << text("城东 \"一\" ") << "城东 \"一\" "
                << "城东 \"一\" " << text("城东 \"一\" ") << true;
    row("text stored as number") << QVariant(qint64(123)) << textType << none << text("123") << "123"
                                 << "123" << text("123") << true;
    // Characters outside the basic plane pass through every form unchanged.
    row("text outside the basic plane") << QVariant(Wide + Wide) << textType << none << QVariant(Wide + Wide)
                                        << Wide + Wide << Wide + Wide << QVariant(Wide + Wide) << true;
    row("memo with line breaks") << text("一\n二") << memo << none << text("一\n二") << "一\n二"
                                 << "一\n二" << text("一\n二") << true;

    // Float values take no money rounding: a money pattern formats 2.5 as 2.50, and 1e300, far
    // beyond the money limit, still shows in exponent form and reads back.
    row("float") << QVariant(2.5) << real << none << QVariant(2.5) << "2.5"
                 << "2.5" << QVariant(2.5) << true;
    row("float through a money pattern") << QVariant(2.5) << real << "#0.00" << QVariant(2.5) << "2.50"
                                         << "2.50" << QVariant(2.5) << true;
    row("float beyond amounts") << QVariant(1e300) << real << "#0.00" << QVariant(1e300) << "1e+300"
                                << "1e+300" << QVariant(1e300) << true;
    row("float stored as integer") << QVariant(qint64(3)) << real << none << QVariant(3.0) << "3"
                                   << "3" << QVariant(3.0) << true;

    // The Unknown type keeps the stored value and its type as they are.
    row("computed integer") << QVariant(qint64(5)) << unknown << none << QVariant(qint64(5)) << "5"
                            << "5" << QVariant(qint64(5)) << true;
    row("computed text") << text("未出租") << unknown << none << text("未出租") << "未出租"
                         << "未出租" << text("未出租") << true;
}

void TestFieldValue::conversion()
{
    QFETCH(QVariant, stored);
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QVariant, typed);
    QFETCH(QString, display);
    QFETCH(QString, edit);
    QFETCH(QVariant, storedAgain);
    QFETCH(bool, editReadsBack);

    // metaType is compared separately, so a value that is numerically right but of the wrong type
    // fails.
    const QVariant value = fromStorage(stored, FieldType(type));
    QCOMPARE(value, typed);
    QCOMPARE(value.metaType(), typed.metaType());
    QCOMPARE(displayText(value, format), display);
    QCOMPARE(editText(value, format), edit);
    const QVariant again = toStorage(value);
    QCOMPARE(again, storedAgain);
    // Reading the written-back value again must give the same typed value, which keeps repeated
    // load and save cycles stable.
    QCOMPARE(fromStorage(again, FieldType(type)), value);

    // The edit text goes through the same input path as typing. A row expects true only when
    // parsing succeeds and yields exactly the typed value.
    const FieldInput read = toFieldValue(edit, FieldType(type), Name);
    QCOMPARE(read.ok() && read.value() == value, editReadsBack);
}

// Typed text and values handed in by the program, as the data set takes
// them; the input checks pass exactly the non-empty texts taken.
void TestFieldValue::input_data()
{
    // The columns are what is handed in, the field type, the value accepted (null when refused)
    // and the expected message.
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error"); // empty = accepted

    const int integer = int(FieldType::Integer), amount = int(FieldType::Money), date = int(FieldType::Date),
              yesNo = int(FieldType::Bool), textType = int(FieldType::Text), real = int(FieldType::Float),
              unknown = int(FieldType::Unknown);
    // An invalid QVariant stands for both a null result and a refused input, and the error column
    // tells them apart.
    const QVariant refused;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // Empty or blank text and a null variant are accepted as null with no message.
    row("empty is null") << text("") << integer << QVariant() << "";
    row("spaces are null") << text("  ") << date << QVariant() << "";
    row("null") << QVariant() << amount << QVariant() << "";

    row("integer") << text(" 12 ") << integer << QVariant(12) << "";
    row("integer with plus") << text("+7") << integer << QVariant(7) << "";
    row("integer max") << text("2147483647") << integer << QVariant(2147483647) << "";
    // It is written as -2147483647 - 1 because the literal 2147483648 does not fit an int before
    // it is negated.
    row("integer min") << text("-2147483648") << integer << QVariant(int(-2147483647 - 1)) << "";
    row("integer just beyond") << text("2147483648") << integer << refused << IntegerRange;
    row("integer of twenty digits") << text("99999999999999999999") << integer << refused << IntegerRange;
    // Exponent text too big for the range gets the range message, whereas "1e3", which is within
    // range, is refused as not an integer.
    row("integer 1e20 typed") << text("1e20") << integer << refused << IntegerRange;
    row("integer 1e20 given") << QVariant(1e20) << integer << refused << IntegerRange;
    row("integer key given") << QVariant(qint64(3000000000)) << integer << refused << IntegerRange;
    row("integer decimals") << text("1.5") << integer << refused << NotInteger.arg("1.5");
    // A fractional double is named in the message by its text "2.5", while a whole double such as
    // 2.0 becomes int 2.
    row("integer fraction given") << QVariant(2.5) << integer << refused << NotInteger.arg("2.5");
    row("integer whole real given") << QVariant(2.0) << integer << QVariant(2) << "";
    row("integer chinese") << text("十二") << integer << refused << NotInteger.arg("十二");
    row("integer group separator") << text("1,000") << integer << refused << NotInteger.arg("1,000");
    row("integer exponent") << text("1e3") << integer << refused << NotInteger.arg("1e3");
    // Money converts to an integer only when it has no fraction: raw 120000 is 12 and is taken,
    // raw 125000 is 12.5 and is refused.
    row("integer from whole amount") << money(120000) << integer << QVariant(12) << "";
    row("integer from amount with cents") << money(125000) << integer << refused << NotInteger.arg("12.5");
    row("integer from bool") << QVariant(true) << integer << QVariant(1) << "";

    row("money") << text("1234.5") << amount << money(12345000) << "";
    // 0.12345 is 1234.5 ten-thousandths, and half to even rounds it to raw 1234.
    row("money fifth decimal half to even") << text("0.12345") << amount << money(1234) << "";
    row("money negative") << text("-3.5") << amount << money(-35000) << "";
    row("money largest") << text("549755813887.9999") << amount << money(5497558138879999) << "";
    row("money smallest") << text("-549755813887.9999") << amount << money(-5497558138879999) << "";
    // The limit itself and minus the limit are both refused, because the bound is strict.
    row("money at the limit") << text("549755813888") << amount << refused << MoneyRange;
    row("money below minus the limit") << text("-549755813888") << amount << refused << MoneyRange;
    // 600000000000.0003 lies above the limit, where a double cannot hold the fourth decimal, so it
    // gets the range message.
    row("money losing its last decimal") << text("600000000000.0003") << amount << refused << MoneyRange;
    row("money 1e15 typed") << text("1e15") << amount << refused << MoneyRange;
    row("money sixteen digits") << text("1000000000000000") << amount << refused << MoneyRange;
    row("money 1e15 given as integer") << QVariant(qint64(1000000000000000)) << amount << refused << MoneyRange;
    row("money 1e15 given as real") << QVariant(1e15) << amount << refused << MoneyRange;
    row("money 1e300") << QVariant(1e300) << amount << refused << MoneyRange;
    // NaN and infinity are refused as not an amount rather than as out of range, and the message
    // names them as nan and inf.
    row("money NaN") << QVariant(nan) << amount << refused << NotMoney.arg("nan");
    row("money infinity") << QVariant(inf) << amount << refused << NotMoney.arg("inf");
    row("money NaN typed") << text("nan") << amount << refused << NotMoney.arg("nan");
    // An existing Money equal to the limit is refused just as typed text at the limit is.
    row("money amount beyond the limit") << money(MoneyStorageLimit) << amount << refused << MoneyRange;
    row("money from integer") << QVariant(25) << amount << money(250000) << "";
    // The double 0.1 becomes exactly raw 1000 after rounding to ten-thousandths.
    row("money from real") << QVariant(0.1) << amount << money(1000) << "";
    row("money with unit") << text("12元") << amount << refused << NotMoney.arg("12元");
    row("money two points") << text("1.2.3") << amount << refused << NotMoney.arg("1.2.3");
    row("money point only") << text(".") << amount << refused << NotMoney.arg(".");

    row("date") << text("2024-01-05") << date << QVariant(QDate(2024, 1, 5)) << "";
    row("date short parts") << text("2024-1-5") << date << QVariant(QDate(2024, 1, 5)) << "";
    row("date leading space") << text(" 2024-01-05") << date << QVariant(QDate(2024, 1, 5)) << "";
    row("date leap day") << text("2024-02-29") << date << QVariant(QDate(2024, 2, 29)) << "";
    // 2023 is not a leap year, so its 29 February is a bad date, while 2024-02-29 passes.
    row("date no leap day") << text("2023-02-29") << date << refused << BadDate.arg("2023-02-29");
    row("date with time") << text("2024-02-03 10:00") << date << stamp(2024, 2, 3, 10, 0) << "";
    row("date with midnight") << text("2024-02-03 00:00:00") << date << QVariant(QDate(2024, 2, 3)) << "";
    // Hour 24 is refused, as are slashes, letters, a two-digit year, trailing text and a date
    // without dashes.
    row("date hour 24") << text("2024-02-03 24:00") << date << refused << BadDate.arg("2024-02-03 24:00");
    row("date slashes") << text("2024/02/03") << date << refused << BadDate.arg("2024/02/03");
    row("date letters") << text("2024-ab-03") << date << refused << BadDate.arg("2024-ab-03");
    row("date two digit year") << text("24-1-5") << date << refused << BadDate.arg("24-1-5");
    row("date trailing text") << text("2024-01-05号") << date << refused << BadDate.arg("2024-01-05号");
    row("date without dashes") << text("20240105") << date << refused << BadDate.arg("20240105");
    row("date given") << QVariant(QDate(2024, 5, 6)) << date << QVariant(QDate(2024, 5, 6)) << "";
    // An invalid given QDate or QDateTime, or a year past 9999, gets the invalid-date message
    // instead of the typed-text one.
    row("date invalid given") << QVariant(QDate()) << date << refused << InvalidDate;
    row("date beyond 9999 given") << QVariant(QDate(10000, 1, 1)) << date << refused << InvalidDate;
    row("stamp invalid given") << QVariant(QDateTime()) << date << refused << InvalidDate;
    // A given stamp at midnight collapses to a QDate, just as typed text at midnight does.
    row("stamp at midnight given") << stamp(2024, 5, 6, 0, 0) << date << QVariant(QDate(2024, 5, 6)) << "";
    row("stamp given") << stamp(2024, 5, 6, 7, 8, 9) << date << stamp(2024, 5, 6, 7, 8, 9) << "";

    row("bool 是") << text("是") << yesNo << QVariant(true) << "";
    row("bool 否") << text("否") << yesNo << QVariant(false) << "";
    row("bool 1") << text("1") << yesNo << QVariant(true) << "";
    row("bool 0") << text("0") << yesNo << QVariant(false) << "";
    row("bool TRUE") << text("TRUE") << yesNo << QVariant(true) << "";
    // Bool text that is not recognised is refused, and the message quotes the text.
    row("bool words") << text("abc") << yesNo << refused << "“字段”输入不正确：“abc”不是“是”或“否”。";
    row("bool given") << QVariant(true) << yesNo << QVariant(true) << "";
    row("bool from integer") << QVariant(0) << yesNo << QVariant(false) << "";

    row("text") << text("城东") << textType << text("城东") << "";
    // Text is kept as typed, spaces included, and money or dates given to a text field become
    // their edit form: raw 15000 gives "1.5".
    row("text keeps spaces") << text(" 城东 ") << textType << text(" 城东 ") << "";
    row("text from amount") << money(15000) << textType << text("1.5") << "";
    row("text from date") << QVariant(QDate(2024, 1, 5)) << textType << text("2024-01-05") << "";

    row("float") << text("1.5") << real << QVariant(1.5) << "";
    row("float words") << text("x") << real << refused << "“字段”输入不正确：“x”不是数字。";
    row("float NaN") << QVariant(nan) << real << refused << "“字段”输入不正确：“nan”不是数字。";
    row("computed as given") << QVariant(qint64(5)) << unknown << QVariant(qint64(5)) << "";
}

void TestFieldValue::input()
{
    QFETCH(QVariant, input);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    // The message and the value are checked together, and the metaType separately.
    const FieldInput result = toFieldValue(input, FieldType(type), Name);
    QCOMPARE(result.message(), error);
    QCOMPARE(result.value(), value);
    QCOMPARE(result.value().metaType(), value.metaType());

    // The Check functions take only text, so other inputs stop after the toFieldValue checks.
    if (input.metaType().id() != QMetaType::QString)
        return;
    const QString typed = input.toString();
    // A check should pass only when toFieldValue accepted the text with no message and the text is
    // not blank. Blank text is null for toFieldValue, but it fails the check.
    const bool passes = error.isEmpty() && !typed.trimmed().isEmpty();
    // The recorder is created before the checks so it covers them, and the final comparison
    // requires that they leave nothing in it.
    test::MessageRecorder messages;
    switch (FieldType(type)) {
    case FieldType::Integer:
        QCOMPARE(CheckInteger(Name, typed).ok(), passes);
        break;
    case FieldType::Money:
        QCOMPARE(CheckMoney(Name, typed).ok(), passes);
        break;
    case FieldType::Date:
        QCOMPARE(CheckDate(Name, typed).ok(), passes);
        break;
    // Other types have no text check here, so the message count is skipped.
    default:
        return;
    }
    QCOMPARE(messages.messages.size(), 0);
}

void TestFieldValue::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first"); // characters kept
    QTest::addColumn<QString>("kept");
    QTest::newRow("empty") << QString() << 0 << 3 << QString();
    QTest::newRow("ascii") << "abcdef" << 6 << 3 << "abc";
    QTest::newRow("chinese") << "城东区人民路" << 6 << 2 << "城东";
    // Counts are of code points: three wide characters are six UTF-16 units but count as 3, and
    // keeping two keeps both surrogate pairs whole.
    QTest::newRow("outside the basic plane") << Wide + Wide + Wide << 3 << 2 << Wide + Wide;
    QTest::newRow("mixed") << QStringLiteral("a") + Wide + QStringLiteral("b") << 3 << 2 << QStringLiteral("a") + Wide;
    // Asking for more characters than the text has returns the whole text.
    QTest::newRow("fewer than asked") << Wide << 1 << 5 << Wide;
    // An unpaired high surrogate counts as one character on its own and can be kept alone.
    QTest::newRow("lone surrogate counts once")
        << QString(QChar(0xD840)) + QStringLiteral("x") << 2 << 1 << QString(QChar(0xD840));
}

void TestFieldValue::characters()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(QString, kept);
    QCOMPARE(characterCount(text), count);
    QCOMPARE(leftCharacters(text, first), kept);
}

// Every amount below the limit comes back from its stored double as it was;
// at the limit neighbouring ten-thousandths would share one.
void TestFieldValue::amountsReadBackExactlyBelowTheLimit()
{
    // The fixed seed makes the random amounts the same on every run.
    std::mt19937_64 random(7);
    // The range leaves out both limits, matching the strict bound.
    std::uniform_int_distribution<qint64> anywhere(-MoneyStorageLimit + 1, MoneyStorageLimit - 1);
    QVector<qint64> raws;
    // Each pass adds six raw values: counting down from each limit, counting up from zero, one
    // random value, and one on either side of 2^38 times Scale. 20000 passes give 120000 values.
    for (qint64 i = 0; i < 20000; ++i) {
        raws << MoneyStorageLimit - 1 - i << -(MoneyStorageLimit - 1 - i) << i << anywhere(random);
        // Across the last power of two below the limit, where the spacing of doubles doubles.
        raws << (qint64(1) << 38) * Money::Scale + i << (qint64(1) << 38) * Money::Scale - i;
    }
    // Below 2^39, doubles are spaced at most 2^-14 apart, about 0.000061, which is finer than a
    // ten-thousandth, so rounding the stored double finds the original. From 2^39 the spacing is
    // 2^-13, about 0.000122, and neighbouring amounts merge.
    for (qint64 raw : raws) {
        const QVariant stored = toStorage(money(raw));
        // Money must be written as a double, not as an integer or as text.
        QCOMPARE(stored.metaType().id(), int(QMetaType::Double));
        const QVariant back = fromStorage(stored, FieldType::Money);
        // On a mismatch the failure names the raw value and what came back.
        if (back != money(raw))
            QFAIL(qPrintable(QStringLiteral("%1 read back as %2").arg(raw).arg(valueText(back))));
    }
    // Just beyond, the stored form cannot keep the fourth decimal: refused.
    QVERIFY(!isStorableMoney(Money::fromRaw(MoneyStorageLimit)));
    // The bound is symmetric, so the most negative amount just inside it is still storable.
    QVERIFY(isStorableMoney(Money::fromRaw(-MoneyStorageLimit + 1)));
    // toStorage throws EngineError for unstorable money and for invalid dates and stamps instead
    // of writing them.
    QVERIFY_THROWS_EXCEPTION(EngineError, toStorage(money(MoneyStorageLimit)));
    QVERIFY_THROWS_EXCEPTION(EngineError, toStorage(QVariant(QDate())));
    QVERIFY_THROWS_EXCEPTION(EngineError, toStorage(QVariant(QDateTime())));
}

// What a clerk types reaches the file as the conversion says, or is refused
// with the field named and the file left as it was.
void TestFieldValue::throughAFile_data()
{
    // Each row names a column of TbRental, the value handed to setValue, what the file should then
    // hold, and its default display.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored"); // invalid = refused
    QTest::addColumn<QString>("shown");   // as a grid shows the stored value
    const QVariant refused;
    // Ten wide characters are twenty UTF-16 units, so the SJH rows show that the length allowed
    // there is counted in characters: ten pass and eleven are refused.
    QString ten;
    for (int i = 0; i < 10; ++i)
        ten += Wide;

    // Date text is normalized before it reaches the file, as in conversion.
    QTest::newRow("date with short parts") << "JGRQ" << text("2024-1-5") << text("2024-01-05") << "2024-01-05";
    QTest::newRow("date with a space first") << "JGRQ" << text(" 2024-01-05") << text("2024-01-05") << "2024-01-05";
    QTest::newRow("date and time") << "LRRQ" << text("2024-01-05 9:30") << text("2024-01-05 09:30:00")
                                   << "2024-01-05 09:30:00";
    QTest::newRow("invalid date") << "JGRQ" << QVariant(QDate()) << refused << "";
    // shown uses the default format, so the largest amount displays as 549755813888.00 and 0.0001
    // as 0.00, although the file holds them exactly.
    QTest::newRow("largest amount") << "ZJ" << text("549755813887.9999") << QVariant(549755813887.9999)
                                    << "549755813888.00";
    QTest::newRow("smallest step") << "ZJ" << text("0.0001") << QVariant(0.0001) << "0.00";
    QTest::newRow("amount beyond") << "ZJ" << text("549755813888") << refused << "";
    QTest::newRow("amount 1e15") << "ZJ" << QVariant(qint64(1000000000000000)) << refused << "";
    QTest::newRow("amount 1e300") << "ZJ" << QVariant(1e300) << refused << "";
    QTest::newRow("amount NaN") << "ZJ" << QVariant(std::numeric_limits<double>::quiet_NaN()) << refused << "";
    QTest::newRow("integer 1e20") << "LC" << QVariant(1e20) << refused << "";
    QTest::newRow("integer beyond") << "LC" << text("2147483648") << refused << "";
    // The yes word reaches the file as integer 1 and displays as the yes word again.
    QTest::newRow("yes typed") << "GGFB" << text("是") << QVariant(qint64(1)) << "是";
    QTest::newRow("ten characters outside the basic plane") << "SJH" << QVariant(ten) << QVariant(ten) << ten;
    QTest::newRow("eleven characters") << "SJH" << QVariant(ten + Wide) << refused << "";
}

void TestFieldValue::throughAFile()
{
    QFETCH(QString, field);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);

    // Each row gets its own blank file in a temporary directory that is removed afterwards.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.mdb"));
    test::makeBlankFile(path);
    Database db;
    db.open(path, test::DataPassword);
    // One row is inserted so that the DataSet has a current record to change and readElsewhere has
    // a value to compare.
    db.execute(Sql("INSERT INTO TbRental (SJH, ZJ, LC, JGRQ) VALUES ('00000001', 100, 3, '2020-01-01')"));
    // A separate Database opens the same file, so the check sees what was actually written rather
    // than what the DataSet holds. With no row it returns a marker text instead of a value.
    auto readElsewhere = [&] {
        Database other;
        other.open(path, test::DataPassword);
        auto st = other.prepare(Sql(QStringLiteral("SELECT %1 FROM TbRental").arg(field)));
        return st->step() ? st->value(0) : QVariant(QStringLiteral("<no row>"));
    };
    // This is captured before any edit, so a refused row can prove that the file was left
    // unchanged.
    const QVariant before = readElsewhere();

    DataSet ds(&db);
    ds.setSql(Sql("SELECT * FROM TbRental"));
    ds.open();
    QString error;
    // A refusal may come from setValue or from post. Both throw EngineError, and its message is
    // kept for the checks.
    try {
        ds.setValue(field, input);
        ds.post();
    } catch (const EngineError &e) {
        error = e.message();
    }
    // For a refused row the message must quote the field name in corner quotation marks, and the
    // file must read the same as before.
    if (!stored.isValid()) {
        QVERIFY2(error.contains(QStringLiteral("“%1”").arg(field)), qPrintable(error));
        QCOMPARE(readElsewhere(), before);
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(readElsewhere(), stored);
    // A new DataSet rereads the file, so its value and displayText reflect what was stored, not
    // the edited buffer.
    DataSet again(&db);
    again.setSql(Sql("SELECT * FROM TbRental"));
    again.open();
    QCOMPARE(displayText(again.value(field)), shown);
}

// The main built here runs without a GUI, and the moc include supplies the meta-object for the
// slots, since the class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFieldValue)
#include "TestFieldValue.moc"
