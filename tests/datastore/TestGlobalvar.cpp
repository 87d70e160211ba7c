/*
 * Tests the global helpers, checked one by one. The pure checks are the field checks, which return
 * an Outcome carrying its message and show nothing themselves, receipt-number and state-code
 * formatting, listing states, the numeric key filter, the byte-length address cut, backup names
 * and picture counting. The database-backed checks are receipt-number lookup, fee rates, earliest
 * entry dates, one log entry per failed read, and the system options round trip. init gives each
 * test a fresh temporary folder and points the global AppDir at it. Tests that touch data call
 * openBlankFile first, and cleanup tears things down in the reverse order.
 */
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "datastore/OperationLog.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

class TestGlobalvar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checks_data();
    void checks();
    void formatReceiptNo_data();
    void formatReceiptNo();
    void stateCodeAndMonthDays();
    void listingStates_data();
    void listingStates();
    void numericKeyFilter_data();
    void numericKeyFilter();
    void roughAddressByByteLength_data();
    void roughAddressByByteLength();
    void roughAddressNeverSplitsACharacter();
    void backupName_data();
    void backupName();
    void countPictures();

    void receiptNoExists();
    void receiptNoIgnoresLetterCase_data();
    void receiptNoIgnoresLetterCase();
    void feeRate();
    void earliestEntryDate();
    void failedReadsLeaveAnEntry_data();
    void failedReadsLeaveAnEntry();
    void sysOptionsRoundTrip();

private:
    void openBlankFile();

    // Recreated by init for every test, so each test's files start empty and vanish with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null until openBlankFile runs, which feeRate relies on to check the answer when no data
    // module exists.
    std::unique_ptr<TDM> m_dm;
};

void TestGlobalvar::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Paths derived from AppDir, such as pictureDir() in countPictures, resolve inside this test's
    // folder.
    AppDir = m_dir->path();
}

void TestGlobalvar::cleanup()
{
    // The data module goes first and the folder last, so the open data file is let go before the
    // folder holding it is removed.
    m_dm.reset();
    clearGlobals();
    m_dir.reset();
}

void TestGlobalvar::openBlankFile()
{
    // Each call builds a new blank work.mdb in this test's folder, so database tests never see
    // each other's rows.
    const QString path = m_dir->filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    m_dm = std::make_unique<TDM>();
    m_dm->DbBase->open(path, TDM::Password);
}

