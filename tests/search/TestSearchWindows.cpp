/*
 * Drives the property register search windows through a running main window and checks the rows
 * each one finds, shows and hands on. `init` starts the window and registers factories for four
 * search commands and their four management windows, and `cleanup` stops it, so every test starts
 * from a fresh state. Each test fills TbRental, TbQRental, TbSale or TbQBuy, opens a window by its
 * command through `open`, clicks its start or match button and compares the receipt numbers of
 * `QSearch` or `QMatch`. The tests also cover search history, re-sorting, matching operators,
 * export, rights-based masking, printing and index upgrades.
 */
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/Upgrade.h"
#include "listings/RentalManageForm.h"
#include "listings/RequestManageForm.h"
#include "listings/SaleManageForm.h"
#include "reports/SheetForm.h"
#include "search/RegisterSearchForm.h"
#include "support/FileDialogRecorder.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace brel;

namespace {

const char *const SearchCommands[] = {"atRentalSearch", "atSaleSearch", "atQRentalSearch", "atQBuySearch"};

// Builds one TbRental row from a receipt number, a ZTW state code and an LRRQ entry date. Entries
// in `more` are inserted last, so they add fields or replace the defaults. For "00000001" FWDZ
// becomes "人民路00000001号101室" and DGDZ "人民路00000001", which are the two address forms that
// fullAddressByRights_data expects.
QVariantMap rental(const QString &sjh, const QString &state, const QString &entered, const QVariantMap &more = {})
{
    // LRR is always "admin", so rights tests that depend on who entered a row see the same value
    // on every rental.
    QVariantMap row{{QStringLiteral("SJH"), sjh},
                    {QStringLiteral("ZTW"), state},
                    {QStringLiteral("LRRQ"), entered},
                    {QStringLiteral("LRR"), QStringLiteral("admin")},
                    {QStringLiteral("FWDZ"), QStringLiteral("人民路") + sjh + QStringLiteral("号101室")},
                    {QStringLiteral("DGDZ"), QStringLiteral("人民路") + sjh},
                    {QStringLiteral("LXR"), QStringLiteral("王先生")}};
    // QVariantMap::insert overwrites an existing key, so a caller can override any default field,
    // not just add new ones.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

} // namespace

// Private inheritance gives the tests the fixture's members as their own: m_form, m_dm, m_messages
// and m_dir, plus helpers such as command(), startMainWindow() and sheetWindow(). None of them is
// declared in this class.
class TestSearchWindows : public QObject, private test::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultSearch_data();
    void defaultSearch();
    void stateRanges_data();
    void stateRanges();
    void dateAndReceiptNumber();
    void badDateStopsTheSearch();
    void resortMarks();
    void historySteps();
    void replayFindsTheRowAgain();
    void doubleClickOpensTheManagementWindow_data();
    void doubleClickOpensTheManagementWindow();
    void matchOperators_data();
    void matchOperators();
    void matchBuyRequestByBranch();
    void emptyNumberIsNamed();
    void footerCountsEveryRow();
    void exportAllRows_data();
    void exportAllRows();
    void fullAddressByRights_data();
    void fullAddressByRights();
    void contactsMasked_data();
    void contactsMasked();
    void rowColours();
    void printItemsHandTheIds();
    void printItemOpensTheSheetOnItsRows();
    void popupFollowsTheRights();
    void openingAddsTheSearchIndexes();
    void sampleFileSearchAndMatch_data();
    void sampleFileSearchAndMatch();

private:
    // Triggers a main window command and returns the search window it made current. The replay
    // test shows that a second call with the same command returns the same window object.
    TRegisterSearchFm *open(const char *command);
    void fillRentals();
    void fillRequests();
    QStringList receiptNumbers(DataSet *ds);
    qint64 idOf(const QString &table, const QString &sjh);
};

// Runs before every test function, so each one gets a newly started main window and fresh command
// registrations.
void TestSearchWindows::init()
{
    startMainWindow();
    // Each factory builds a window for its command name. open() and the double-click test then
    // depend on these names being registered.
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) { return new TRentalSearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atSaleSearch"), [](QWidget *p) { return new TSaleSearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atQRentalSearch"), [](QWidget *p) { return new TQRentalSearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atQBuySearch"), [](QWidget *p) { return new TQBuySearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atRentalManage"), [](QWidget *p) { return new TRentalManageFm(p); });
    TMainFm::registerChild(QStringLiteral("atSaleManage"), [](QWidget *p) { return new TSaleManageFm(p); });
    TMainFm::registerChild(QStringLiteral("atQRentalManage"), [](QWidget *p) { return new TQRentalManageFm(p); });
    TMainFm::registerChild(QStringLiteral("atQBuyManage"), [](QWidget *p) { return new TQBuyManageFm(p); });
}

// Stops the main window after every test, so windows and data from one test never reach the next.
void TestSearchWindows::cleanup()
{
    stopMainWindow();
}

TRegisterSearchFm *TestSearchWindows::open(const char *command)
{
    // command() is expected to return an action for every name registered in init. The new window
    // is read back through CurrentChild right after the trigger.
    m_form->command(QString::fromLatin1(command))->trigger();
    auto *window = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
    // qFatal aborts the whole test run, not only the current test, when the command made no search
    // window current.
    if (!window)
        qFatal("%s opened no search window", command);
    return window;
}

// Inserts five rentals. By ZTW, three are "00" (00000001, 00000004, A"5), one is "01" (00000002)
// and one is "02" (00000003). ZJ ranges from 900 to 3000, and the branches are "总店" or "东城分店".
// These values drive the state, sort, match and rights tests below.
void TestSearchWindows::fillRentals()
{
    using M = QVariantMap;
    test::insertRow(*m_dm, QStringLiteral("TbRental"),
                    rental(QStringLiteral("00000001"), QStringLiteral("00"), QStringLiteral("2024-01-05"),
                           M{{"ZJ", 1200},
                             {"LC", 5},
                             {"QY", QStringLiteral("城东")},
                             {"JZMJ", 80},
                             {"SSFD", QStringLiteral("总店")}}));
    test::insertRow(
        *m_dm, QStringLiteral("TbRental"),
        rental(QStringLiteral("00000002"), QStringLiteral("01"), QStringLiteral("2024-02-10"),
               M{{"ZJ", 3000}, {"LC", 3}, {"QY", QStringLiteral("城西")}, {"SSFD", QStringLiteral("东城分店")}}));
    test::insertRow(
        *m_dm, QStringLiteral("TbRental"),
        rental(QStringLiteral("00000003"), QStringLiteral("02"), QStringLiteral("2024-03-01"),
               M{{"ZJ", 900}, {"LC", 8}, {"QY", QStringLiteral("城东")}, {"SSFD", QStringLiteral("总店")}}));
    // 00000004 is the edge case among the rentals. It has no LC, its LRRQ carries a time of day,
    // and its QY ends in a literal percent sign.
    test::insertRow(*m_dm, QStringLiteral("TbRental"),
                    rental(QStringLiteral("00000004"), QStringLiteral("00"), QStringLiteral("2024-04-01 09:30:00"),
                           M{{"ZJ", 2000}, {"QY", QStringLiteral("城东%")}, {"SSFD", QStringLiteral("东城分店")}}));
    // A"5 has a double quote in its receipt number and the only date in 2023. That makes it the
    // earliest entry, and the first row the date filter of fullAddressByRights drops.
    test::insertRow(
        *m_dm, QStringLiteral("TbRental"),
        rental(QStringLiteral("A\"5"), QStringLiteral("00"), QStringLiteral("2023-12-31"),
               M{{"ZJ", 1500}, {"LC", 2}, {"QY", QStringLiteral("城南")}, {"SSFD", QStringLiteral("总店")}}));
}

