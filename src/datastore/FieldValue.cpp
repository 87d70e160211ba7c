/*
 * Converts field values between three forms: the QVariant values the program works with (Money,
 * QDate, QDateTime, bool, int, double, QString), the values written to and read from the database,
 * and the text shown or typed in grids and boxes. Typed or pasted input goes through toFieldValue,
 * which dispatches on FieldType to one to* checker; each returns a FieldInput holding either the
 * normalised value or a translated refusal naming the field. fromStorage turns a raw column value
 * back into those types and keeps as stored what it cannot read, while toStorage writes the
 * reverse form and throws EngineError for amounts or dates outside the storable range. The private
 * parsers for dates, integers, booleans and amounts are shared by all these paths, so a change to
 * one moves input, storage and display together.
 */
#include "datastore/FieldValue.h"

#include "datastore/Engine.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>
#include <optional>

namespace brel {

namespace {

// Messages are looked up under the "FieldValue" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("FieldValue", text);
}

// Lets displayText recognise the default pattern and take the hand-written path for it.
const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString IsoStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Compares the exact meta type, so a QByteArray or another type that merely converts to text does
// not count.
bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

/// Types QVariant converts to a whole number without a text in between.
bool isWholeNumberType(int type)
{
    // Bool is left out on purpose: every caller handles it in its own branch before asking this.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int type)
{
    // Money is a user type of its own and never reaches this test.
    return type == QMetaType::Double || type == QMetaType::Float;
}

/// Dates with a four-digit year; others are not written (nor read back) by the program.
bool isStorableDate(QDate d)
{
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

/// "yyyy-MM-dd" written by hand: QDate::toString reads its pattern again for
/// every cell, and a grid shows a date in nearly every row.
QString isoDateText(QDate d)
{
    // Invalid dates and years outside 1..9999 go to Qt's formatter, because the digit arithmetic
    // below only holds for four-digit years.
    if (!isStorableDate(d))
        return d.toString(IsoDate);
    const int y = d.year();
    const int m = d.month();
    const int day = d.day();
    // Each digit is taken by division: a year of 987 gives 0, 9, 8, 7, so short years are
    // zero-padded to four places, as the stored form needs.
    const char16_t text[10] = {char16_t(u'0' + y / 1000),
                               char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),
                               u'-',
                               char16_t(u'0' + m / 10),
                               char16_t(u'0' + m % 10),
                               u'-',
                               char16_t(u'0' + day / 10),
                               char16_t(u'0' + day % 10)};
    // char16_t and QChar share their layout, so the ten units are handed to QString in one go.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString isoStampText(const QDateTime &dt)
{
    // Only the date half is hand-written; the time keeps seconds and drops milliseconds.
    return isoDateText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

/// "yyyy-MM-dd" read by hand: this runs for every date of every row read.
QDate quickDate(const QString &t)
{
    // Only the exact ten-character form passes; for anything else the invalid date sends
    // fromStorage on to the slower dateFromText.
    if (t.size() != 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-'))
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char16_t c = t.at(i).unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    // Impossible parts, such as month 13 or year 0, make QDate invalid, which the caller reads as
    // "not a quick date".
    return QDate(parts[0], parts[1], parts[2]);
}

/// Reads minDigits..maxDigits ASCII digits at pos; -1 when there are not enough.
int readNumber(QStringView t, qsizetype &pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Stops after maxDigits, so a longer run of digits leaves pos on a digit, and the caller then
    // fails on the separator it expects.
    while (pos < t.size() && digits < maxDigits && t.at(pos) >= QLatin1Char('0') && t.at(pos) <= QLatin1Char('9')) {
        value = value * 10 + (t.at(pos).unicode() - u'0');
        ++pos;
        ++digits;
    }
    // pos has moved even on failure; every caller stops at -1, so that does not matter.
    return digits >= minDigits ? value : -1;
}

/// An amount from a double when the double stands for one exactly storable.
/// A stored REAL is the double nearest a four-decimal amount: the scaled
/// integer is that amount when it gives the same double back.
std::optional<Money> moneyFromDouble(double v)
{
    // NaN, infinity and magnitudes at or beyond the limit in whole units are refused before
    // scaling, so the qint64 conversion below stays in range.
    if (!std::isfinite(v) || std::fabs(v) >= double(MoneyStorageLimit / Money::Scale))
        return std::nullopt;
    // nearbyint in the default rounding mode rounds half to even.
    const double whole = std::nearbyint(v * double(Money::Scale));
    // The exact round trip separates stored amounts from computed doubles: 0.1 + 0.2 is not the
    // double nearest 0.3, so although its scaled value rounds to the whole for 0.3, dividing back
    // gives 0.3, the test fails, and Money::fromDouble rounds it instead.
    if (whole / double(Money::Scale) == v)
        return Money::fromRaw(qint64(whole));
    // Not a stored amount (a computed double): round half to even.
    return Money::fromDouble(v);
}

/// A 32-bit integer: an optional sign and ASCII digits, nothing else.
std::optional<int> parseInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // Only one sign is read, so "+-5" fails in the digit loop.
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text or a bare sign is not a number.
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Only ASCII digits pass, so full-width digits and inner spaces are refused.
        value = value * 10 + (c - u'0');
        // The cap keeps the qint64 from overflowing on long runs of digits and leaves room for one
        // extra, so "-2147483648" survives the loop.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    // After the sign is applied, "+2147483648" is refused here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

/// Yes/no as stored or typed: numbers (other than 0 is yes) and the words
/// the engine, the program and clerks write.
std::optional<bool> parseBool(const QString &text)
{
    // Trimmed and lower-cased, so " YES " and "True" both match.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QStringLiteral("是"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QStringLiteral("否"))
        return false;
    bool ok = false;
    // Any number counts, decimals included: "0.0" is no, "2" is yes.
    const double n = t.toDouble(&ok);
    // "nan" and "inf" parse as doubles but are refused here.
    if (ok && std::isfinite(n))
        return n != 0;
    return std::nullopt;
}

/// Money patterns of grids and boxes ("#0.00", "#.##", "%0.2f", "0.0000").
bool isNumberPattern(const QString &format)
{
    // Any '#', '%' or '0' makes a pattern numeric; a date pattern such as "yyyy-MM-dd" has none of
    // them.
    return format.contains(QLatin1Char('#')) || format.contains(QLatin1Char('%')) || format.contains(QLatin1Char('0'));
}

QString integerRangeError(const QString &name)
{
    return tr("“%1”超出范围：整数应在 %2 到 %3 之间。")
        .arg(name, QString::number(std::numeric_limits<int>::min()), QString::number(std::numeric_limits<int>::max()));
}

QString moneyRangeError(const QString &name)
{
    return tr("“%1”超出范围：金额的绝对值应小于 %2。").arg(name, QString::number(MoneyStorageLimit / Money::Scale));
}

FieldInput refused(const QString &error)
{
    return Outcome::refused(error);
}

FieldInput accepted(const QVariant &value)
{
    return FieldInput(value);
}

FieldInput toInteger(const QVariant &input, const QString &name)
{
    const int type = input.metaType().id();
    const QString notInteger = tr("“%1”输入不正确：“%2”不是整数。");
    // Text is parsed strictly first, so "12" passes and "12.0" does not.
    if (type == QMetaType::QString) {
        if (const auto v = parseInteger(input.toString()))
            return accepted(*v);
        // A whole number that does not fit is out of range rather than wrong.
        bool number = false;
        // "3000000000" fails parseInteger but reads as a whole double above INT_MAX, so it gets
        // the range message; "12.5" and "abc" get the not-an-integer message.
        const double v = input.toString().trimmed().toDouble(&number);
        if (number && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) > std::numeric_limits<int>::max())
            return refused(integerRangeError(name));
        return refused(notInteger.arg(name, input.toString()));
    }
    // true and false are stored as 1 and 0.
    if (type == QMetaType::Bool)
        return accepted(input.toBool() ? 1 : 0);
    qint64 whole = 0;
    if (isWholeNumberType(type)) {
        // Unsigned 64-bit values are judged in unsigned form before the signed conversion below.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const quint64 u = input.toULongLong();
            if (u > quint64(std::numeric_limits<int>::max()))
                return refused(integerRangeError(name));
        }
        whole = input.toLongLong();
    } else if (isFloatType(type)) {
        const double v = input.toDouble();
        // 2.0 passes and 2.5 is refused; NaN and infinity are never integers.
        if (!std::isfinite(v) || v != std::trunc(v))
            return refused(notInteger.arg(name, QString::number(v, 'g', 17)));
        // The 4e9 cap keeps qint64(v) defined for huge doubles; values between INT_MAX and 4e9 are
        // caught by the common check further down.
        if (std::fabs(v) > 4e9)
            return refused(integerRangeError(name));
        whole = qint64(v);
    } else if (type == qMetaTypeId<Money>()) {
        const Money m = input.value<Money>();
        // Only whole amounts pass, that is raw values divisible by Money::Scale.
        if (m.raw() % Money::Scale != 0)
            return refused(notInteger.arg(name, m.toString()));
        whole = m.raw() / Money::Scale;
    } else {
        // Dates, lists and other types are refused, quoting their text form.
        return refused(notInteger.arg(name, valueText(input)));
    }
    // One range check serves every numeric branch above.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return refused(integerRangeError(name));
    return accepted(int(whole));
}

FieldInput toMoney(const QVariant &input, const QString &name)
{
    const int type = input.metaType().id();
    const QString notMoney = tr("“%1”输入不正确：“%2”不是金额。");
    std::optional<Money> m;
    if (type == qMetaTypeId<Money>()) {
        m = input.value<Money>();
    } else if (type == QMetaType::QString) {
        // Money::parse fails on both wrong and too-large text; the double read below tells the two
        // apart for the message.
        m = Money::parse(input.toString());
        if (!m) {
            // A number too large for an amount is out of range rather than wrong.
            bool number = false;
            const double v = input.toString().trimmed().toDouble(&number);
            const bool tooLarge =
                number && std::isfinite(v) && std::fabs(v) >= double(MoneyStorageLimit / Money::Scale);
            return refused(tooLarge ? moneyRangeError(name) : notMoney.arg(name, input.toString()));
        }
    } else if (isFloatType(type)) {
        const double v = input.toDouble();
        if (!std::isfinite(v))
            return refused(notMoney.arg(name, QString::number(v)));
        // Non-finite values were refused just above, so a failure here can only mean out of range.
        m = moneyFromDouble(v);
        if (!m)
            return refused(moneyRangeError(name));
    } else if (isWholeNumberType(type)) {
        const qint64 units = input.toLongLong();
        const qint64 limit = MoneyStorageLimit / Money::Scale;
        // The range is open on both sides in whole units; ULongLong is checked unsigned before the
        // signed read.
        if ((type == QMetaType::ULongLong && input.toULongLong() >= quint64(limit)) || units >= limit ||
            units <= -limit)
            return refused(moneyRangeError(name));
        m = Money::fromInt(units);
    } else {
        return refused(notMoney.arg(name, valueText(input)));
    }
    // Money values passed in directly or parsed from text may still be beyond what storage can
    // hold.
    if (!isStorableMoney(*m))
        return refused(moneyRangeError(name));
    return accepted(QVariant::fromValue(*m));
}

FieldInput toDate(const QVariant &input, const QString &name)
{
    const int type = input.metaType().id();
    const QString invalid = tr("“%1”的日期无效。");
    // A QDate is kept as it is when its year is storable.
    if (type == QMetaType::QDate)
        return isStorableDate(input.toDate()) ? accepted(input) : refused(invalid.arg(name));
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = input.toDateTime();
        if (!dt.isValid() || !isStorableDate(dt.date()))
            return refused(invalid.arg(name));
        // A stamp at midnight collapses to a plain date, the same rule toStorage and displayText
        // keep.
        return accepted(dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
    }
    // Only text is parsed; numbers and other types get the message with the expected pattern.
    const QVariant v = type == QMetaType::QString ? dateFromText(input.toString()) : QVariant();
    if (v.isNull())
        return refused(tr("“%1”日期输入不正确：“%2”，请按 yyyy-MM-dd 输入。").arg(name, valueText(input)));
    return accepted(v);
}

FieldInput toBool(const QVariant &input, const QString &name)
{
    const int type = input.metaType().id();
    if (type == QMetaType::Bool)
        return accepted(input.toBool());
    if (type == QMetaType::QString) {
        // Text that parseBool rejects falls through to the refusal at the end.
        if (const auto b = parseBool(input.toString()))
            return accepted(*b);
    } else if (isWholeNumberType(type)) {
        return accepted(input.toLongLong() != 0);
    } else if (isFloatType(type) && std::isfinite(input.toDouble())) {
        return accepted(input.toDouble() != 0);
    }
    return refused(tr("“%1”输入不正确：“%2”不是“是”或“否”。").arg(name, valueText(input)));
}

FieldInput toFloat(const QVariant &input, const QString &name)
{
    bool ok = true;
    double v = 0;
    // Text is trimmed first, so " 1.5 " is accepted.
    if (isText(input))
        v = input.toString().trimmed().toDouble(&ok);
    else if (input.metaType().id() == qMetaTypeId<Money>())
        v = input.value<Money>().toDouble();
    else
        v = input.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return refused(tr("“%1”输入不正确：“%2”不是数字。").arg(name, valueText(input)));
    return accepted(v);
}

} // namespace

bool isStorableMoney(Money amount)
{
    // Open interval on the raw value, matching the whole-unit limits used elsewhere in this file.
    return amount.raw() < MoneyStorageLimit && amount.raw() > -MoneyStorageLimit;
}

// Counts code points, not UTF-16 units: a surrogate pair counts once and a lone surrogate counts
// as one.
int characterCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Never cuts a surrogate pair in half; a count of zero or less gives empty text.
QString leftCharacters(const QString &text, int count)
{
    qsizetype i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
    }
    return text.left(i);
}

// Accepts a four-digit year with one- or two-digit month and day, optionally followed by " " or
// "T" and H:mm or H:mm:ss.
QVariant dateFromText(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype pos = 0;
    // The year must be exactly four digits, so five digits fail at the dash test.
    const int year = readNumber(t, pos, 4, 4);
    if (year < 0 || pos >= t.size() || t.at(pos++) != QLatin1Char('-'))
        return QVariant();
    const int month = readNumber(t, pos, 1, 2);
    if (month < 0 || pos >= t.size() || t.at(pos++) != QLatin1Char('-'))
        return QVariant();
    const int day = readNumber(t, pos, 1, 2);
    // A negative day makes QDate invalid, and day < 0 is tested as well so the failure does not
    // rest on that.
    const QDate date(year, month, day);
    if (day < 0 || !isStorableDate(date))
        return QVariant();
    // Text holding only a date returns a QDate.
    if (pos == t.size())
        return date;
    const QChar sep = t.at(pos++);
    if (sep != QLatin1Char(' ') && sep != QLatin1Char('T'))
        return QVariant();
    // Extra spaces are allowed after the separator, before the hour.
    while (pos < t.size() && t.at(pos) == QLatin1Char(' '))
        ++pos;
    // The hour may be one or two digits, but minutes and seconds need exactly two.
    const int hour = readNumber(t, pos, 1, 2);
    if (hour < 0 || pos >= t.size() || t.at(pos++) != QLatin1Char(':'))
        return QVariant();
    const int minute = readNumber(t, pos, 2, 2);
    int second = 0;
    if (minute >= 0 && pos < t.size() && t.at(pos) == QLatin1Char(':')) {
        ++pos;
        second = readNumber(t, pos, 2, 2);
    }
    const QTime time(hour, minute, second);
    // Anything left after the time, or an impossible time such as 25:00, refuses the whole text.
    if (minute < 0 || second < 0 || pos != t.size() || !time.isValid())
        return QVariant();
    // A time of 00:00 or 00:00:00 returns a plain QDate, matching how dates are stored.
    if (time == QTime(0, 0))
        return date;
    const QDateTime stamp(date, time);
    // A local time skipped by a clock change is no time at all.
    return stamp.isValid() && stamp.time() == time ? QVariant(stamp) : QVariant();
}

QVariant fromStorage(const QVariant &raw, FieldType type)
{
    if (raw.isNull())
        return QVariant();
    const int stored = raw.metaType().id();
    // Blobs are decoded as UTF-8 and read again as text.
    if (stored == QMetaType::QByteArray)
        return fromStorage(QString::fromUtf8(raw.toByteArray()), type);
    switch (type) {
    case FieldType::Integer:
        if (stored == QMetaType::LongLong) {
            const qint64 v = raw.toLongLong();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
            return v; // an ID beyond 32 bits
        }
        if (stored == QMetaType::Double) {
            const double v = raw.toDouble();
            // Only whole doubles within int range become int; anything else is handed back
            // unchanged.
            if (v == std::trunc(v) && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
            return raw;
        }
        if (const auto v = parseInteger(raw.toString()))
            return *v;
        break;
    case FieldType::Money:
        if (stored == QMetaType::Double) {
            // A REAL amount goes through the same round trip that toStorage's double form relies
            // on.
            if (const auto m = moneyFromDouble(raw.toDouble()))
                return QVariant::fromValue(*m);
            return raw;
        }
        if (stored == QMetaType::LongLong) {
            const qint64 units = raw.toLongLong();
            // Integer columns hold whole units, within the same open range as toMoney.
            if (units < MoneyStorageLimit / Money::Scale && units > -MoneyStorageLimit / Money::Scale)
                return QVariant::fromValue(Money::fromInt(units));
            return raw;
        }
        if (const auto m = Money::parse(raw.toString()))
            return QVariant::fromValue(*m);
        break;
    case FieldType::Date:
        // The quick parser covers what toStorage writes; other layouts fall back to dateFromText,
        // and non-text values fall through.
        if (stored == QMetaType::QString) {
            const QString text = raw.toString();
            const QDate quick = quickDate(text);
            if (quick.isValid())
                return quick;
            const QVariant v = dateFromText(text);
            if (!v.isNull())
                return v;
        }
        break;
    case FieldType::Bool:
        // Numbers are yes when non-zero.
        if (stored == QMetaType::LongLong)
            return raw.toLongLong() != 0;
        if (stored == QMetaType::Double)
            return raw.toDouble() != 0;
        if (const auto b = parseBool(raw.toString()))
            return *b;
        break;
    case FieldType::Float:
        if (stored == QMetaType::Double)
            return raw;
        if (stored == QMetaType::LongLong)
            return raw.toDouble();
        {
            bool ok = false;
            const double v = raw.toString().trimmed().toDouble(&ok);
            if (ok)
                return v;
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
        // Text fields always come back as QString, whatever column type held them.
        return stored == QMetaType::QString ? raw : QVariant(raw.toString());
    case FieldType::Unknown:
        return raw;
    }
    // Not a value of the type: kept as stored, blank text as empty.
    if (stored == QMetaType::QString && raw.toString().trimmed().isEmpty())
        return QVariant();
    return raw;
}

QVariant toStorage(const QVariant &value)
{
    // Invalid and null values are both stored as NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Money>()) {
        const Money m = value.value<Money>();
        if (!isStorableMoney(m))
            throw EngineError(tr("金额 %1 超出了能准确保存的范围（绝对值应小于 %2）。")
                                  .arg(m.toString(), QString::number(MoneyStorageLimit / Money::Scale)));
        // Money is written as a double; fromStorage gets the exact amount back through
        // moneyFromDouble.
        return m.toDouble();
    }
    switch (type) {
    case QMetaType::QDate:
        if (!isStorableDate(value.toDate()))
            throw EngineError(tr("日期无效，不能保存。"));
        // Written as "yyyy-MM-dd", the form quickDate reads back.
        return isoDateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid() || !isStorableDate(dt.date()))
            throw EngineError(tr("日期无效，不能保存。"));
        return dt.time() == QTime(0, 0) ? isoDateText(dt.date()) : isoStampText(dt);
    }
    case QMetaType::Bool:
        // Stored as 1 or 0, which fromStorage reads as LongLong.
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

QString displayText(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    // userType is used so Money, a user type, is matched first.
    const int type = value.userType();
    if (type == qMetaTypeId<Money>())
        return value.value<Money>().format(format.isEmpty() ? QStringLiteral("#0.00") : format);
    switch (type) {
    case QMetaType::QDate:
        // The ISO default takes the hand-written path; other patterns go through QDate::toString.
        return format.isEmpty() || format == IsoDate ? isoDateText(value.toDate()) : value.toDate().toString(format);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty())
            return dt.toString(format);
        // A stamp at midnight is a plain date (how dates typed in boxes are kept).
        return dt.time() == QTime(0, 0) ? isoDateText(dt.date()) : isoStampText(dt);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // A double shown with a numeric pattern is treated as an amount when it converts to one.
        if (isNumberPattern(format)) {
            if (const auto m = moneyFromDouble(v))
                return m->format(format);
        }
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
        return QString::number(v, 'g', 15);
    }
    default:
        return value.toString();
    }
}