void TestGlobalvar::checks_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty = passes

    // The caption 收件号 appears wrapped in ASCII quotes inside the Chinese quotation marks, and each
    // kind of failure has its own wording.
    const QString empty = QStringLiteral("“\"收件号\"”输入不能为空，请输入。");
    const QString wrong = QStringLiteral("“\"收件号\"”输入不正确，请重新输入。");
    const QString date = QStringLiteral("“\"收件号\"”日期输入不正确，请重新输入。");

    QTest::newRow("not empty") << "NotEmpty"
                               << "a"
                               << "";
    QTest::newRow("empty") << "NotEmpty"
                           << "" << empty;
    QTest::newRow("spaces only") << "NotEmpty"
                                 << "   " << empty;
    // The ideographic space U+3000 counts as blank, just as ASCII spaces do.
    QTest::newRow("chinese space only") << "NotEmpty" << QStringLiteral("\u3000") << empty;

    QTest::newRow("int") << "Integer"
                         << "123"
                         << "";
    QTest::newRow("int negative") << "Integer"
                                  << "-5"
                                  << "";
    // Surrounding spaces are allowed around an integer.
    QTest::newRow("int spaces") << "Integer"
                                << " 7 "
                                << "";
    // The range is that of a signed 32-bit int: 2147483647 and -2147483648 pass, and 2147483648 is
    // refused.
    QTest::newRow("int max") << "Integer"
                             << "2147483647"
                             << "";
    QTest::newRow("int min") << "Integer"
                             << "-2147483648"
                             << "";
    QTest::newRow("int too big") << "Integer"
                                 << "2147483648" << wrong;
    QTest::newRow("int decimal") << "Integer"
                                 << "1.5" << wrong;
    // An empty integer gets the "not correct" message, not the "cannot be empty" one.
    QTest::newRow("int empty") << "Integer"
                               << "" << wrong;
    QTest::newRow("int letters") << "Integer"
                                 << "12a" << wrong;

    // Up to four decimal places are accepted.
    QTest::newRow("money") << "Money"
                           << "1234.5678"
                           << "";
    QTest::newRow("money int") << "Money"
                               << "12"
                               << "";
    QTest::newRow("money point only") << "Money"
                                      << "." << wrong;
    QTest::newRow("money two points") << "Money"
                                      << "1.2.3" << wrong;
    QTest::newRow("money empty") << "Money"
                                 << "" << wrong;
    QTest::newRow("money letters") << "Money"
                                   << "12元" << wrong;
    // The accepted range ends between this row and the next: one more than the whole part of this
    // value is refused.
    QTest::newRow("money largest stored exactly") << "Money"
                                                  << "549755813887.9999"
                                                  << "";
    QTest::newRow("money beyond what is stored exactly") << "Money"
                                                         << "549755813888" << wrong;

    QTest::newRow("date") << "Date"
                          << "2024-02-29"
                          << "";
    // The calendar is checked, so 29 February passes only in a leap year.
    QTest::newRow("date no leap day") << "Date"
                                      << "2023-02-29" << date;
    QTest::newRow("date 30 feb") << "Date"
                                 << "2024-02-30" << date;
    // What a data set stores in a date field passes, and nothing else.
    QTest::newRow("date short parts") << "Date"
                                      << "2024-2-3"
                                      << "";
    QTest::newRow("date leading space") << "Date"
                                        << " 2024-01-05"
                                        << "";
    QTest::newRow("date letters") << "Date"
                                  << "2024-ab-03" << date;
    QTest::newRow("date slashes") << "Date"
                                  << "2024/02/03" << date;
    QTest::newRow("date empty") << "Date"
                                << "" << date;
    // A time after the date is allowed only when it is itself a valid time, as the 25:00 row
    // shows.
    QTest::newRow("date with time") << "Date"
                                    << "2024-02-03 10:00"
                                    << "";
    QTest::newRow("date with a bad time") << "Date"
                                          << "2024-02-03 25:00" << date;
    QTest::newRow("date two digit year") << "Date"
                                         << "24-02-03" << date;
}

void TestGlobalvar::checks()
{
    QFETCH(QString, check);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // A check only says; the window shows the message.
    test::MessageRecorder recorder;
    const QString caption = QStringLiteral("收件号");
    Outcome outcome;
    // Any check name other than the three tested here falls through to CheckDate.
    if (check == QLatin1String("NotEmpty"))
        outcome = CheckNotEmpty(caption, text);
    else if (check == QLatin1String("Integer"))
        outcome = CheckInteger(caption, text);
    else if (check == QLatin1String("Money"))
        outcome = CheckMoney(caption, text);
    else
        outcome = CheckDate(caption, text);
    // An empty expected message means the check passes, and a failing check must return exactly
    // the expected text.
    QCOMPARE(outcome.ok(), message.isEmpty());
    QCOMPARE(outcome.message(), message);
    QCOMPARE(recorder.messages.size(), 0);
}

void TestGlobalvar::formatReceiptNo_data()
{
    // Numbers are zero-padded to eight digits, and longer ones are kept whole: 123456789 gives
    // nine digits, not a truncated eight.
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << qint64(1) << "00000001";
    QTest::newRow("9") << qint64(9) << "00000009";
    QTest::newRow("10") << qint64(10) << "00000010";
    QTest::newRow("99") << qint64(99) << "00000099";
    QTest::newRow("100") << qint64(100) << "00000100";
    QTest::newRow("1000") << qint64(1000) << "00001000";
    QTest::newRow("10000") << qint64(10000) << "00010000";
    QTest::newRow("9999999") << qint64(9999999) << "09999999";
    QTest::newRow("12345678") << qint64(12345678) << "12345678";
    QTest::newRow("123456789") << qint64(123456789) << "123456789";
}

