/*
 * Exercises the 收件统计报表 form on the office file, with two rentals changed so that January 2003 has
 * deals for both 张三 and 李"四. Each test's init starts the fixture's reports, edits the rows, opens
 * the form through its main-window command and keeps a pointer to it; cleanup stops the reports
 * again. The run helper types a period and a user and clicks 刷新. The rows helper flattens the
 * form's result data set into sorted "user category count commission" lines. Those lines are
 * checked against the footer labels of QuickRep1, exported PDFs with their references, the
 * engine's query plan and the collected messages.
 */
#include "reports/PieceStatForm.h"
#include "support/ReportFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include "reports/ReportLayouts.h"

using namespace brel;
using namespace brel::test;

// 收件统计报表 through the main window's command on the small office file:
// January 2003 for 张三, who entered most houses and let two, and for 李"四,
// who sold a house on the 31st at 10:00.
class TestPieceStat : public QObject, public ReportFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { stopReports(); }

    void opensWithThisMonthAndTheFirstUser();
    void categoriesAndTotals_data();
    void categoriesAndTotals();
    void lastDayCountsWholeDays();
    void dayBoundaries_data();
    void dayBoundaries();
    void entryWithoutReceiptNumberKeepsItsLine();
    void statisticsReadOnlyTheirIndexes_data();
    void statisticsReadOnlyTheirIndexes();
    void invalidDateLeavesTheReport_data();
    void invalidDateLeavesTheReport();
    void everyUserOneGroupEach();
    void commissionsAddUpInYuan_data();
    void commissionsAddUpInYuan();

private:
    /// Sets the period and the user and presses 刷新.
    void run(const QString &from, const QString &to, const QString &user);
    /// The result rows as "category count commission".
    QStringList rows() const;

    // Set in init from the main window's current child once the command has opened the form; every
    // test reads the form and its widgets through this pointer.
    TQPieceStatFm *m_stat = nullptr;
};

void TestPieceStat::init()
{
    // The rows below are edited after the reports start and before the command opens the form, so
    // every test sees the same January 2003 on top of the office file.
    startReports();
    // A house entered by 李"四 and let by 张三; a voided house 张三 had handled.
    addRental(106, "00000106", "01", QString());
    // The escaped double quote puts a name with a quote into the file, so each statement the
    // report builds must carry it as a value. With state 01 and a commission of 1000.5, 张三's
    // rental subtotal becomes 1900.50: this 1000.50 plus 900.00 for 104.
    exec(
        "UPDATE TbRental SET LRR='李\"四', LRRQ='2003-01-20', SLR='张三', SLRQ='2003-01-25', YJJE=1000.5 WHERE ID=106");
    // Row 105 gets a clerk, a date in January and 50 元, yet no expected row contains 50.00: as the
    // voided house it counts only as a registration, never in 房屋出租小计.
    exec("UPDATE TbRental SET SLR='张三', SLRQ='2003-01-11', YJJE=50 WHERE ID=105");
    // Triggering the command makes the form the main window's current child. If anything else
    // opened, the cast yields null and QVERIFY stops the test before any test body runs.
    command("atPieceStat")->trigger();
    m_stat = qobject_cast<TQPieceStatFm *>(m_form->CurrentChild());
    QVERIFY(m_stat);
}

void TestPieceStat::run(const QString &from, const QString &to, const QString &user)
{
    // Cleared first, so each later check of m_messages sees only what this refresh said and not
    // the text left by an earlier run.
    m_messages->clear();
    m_stat->edForm->setText(from);
    m_stat->edTo->setText(to);
    // The compare after this line makes a name missing from the list fail at once, instead of
    // refreshing silently for whichever user was shown before.
    m_stat->edUser->setCurrentText(user);
    QCOMPARE(m_stat->edUser->currentText(), user);
    m_stat->btnRefresh->click();
}

