/*
 * Helpers for the register-window tests. rights() and setUser() turn letter flags into ResRecords
 * and write them into the global CurrentUser. typeText() and clearBox() drive a line edit with
 * QTest key events. insertRow() and logLines() write rows and read the log straight through the
 * data module.
 */
#include "support/RegisterWindows.h"

#include <QLineEdit>
#include <QtTest>

namespace brel::test {

// Browse (LLQX) is always granted. Each other right is set when its letter appears anywhere in
// flags, so order and repeats do not matter: "pa" and "app" both give add and print only.
ResRecord rights(const char *group, const char *flags)
{
    const QString f = QString::fromLatin1(flags);
    ResRecord r;
    r.ZYMC = QString::fromUtf8(group);
    r.LLQX = true;
    r.XZQX = f.contains(QLatin1Char('a'));
    r.XGQX = f.contains(QLatin1Char('m'));
    r.SCQX = f.contains(QLatin1Char('d'));
    r.DYQX = f.contains(QLatin1Char('p'));
    r.DHQX = f.contains(QLatin1Char('t'));
    r.GLQX = f.contains(QLatin1Char('g'));
    return r;
}

void setUser(int id, const QString &name, const QString &branch, const char *flags)
{
    CurrentUser.Id = id;
    CurrentUser.YHXM = name;
    CurrentUser.SSFD = branch;
    // Only entries 1 to 3 of Res are written, so any other entry keeps what an earlier call left
    // there.
    CurrentUser.Res[1] = rights("房屋出租", flags);
    CurrentUser.Res[2] = rights("房屋出售", flags);
    CurrentUser.Res[3] = rights("求租求购", flags);
}

void typeText(QWidget *box, const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // QTest::keyClicks turns each character into a key press, which only ASCII maps onto. Any
    // other text goes in as one Key_unknown event carrying the whole string.
    if (ascii)
        QTest::keyClicks(box, text);
    else
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

void clearBox(QLineEdit *box)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
}

qint64 insertRow(TDM &dm, const QString &table, const QVariantMap &values)
{
    QStringList names, marks;
    QVariantList bound;
    // Names, placeholders and bound values are appended in the same QVariantMap key order, so the
    // nth column always meets the nth value.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        bound << it.value();
    }
    dm.ExecSql(Sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   bound));
    // GetMaxId gives the table's largest ID, which is the new row's own ID only when no larger ID
    // was there before.
    return dm.GetMaxId(table);
}

QStringList logLines(TDM &dm)
{
    DataSet q(dm.DbBase);
    q.setSql(Sql("SELECT CZRY, CZHD, XXQK FROM TbLog ORDER BY ID"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asText(QStringLiteral("CZHD")) + QLatin1Char('|') + q.asText(QStringLiteral("XXQK"));
    return out;
}

} // namespace brel::test