void TestGlobalvar::formatReceiptNo()
{
    QFETCH(qint64, number);
    QFETCH(QString, text);
    QCOMPARE(FormatReceiptNo(number), text);
}

void TestGlobalvar::stateCodeAndMonthDays()
{
    // State codes are zero-padded to two digits.
    QCOMPARE(StateCode(0), QStringLiteral("00"));
    QCOMPARE(StateCode(1), QStringLiteral("01"));
    QCOMPARE(StateCode(2), QStringLiteral("02"));
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        QCOMPARE(MonthDays(2023, m), days[m - 1]);
    QCOMPARE(MonthDays(2024, 2), 29);
    // Leap years follow the Gregorian rule: 1900 is divisible by 100 and not by 400, so February
    // has 28 days, while 2000 is divisible by 400 and gets 29.
    QCOMPARE(MonthDays(1900, 2), 28);
    QCOMPARE(MonthDays(2000, 2), 29);
    // A month out of range gives 0 days.
    QCOMPARE(MonthDays(2024, 13), 0);
}

void TestGlobalvar::listingStates_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("state"); // -1: not a state
    QTest::addColumn<QString>("rental");
    QTest::addColumn<QString>("sale");
    // The text depends on the register, rented versus sold, except for the voided state, which
    // reads the same in both.
    QTest::newRow("00") << "00" << int(ListingState::Open) << "未出租"
                        << "未出售";
    QTest::newRow("01") << "01" << int(ListingState::Closed) << "已出租"
                        << "已出售";
    QTest::newRow("02") << "02" << int(ListingState::Voided) << "已作废"
                        << "已作废";
    // Rows from before the state existed are on offer.
    QTest::newRow("empty") << "" << int(ListingState::Open) << "未出租"
                           << "未出售";
    // Only the exact two-character codes are states: no trimming, no padding, no other lengths and
    // no full-width digits.
    for (const char *other : {"03", "0", "1", "000", " 00", "00 ", "10", "0a", "０１"})
        QTest::addRow("not a state: '%s'", other) << QString::fromUtf8(other) << -1 << ""
                                                  << "";
}

void TestGlobalvar::listingStates()
{
    QFETCH(QString, code);
    QFETCH(int, state);
    QFETCH(QString, rental);
    QFETCH(QString, sale);
    const std::optional<ListingState> read = listingStateOf(code);
    QCOMPARE(read.has_value(), state >= 0);
    if (!read)
        return;
    QCOMPARE(int(*read), state);
    QCOMPARE(listingStateText(*read, OfferRegister::Rental), rental);
    QCOMPARE(listingStateText(*read, OfferRegister::Sale), sale);
    // An empty code reads as Open but writes back as "00", so the round trip is checked only for
    // non-empty codes.
    if (!code.isEmpty()) {
        QCOMPARE(listingStateCode(*read), code);
        // The search windows' range index i > 0 stands for StateCode(i - 1).
        QCOMPARE(StateCode(state), code);
    }
}

void TestGlobalvar::numericKeyFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    // Digits, one decimal point, backspace and an empty key text are accepted, and everything else
    // is refused.
    QTest::newRow("digit") << "12"
                           << "3" << true;
    QTest::newRow("zero") << ""
                          << "0" << true;
    QTest::newRow("nine") << ""
                          << "9" << true;
    QTest::newRow("first point") << "12"
                                 << "." << true;
    // The point count includes the text already entered, so "12.5" refuses another point.
    QTest::newRow("second point") << "12.5"
                                  << "." << false;
    QTest::newRow("backspace") << "12.5"
                               << "\b" << true;
    QTest::newRow("letter") << "12"
                            << "a" << false;
    QTest::newRow("minus") << ""
                           << "-" << false;
    QTest::newRow("comma") << "1"
                           << "," << false;
    QTest::newRow("full-width digit") << "1" << QStringLiteral("１") << false;
    QTest::newRow("space") << "1"
                           << " " << false;
    QTest::newRow("no text (arrow key)") << "1"
                                         << "" << true;
    // The key text may be several characters at once, and it is judged as a whole: "1.2." holds
    // two points and is refused.
    QTest::newRow("typed run with two points") << ""
                                               << "1.2." << false;
}