QStringList TestPieceStat::rows() const
{
    QStringList out;
    DataSet *q = m_stat->QReport;
    // With no rows the loop is skipped and an empty list is returned, which the tests compare with
    // QStringList().
    if (q->isEmpty())
        return out;
    // The count goes through the "0 件" pattern and the commission through "#0.00 元". For example
    // SJS 2 and YJXJ 1900.5 give the line "张三 房屋出租小计 2 件 1900.50 元".
    for (q->first(); !q->eof(); q->next())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(q->asText(QStringLiteral("SLR")), q->asText(QStringLiteral("BJ")),
                        Report::formatValue(q->value(QStringLiteral("SJS")), QStringLiteral("0 件")),
                        Report::formatValue(q->value(QStringLiteral("YJXJ")), QStringLiteral("#0.00 元")));
    // Sorting makes expectations independent of the order in which the engine returns groups. They
    // are therefore written in the sorted order of their text.
    out.sort();
    return out;
}

void TestPieceStat::opensWithThisMonthAndTheFirstUser()
{
    const QDate today = QDate::currentDate();
    QCOMPARE(m_stat->windowTitle(), QStringLiteral("收件统计报表"));
    // The default period is the first to the last day of the current month, so this check is
    // computed from today rather than from a fixed date.
    QCOMPARE(m_stat->edForm->text(), QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(m_stat->edTo->text(),
             QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("yyyy-MM-dd")));
    // Item 0 is the every-user entry, yet the current user is admin, so the form opens for one
    // user and not for everyone.
    QCOMPARE(m_stat->edUser->itemText(0), QStringLiteral("全部员工"));
    QCOMPARE(m_stat->edUser->currentText(), QStringLiteral("admin"));
    QVERIFY(!m_stat->Label1->isVisible());
    QVERIFY(m_stat->Label2->isVisible() && m_stat->edForm->isVisible() && m_stat->edTo->isVisible());
    // The form is embedded in the main window, not free-standing like the sheet windows.
    QCOMPARE(m_stat->parentWidget()->window(), m_form.data());
    // Nothing this month: the message and an empty report with zero totals.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("没有出租数据！无法查看此报表。")});
    // An empty result still lays out one page whose summary shows zero totals.
    QCOMPARE(m_stat->PageCount, 1);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")), QStringLiteral("0 件"));
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum2")), QStringLiteral("0.00 元"));
    const QString pdf = exportPdf(m_stat, QStringLiteral("空.pdf"));
    QVERIFY(!pdf.isEmpty());
    // The text tool drops the space before a unit now and then.
    const QString text = QString::fromUtf8(pdfText(pdf)).remove(QLatin1Char(' '));
    QVERIFY2(text.contains(QStringLiteral("收件总计0件")) && text.contains(QStringLiteral("佣金合计0.00元")),
             qPrintable(text));
    // With no group there is no group footer, so its subtotal caption never reaches the PDF.
    QVERIFY(!text.contains(QStringLiteral("收件小计")));
}

void TestPieceStat::categoriesAndTotals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("sum");
    // reference names the PDF reference file. total and sum are what both the group footer and the
    // summary show. For 张三 that is 1+5+2+1 = 9 件, and 1900.50 元 comes from the two lettings alone.
    // For 李"四 it is 1+1+1 = 3 件, and all 13350.00 元 comes from the one sale.
    QTest::addColumn<QString>("reference");
    // 104 and 106 let by 张三 (106 entered by 李"四); the voided 105 counts as a
    // registration only; the sale 202 entered in December counts only as a deal.
    QTest::newRow("张三") << QStringLiteral("张三")
                          << QStringList{"张三 出售信息登记 1 件 0.00 元", "张三 出租信息登记 5 件 0.00 元",
                                         "张三 房屋出租小计 2 件 1900.50 元", "张三 求租信息登记 1 件 0.00 元"}
                          << "9 件"
                          << "1900.50 元"
                          << "stat-zhang";
    QTest::newRow("a name with a quote") << QStringLiteral("李\"四")
                                         << QStringList{"李\"四 出租信息登记 1 件 0.00 元",
                                                        "李\"四 房屋出售小计 1 件 13350.00 元",
                                                        "李\"四 求购信息登记 1 件 0.00 元"}
                                         << "3 件"
                                         << "13350.00 元"
                                         << "stat-li";
}

