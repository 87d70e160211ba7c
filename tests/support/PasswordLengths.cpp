/*
 * Adds test rows for password lengths 1, 10, 11 and MaxPasswordLength, each expected to fit, plus
 * one row one character over the limit, expected to be refused.
 */
#include "support/PasswordLengths.h"

#include "admin/Login.h"

#include <QtTest>

namespace brel::test {

void addPasswordLengthRows()
{
    const QString pattern = QStringLiteral("Secret12345-");
    // Repeats the 12-character pattern and then cuts it to length. n = 10 gives one copy cut to 10
    // characters; n = 25 gives three copies cut to 25.
    auto ofLength = [&pattern](int n) { return pattern.repeated(n / pattern.size() + 1).left(n); };
    for (int n : {1, 10, 11, MaxPasswordLength})
        QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(n))) << ofLength(n) << true;
    QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(MaxPasswordLength + 1)))
        << ofLength(MaxPasswordLength + 1) << false;
}

} // namespace brel::test