void TestGlobalvar::numericKeyFilter()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    test::MessageRecorder recorder;
    QCOMPARE(NumericKeyFilter(text, key), accepted);
    // The filter only answers yes or no and shows no message.
    QCOMPARE(recorder.messages.size(), 0);
}

void TestGlobalvar::roughAddressByByteLength_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("rough");
    const QString ascii = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    // ASCII counts one byte and Chinese two. Up to 13 bytes the address is kept whole; beyond that
    // it is cut to two thirds of its bytes, rounded, then rounded down to an even number. For 14
    // bytes, 9.33 rounds to 9, which is odd, so the cut is 8; for 40 bytes, 26.67 rounds to 27, so
    // the cut is 26.
    QTest::newRow("13 bytes") << ascii.left(13) << ascii.left(13);
    QTest::newRow("14 bytes") << ascii.left(14) << ascii.left(8);
    QTest::newRow("20 bytes") << ascii.left(20) << ascii.left(12);
    QTest::newRow("30 bytes") << ascii.left(30) << ascii.left(20);
    QTest::newRow("40 bytes") << ascii.left(40) << ascii.left(26);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("6 chinese = 12 bytes") << QStringLiteral("北京市朝阳区") << QStringLiteral("北京市朝阳区");
    // Fourteen bytes cut to 8, which is four Chinese characters.
    QTest::newRow("7 chinese = 14 bytes") << QStringLiteral("北京市朝阳区路") << QStringLiteral("北京市朝");
    // 15 bytes: a = 10, the 10th byte ends the 5th character.
    QTest::newRow("odd cut inside") << QStringLiteral("a北京市朝阳区路") << QStringLiteral("a北京市朝");
    // A character outside the Basic Multilingual Plane counts two bytes, so seven of them are 14
    // bytes, cut to 4 characters.
    QTest::newRow("non-BMP counts two") << QStringLiteral("𠀀𠀀𠀀𠀀𠀀𠀀𠀀") << QStringLiteral("𠀀𠀀𠀀𠀀");
}

void TestGlobalvar::roughAddressByByteLength()
{
    QFETCH(QString, address);
    QFETCH(QString, rough);
    QCOMPARE(MakeRoughAddress(address), rough);
}

void TestGlobalvar::roughAddressNeverSplitsACharacter()
{
    // A run of ASCII then Chinese, long enough to be cut, with the boundary
    // moved through every position: the cut is b bytes or one less, never more.
    for (int ascii = 0; ascii <= 30; ++ascii) {
        const QString address = QString(ascii, QLatin1Char('x')) + QString(15, QChar(0x623F));
        // Fifteen two-byte characters add 30 bytes to the ASCII run.
        const int n = ascii + 30;
        // The expected cut b repeats the rule from the data rows. For example, with ascii = 1, n
        // is 31 and a = round(20.67) = 21, so b = 20. One x and nine two-byte characters make 19
        // bytes, which is b - 1, because the tenth character would end at byte 21.
        const int a = int(qRound(n * 2 / 3.0));
        const int b = a % 2 == 0 ? a : a - 1;
        const QString rough = MakeRoughAddress(address);
        // The rough address is always a prefix of the full one.
        QVERIFY2(address.startsWith(rough), qPrintable(QString::number(ascii)));
        const int bytes = gbkByteLength(rough);
        // Being one byte short is allowed only when the cut falls inside the two-byte run, that
        // is, when the ASCII part is shorter than b.
        QVERIFY2(bytes == b || (bytes == b - 1 && ascii < b),
                 qPrintable(QStringLiteral("ascii=%1 bytes=%2 b=%3").arg(ascii).arg(bytes).arg(b)));
        // When one byte short, the next character is a two-byte one left out whole.
        if (bytes == b - 1)
            QCOMPARE(address.at(rough.size()), QChar(0x623F));
    }
}