void TestPieceStat::categoriesAndTotals()
{
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    QFETCH(QString, total);
    QFETCH(QString, sum);
    QFETCH(QString, reference);
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-31"), user);
    // No message means the period had data. An empty period shows the no-data text instead.
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(rows(), expected);
    // One user: the group footer and the summary show the same figures.
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal1")), total);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum1")), sum);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")), total);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum2")), sum);
    // With one user selected, page 1 carries exactly one group header.
    QCOMPARE(m_stat->QuickRep1.bandsOnPage(1, Report::BandKind::GroupHeader), 1);
    const QString pdf = exportPdf(m_stat, reference + QStringLiteral(".pdf"));
    // Both examples fit on a single page before the PDF is compared with its reference.
    QCOMPARE(pdfPageCount(pdf), 1);
    const QString diff = checkPdf(pdf, reference);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // 刷新 again gives the same totals: the counters start from zero.
    m_stat->btnRefresh->click();
    // If the counters carried over from the previous refresh, this label would read twice the
    // total, for example 18 件.
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")), total);
    // The screenshot is taken only when BRELVANTO_SCREENSHOT names a file and only for the 张三 row.
    // It is saved beside that file with "-statistics" before ".png".
    if (const QString png = qEnvironmentVariable("BRELVANTO_SCREENSHOT"); !png.isEmpty() && reference == "stat-zhang")
        QVERIFY(m_form->grab().save(QString(png).replace(QLatin1String(".png"), QStringLiteral("-statistics.png"))));
}

void TestPieceStat::lastDayCountsWholeDays()
{
    // The sale at 10:00 and the request at 23:30 on the 31st count in January.
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-31"), QStringLiteral("李\"四"));
    // rows() builds its list anew on each call, so each contains check reads the current result.
    QVERIFY(rows().contains(QStringLiteral("李\"四 房屋出售小计 1 件 13350.00 元")));
    QVERIFY(rows().contains(QStringLiteral("李\"四 求购信息登记 1 件 0.00 元")));
    // A period of only the 31st keeps the sale and the request, which were both made later that
    // day, so there are two rows.
    run(QStringLiteral("2003-01-31"), QStringLiteral("2003-01-31"), QStringLiteral("李\"四"));
    QCOMPARE(rows().size(), 2);
    // Ending on the 30th drops both. Only the rental entered on the 20th remains.
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-30"), QStringLiteral("李\"四"));
    QCOMPARE(rows(), QStringList{QStringLiteral("李\"四 出租信息登记 1 件 0.00 元")});
    // February holds nothing for 李"四, so the report is empty and the no-data message is the last
    // one shown.
    run(QStringLiteral("2003-02-01"), QStringLiteral("2003-02-28"), QStringLiteral("李\"四"));
    QCOMPARE(rows(), QStringList());
    QCOMPARE(m_messages->lastText(), QStringLiteral("没有出租数据！无法查看此报表。"));
}

void TestPieceStat::dayBoundaries_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // counted says whether the stored moment falls inside the period. Both rows inserted by the
    // test then appear or are both absent.
    QTest::addColumn<bool>("counted");
    // A request entered and a house let by 张三 at the stored moment, in a
    // period when nothing else happened.
    auto month = [](const char *name, const char *stored, bool counted) {
        // Every month case uses March 2004 as the period. Only the stored text and the expectation
        // vary.
        QTest::newRow(name) << QString::fromLatin1(stored) << "2004-03-01"
                            << "2004-03-31" << counted;
    };
    month("first day", "2004-03-01", true);
    month("first day at midnight", "2004-03-01 00:00:00", true);
    // 2004 is a leap year, so the last second before 1 March is on 29 February.
    month("day before, last second", "2004-02-29 23:59:59", false);
    month("last day", "2004-03-31", true);
    month("last day, last second", "2004-03-31 23:59:59", true);
    // A stamp with a T between date and time still has to be read as its day.
    month("last day, stamp with a T", "2004-03-31T18:00:00", true);
    // Midnight on the first day after the period falls outside, even though it is only one second
    // after the last counted moment.
    month("day after at midnight", "2004-04-01 00:00:00", false);
    month("day after", "2004-04-01", false);
    QTest::newRow("one day, its morning") << "2004-03-15 09:30:00"
                                          << "2004-03-15"
                                          << "2004-03-15" << true;
    // A plain date on the next day misses a one-day period.
    QTest::newRow("one day, the next") << "2004-03-16"
                                       << "2004-03-15"
                                       << "2004-03-15" << false;
    QTest::newRow("leap day") << "2004-02-29 12:00:00"
                              << "2004-02-01"
                              << "2004-02-29" << true;
    QTest::newRow("year end") << "2004-12-31 23:00:00"
                              << "2004-01-01"
                              << "2004-12-31" << true;
    // The largest four-digit year: a period ending on its last day still includes that day's
    // 10:00.
    QTest::newRow("last day there is") << "9999-12-31 10:00:00"
                                       << "9999-12-01"
                                       << "9999-12-31" << true;
}

