/*
 * Checks how brel::PasswordHash stores and checks passwords. hash gives a salted text in four
 * '$'-separated parts: prefix, iteration count, salt and derived hash. verify accepts a typed
 * password against either such a hash or a value stored as plain text, folding only A to Z.
 * isHashed accepts only well-formed hashes, and a malformed hash matches nothing, not even its own
 * text. Each X_data slot fills rows that QTest feeds one at a time, through QFETCH, into the slot
 * X.
 */
#include "datastore/PasswordHash.h"
#include "datastore/Schema.h"

#include <QTest>

namespace PH = brel::PasswordHash;

class TestPasswordHash : public QObject {
    Q_OBJECT
private slots:
    void storedFormIsNotThePassword();
    void verify_data();
    void verify();
    void plainStoredValues_data();
    void plainStoredValues();
    void malformedHashes_data();
    void malformedHashes();
    void foldCase();
    void longPasswordsWholeAndWithinTheColumn_data();
    void longPasswordsWholeAndWithinTheColumn();
};

void TestPasswordHash::storedFormIsNotThePassword()
{
    // The same password is hashed twice, so the test can require two different texts, one per
    // salt.
    const QString a = PH::hash(QStringLiteral("Secret\"1"));
    const QString b = PH::hash(QStringLiteral("Secret\"1"));
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$")));
    // "ecret" is common to "Secret" and its folded form "secret", so the check fails if the
    // password shows through in either case.
    QVERIFY(!a.contains(QStringLiteral("ecret")));
    QVERIFY(PH::isHashed(a));
    QVERIFY2(a != b, "every hash needs its own salt");
    // 200 is the width of TbUser.YHMM; the long-password test reads the real width from Schema.
    QVERIFY(a.size() <= 200); // TbUser.YHMM
}

void TestPasswordHash::verify_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    // Rows hold the password set, the text typed and whether verify must accept it.
    QTest::newRow("same") << "abc123"
                          << "abc123" << true;
    QTest::newRow("latin case") << "AbC"
                                << "aBc" << true;
    QTest::newRow("empty") << ""
                           << "" << true;
    // An empty password hashes and verifies like any other, and a typed space is not trimmed into
    // a match.
    QTest::newRow("empty vs space") << ""
                                    << " " << false;
    QTest::newRow("different") << "abc"
                               << "abd" << false;
    // Quotes and the SQL wildcards % and _ compare as plain characters; only the letters fold.
    QTest::newRow("quote and apostrophe") << "a\"b'c%_"
                                          << "A\"B'C%_" << true;
    QTest::newRow("chinese") << "密码"
                             << "密码" << true;
    // Only A to Z fold: accented and full-width letters keep their case.
    QTest::newRow("accented case differs") << QStringLiteral("É") << QStringLiteral("é") << false;
    QTest::newRow("full-width case differs") << QStringLiteral("Ａ") << QStringLiteral("ａ") << false;
}

void TestPasswordHash::verify()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    // Each row hashes afresh, so every comparison runs against a new salt.
    QCOMPARE(PH::verify(typed, PH::hash(password)), match);
}

void TestPasswordHash::plainStoredValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    QTest::newRow("empty password of a blank file") << ""
                                                    << "" << true;
    QTest::newRow("plain, other case") << "Admin"
                                       << "ADMIN" << true;
    QTest::newRow("plain, wrong") << "admin"
                                  << "admi" << false;
    // Without its '$' the prefix is not a hash: it is compared as plain text, and "PBKDF2-SHA256"
    // folds to match it.
    QTest::newRow("the prefix without its separator") << "pbkdf2-sha256"
                                                      << "PBKDF2-SHA256" << true;
}

void TestPasswordHash::plainStoredValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    // These values must not count as hashes, so verify takes its plain, case-folded comparison.
    QVERIFY(!PH::isHashed(stored));
    QCOMPARE(PH::verify(typed, stored), match);
}