// Inserts four rent requests, all entered on 2024-05-01. Their QY values are "城东", "城东北", "城东%区"
// and "城西". They are chosen so that a contains match on "城东" finds Q1 to Q3, and a literal "城东%"
// finds only Q3.
void TestSearchWindows::fillRequests()
{
    // The lambda fixes LRR, LRRQ and DGDZ, so that only area, ZJ, LC and branch differ between the
    // requests.
    auto add = [this](const char *sjh, const QString &area, int rent, int floor, const QString &branch) {
        test::insertRow(*m_dm, QStringLiteral("TbQRental"),
                        {{QStringLiteral("SJH"), QString::fromLatin1(sjh)},
                         {QStringLiteral("QY"), area},
                         {QStringLiteral("ZJ"), rent},
                         {QStringLiteral("LC"), floor},
                         {QStringLiteral("SSFD"), branch},
                         {QStringLiteral("LRR"), QStringLiteral("admin")},
                         {QStringLiteral("LRRQ"), QStringLiteral("2024-05-01")},
                         {QStringLiteral("DGDZ"), QStringLiteral("人民路附近")}});
    };
    add("Q1", QStringLiteral("城东"), 1500, 6, QStringLiteral("总店"));
    add("Q2", QStringLiteral("城东北"), 1000, 10, QStringLiteral("总店"));
    add("Q3", QStringLiteral("城东%区"), 2500, 1, QStringLiteral("东城分店"));
    add("Q4", QStringLiteral("城西"), 5000, 20, QStringLiteral("总店"));
}

// Collects the SJH values in the data set's current row order. Comparisons against it therefore
// check both membership and ordering.
QStringList TestSearchWindows::receiptNumbers(DataSet *ds)
{
    QStringList out;
    for (int row = 0; row < ds->recordCount(); ++row)
        out << ds->valueAt(row, ds->fieldIndex(QStringLiteral("SJH"))).toString();
    return out;
}

// Looks up the ID of the row with the given receipt number. The number is bound as a parameter, so
// A"5 needs no quoting. A missing row gives whatever toLongLong makes of the returned value.
qint64 TestSearchWindows::idOf(const QString &table, const QString &sjh)
{
    return m_dm->GetValue(Sql(QStringLiteral("SELECT ID FROM %1 WHERE SJH=?").arg(table), {sjh}), QStringLiteral("ID"))
        .toLongLong();
}

// ------------------------------------------------------------------ searching

void TestSearchWindows::defaultSearch_data()
{
    // One row per search kind: its command, window caption, state button captions, default state
    // index and the receipt numbers the default search should find.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("areas");
    QTest::addColumn<int>("area");
    QTest::addColumn<QStringList>("found");
    // Rental starts on index 1, so only ZTW "00" rows are found. The two request kinds have a
    // single button at index 0 and find every row of their table.
    QTest::newRow("rental") << "atRentalSearch"
                            << "房屋出租查询" << QStringList{"全部", "未出租", "已出租", "已作废"} << 1
                            << QStringList{"00000001", "00000004", "A\"5"};
    QTest::newRow("sale") << "atSaleSearch"
                          << "房屋出售查询" << QStringList{"全部", "未出售", "已出售", "已作废"} << 1
                          << QStringList{"S1", "S3"};
    QTest::newRow("rent request") << "atQRentalSearch"
                                  << "房屋求租查询" << QStringList{"全部"} << 0 << QStringList{"Q1", "Q2", "Q3", "Q4"};
    QTest::newRow("buy request") << "atQBuySearch"
                                 << "房屋求购查询" << QStringList{"全部"} << 0 << QStringList{"B1"};
}

// Checks a freshly opened window before and after one start click. The first search adds the first
// history entry and makes QSearch the navigator's data set. The footer counts the rows found, and
// the simple and detail views switch column visibility.
void TestSearchWindows::defaultSearch()
{
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QStringList, areas);
    QFETCH(int, area);
    QFETCH(QStringList, found);
    fillRentals();
    fillRequests();
    // Sales: S2 has state "01", so the default state range of the sale search leaves it out and
    // finds only S1 and S3.
    auto sale = [this](const char *sjh, const char *state, const QString &branch) {
        test::insertRow(*m_dm, QStringLiteral("TbSale"),
                        {{"SJH", sjh}, {"ZTW", state}, {"SSFD", branch}, {"LRRQ", "2022-06-01"}, {"SJ", 80}});
    };
    sale("S1", "00", QStringLiteral("总店"));
    sale("S2", "01", QStringLiteral("总店"));
    sale("S3", "00", QStringLiteral("总店二部"));
    test::insertRow(*m_dm, QStringLiteral("TbQBuy"),
                    {{"SJH", "B1"}, {"LRRQ", "2021-03-04"}, {"SSFD", QStringLiteral("总店")}});

    // open takes a C string, so the QString command from the data row is converted through
    // Latin-1.
    TRegisterSearchFm *w = open(command.toLatin1().constData());
    QCOMPARE(w->windowTitle(), caption);
    QStringList shown;
    for (QAbstractButton *b : w->rgAreaButtons->buttons())
        shown << b->text();
    QCOMPARE(shown, areas);
    QCOMPARE(w->areaIndex(), area);
    // The date field starts at the table's earliest entry date, so the default search by date
    // covers every row in range.
    QCOMPARE(w->edLRRQ->date(), EarliestEntryDate(w->searchKind().table));
    QVERIFY(w->rbLRRQ->isChecked());
    QCOMPARE(w->history().Entries().size(), 0);
    QVERIFY(!w->isMatchPanelOpen());

    // The start click runs the statement, adds one history entry, and makes QSearch the main
    // navigator's data set.
    w->btnStart->click();
    QCOMPARE(receiptNumbers(w->QSearch), found);
    QCOMPARE(w->history().Entries().size(), 1);
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);
    // The footer of column 0 reads "<n> 条". For the rental row, n is 3.
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("%1 条").arg(found.size()));
    // The simple view shows the main columns only.
    for (int c = 0; c < w->dgSearch->columns().size(); ++c)
        QCOMPARE(w->dgSearch->isColumnVisible(c), w->dgSearch->columns().at(c).tag == 1);
    // Triggering pDetail shows every column and unchecks pSimple. In the simple view, only columns
    // tagged 1 were visible.
    w->pDetail->trigger();
    for (int c = 0; c < w->dgSearch->columns().size(); ++c)
        QVERIFY(w->dgSearch->isColumnVisible(c));
    QVERIFY(w->pDetail->isChecked() && !w->pSimple->isChecked());
}

