/*
 * Holds the program-wide state (current user, program folder, working file, system options) and
 * the plain shared rules that need no database. Each check builds its refusal from the box caption
 * through quoted(). The integer, money and date checks defer to toFieldValue, so they accept
 * exactly what a data set would store.
 */
#include "datastore/Globalvar.h"

#include "datastore/CommaText.h"
#include "datastore/FieldValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brel {

UserRecord CurrentUser;
QString AppDir;
QString WorkingFile;
SysOptionsRecord SysOptions;

// Resets the two records to their defaults as well as clearing the two texts.
void clearGlobals()
{
    CurrentUser = UserRecord();
    AppDir.clear();
    WorkingFile.clear();
    SysOptions = SysOptionsRecord();
}

namespace {

// The box's caption stands in Chinese quotes around straight double quotes.
QString quoted(const QString &caption)
{
    // Caption 金额 gives “"金额"” in front of the message.
    return QStringLiteral("“\"") + caption + QStringLiteral("\"”");
}

Outcome passes(bool storable, const QString &message)
{
    // A default Outcome is the pass; only a failing check carries the message.
    return storable ? Outcome() : Outcome::refused(message);
}

} // namespace

QString notEmptyMessage(const QString &caption)
{
    return quoted(caption) + QCoreApplication::translate("Globalvar", "输入不能为空，请输入。");
}

QString incorrectMessage(const QString &caption)
{
    return quoted(caption) + QCoreApplication::translate("Globalvar", "输入不正确，请重新输入。");
}

QString incorrectDateMessage(const QString &caption)
{
    return quoted(caption) + QCoreApplication::translate("Globalvar", "日期输入不正确，请重新输入。");
}

QString receiptNoExistsMessage(const QString &receiptNo)
{
    return quoted(receiptNo) + QCoreApplication::translate("Globalvar", "收件号已经存在，请重新输入。");
}

Outcome CheckNotEmpty(const QString &caption, const QString &text)
{
    return passes(!text.trimmed().isEmpty(), notEmptyMessage(caption));
}

namespace {

// A check passes exactly the texts a data set stores in a field of the type,
// except the empty text, which a check refuses.
bool storable(const QString &caption, const QString &text, FieldType type)
{
    // Blank text is refused here first because toFieldValue reads it as null, which it accepts.
    return !text.trimmed().isEmpty() && toFieldValue(text, type, caption).ok();
}

} // namespace

Outcome CheckInteger(const QString &caption, const QString &text)
{
    return passes(storable(caption, text, FieldType::Integer), incorrectMessage(caption));
}

Outcome CheckMoney(const QString &caption, const QString &text)
{
    return passes(storable(caption, text, FieldType::Money), incorrectMessage(caption));
}

Outcome CheckDate(const QString &caption, const QString &text)
{
    return passes(storable(caption, text, FieldType::Date), incorrectDateMessage(caption));
}

QString FormatReceiptNo(qint64 number)
{
    // Pads to eight digits: 42 gives "00000042".
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

QString StateCode(int number)
{
    // Always prefixes one zero, so 12 gives "012".
    return QLatin1Char('0') + QString::number(number);
}

Money commission(Money amount, Money ratePercent, int decimals)
{
    // An amount of 1000 at a rate of 2.5 gives 25, which is then rounded to decimals places.
    return amount.percentOf(ratePercent).rounded(decimals);
}

int MonthDays(int year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // Only February of a leap year differs from the table: 2024-2 gives 29, 1900-2 gives 28.
    return month == 2 && QDate::isLeapYear(year) ? 29 : days[month - 1];
}

bool NumericKeyFilter(const QString &text, const QString &key)
{
    // A point already in the box blocks any point in key; within key only the first point passes,
    // so "." into "3" passes but ".." fails.
    bool hasPoint = text.contains(QLatin1Char('.'));
    for (QChar c : key) {
        // Backspace and the delete character 0x7f pass like digits.
        if (c == QLatin1Char('\b') || c.unicode() == 0x7f || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            continue;
        if (c == QLatin1Char('.') && !hasPoint) {
            hasPoint = true;
            continue;
        }
        return false;
    }
    return true;
}

namespace {

// Code points cannot be cut in half, so the address is walked by them.
int gbkWidth(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : 2;
}

} // namespace

int gbkByteLength(const QString &text)
{
    int bytes = 0;
    for (char32_t cp : text.toUcs4())
        bytes += gbkWidth(cp);
    return bytes;
}

QString MakeRoughAddress(const QString &address)
{
    const int n = gbkByteLength(address);
    // Addresses under 14 bytes are kept whole.
    if (n < 14)
        return address;
    // n * 2 / 3 never ends in .5, so plain rounding is exact here.
    const int a = (n * 2 + 1) / 3;
    // Twenty bytes give a = 13 and b = 12: ten two-byte characters keep six.
    const int b = a % 2 == 0 ? a : a - 1;
    QString out;
    int bytes = 0;
    for (char32_t cp : address.toUcs4()) {
        // Stops at the first character that would pass b, so a two-byte character straddling the
        // limit leaves the result one byte short.
        if (bytes + gbkWidth(cp) > b)
            break;
        bytes += gbkWidth(cp);
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

QString pictureDir()
{
    return AppDir + QStringLiteral("/Picture");
}

int CountPictures(const QString &list)
{
    const QDir dir(pictureDir());
    int count = 0;
    // Each listed name is counted, so a repeated name counts twice; empty entries are skipped.
    for (const QString &name : readCommaText(list)) {
        if (!name.isEmpty() && QFileInfo(dir.filePath(name)).isFile())
            ++count;
    }
    return count;
}

QString BackupName(const QString &fileName)
{
    // Only '/' separates the folder; without one, slash is -1 and the folder part is empty.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString folder = fileName.left(slash + 1);
    const QString name = fileName.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return folder + QStringLiteral(".~") + name;
    return folder + name.left(dot) + QStringLiteral(".~") + name.mid(dot + 1);
}

} // namespace brel