void TestPasswordHash::malformedHashes_data()
{
    QTest::addColumn<QString>("stored");
    // A genuine hash of "x" split into its four parts, the base every row below damages.
    const QStringList good = PH::hash(QStringLiteral("x")).split(QLatin1Char('$'));
    // Returns a copy of the good hash with one part replaced, so each row breaks a single field.
    const auto with = [&good](int part, const QString &value) {
        QStringList parts = good;
        parts[part] = value;
        return parts.join(QLatin1Char('$'));
    };
    QTest::newRow("prefix alone") << "pbkdf2-sha256$";
    QTest::newRow("damaged throughout") << "pbkdf2-sha256$x$y$z";
    QTest::newRow("a part missing") << QStringList(good.mid(0, 3)).join(QLatin1Char('$'));
    QTest::newRow("a part too many") << good.join(QLatin1Char('$')) + QStringLiteral("$x");
    QTest::newRow("iterations not a number") << with(1, QStringLiteral("many"));
    QTest::newRow("iterations below the floor") << with(1, QStringLiteral("1"));
    QTest::newRow("iterations just above the cap") << with(1, QString::number(PH::MaxIterations + 1));
    // 2000000000 still fits a 32-bit int, so this row tests the cap and not a parse failure.
    QTest::newRow("iterations far above the cap") << with(1, QStringLiteral("2000000000"));
    QTest::newRow("salt not base64") << with(2, QStringLiteral("!!"));
    // Keeps only the first 20 characters of the derived hash.
    QTest::newRow("hash cut short") << with(3, good[3].left(20));
}

void TestPasswordHash::malformedHashes()
{
    QFETCH(QString, stored);
    QVERIFY(!PH::isHashed(stored));
    // Neither the stored text itself nor the password it was made from gets in.
    QCOMPARE(PH::verify(stored, stored), false);
    // The damaged text was made from "x", and "x" must still be refused.
    QCOMPARE(PH::verify(QStringLiteral("x"), stored), false);
}

void TestPasswordHash::foldCase()
{
    // Only A to Z are lowered: digits, Ä, É, full-width Ａ and 房 pass unchanged.
    QCOMPARE(PH::foldCase(QStringLiteral("AZaz09ÄÉＡ房")), QStringLiteral("azaz09ÄÉＡ房"));
}

void TestPasswordHash::longPasswordsWholeAndWithinTheColumn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("lastOneOff"); // the same but for its last character
    // 12 characters repeated six times make 72, cut to 63; the final character added below makes
    // 64.
    const QString latin = QStringLiteral("Secret12345-").repeated(6).left(63);
    // Four characters repeated 16 times make 64, cut to 63.
    const QString chinese = QStringLiteral("房屋出租").repeated(16).left(63);
    // U+1F3E0 needs two UTF-16 units, so 64 such characters fill 128 QString units.
    const QString beyond = QString::fromUcs4(U"\U0001F3E0").repeated(63); // two 16-bit units each
    // The two passwords differ only in their 64th character, so a hash that read fewer characters
    // would accept both.
    QTest::newRow("64 latin") << latin + QLatin1Char('x') << latin + QLatin1Char('y');
    QTest::newRow("64 chinese") << chinese + QStringLiteral("售") << chinese + QStringLiteral("租");
    QTest::newRow("64 beyond 16 bits") << beyond + QString::fromUcs4(U"\U0001F3E1")
                                       << beyond + QString::fromUcs4(U"\U0001F3E2");
    QTest::newRow("1000 latin") << QString(999, QLatin1Char('a')) + QLatin1Char('b')
                                << QString(999, QLatin1Char('a')) + QLatin1Char('c');
}

// Every character counts, and the stored form fits TbUser.YHMM whatever the length.
void TestPasswordHash::longPasswordsWholeAndWithinTheColumn()
{
    QFETCH(QString, password);
    QFETCH(QString, lastOneOff);
    // The width is read from the schema, so the test follows any change to the column.
    const int column = brel::Schema::textSize(QStringLiteral("TbUser"), QStringLiteral("YHMM"));
    QVERIFY(column > 0);
    const QString stored = PH::hash(password);
    QVERIFY2(stored.size() <= column, qPrintable(QStringLiteral("%1 > %2").arg(stored.size()).arg(column)));
    QVERIFY(PH::verify(password, stored));
    QVERIFY(!PH::verify(lastOneOff, stored));
    // A password missing its last character must be refused too.
    QVERIFY(!PH::verify(password.chopped(1), stored));
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPasswordHash)
#include "TestPasswordHash.moc"