void TestSearchWindows::stateRanges_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QStringList>("found");
    // Area index 0 takes every state. Indices 1 to 3 take ZTW "00", "01" and "02" in turn,
    // matching the states that fillRentals gives each rental.
    QTest::newRow("全部") << 0 << QStringList{"00000001", "00000002", "00000003", "00000004", "A\"5"};
    QTest::newRow("未出租") << 1 << QStringList{"00000001", "00000004", "A\"5"};
    QTest::newRow("已出租") << 2 << QStringList{"00000002"};
    QTest::newRow("已作废") << 3 << QStringList{"00000003"};
}

// Runs one search on the rental window for the given state index and compares the rows found.
void TestSearchWindows::stateRanges()
{
    QFETCH(int, area);
    QFETCH(QStringList, found);
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(area);
    w->btnStart->click();
    QCOMPARE(receiptNumbers(w->QSearch), found);
}

// Checks that the date is a lower bound in day units and that the receipt search ignores the state
// range. Four searches in total must each add a history entry and show no message.
void TestSearchWindows::dateAndReceiptNumber()
{
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    // A date typed loosely means its day; an entry with a time on the day counts.
    w->setAreaIndex(0);
    // "2024-4-1" is accepted without zero padding. Only 00000004, entered at 09:30 on that day, is
    // on or after it, so an entry with a time on the start day still counts.
    w->edLRRQ->setText(QStringLiteral("2024-4-1"));
    w->btnStart->click();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000004"});
    // From 2024-02-10 on, the search finds 00000002 (entered that day), 00000003 and 00000004. A
    // Return key in the date field starts the search just as the button does.
    w->edLRRQ->setText(QStringLiteral("2024-02-10"));
    QTest::keyClick(w->edLRRQ, Qt::Key_Return);
    QCOMPARE(receiptNumbers(w->QSearch), (QStringList{"00000002", "00000003", "00000004"}));

    // By receipt number the state range does not count; a quote is a character.
    w->setAreaIndex(1);
    // Focusing the receipt number field checks its radio button, so the next search goes by SJH
    // instead of by date.
    w->edSJH->setFocus();
    QVERIFY(w->rbSJH->isChecked());
    // 00000002 has state "01", yet it is found with state index 1 ("00" rows), which shows that
    // the state range does not apply to receipt searches.
    test::typeText(w->edSJH, QStringLiteral("00000002"));
    QTest::keyClick(w->edSJH, Qt::Key_Return);
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000002"});
    w->edSJH->setText(QStringLiteral("A\"5"));
    w->btnStart->click();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"A\"5"});
    // Two date searches and two receipt searches give four history entries. No message was shown,
    // so the quote in A"5 caused no error.
    QCOMPARE(w->history().Entries().size(), 4);
    QCOMPARE(m_messages->messages.size(), 0);
}

// An invalid start date must show one message naming the start date field. It must leave history,
// statement and sort marks as they were after the first search.
void TestSearchWindows::badDateStopsTheSearch()
{
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->btnStart->click();
    const Sql before = w->QSearch->sql();
    // Month 13 and day 40 make the text an invalid date, so the second start click reports it
    // instead of searching.
    w->edLRRQ->setText(QStringLiteral("2024-13-40"));
    w->btnStart->click();
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY(m_messages->messages.first().text.contains(QStringLiteral("开始日期")));
    QCOMPARE(w->history().Entries().size(), 1);
    QVERIFY(w->QSearch->sql() == before);
    // A header click stops as well, its mark unchanged.
    w->dgSearch->clickHeader(w->dgSearch->columnOfField(QStringLiteral("ZJ")));
    QCOMPARE(m_messages->messages.size(), 2);
    QVERIFY(w->QSearch->sql() == before);
    // A sorted column of -1 means no header carries a sort mark after the refused click.
    QCOMPARE(w->dgSearch->sortedColumn(), -1);
}

// Follows how header clicks set the ORDER BY of the statement and of the current history entry,
// both before and after searches.
void TestSearchWindows::resortMarks()
{
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    DataGrid *grid = w->dgSearch;
    const int rent = grid->columnOfField(QStringLiteral("ZJ"));
    // Before any search: the base statement in that order, no history.
    grid->clickHeader(rent);
    QCOMPARE(w->QSearch->sql().orderBy, QStringLiteral("ZJ ASC"));
    QCOMPARE(w->history().Entries().size(), 0);
    // With all states shown, ascending by ZJ puts 00000003 (900) first.
    QCOMPARE(receiptNumbers(w->QSearch).first(), QStringLiteral("00000003"));

    // A new search keeps the marked order; a click replaces the entry's order.
    w->btnStart->click();
    QCOMPARE(w->history().Entries().size(), 1);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZJ ASC"));
    grid->clickHeader(rent);
    // A second click on the same header flips the sort to descending. It rewrites the current
    // history entry instead of adding one.
    QCOMPARE(grid->sortMark(rent), SortMark::Descending);
    QCOMPARE(w->history().Entries().size(), 1);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZJ DESC"));
    QCOMPARE(w->QSearch->sql(), w->history().Current());
    // Descending by ZJ puts 00000002 (3000) first.
    QCOMPARE(receiptNumbers(w->QSearch).first(), QStringLiteral("00000002"));
    grid->clickHeader(rent);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZJ ASC"));

    // The state column sorts by the code, and the other marks go.
    w->pDetail->trigger();
    // The state column shows ZTW_TXT, yet a click on it sorts by ZTW. Any mark on another column
    // is cleared.
    const int state = grid->columnOfField(QStringLiteral("ZTW_TXT"));
    grid->clickHeader(state);
    QCOMPARE(grid->sortMark(rent), SortMark::None);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZTW ASC"));
    grid->clickHeader(state);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZTW DESC"));
    // ZTW descending puts 00000003 ("02") first.
    QCOMPARE(receiptNumbers(w->QSearch).first(), QStringLiteral("00000003"));
    // A later new search takes the sort of the mark.
    w->btnStart->click();
    // A new search keeps the sort of the current mark. It adds the second entry with ZTW DESC
    // already set.
    QCOMPARE(w->history().Entries().size(), 2);
    QCOMPARE(w->history().Current().orderBy, QStringLiteral("ZTW DESC"));
    // The statement keeps its values apart from the text.
    QVERIFY(!w->history().Current().text.contains(QStringLiteral("2023")));
}

