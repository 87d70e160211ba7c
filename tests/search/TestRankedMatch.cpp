/*
 * Drives the search windows through the main-window fixture to check ranked matching. A house is
 * searched, ranked matching is switched on and the match button is pressed. The test then reads
 * each matched row's receipt number, score and missed criteria, in order. It also checks that
 * ticked criteria still act as filters, that houses no longer on offer are dropped unless every
 * state is chosen, and that the ranked choice is remembered separately for each kind of search
 * window.
 */
#include "components/widgets/DataGrid.h"
#include "search/RegisterSearchForm.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace brel;

/// 按匹配度排序 in the search windows: every criterion adds to the score,
/// the ticked ones stay required, the rows come best first, houses no
/// longer on offer are left out, and the choice is kept per window.
class TestRankedMatch : public QObject, private test::MainWindowFixture {
    Q_OBJECT

private slots:
    // Each test gets a freshly started main window and stops it afterwards.
    void init() { startMainWindow(); }
    void cleanup() { stopMainWindow(); }

    void requestsRankedForAHouse_data();
    void requestsRankedForAHouse();
    void housesNoLongerOnOfferLeftOut_data();
    void housesNoLongerOnOfferLeftOut();
    void rankingKeptPerWindow();

private:
    TRegisterSearchFm *open(const char *command)
    {
        m_form->command(QString::fromLatin1(command))->trigger();
        // The command is expected to make the new search window the current child, and the test is
        // stopped outright if it does not.
        auto *window = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
        if (!window)
            qFatal("%s opened no search window", command);
        return window;
    }
    /// (receipt number, score, missed criteria) of every matched row, in order.
    static QStringList matchedRows(DataSet *ds)
    {
        QStringList rows;
        for (int row = 0; row < ds->recordCount(); ++row) {
            auto field = [&](const char *name) {
                return ds->valueAt(row, ds->fieldIndex(QString::fromLatin1(name))).toString();
            };
            // When nothing is missed the third part is empty, which leaves a trailing space in
            // strings such as "R3 100 ".
            rows << QStringLiteral("%1 %2 %3").arg(field("SJH"), field("PPD"), field("WMZ"));
        }
        return rows;
    }
};

void TestRankedMatch::requestsRankedForAHouse_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("nothing ticked: every request, best first")
        << QStringList() << QStringList{"R3 100 ", "R4 100 ", "R1 90 租金", "R2 80 区域"};
    QTest::newRow("a ticked criterion stays required")
        << QStringList{QStringLiteral("区域")} << QStringList{"R3 100 ", "R4 100 ", "R1 90 租金"};
}

void TestRankedMatch::requestsRankedForAHouse()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, rows);
    test::insertRow(*m_dm, QStringLiteral("TbRental"),
                    {{"SJH", "H1"},
                     {"ZTW", "00"},
                     {"LRRQ", "2024-01-05"},
                     {"ZJ", 1500},
                     {"JZMJ", 80},
                     {"LC", 5},
                     {"QY", QStringLiteral("西工区")},
                     {"FX", QStringLiteral("两室")}});
    auto request = [this](const char *sjh, double rent, const QString &district) {
        test::insertRow(*m_dm, QStringLiteral("TbQRental"),
                        {{"SJH", sjh},
                         {"LRRQ", "2024-02-01"},
                         {"ZJ", rent},
                         {"JZMJ", 90},
                         {"LC", 6},
                         {"QY", district},
                         {"FX", QStringLiteral("两室一厅")}});
    };
    // Entered out of order: the rank decides, then the receipt number.
    request("R4", 1800, QStringLiteral("西工区"));
    request("R1", 1425, QStringLiteral("洛阳西工区"));
    request("R2", 2000, QStringLiteral("老城区"));
    request("R3", 2000, QStringLiteral("西工区"));

    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    // The house search has to find H1 before requests can be matched against it.
    QCOMPARE(w->QSearch->recordCount(), 1);
    w->setMatchPanelOpen(true);
    w->cbRanked->setChecked(true);
    for (const QString &caption : ticked)
        QVERIFY(w->setCriterionChecked(caption, true));
    w->btnMatch->click();
    // A successful match shows no messages.
    QCOMPARE(m_messages->messages.size(), 0);
    QCOMPARE(matchedRows(w->QMatch), rows);
    QCOMPARE(w->dgMatch->columns().value(0).caption, QStringLiteral("匹配度"));
    QCOMPARE(w->dgMatch->columns().value(1).caption, QStringLiteral("未满足"));
    // The count stands under the receipt numbers alone.
    const int receipt = w->dgMatch->columnOfCaption(QStringLiteral("收件号"));
    // Every footer but the receipt column's is checked to be empty.
    for (int column = 0; column < w->dgMatch->columns().size(); ++column)
        QCOMPARE(w->dgMatch->footerText(column),
                 column == receipt ? QStringLiteral("%1 条").arg(rows.size()) : QString());
}