bool isIsoDayText(QByteArrayView t)
{
    // Works on raw bytes, without decoding to QString first.
    if (t.size() != 10 || t.at(4) != '-' || t.at(7) != '-')
        return false;
    auto number = [&t](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            if (t.at(i) < '0' || t.at(i) > '9')
                return -1;
            n = n * 10 + (t.at(i) - '0');
        }
        return n;
    };
    const int year = number(0, 4);
    // Unlike isStorableDate, years below 1000 fail; an -1 from a non-digit makes QDate::isValid
    // false.
    return year >= 1000 && QDate::isValid(year, number(5, 2), number(8, 2));
}

std::optional<QString> storedMoneyText(double stored, const QString &format)
{
    // Computed doubles are rounded to an amount; only non-finite or too-large values give nullopt.
    const auto m = moneyFromDouble(stored);
    if (!m)
        return std::nullopt;
    return m->format(format.isEmpty() ? QStringLiteral("#0.00") : format);
}

std::optional<QString> storedMoneyText(qint64 stored, const QString &format)
{
    const qint64 limit = MoneyStorageLimit / Money::Scale;
    // The integer is whole units, in the same open range as toMoney.
    if (stored >= limit || stored <= -limit)
        return std::nullopt;
    return Money::fromInt(stored).format(format.isEmpty() ? QStringLiteral("#0.00") : format);
}