// Three searches (all states, "01", "02") make three history entries. The two history actions then
// walk between them and stop at either end.
void TestSearchWindows::historySteps()
{
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    // The test names "btnForword" older and "btnBackword" newer. The assertions below confirm
    // which direction each one steps.
    QAction *older = command("btnForword");
    QAction *newer = command("btnBackword");
    const int areas[] = {0, 2, 3};
    for (int a : areas) {
        w->setAreaIndex(a);
        w->btnStart->click();
    }
    QCOMPARE(w->history().Entries().size(), 3);
    // The last search used index 3, so it found only 00000003.
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000003"});
    QVERIFY(older->isEnabled());
    older->trigger();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000002"});
    older->trigger();
    // Two steps back reach the first search, which had all states and found five rows.
    QCOMPARE(receiptNumbers(w->QSearch).size(), 5);
    // One press past the oldest keeps it and disables the button.
    older->trigger();
    QCOMPARE(receiptNumbers(w->QSearch).size(), 5);
    QVERIFY(!older->isEnabled());
    QVERIFY(newer->isEnabled());
    newer->trigger();
    QCOMPARE(receiptNumbers(w->QSearch).size(), 5);
    newer->trigger();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000002"});
    newer->trigger();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000003"});
    // Past the newest entry, the result stays and the newer action is disabled. The navigator
    // still points at QSearch.
    newer->trigger();
    QCOMPARE(receiptNumbers(w->QSearch), QStringList{"00000003"});
    QVERIFY(!newer->isEnabled());
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);
}

// Leaving the window and coming back must keep the current row when nothing changed. The statement
// must run again when the row was written by this program or by another connection.
void TestSearchWindows::replayFindsTheRowAgain()
{
    fillRentals();
    fillRequests();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    DataGrid *grid = w->dgSearch;
    // Clicks column 1 of row 3. With all states in row order, that row is 00000004.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 1)).center());
    const qint64 clicked = idOf(QStringLiteral("TbRental"), QStringLiteral("00000004"));
    QCOMPARE(w->QSearch->currentId(), clicked);

    // Away and back with nothing written: the rows shown are kept, the row found again.
    open("atQRentalSearch");
    // The other search window takes over the navigator while it is current.
    QCOMPARE(m_dm->dsNavigator->dataSet(), qobject_cast<TSearchChildFm *>(m_form->CurrentChild())->QSearch);
    const int fetched = w->QSearch->fetchedRowCount();
    // Reopening returns the same window. Its fetched row count is unchanged, which shows that the
    // statement did not run again.
    QCOMPARE(open("atRentalSearch"), w);
    QCOMPARE(w->QSearch->currentId(), clicked);
    QCOMPARE(w->QSearch->fetchedRowCount(), fetched);
    QCOMPARE(m_dm->dsNavigator->dataSet(), w->QSearch);
    QCOMPARE(grid->currentRowNumber(), 3);

    // A row changed elsewhere meanwhile: the statement runs again and shows it.
    open("atQRentalSearch");
    // The write goes through the same data module while the rental window is not current. On
    // return, the window shows ZJ 4321 on the same row.
    m_dm->ExecSql(Sql("UPDATE TbRental SET ZJ=4321 WHERE ID=?", {clicked}));
    open("atRentalSearch");
    QCOMPARE(w->QSearch->currentId(), clicked);
    QCOMPARE(w->QSearch->asMoney(QStringLiteral("ZJ")), Money::fromInt(4321));

    // So does a write of another program on the file.
    open("atQRentalSearch");
    {
        // A second Database connection writes to the file directly. The search window must still
        // notice the change on return and show 5555. The inner block closes the connection before
        // the window is reopened.
        Database other;
        other.open(m_dir->filePath(QStringLiteral("办公.mdb")), test::DataPassword);
        other.execute(Sql("UPDATE TbRental SET ZJ=5555 WHERE ID=?", {clicked}));
    }
    open("atRentalSearch");
    QCOMPARE(w->QSearch->currentId(), clicked);
    QCOMPARE(w->QSearch->asMoney(QStringLiteral("ZJ")), Money::fromInt(5555));
}

// Each row names a search, whether to double-click in the match grid, the management command
// expected to open, and the table and receipt number of the row to open.
void TestSearchWindows::doubleClickOpensTheManagementWindow_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("matchSide");
    QTest::addColumn<QString>("manage");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sjh");
    QTest::newRow("rental row") << "atRentalSearch" << false << "atRentalManage"
                                << "TbRental"
                                << "00000004";
    // Matching 00000001 (ZJ 1200) by rent finds requests with ZJ at least 1200: Q1 1500, Q3 2500
    // and Q4 5000. Q3 is then double-clicked.
    QTest::newRow("rental match row") << "atRentalSearch" << true << "atQRentalManage"
                                      << "TbQRental"
                                      << "Q3";
    QTest::newRow("request row") << "atQRentalSearch" << false << "atQRentalManage"
                                 << "TbQRental"
                                 << "Q2";
    // From the request side, Q1 (ZJ 1500) matches rentals with ZJ at most 1500: 00000001, 00000003
    // and A"5. 00000003 is opened although its state is "02".
    QTest::newRow("request match row") << "atQRentalSearch" << true << "atRentalManage"
                                       << "TbRental"
                                       << "00000003";
}

// A double-click on a row of the search or match grid must open the other table's management
// window on that row, in edit state.
void TestSearchWindows::doubleClickOpensTheManagementWindow()
{
    QFETCH(QString, search);
    QFETCH(bool, matchSide);
    QFETCH(QString, manage);
    QFETCH(QString, table);
    QFETCH(QString, sjh);
    fillRentals();
    fillRequests();
    TRegisterSearchFm *w = open(search.toLatin1().constData());
    w->setAreaIndex(0);
    w->btnStart->click();
    DataGrid *grid = w->dgSearch;
    if (matchSide) {
        // Match the first row by its rent: the rows at least (or at most) that rent.
        w->setMatchPanelOpen(true);
        // setCriterionChecked returns false when no criterion has that caption, so the QVERIFY
        // catches a renamed criterion.
        QVERIFY(w->setCriterionChecked(QStringLiteral("租金"), true));
        // first() makes the first search row the current one, which is the row that matching uses
        // as its source.
        w->QSearch->first();
        w->btnMatch->click();
        grid = w->dgMatch;
    }
    DataSet *ds = grid->dataSet();
    int row = -1;
    // Finds the grid row whose SJH matches. The loop stops at the first hit, and row stays -1 if
    // there is none.
    for (int r = 0; r < ds->recordCount() && row < 0; ++r)
        if (ds->valueAt(r, ds->fieldIndex(QStringLiteral("SJH"))).toString() == sjh)
            row = r;
    QVERIFY2(row >= 0, "the row is not listed");
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    // A single click first makes the row current. The double click then opens the management
    // window on it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_form->CurrentChild()->property("command").toString(), manage);
    DataSet *shown = qobject_cast<RecordWindow *>(m_form->CurrentChild())->navigatorDataSet();
    QCOMPARE(shown->currentId(), idOf(table, sjh));
    // The management window's navigator data set must sit on the row's ID and be in Edit state,
    // not in Browse or Insert.
    QCOMPARE(shown->state(), DataSet::State::Edit);
}