void TestPieceStat::dayBoundaries()
{
    QFETCH(QString, stored);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, counted);
    // The stored moment is bound as a value, so each form of the text reaches the register exactly
    // as written.
    exec("INSERT INTO TbQRental (SJH, LRR, LRRQ) VALUES ('Q1', '张三', ?)", {stored});
    // An entry date in 1999 keeps this row's registration out of every period tested. Only the
    // letting (SLR and SLRQ with state 01) can count, at a commission of 10.
    exec("INSERT INTO TbRental (SJH, ZTW, SLR, SLRQ, YJJE, LRR, LRRQ) VALUES ('A1', '01', '张三', ?, 10, '张三', "
         "'1999-01-01')",
         {stored});
    run(from, to, QStringLiteral("张三"));
    // When counted, there are two rows: the letting with its 10.00 元 and the request. Otherwise
    // the report is empty and the total is 0 件.
    const QStringList expected = counted ? QStringList{QStringLiteral("张三 房屋出租小计 1 件 10.00 元"),
                                                       QStringLiteral("张三 求租信息登记 1 件 0.00 元")}
                                         : QStringList();
    QCOMPARE(rows(), expected);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")),
             counted ? QStringLiteral("2 件") : QStringLiteral("0 件"));
    // Every user: nobody else did anything then.
    run(from, to, TQPieceStatFm::allUsersText());
    // The every-user statement must give the same rows as the one-user statement for this data.
    QCOMPARE(rows(), expected);
    // The same as the calendar days the engine reads from each stored text.
    auto days = m_dm->DbBase->prepare(
        Sql("SELECT (SELECT COUNT(*) FROM TbQRental WHERE LRR='张三' AND date(LRRQ) BETWEEN ? AND ?) "
            "+ (SELECT COUNT(*) FROM TbRental WHERE SLR='张三' AND ZTW='01' AND date(SLRQ) BETWEEN ? AND ?)",
            {from, to, from, to}));
    // date() reduces each stamp to its day, and BETWEEN includes both ends. So 2004-03-31 23:59:59
    // falls inside 2004-03-01 to 2004-03-31 and 2004-04-01 00:00:00 does not, which matches the
    // expected 2 or 0.
    QVERIFY(days->step());
    QCOMPARE(days->int64(0), qint64(counted ? 2 : 0));
}

void TestPieceStat::entryWithoutReceiptNumberKeepsItsLine()
{
    // Receipt numbers are counted; a request entered without one still shows
    // that its clerk entered something, for one user and for every user.
    exec("INSERT INTO TbQRental (SJH, LRR, LRRQ) VALUES (NULL, '张三', '2004-05-10')");
    // 0 件 because the one row has no receipt number to count. Its line still shows with zero.
    const QStringList expected{QStringLiteral("张三 求租信息登记 0 件 0.00 元")};
    run(QStringLiteral("2004-05-01"), QStringLiteral("2004-05-31"), QStringLiteral("张三"));
    QCOMPARE(rows(), expected);
    run(QStringLiteral("2004-05-01"), QStringLiteral("2004-05-31"), TQPieceStatFm::allUsersText());
    QCOMPARE(rows(), expected);
    // The NULL receipt does not make the row appear in a month when nothing was entered.
    run(QStringLiteral("2004-06-01"), QStringLiteral("2004-06-30"), TQPieceStatFm::allUsersText());
    QCOMPARE(rows(), QStringList());
}

void TestPieceStat::statisticsReadOnlyTheirIndexes_data()
{
    QTest::addColumn<bool>("everyone");
    QTest::newRow("one user") << false;
    QTest::newRow("every user") << true;
}