void TestGlobalvar::backupName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("backup");
    // The tilde goes right after the first dot in the file name. A dot in the folder part is
    // ignored, and a name with no dot gets ".~" in front.
    QTest::newRow("zip") << "Temp.zip"
                         << "Temp.~zip";
    QTest::newRow("mdb") << "Temp.mdb"
                         << "Temp.~mdb";
    QTest::newRow("no dot") << "Temp"
                            << ".~Temp";
    QTest::newRow("two dots") << "a.b.c"
                              << "a.~b.c";
    QTest::newRow("folder kept") << "/x.y/Temp.zip"
                                 << "/x.y/Temp.~zip";
}

void TestGlobalvar::backupName()
{
    QFETCH(QString, name);
    QFETCH(QString, backup);
    QCOMPARE(BackupName(name), backup);
}

void TestGlobalvar::countPictures()
{
    // Pictures are written through pictureDir(), so the test relies on it naming the Picture
    // folder under AppDir.
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Picture")));
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("my plan.jpg")}) {
        QFile f(pictureDir() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(CountPictures(QString()), 0);
    QCOMPARE(CountPictures(QStringLiteral("a.jpg")), 1);
    // The list is comma-separated, quotes allow spaces inside a name, and missing files are not
    // counted.
    QCOMPARE(CountPictures(QStringLiteral("a.jpg,missing.jpg,\"my plan.jpg\"")), 2);
    // Unquoted, the space splits the name into two that do not exist.
    QCOMPARE(CountPictures(QStringLiteral("my plan.jpg")), 0);
    // An empty name would name the folder itself.
    QCOMPARE(CountPictures(QStringLiteral("\"\"")), 0);
}

void TestGlobalvar::receiptNoExists()
{
    openBlankFile();
    // The receipt number holds both quote marks plus % and _, so it must be compared as a bound
    // value, not spliced into SQL or used as a LIKE pattern.
    const QString odd = QStringLiteral("A\"1'%_");
    m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbRental (ID, SJH) VALUES (5, ?)"), {odd}));
    m_dm->ExecSql(Sql(QStringLiteral("INSERT INTO TbSale (ID, SJH) VALUES (6, ?)"), {QStringLiteral("00000001")}));
    test::MessageRecorder recorder;
    const auto taken = [](qint64 id, const QString &no, const char *table) {
        return !ReceiptNoExists(id, no, QString::fromLatin1(table)).ok();
    };

    const Outcome refused = ReceiptNoExists(0, odd, QStringLiteral("TbRental"));
    QVERIFY(!refused.ok());
    // The refusal message quotes the receipt number as it was typed.
    QCOMPARE(refused.message(), QStringLiteral("“\"A\"1'%_\"”收件号已经存在，请重新输入。"));

    // The id passed in is the row being edited, and that row never counts as a clash with itself.
    QVERIFY(!taken(5, odd, "TbRental"));                        // the row itself
    QVERIFY(!taken(0, QStringLiteral("A%"), "TbRental"));       // no pattern matching
    // Rental and sale registers are searched separately, each in the table it is given.
    QVERIFY(!taken(0, QStringLiteral("00000001"), "TbRental")); // registers apart
    QVERIFY(taken(7, QStringLiteral("00000001"), "TbSale"));
    QCOMPARE(recorder.messages.size(), 0);
    // A table name that names no table raises EngineError instead of answering.
    QVERIFY_THROWS_EXCEPTION(EngineError, ReceiptNoExists(0, QStringLiteral("1"), QStringLiteral("TbRental; DROP")));
}

void TestGlobalvar::receiptNoIgnoresLetterCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    // Stored: A0001, b0002, Ab-x9, 00000003, ZZ.
    QTest::newRow("lower case of A0001") << "a0001" << true;
    QTest::newRow("as stored") << "A0001" << true;
    QTest::newRow("upper case of b0002") << "B0002" << true;
    QTest::newRow("mixed case") << "aB-X9" << true;
    QTest::newRow("digits only") << "00000003" << true;
    QTest::newRow("other number") << "A0002" << false;
    QTest::newRow("a prefix only") << "a000" << false;
    QTest::newRow("a trailing space") << "a0001 " << false;
    QTest::newRow("letters between the cases") << "Zz" << true;
    // The underscore must neither fold onto the letter A nor act as a one-character wildcard.
    QTest::newRow("a letter between A and a") << "_0001" << false;
}