// ------------------------------------------------------------------- matching

void TestSearchWindows::matchOperators_data()
{
    // Each row gives the search, the receipt number of the source row, the criteria to tick and
    // the receipt numbers the match must list in order.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QStringList>("matched");
    QTest::newRow("contains") << "atRentalSearch"
                              << "00000001" << QStringList{"区域"} << QStringList{"Q1", "Q2", "Q3"};
    // 00000001 has ZJ 1200, so the match keeps Q1 1500, Q3 2500 and Q4 5000 and drops Q2 1000.
    QTest::newRow("at least (money)") << "atRentalSearch"
                                      << "00000001" << QStringList{"租金"} << QStringList{"Q1", "Q3", "Q4"};
    // 00000001 has LC 5, so the match keeps Q1 6, Q2 10 and Q4 20 and drops Q3 at floor 1.
    QTest::newRow("at least (integer)") << "atRentalSearch"
                                        << "00000001" << QStringList{"楼层"} << QStringList{"Q1", "Q2", "Q4"};
    QTest::newRow("all must hold") << "atRentalSearch"
                                   << "00000001" << QStringList{"租金", "区域"} << QStringList{"Q1", "Q3"};
    // The QY of 00000004 is "城东%". If % acted as a wildcard, Q1 and Q2 would also match. Only Q3,
    // "城东%区", contains it literally.
    QTest::newRow("percent is literal") << "atRentalSearch"
                                        << "00000004" << QStringList{"区域"} << QStringList{"Q3"};
    // Q1 asks ZJ 1500, so rentals with ZJ at most 1500 match: 00000001 1200, 00000003 900 and A"5
    // 1500.
    QTest::newRow("at most (money)") << "atQRentalSearch"
                                     << "Q1" << QStringList{"租金"} << QStringList{"00000001", "00000003", "A\"5"};
    // Q1 asks LC 6, so 00000001 (5), 00000002 (3) and A"5 (2) match. 00000003 at 8 is too high,
    // and 00000004 has no LC.
    QTest::newRow("at most (integer)") << "atQRentalSearch"
                                       << "Q1" << QStringList{"楼层"} << QStringList{"00000001", "00000002", "A\"5"};
    // Q4's "城西" matches only 00000002, whose state is "01". Matching therefore applies no state
    // range.
    QTest::newRow("no state filter") << "atQRentalSearch"
                                     << "Q4" << QStringList{"区域"} << QStringList{"00000002"};
    // Its FWSS "水_电" is contained in Q2's "煤气,水_电,暖气". Q1's "水和电" would match if the underscore
    // were a wildcard, so the match shows it is treated as a literal character.
    QTest::newRow("own field without a column") << "atRentalSearch"
                                                << "00000001" << QStringList{"房屋设施"} << QStringList{"Q2"};
}

// Runs one match from a chosen source row with the given criteria. It then checks the rows listed,
// that no message was shown, and the count in the receipt column footer.
void TestSearchWindows::matchOperators()
{
    QFETCH(QString, search);
    QFETCH(QString, row);
    QFETCH(QStringList, criteria);
    QFETCH(QStringList, matched);
    fillRentals();
    fillRequests();
    // FWSS is set afterwards with bound values, because neither fill helper sets it.
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbRental SET FWSS=? WHERE SJH='00000001'"), {QStringLiteral("水_电")}));
    m_dm->ExecSql(
        Sql(QStringLiteral("UPDATE TbQRental SET FWSS=? WHERE SJH='Q2'"), {QStringLiteral("煤气,水_电,暖气")}));
    m_dm->ExecSql(Sql(QStringLiteral("UPDATE TbQRental SET FWSS=? WHERE SJH='Q1'"), {QStringLiteral("水和电")}));
    TRegisterSearchFm *w = open(search.toLatin1().constData());
    w->setAreaIndex(0);
    w->btnStart->click();
    // locate moves QSearch onto the source row, and fails the test when that row is not among the
    // search results.
    QVERIFY(w->QSearch->locate(idOf(w->searchKind().table, row)));
    for (const QString &c : criteria)
        QVERIFY2(w->setCriterionChecked(c, true), qPrintable(c));
    w->btnMatch->click();
    QCOMPARE(m_messages->messages.size(), 0);
    QCOMPARE(receiptNumbers(w->QMatch), matched);
    const int receipt = w->dgMatch->columnOfCaption(QStringLiteral("收件号"));
    QCOMPARE(w->dgMatch->footerText(receipt), QStringLiteral("%1 条").arg(matched.size()));
}