void TestPieceStat::statisticsReadOnlyTheirIndexes()
{
    QFETCH(bool, everyone);
    // Every look at a register is a search in one of its covering statistics
    // indexes: no register is read row by row, no index from end to end, and
    // no date of every row is worked out.
    const Sql sql = pieceStatStatement(everyone ? std::nullopt : std::optional<QString>(QStringLiteral("张三")),
                                       QDate(2003, 1, 1), QDate(2003, 12, 31));
    // Prefixing EXPLAIN QUERY PLAN and keeping the bound values returns one step of the plan per
    // row. Column 3 holds that step's text.
    auto st = m_dm->DbBase->prepare(Sql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.text, sql.values));
    QStringList plan;
    QSet<QString> searched;
    while (st->step()) {
        const QString line = st->value(3).toString();
        plan << line;
        // Steps that name no Tb table are kept only so the failure message can show the whole
        // plan.
        if (!line.contains(QLatin1String("TABLE Tb")))
            continue;
        // A step that scans a table or reads a non-covering index fails with the whole plan
        // printed.
        QVERIFY2(line.startsWith(QLatin1String("SEARCH TABLE")) &&
                     line.contains(QLatin1String("USING COVERING INDEX IxStat")),
                 qPrintable(plan.join(QLatin1Char('\n'))));
        // In "SEARCH TABLE TbX USING ..." the third space-separated word is the table name.
        searched << line.section(QLatin1Char(' '), 2, 2);
    }
    // All four registers must appear among the searched tables, so none is left out of the
    // statement.
    QCOMPARE(searched, (QSet<QString>{"TbRental", "TbSale", "TbQRental", "TbQBuy"}));
}

void TestPieceStat::invalidDateLeavesTheReport_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // 30 February does not exist, so the start date is refused although its format is right.
    QTest::newRow("from") << "2003-02-30"
                          << "2003-01-31" << incorrectDateMessage(QStringLiteral("开始日期"));
    // A word instead of a date makes the end date the refused one.
    QTest::newRow("to") << "2003-01-01"
                        << "一月底" << incorrectDateMessage(QStringLiteral("结束日期"));
    QTest::newRow("empty from") << ""
                                << "2003-01-31" << incorrectDateMessage(QStringLiteral("开始日期"));
}

void TestPieceStat::invalidDateLeavesTheReport()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    // A good run comes first, so there is a report that the refused dates must leave as it is.
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-31"), QStringLiteral("张三"));
    const QStringList before = rows();
    run(from, to, QStringLiteral("张三"));
    // contains rather than an exact list, since the check only needs the date message among what
    // was said.
    QVERIFY(m_messages->texts().contains(message));
    QCOMPARE(rows(), before);
    // The label still shows the 9 件 of 张三's January run.
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")), QStringLiteral("9 件"));
}

void TestPieceStat::everyUserOneGroupEach()
{
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-31"), TQPieceStatFm::allUsersText());
    // Two users worked in January, so there are two group headers and two group footers on page 1.
    QCOMPARE(m_stat->QuickRep1.bandsOnPage(1, Report::BandKind::GroupHeader), 2);
    QCOMPARE(m_stat->QuickRep1.bandsOnPage(1, Report::BandKind::GroupFooter), 2);
    // 12 件 = 9 for 张三 + 3 for 李"四, and 15250.50 元 = 1900.50 + 13350.00.
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbTotal2")), QStringLiteral("12 件"));
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum2")), QStringLiteral("15250.50 元"));
    const QString pdf = exportPdf(m_stat, QStringLiteral("全部.pdf"));
    const QString diff = checkPdf(pdf, QStringLiteral("stat-all"));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Back to one user: one group, no chart.
    run(QStringLiteral("2003-01-01"), QStringLiteral("2003-01-31"), QStringLiteral("张三"));
    QCOMPARE(m_stat->QuickRep1.bandsOnPage(1, Report::BandKind::GroupHeader), 1);
    // With one user the summary band is 12.0 high again.
    QCOMPARE(m_stat->QuickRep1.summary.height, 12.0);
}