void TestRankedMatch::housesNoLongerOnOfferLeftOut_data()
{
    QTest::addColumn<bool>("allStates");
    QTest::addColumn<QStringList>("rows");
    // H4's empty state code counts as on offer, so it stays with H1 when the let and voided houses
    // are left out.
    QTest::newRow("on offer only") << false << QStringList{"H1 100 ", "H4 100 "};
    QTest::newRow("let and voided too") << true << QStringList{"H1 100 ", "H2 100 ", "H3 100 ", "H4 100 "};
}

void TestRankedMatch::housesNoLongerOnOfferLeftOut()
{
    QFETCH(bool, allStates);
    QFETCH(QStringList, rows);
    // An empty code counts as on offer, as everywhere.
    for (const auto &[sjh, state] :
         {std::pair{"H1", "00"}, std::pair{"H2", "01"}, std::pair{"H3", "02"}, std::pair{"H4", ""}})
        test::insertRow(*m_dm, QStringLiteral("TbRental"),
                        {{"SJH", sjh}, {"ZTW", state}, {"LRRQ", "2024-01-05"}, {"ZJ", 1500}});
    test::insertRow(*m_dm, QStringLiteral("TbQRental"), {{"SJH", "R1"}, {"LRRQ", "2024-02-01"}, {"ZJ", 2000}});

    TRegisterSearchFm *w = open("atQRentalSearch");
    w->btnStart->click();
    w->setMatchPanelOpen(true);
    QVERIFY(w->cbAllStates->isVisible());
    w->cbRanked->setChecked(true);
    w->cbAllStates->setChecked(allStates);
    // Each house scores 100 against the single request.
    w->btnMatch->click();
    QCOMPARE(matchedRows(w->QMatch), rows);
    // The plain match keeps listing every state.
    w->cbRanked->setChecked(false);
    QVERIFY(w->setCriterionChecked(QStringLiteral("租金"), true));
    w->btnMatch->click();
    QCOMPARE(w->QMatch->recordCount(), 4);
}

void TestRankedMatch::rankingKeptPerWindow()
{
    TRegisterSearchFm *w = open("atRentalSearch");
    // The rental search window is expected to start with ranking unticked.
    QVERIFY(!w->cbRanked->isChecked());
    QVERIFY(w->cbAllStates->isHidden()); // requests have no state
    QCOMPARE(w->dgMatch->columns().value(0).caption, QStringLiteral("收件号"));
    w->cbRanked->setChecked(true);
    // Ticking ranking immediately puts the score column first in the match grid.
    QCOMPARE(w->dgMatch->columns().value(0).caption, QStringLiteral("匹配度"));
    // A window made afterwards reads the choice anew, each its own.
    TRentalSearchFm again;
    QVERIFY(again.cbRanked->isChecked());
    QCOMPARE(again.dgMatch->columns().value(0).caption, QStringLiteral("匹配度"));
    TSaleSearchFm sale;
    QVERIFY(!sale.cbRanked->isChecked());
    QCOMPARE(sale.dgMatch->columns().value(0).caption, QStringLiteral("收件号"));
}

QTEST_MAIN(TestRankedMatch)
#include "TestRankedMatch.moc"