void TestGlobalvar::receiptNoIgnoresLetterCase()
{
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    openBlankFile();
    // Ids start at 10, so none clashes with the id 0 passed as "no row being edited".
    int id = 10;
    for (const char *no : {"A0001", "b0002", "Ab-x9", "00000003", "ZZ"})
        m_dm->ExecSql(
            Sql(QStringLiteral("INSERT INTO TbRental (ID, SJH) VALUES (?, ?)"), {id++, QString::fromLatin1(no)}));
    QCOMPARE(ReceiptNoExists(0, typed, QStringLiteral("TbRental")).ok(), !exists);
}

void TestGlobalvar::feeRate()
{
    QCOMPARE(GetFeeRate(3), Money()); // no data module
    openBlankFile();
    // The blank file holds a rate for ID 3 and for ID 2.
    QCOMPARE(GetFeeRate(3), Money::fromInt(50));
    QCOMPARE(GetFeeRate(2), Money::fromInt(2));
    // An unknown id and a NULL rate both read as zero Money.
    QCOMPARE(GetFeeRate(99), Money());
    m_dm->ExecSql(Sql("UPDATE TbFee SET CSZ=NULL WHERE ID=2"));
    QCOMPARE(GetFeeRate(2), Money());
    m_dm->ExecSql(Sql("UPDATE TbFee SET CSZ=0.1234 WHERE ID=2"));
    // 0.1234 equals fromRaw(1234), so one raw unit is 0.0001.
    QCOMPARE(GetFeeRate(2), Money::fromRaw(1234));
}

void TestGlobalvar::earliestEntryDate()
{
    openBlankFile();
    // An empty table gives today's date.
    QCOMPARE(EarliestEntryDate(QStringLiteral("TbRental")), QDate::currentDate());
    m_dm->ExecSql(Sql("INSERT INTO TbRental (SJH, LRRQ) VALUES ('1', NULL)"));
    // NULL entry dates are skipped, and any time of day is dropped from the earliest date.
    m_dm->ExecSql(Sql("INSERT INTO TbRental (SJH, LRRQ) VALUES ('2', '2021-05-06')"));
    m_dm->ExecSql(Sql("INSERT INTO TbRental (SJH, LRRQ) VALUES ('3', '2019-11-30 08:00:00')"));
    QCOMPARE(EarliestEntryDate(QStringLiteral("TbRental")), QDate(2019, 11, 30));
    QCOMPARE(EarliestEntryDate(QStringLiteral("TbSale")), QDate::currentDate());
    // A table that does not exist also gives today's date.
    QCOMPARE(EarliestEntryDate(QStringLiteral("NoSuchTable")), QDate::currentDate());
}