void TestPieceStat::commissionsAddUpInYuan_data()
{
    QTest::addColumn<QStringList>("rentals");
    QTest::addColumn<QStringList>("sales");
    QTest::addColumn<QStringList>("expected");
    // Each row's commission strings become one insert into TbRental or TbSale. An empty string
    // stands for a row without a commission.
    QTest::addColumn<QString>("sum");
    // Deals of 张三 in March 2004, when nothing else happened. Rental
    // commissions are stored in 元, sale commissions in 万元.
    QTest::newRow("a rental and a sale") << QStringList{"6000"} << QStringList{"13.81"}
                                         << QStringList{"张三 房屋出售小计 1 件 138100.00 元",
                                                        "张三 房屋出租小计 1 件 6000.00 元"}
                                         << "144100.00 元";
    // As in the first row, where 13.81 万元 becomes 138100.00 元, the sum 0.668 + 1.335 = 2.003 万元 is
    // shown as 20030.00 元.
    QTest::newRow("sales with fractions") << QStringList() << QStringList{"0.668", "1.335"}
                                          << QStringList{"张三 房屋出售小计 2 件 20030.00 元"} << "20030.00 元";
    // Rental commissions are added as 元: 1500.5 + 99.5 = 1600.00.
    QTest::newRow("rentals only") << QStringList{"1500.5", "99.5"} << QStringList()
                                  << QStringList{"张三 房屋出租小计 2 件 1600.00 元"} << "1600.00 元";
    // The sale without a commission still counts as 1 件 at 0.00 元, so the sum is the rental's
    // 800.00 alone.
    QTest::newRow("a sale without commission")
        << QStringList{"800"} << QStringList{""}
        << QStringList{"张三 房屋出售小计 1 件 0.00 元", "张三 房屋出租小计 1 件 800.00 元"} << "800.00 元";
}

void TestPieceStat::commissionsAddUpInYuan()
{
    QFETCH(QStringList, rentals);
    QFETCH(QStringList, sales);
    QFETCH(QStringList, expected);
    QFETCH(QString, sum);
    auto deal = [this](const char *table, const QString &commission) {
        // An empty string becomes a null QVariant and so a NULL commission. Any other text is
        // bound as its double value.
        const QVariant value = commission.isEmpty() ? QVariant() : QVariant(commission.toDouble());
        // The table name is spliced in with arg, and the commission is bound. Every row shares the
        // receipt A1, yet each counts, as the "2 件" rows show. The entry date in 2003 keeps these
        // rows out of the registration lines for March 2004.
        m_dm->DbBase->execute(Sql(QStringLiteral("INSERT INTO %1 (SJH, ZTW, SLR, SLRQ, YJJE, LRR, LRRQ) VALUES "
                                                 "('A1', '01', '张三', '2004-03-15', ?, '张三', '2003-01-01')")
                                      .arg(QString::fromLatin1(table)),
                                  {value}));
    };
    for (const QString &c : rentals)
        deal("TbRental", c);
    for (const QString &c : sales)
        deal("TbSale", c);
    run(QStringLiteral("2004-03-01"), QStringLiteral("2004-03-31"), QStringLiteral("张三"));
    QCOMPARE(rows(), expected);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum1")), sum);
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum2")), sum);
    // Every user: the chart's commission bar is labelled with the same 元 total.
    run(QStringLiteral("2004-03-01"), QStringLiteral("2004-03-31"), TQPieceStatFm::allUsersText());
    QCOMPARE(m_stat->QuickRep1.text(QStringLiteral("lbSum2")), sum);
    // chopped(2) drops the trailing " 元", leaving just the number, for example "144100.00".
    const QString number = sum.chopped(2);
    const QString pdf = exportPdf(m_stat, QStringLiteral("佣金.pdf"));
    const QString text = QString::fromUtf8(pdfText(pdf));
    const QString rendered = m_stat->QuickRep1.pageTexts(1).join(QLatin1Char('\n'));
    // The page texts do not include the chart. The PDF holding exactly one more occurrence of the
    // number than those texts shows that the chart's bar carries the same total.
    QVERIFY2(text.count(number) == rendered.count(number) + 1, qPrintable(text));
}

QTEST_MAIN(TestPieceStat)
#include "TestPieceStat.moc"