// A request to buy matched by its branch lists the houses for sale whose
// branch contains it, whatever their state.
void TestSearchWindows::matchBuyRequestByBranch()
{
    // Sales: S2 has state "01" and S3's branch "总店二部" contains "总店". S4 "西区分店" is the only row the
    // branch match leaves out.
    auto sale = [this](const char *sjh, const char *state, const QString &branch) {
        test::insertRow(*m_dm, QStringLiteral("TbSale"),
                        {{"SJH", sjh}, {"ZTW", state}, {"SSFD", branch}, {"LRRQ", "2022-06-01"}, {"SJ", 80}});
    };
    sale("S1", "00", QStringLiteral("总店"));
    sale("S2", "01", QStringLiteral("总店"));
    sale("S3", "00", QStringLiteral("总店二部"));
    sale("S4", "00", QStringLiteral("西区分店"));
    test::insertRow(*m_dm, QStringLiteral("TbQBuy"),
                    {{"SJH", "B1"}, {"LRRQ", "2021-03-04"}, {"SSFD", QStringLiteral("总店")}});
    TRegisterSearchFm *w = open("atQBuySearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    QVERIFY(w->QSearch->locate(idOf(QStringLiteral("TbQBuy"), QStringLiteral("B1"))));
    QVERIFY(w->setCriterionChecked(QStringLiteral("所属分店"), true));
    w->btnMatch->click();
    QCOMPARE(m_messages->messages.size(), 0);
    // B1's branch "总店" is contained in the branches of S1, S2 and S3. S2 is listed despite its
    // state.
    QCOMPARE(receiptNumbers(w->QMatch), (QStringList{"S1", "S2", "S3"}));
}

// Matching on a field the source row leaves empty must name the field in a message and keep the
// previous match rows. A match with nothing ticked must do nothing at all.
void TestSearchWindows::emptyNumberIsNamed()
{
    fillRentals();
    fillRequests();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->btnStart->click();
    w->setCriterionChecked(QStringLiteral("租金"), true);
    w->btnMatch->click();
    // The default search makes 00000001 current. Its ZJ 1200 matches the three requests Q1, Q3 and
    // Q4.
    QCOMPARE(w->QMatch->recordCount(), 3);
    // 00000004 has no floor.
    QVERIFY(w->QSearch->locate(idOf(QStringLiteral("TbRental"), QStringLiteral("00000004"))));
    w->setCriterionChecked(QStringLiteral("楼层"), true);
    w->btnMatch->click();
    // The message text names the empty criterion "楼层" exactly, and it is the only message so far.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("当前记录的“楼层”为空，不能按此条件配对。")});
    QCOMPARE(w->QMatch->recordCount(), 3);
    // Nothing ticked: nothing happens.
    w->setCriterionChecked(QStringLiteral("楼层"), false);
    w->setCriterionChecked(QStringLiteral("租金"), false);
    w->btnMatch->click();
    // With nothing ticked, the click adds no message and leaves the three match rows in place.
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(w->QMatch->recordCount(), 3);
}

// 1200 requests are more than the grid fetches at once. The footer must still count every row of
// the statement, also after a column filter hides some of them.
void TestSearchWindows::footerCountsEveryRow()
{
    // One transaction around the 1200 inserts. It is committed before the window opens, so the
    // search sees every row.
    Transaction tx(*m_dm->DbBase);
    for (int i = 0; i < 1200; ++i)
        m_dm->ExecSql(Sql("INSERT INTO TbQRental (SJH, LRRQ, QY) VALUES (?, '2024-01-01', ?)",
                          {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), i % 2 ? "城东" : "城西"}));
    tx.commit();
    TRegisterSearchFm *w = open("atQRentalSearch");
    w->btnStart->click();
    QCoreApplication::processEvents();
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("1200 条"));
    // Fewer rows were fetched than exist, so the footer's 1200 cannot come from the fetched rows.
    QVERIFY(w->QSearch->fetchedRowCount() < 1200);
    // A column filter narrows the grid, the footer counts the statement.
    w->dgSearch->setColumnFilter(w->dgSearch->columnOfField(QStringLiteral("QY")), QStringLiteral("城东"));
    // The filter on QY "城东" leaves 600 records in the data set. The footer keeps the statement's
    // total of 1200.
    QCOMPARE(w->QSearch->recordCount(), 600);
    QCOMPARE(w->dgSearch->footerText(0), QStringLiteral("1200 条"));
}

void TestSearchWindows::exportAllRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter");
    // The int is the index of the file type chosen in the save dialog: 0 Excel, 1 text, 2 HTML, 3
    // XML.
    QTest::newRow("Excel") << "out.xlsx" << 0;
    QTest::newRow("text") << "out.txt" << 1;
    QTest::newRow("HTML") << "out.htm" << 2;
    QTest::newRow("XML") << "out.xml" << 3;
}

// Exports 1500 rentals while only part of them are fetched. The file must still hold every row
// once, with FWDZ (the full form) and not DGDZ.
void TestSearchWindows::exportAllRows()
{
    QFETCH(QString, name);
    QFETCH(int, filter);
    Transaction tx(*m_dm->DbBase);
    for (int i = 0; i < 1500; ++i)
        m_dm->ExecSql(
            Sql("INSERT INTO TbRental (SJH, LRRQ, ZTW, FWDZ, DGDZ, SSFD) VALUES (?, '2024-01-01', '00', ?, ?, ?)",
                {QStringLiteral("R%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("全地址%1号").arg(i),
                 QStringLiteral("粗地址%1").arg(i), QStringLiteral("总店")}));
    tx.commit();
    test::FileDialogRecorder dialogs;
    // WorkingFile's folder is where the save dialog proposes the file. The proposal is that folder
    // plus the window caption.
    WorkingFile = m_dir->filePath(QStringLiteral("办公.mdb"));
    TRegisterSearchFm *w = open("atRentalSearch");
    w->btnStart->click();
    // The export therefore has to read beyond the rows already fetched to reach R0001499.
    QVERIFY(w->QSearch->fetchedRowCount() < 1500);
    const QString target = m_dir->filePath(name);
    dialogs.setNextFileName(target, filter);
    command("btnExp")->trigger();
    QCOMPARE(dialogs.lastCaption(), QStringLiteral("当前显示数据导出到..."));
    QCOMPARE(dialogs.requests.last().fileName, m_dir->path() + QStringLiteral("/房屋出租查询"));
    QVERIFY(QFileInfo::exists(target));
    QString text;
    // An .xlsx is a zip archive. `unzip -p` writes its members to standard output, so the text
    // checks run over the unpacked XML.
    if (filter == 0) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), target});
        QVERIFY(unzip.waitForFinished());
        text = QString::fromUtf8(unzip.readAllStandardOutput());
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(file.readAll());
    }
    // Every row, the last too, with the administrator's full address.
    QVERIFY(text.contains(QStringLiteral("R0001499")));
    QVERIFY(text.contains(QStringLiteral("全地址1499号")));
    QVERIFY(!text.contains(QStringLiteral("粗地址1499")));
    // Each of the 1500 rows gives exactly one "全地址" occurrence, so no row is missing or repeated.
    QCOMPARE(text.count(QStringLiteral("全地址")), 1500);
    QCOMPARE(m_messages->messages.size(), 0);
}

// --------------------------------------------------------------------- rights

void TestSearchWindows::fullAddressByRights_data()
{
    // Each row gives a user id, that user's branch, a rights flag string and the address shown for
    // 00000001 (总店) and 00000004 (东城分店) in that order.
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("addresses");
    const QString full1 = QStringLiteral("人民路00000001号101室"), rough1 = QStringLiteral("人民路00000001");
    const QString full4 = QStringLiteral("人民路00000004号101室"), rough4 = QStringLiteral("人民路00000004");
    // User 1 sees the full address on both rows, with empty branch and flags.
    QTest::newRow("administrator") << 1 << ""
                                   << "" << QStringList{full1, full4};
    // User 2 with the "t" flag sees the full address only on rows of their own branch.
    QTest::newRow("telephone right, own branch") << 2 << "总店"
                                                 << "t" << QStringList{full1, rough4};
    QTest::newRow("telephone right, other branch") << 2 << "东城分店"
                                                   << "t" << QStringList{rough1, full4};
    // "amdpg" has no "t", so even the own branch's row shows only the rough address.
    QTest::newRow("no telephone right") << 2 << "总店"
                                        << "amdpg" << QStringList{rough1, rough4};
    QTest::newRow("no branch") << 2 << ""
                               << "t" << QStringList{rough1, rough4};
}