QString editText(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.userType();
    if (type == qMetaTypeId<Money>())
        return format.isEmpty() ? value.value<Money>().toString() : value.value<Money>().format(format);
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Dates ignore the format so the edit text is ISO, which dateFromText reads back; stamps keep
    // theirs.
    return displayText(value, type == QMetaType::QDate ? QString() : format);
}

FieldInput toFieldValue(const QVariant &input, FieldType type, const QString &fieldName)
{
    // Null, invalid and blank text are all accepted as an empty value before the type is looked
    // at.
    if (!input.isValid() || input.isNull() || (isText(input) && input.toString().trimmed().isEmpty()))
        return accepted(QVariant());
    switch (type) {
    case FieldType::Integer:
        return toInteger(input, fieldName);
    case FieldType::Money:
        return toMoney(input, fieldName);
    case FieldType::Date:
        return toDate(input, fieldName);
    case FieldType::Bool:
        return toBool(input, fieldName);
    case FieldType::Float:
        return toFloat(input, fieldName);
    case FieldType::Text:
    case FieldType::Memo:
        return accepted(isText(input) ? input : QVariant(valueText(input)));
    case FieldType::Unknown:
        return accepted(input);
    }
    // Reached only by a FieldType value outside the listed cases.
    return accepted(input);
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Money>())
        return value.value<Money>().toString();
    switch (type) {
    case QMetaType::QDate:
        return isoDateText(value.toDate());
    case QMetaType::QDateTime:
        return isoStampText(value.toDateTime());
    case QMetaType::Bool:
        // English True/False, unlike displayText's 是/否; parseBool reads both.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Same fifteen-digit rule as displayText.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

qint64 int64Value(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Money>())
        return value.value<Money>().raw() / Money::Scale;
    if (type == QMetaType::QString)
        return value.toString().trimmed().toLongLong();
    return value.toLongLong();
}

Money moneyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return Money();
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Money>())
        return value.value<Money>();
    // Whole numbers are whole units; doubles are rounded by Money::fromDouble.
    if (isWholeNumberType(type))
        return Money::fromInt(value.toLongLong());
    if (isFloatType(type))
        return Money::fromDouble(value.toDouble());
    // Unparseable text gives a default Money instead of failing.
    return Money::parse(value.toString()).value_or(Money());
}

QDateTime dateTimeValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        // A date becomes the start of that day in local time.
        return value.toDate().startOfDay();
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString: {
        const QVariant p = dateFromText(value.toString());
        // Unreadable text leaves p null, and its toDateTime gives an invalid QDateTime.
        return p.metaType().id() == QMetaType::QDate ? p.toDate().startOfDay() : p.toDateTime();
    }
    default:
        return QDateTime();
    }
}

bool boolValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.metaType().id() == QMetaType::QString)
        return parseBool(value.toString()).value_or(false);
    // Other types follow QVariant's own bool conversion.
    return value.toBool();
}

} // namespace brel
