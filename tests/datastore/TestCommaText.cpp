/*
 * Pins down the comma-text format for lists of file names through table-driven cases.
 * readCommaText splits a string into names, and writeCommaText joins names into a string. The
 * round trip checks that what the writer produces reads back unchanged. The read cases cover
 * blanks, quotes, empty names and malformed input, while the write cases show when a name gets
 * quoted.
 */
#include "datastore/CommaText.h"

#include <QTest>

using brel::readCommaText;
using brel::writeCommaText;

class TestCommaText : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void roundTrip_data();
    void roundTrip();
};

void TestCommaText::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    // Blanks alone give no names at all, while empty quotes give one empty name. An empty name
    // before, between or after commas is kept, so ',,' yields three.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral(" \t\r\n ") << QStringList();
    QTest::newRow("one") << QStringLiteral("a.jpg") << QStringList{"a.jpg"};
    QTest::newRow("commas") << QStringLiteral("a.jpg,b.jpg,c.jpg") << QStringList{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("spaces separate") << QStringLiteral("a.jpg b.jpg") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("blanks around commas") << QStringLiteral("  a.jpg ,\t b.jpg  ") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("quoted space") << QStringLiteral("\"my plan.jpg\",b.jpg") << QStringList{"my plan.jpg", "b.jpg"};
    QTest::newRow("quoted comma") << QStringLiteral("\"a,b.jpg\"") << QStringList{"a,b.jpg"};
    QTest::newRow("doubled quote") << QStringLiteral("\"say \"\"hi\"\".jpg\"") << QStringList{"say \"hi\".jpg"};
    QTest::newRow("two empty quotes") << QStringLiteral("\"\"") << QStringList{""};
    QTest::newRow("two commas in a row") << QStringLiteral("a,,b") << QStringList{"a", "", "b"};
    QTest::newRow("leading comma") << QStringLiteral(",a") << QStringList{"", "a"};
    QTest::newRow("trailing comma") << QStringLiteral("a,") << QStringList{"a", ""};
    QTest::newRow("only commas") << QStringLiteral(",,") << QStringList{"", "", ""};
    // A quote left open takes the rest of the text. A closing quote ends the name and anything
    // after it starts a new one, but a quote inside an unquoted name stays a plain character.
    QTest::newRow("unterminated quote") << QStringLiteral("a,\"b c") << QStringList{"a", "b c"};
    QTest::newRow("lone quote") << QStringLiteral("\"") << QStringList{""};
    QTest::newRow("text after closing quote") << QStringLiteral("\"a\"b") << QStringList{"a", "b"};
    QTest::newRow("quote inside plain name") << QStringLiteral("a\"b\"") << QStringList{"a\"b\""};
    // The literal is split after each escape because a hex escape would otherwise swallow the
    // following b or c as more hex digits.
    QTest::newRow("control characters separate") << QStringLiteral("a\x01"
                                                                   "b\x1f"
                                                                   "c")
                                                 << QStringList{"a", "b", "c"};
    QTest::newRow("quoted control character") << QStringLiteral("\"a\tb\"") << QStringList{"a\tb"};
    // Reading stops at the NUL, so ',c' after it is dropped.
    QTest::newRow("nul ends the text") << QString(QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c"))
                                       << QStringList{"a", "b"};
    QTest::newRow("chinese") << QStringLiteral("房型图1.jpg,\"客厅 2.jpg\"")
                             << QStringList{"房型图1.jpg", "客厅 2.jpg"};
}

void TestCommaText::read()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(readCommaText(text), names);
}

void TestCommaText::write_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");

    // An empty list writes nothing, so a list of one empty name must be written as two quotes to
    // read back as one name rather than none.
    QTest::newRow("empty list") << QStringList() << QString();
    QTest::newRow("one empty name") << QStringList{""} << QStringLiteral("\"\"");
    QTest::newRow("plain") << QStringList{"a.jpg", "b.jpg"} << QStringLiteral("a.jpg,b.jpg");
    QTest::newRow("space") << QStringList{"my plan.jpg"} << QStringLiteral("\"my plan.jpg\"");
    QTest::newRow("comma") << QStringList{"a,b"} << QStringLiteral("\"a,b\"");
    // Names holding a blank, a comma, a quote or a control character are quoted, with inner quotes
    // doubled. An empty name among others needs no quotes because the commas around it keep it.
    QTest::newRow("quote doubled") << QStringList{"a\"b"} << QStringLiteral("\"a\"\"b\"");
    QTest::newRow("control character") << QStringList{"a\nb"} << QStringLiteral("\"a\nb\"");
    QTest::newRow("empty among others") << QStringList{"a", "", "b"} << QStringLiteral("a,,b");
}

void TestCommaText::write()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QCOMPARE(writeCommaText(names), text);
}

void TestCommaText::roundTrip_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QStringList();
    QTest::newRow("one empty") << QStringList{""};
    QTest::newRow("two empty") << QStringList{"", ""};
    QTest::newRow("empty last") << QStringList{"a", ""};
    QTest::newRow("empty first") << QStringList{"", "a"};
    // Names with a leading or trailing blank survive only if the writer quotes them, since the
    // reader drops blanks outside quotes.
    QTest::newRow("mixed") << QStringList{"plan2005-03-01.14.05.09.jpg", "my plan.jpg", "a\"b,c", " lead", "end "};
    QTest::newRow("quotes only") << QStringList{"\"", "\"\""};
}

void TestCommaText::roundTrip()
{
    QFETCH(QStringList, names);
    QCOMPARE(readCommaText(writeCommaText(names)), names);
}

// No application object is created, as only string functions are tested.
QTEST_APPLESS_MAIN(TestCommaText)
#include "TestCommaText.moc"