// The search from 2024-01-01 with the default state range finds 00000001 and 00000004. The address
// column must show each in full or rough form by the user's rights.
void TestSearchWindows::fullAddressByRights()
{
    QFETCH(int, user);
    QFETCH(QString, branch);
    QFETCH(QString, flags);
    QFETCH(QStringList, addresses);
    fillRentals();
    test::setUser(user, QStringLiteral("clerk"), branch, flags.toLatin1().constData());
    TRegisterSearchFm *w = open("atRentalSearch");
    // A"5, dated 2023-12-31, falls before this start date. The default "00" state range drops
    // 00000002 and 00000003.
    w->edLRRQ->setText(QStringLiteral("2024-01-01"));
    w->btnStart->click();
    QCOMPARE(receiptNumbers(w->QSearch), (QStringList{"00000001", "00000004"}));
    const int address = w->dgSearch->columnOfCaption(QStringLiteral("房屋地址"));
    QStringList shown;
    for (int row = 0; row < 2; ++row)
        shown << w->dgSearch->gridModel()->cellText(row, address);
    QCOMPARE(shown, addresses);
}

// Same rights cases as the address test, applied to the LXRDH1 number. A hidden number is shown as
// one asterisk per digit, 11 here.
void TestSearchWindows::contactsMasked_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("shown");
    QTest::newRow("administrator") << 1 << ""
                                   << ""
                                   << "13900001111";
    QTest::newRow("telephone right, own branch") << 2 << "总店"
                                                 << "t"
                                                 << "13900001111";
    QTest::newRow("other branch") << 2 << "东城分店"
                                  << "t"
                                  << "***********";
    QTest::newRow("no telephone right") << 2 << "总店"
                                        << "amdpg"
                                        << "***********";
}

// Reads LXRDH1 of the single request in the detail view, after triggering pDetail, and compares it
// with the plain or masked text.
void TestSearchWindows::contactsMasked()
{
    QFETCH(int, user);
    QFETCH(QString, branch);
    QFETCH(QString, flags);
    QFETCH(QString, shown);
    test::insertRow(*m_dm, QStringLiteral("TbQRental"),
                    {{"SJH", "Q1"},
                     {"LRRQ", "2024-01-01"},
                     {"LRR", "admin"},
                     {"SSFD", QStringLiteral("总店")},
                     {"LXRDH1", "13900001111"}});
    test::setUser(user, QStringLiteral("clerk"), branch, flags.toLatin1().constData());
    TRegisterSearchFm *w = open("atQRentalSearch");
    w->btnStart->click();
    w->pDetail->trigger();
    QCOMPARE(w->dgSearch->gridModel()->cellText(0, w->dgSearch->columnOfField(QStringLiteral("LXRDH1"))), shown);
}