void TestGlobalvar::failedReadsLeaveAnEntry_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("reason");
    // logGone also drops TbLog, so the failure cannot be logged.
    QTest::addColumn<bool>("logGone");

    QTest::newRow("fee rate") << "fee"
                              << "TbFee"
                              << "佣金比例读取失败，佣金按0计算" << false;
    QTest::newRow("largest id") << "maxId"
                                << "TbSale"
                                << "最大编号读取失败，按0计算" << false;
    // The entry cannot be written either: the default still stands, nothing is thrown.
    QTest::newRow("entry date, no log") << "date"
                                        << "TbQBuy"
                                        << "最早录入日期读取失败，查询从今天开始" << true;
}

// A default standing in for a value the engine refused is never silent: the
// log says what failed, once, and a log that cannot be written fails nothing.
void TestGlobalvar::failedReadsLeaveAnEntry()
{
    QFETCH(QString, read);
    QFETCH(QString, dropped);
    QFETCH(QString, reason);
    QFETCH(bool, logGone);
    openBlankFile();
    // Dropping the table makes the read fail inside the engine.
    m_dm->ExecSql(Sql(QStringLiteral("DROP TABLE %1").arg(dropped)));
    if (logGone)
        m_dm->ExecSql(Sql("DROP TABLE TbLog"));
    auto readOnce = [&] {
        if (read == QLatin1String("fee"))
            QCOMPARE(GetFeeRate(2), Money());
        else if (read == QLatin1String("maxId"))
            QCOMPARE(m_dm->GetMaxId(dropped), 0);
        else
            QCOMPARE(EarliestEntryDate(dropped), QDate::currentDate());
    };
    // Reading twice proves the failure is logged only once.
    readOnce();
    readOnce();
    if (logGone)
        return;
    // Entries are joined as action|details to compare them as one string.
    auto st = m_dm->DbBase->prepare(Sql("SELECT CZHD, XXQK FROM TbLog"));
    QStringList entries;
    while (st->step())
        entries << st->value(0).toString() + QLatin1Char('|') + st->value(1).toString();
    QCOMPARE(entries.size(), 1);
    // The entry is marked as a program error, names the reason before a Chinese colon, and says
    // the data file lacks something.
    QVERIFY2(entries.first().startsWith(QStringLiteral("程序错误|") + reason + QStringLiteral("：")),
             qPrintable(entries.first()));
    QVERIFY2(entries.first().contains(QStringLiteral("数据文件缺少")), qPrintable(entries.first()));
}

void TestGlobalvar::sysOptionsRoundTrip()
{
    openBlankFile();
    LoadSysOptions(); // blank file: ZDSJH 1, XSLJ 1, CZRZ 0
    QCOMPARE(SysOptions.ZDSJH, true);
    QCOMPARE(SysOptions.XSLJ, true);
    QCOMPARE(SysOptions.CZRZ, false);

    // Braced values fill ZDSJH, XSLJ and CZRZ, in that order.
    SysOptions = {false, false, true};
    SaveSysOptions();
    SysOptions = {};
    // Options are stored as 0 or 1, so concatenating the three columns gives "001".
    QCOMPARE(m_dm->GetValue(Sql("SELECT ZDSJH || XSLJ || CZRZ AS V FROM TbSetings"), QStringLiteral("V")),
             QStringLiteral("001"));
    LoadSysOptions();
    QCOMPARE(SysOptions.ZDSJH, false);
    QCOMPARE(SysOptions.XSLJ, false);
    QCOMPARE(SysOptions.CZRZ, true);

    // Only the value 1 means yes.
    m_dm->ExecSql(Sql("UPDATE TbSetings SET ZDSJH=2"));
    LoadSysOptions();
    QCOMPARE(SysOptions.ZDSJH, false);

    // With no settings row at all, saving still leaves a row that loading reads back.
    m_dm->ExecSql(Sql("DELETE FROM TbSetings"));
    SysOptions = {true, false, true};
    SaveSysOptions();
    SysOptions = {};
    LoadSysOptions();
    QCOMPARE(SysOptions.ZDSJH, true);
    QCOMPARE(SysOptions.CZRZ, true);
}

// Runs without a GUI application, and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGlobalvar)
#include "TestGlobalvar.moc"