// Row backgrounds follow ZTW. With all states in row order, row 1 (state "01") is 0xC0 grey, row 2
// (state "02") is 0x80 grey, and the "00" row 0 has neither colour.
void TestSearchWindows::rowColours()
{
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    // Reads the brush of column 0 through Qt::BackgroundRole from the grid's model.
    auto colour = [w](int row) {
        return w->dgSearch->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    QCOMPARE(colour(1), QColor(0xC0, 0xC0, 0xC0)); // 00000002 let
    QCOMPARE(colour(2), QColor(0x80, 0x80, 0x80)); // 00000003 voided
    QVERIFY(colour(0) != QColor(0xC0, 0xC0, 0xC0) && colour(0) != QColor(0x80, 0x80, 0x80));
}

// Replaces the atRentalRelease command with a lambda that records TSearchChildFm::sheetIds(). The
// test can then see which row IDs a print item passes on.
void TestSearchWindows::printItemsHandTheIds()
{
    fillRentals();
    fillRequests();
    // Printing is for the rows of the own branch.
    test::setUser(1, QStringLiteral("admin"), QStringLiteral("总店"), "amdptg");
    QStringList handed;
    // handed is captured by reference, so it holds the IDs of the latest trigger.
    TMainFm::registerCommand(QStringLiteral("atRentalRelease"),
                             [&handed](QWidget *) { handed = TSearchChildFm::sheetIds(); });
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    // With no selection, only the current row is handed: row 2, 00000003.
    w->QSearch->moveTo(2);
    w->dgSearch->clearSelection();
    w->pPrintRelease->trigger();
    QCOMPARE(handed, QStringList{QString::number(idOf(QStringLiteral("TbRental"), QStringLiteral("00000003")))});
    // The handed IDs are read once. Afterwards sheetIds() is empty again, so a later plain command
    // prints nothing stale.
    QVERIFY(TSearchChildFm::sheetIds().isEmpty());
    // Several rows selected: all of them in the order of selection, but not
    // the row of another branch (00000004), which the user may not print.
    QItemSelectionModel *selection = w->dgSearch->selectionModel();
    selection->clearSelection();
    for (int row : {4, 3, 0})
        selection->select(w->dgSearch->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->CollectSelectedIds();
    // CollectSelectedIds counts all three selected rows. Printing then drops 00000004 of "东城分店"
    // and keeps the selection order of the other two.
    QCOMPARE(w->SelectedIds.size(), 3);
    w->pPrintRelease->trigger();
    QCOMPARE(handed, (QStringList{QString::number(idOf(QStringLiteral("TbRental"), QStringLiteral("A\"5"))),
                                  QString::number(idOf(QStringLiteral("TbRental"), QStringLiteral("00000001")))}));
    // The request searches have no archive sheet.
    TRegisterSearchFm *requests = open("atQRentalSearch");
    // Only the rental search keeps pPrintSave visible. Both searches show pPrintRelease.
    QVERIFY(!requests->pPrintSave->isVisible());
    QVERIFY(requests->pPrintRelease->isVisible());
    QVERIFY(w->pPrintSave->isVisible());
}

// Uses the real sheet commands: the print item must open the rental release sheet on the selected
// rows. A later trigger of the same command from the menu clears those rows again.
void TestSearchWindows::printItemOpensTheSheetOnItsRows()
{
    fillRentals();
    test::setUser(1, QStringLiteral("admin"), QStringLiteral("总店"), "amdptg");
    // Replaces the stub style of the previous test with the real sheet windows.
    registerSheetCommands();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    QItemSelectionModel *selection = w->dgSearch->selectionModel();
    selection->clearSelection();
    for (int row : {4, 0}) // A"5 and 00000001
        selection->select(w->dgSearch->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->pPrintRelease->trigger();
    // QPointer turns null once the sheet is deleted, which the closing check at the end waits for.
    QPointer<TQSheetFm> sheet = sheetWindow(Sheet::RentalRelease);
    QVERIFY(sheet);
    const QStringList expected{QString::number(idOf(QStringLiteral("TbRental"), QStringLiteral("A\"5"))),
                               QString::number(idOf(QStringLiteral("TbRental"), QStringLiteral("00000001")))};
    // ReportIds is an optional. Having a value means the sheet was opened on explicit rows, here
    // A"5 and 00000001 in selection order.
    QVERIFY(sheet->ReportIds.has_value());
    QCOMPARE(*sheet->ReportIds, expected);
    // The same command from the menu afterwards prints the state's rows again.
    command("atRentalRelease")->trigger();
    // The menu command reuses the same sheet window and resets ReportIds to empty.
    QVERIFY(!sheet->ReportIds.has_value());
    sheet->close();
    // QTRY_VERIFY keeps processing events until the closed sheet is deleted or the timeout
    // expires.
    QTRY_VERIFY(!sheet);
}

// User 2 of "总店" with flags "amp" checks the popup items against the toolbar on an own-branch row
// and on a "东城分店" row.
void TestSearchWindows::popupFollowsTheRights()
{
    fillRentals();
    // A clerk of 总店 who may modify only rows of the own branch, and not delete.
    test::setUser(2, QStringLiteral("小王"), QStringLiteral("总店"), "amp");
    TRegisterSearchFm *w = open("atRentalSearch");
    w->setAreaIndex(0);
    w->btnStart->click();
    w->QSearch->first(); // 00000001, 总店, entered by admin
    // RefreshToolbar recomputes the enabled states after first(), before the popup items are
    // compared with it.
    m_form->RefreshToolbar();
    QVERIFY(w->pAdd->isEnabled());
    QVERIFY(!w->pDel->isEnabled());
    QCOMPARE(w->pEdit->isEnabled(), command("btnEdit")->isEnabled());
    // On the first row, pFirst is disabled while pLast is enabled.
    QVERIFY(w->pFirst->isEnabled() == false && w->pLast->isEnabled());
    // No refresh is called after locate, so the checks below rely on the row change alone updating
    // pPrintRelease and btnEdit for the other branch's row.
    w->QSearch->locate(idOf(QStringLiteral("TbRental"), QStringLiteral("00000002")));
    QVERIFY(!w->pPrintRelease->isEnabled());
    QVERIFY(!command("btnEdit")->isEnabled());
}

// Drops two indexes and runs UpgradeDb. All three named indexes must exist afterwards, and a ZJ
// re-sort must be planned over the rental index without a temporary sort.
void TestSearchWindows::openingAddsTheSearchIndexes()
{
    // A file made before the price indexes existed gains them when opened.
    m_dm->ExecSql(Sql("DROP INDEX IxTbRentalZTW_ZJ_ID_LRRQ"));
    m_dm->ExecSql(Sql("DROP INDEX IxTbSaleZTW_SJ_ID_LRRQ"));
    // Index presence is read from sqlite_master with the name bound as a value. QVERIFY2 names the
    // missing one.
    UpgradeDb();
    for (const char *name : {"IxTbRentalZTW_ZJ_ID_LRRQ", "IxTbSaleZTW_SJ_ID_LRRQ", "IxTbRentalZTW_SJH_ID_LRRQ"})
        QVERIFY2(m_dm->HasRows(Sql("SELECT name FROM sqlite_master WHERE type='index' AND name=?", {name})), name);
    // The re-sort by rent of the default search reads the index in its order.
    fillRentals();
    TRegisterSearchFm *w = open("atRentalSearch");
    w->btnStart->click();
    w->dgSearch->clickHeader(w->dgSearch->columnOfField(QStringLiteral("ZJ")));
    const Sql sql = w->QSearch->sql();
    // EXPLAIN QUERY PLAN is prefixed to the full statement text, with ", ID" appended and the
    // statement's bound values passed along.
    auto st = m_dm->DbBase->prepare(
        Sql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.fullText() + QStringLiteral(", ID"), sql.values));
    QStringList plan;
    // Column 3 of SQLite's EXPLAIN QUERY PLAN rows is the detail text. The lines are joined with
    // "|" for the checks and the failure output.
    while (st->step())
        plan << st->value(3).toString();
    QVERIFY2(plan.join(QLatin1Char('|')).contains(QStringLiteral("IxTbRentalZTW_ZJ_ID_LRRQ")),
             qPrintable(plan.join('|')));
    // "TEMP B-TREE" in the plan would mean SQLite sorts the rows itself instead of reading them in
    // index order.
    QVERIFY2(!plan.join(QLatin1Char('|')).contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan.join('|')));
}

// Each search kind with the criteria to tick for matching against the sample file.
void TestSearchWindows::sampleFileSearchAndMatch_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("criteria");
    QTest::newRow("rental") << "atRentalSearch" << QStringList{"区域", "租金"};
    QTest::newRow("sale") << "atSaleSearch" << QStringList{"区域"};
    QTest::newRow("rent request") << "atQRentalSearch" << QStringList{"区域"};
    QTest::newRow("buy request") << "atQBuySearch" << QStringList{"区域"};
}

// Opens a copy of the sample data file and runs one search and one match for each search kind. It
// then checks the layout: the criteria list, buttons and match grid must lie within the window.
void TestSearchWindows::sampleFileSearchAndMatch()
{
    QFETCH(QString, command);
    QFETCH(QStringList, criteria);
    const QString sample = copyOfSampleFile();
    // copyOfSampleFile returns an empty string when there is no sample file to copy, and the test
    // is then skipped rather than failed.
    if (sample.isEmpty())
        QSKIP("the built program folder with its sample file is not there");
    // The second argument is passed as true when opening the copied file as the working file.
    QVERIFY(m_dm->OpenWorkingFile(sample, true));
    TRegisterSearchFm *w = open(command.toLatin1().constData());
    w->btnStart->click();
    QVERIFY(w->QSearch->recordCount() > 0);
    w->setMatchPanelOpen(true);
    for (const QString &c : criteria)
        QVERIFY(w->setCriterionChecked(c, true));
    w->btnMatch->click();
    // The match must have left QMatch active and shown no message.
    QVERIFY(w->QMatch->isActive());
    QCOMPARE(m_messages->messages.size(), 0);
    // The criteria and the buttons lie inside the window.
    QCoreApplication::processEvents();
    for (QWidget *part : {static_cast<QWidget *>(w->CheckListBox), static_cast<QWidget *>(w->btnMatch),
                          static_cast<QWidget *>(w->btnAdvance), static_cast<QWidget *>(w->dgMatch)})
        QVERIFY(w->rect().contains(QRect(part->mapTo(w, QPoint(0, 0)), part->size())));
    // When BRELVANTO_SCREENSHOT is set, the main window is saved there, with the command inserted
    // before ".png". For example "shot.png" becomes "shot-atRentalSearch.png".
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    if (!out.isEmpty())
        QVERIFY(m_form->grab().save(
            QString(out).replace(QLatin1String(".png"), QLatin1Char('-') + command + QStringLiteral(".png"))));
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include supplies
// the meta-object code for the Q_OBJECT class in this file.
QTEST_MAIN(TestSearchWindows)
#include "TestSearchWindows.moc"
