/*
 * Checks that, for each reader's rights, every route a grid cell's text can take to the clerk
 * yields the same per-row telephone and address texts. Those routes are the painted text, the tool
 * tip, a one-cell copy, copying all rows by keys or by the form's copy action, the column's filter
 * list and the export file. Each data row pairs a grid (the request search grid or the rental
 * match grid), a route and a reader with the expected texts. init seeds two requests and one
 * rental, openGrid opens the chosen grid and readBy reads a column through the route. Filter-list
 * rows also check that picking or typing a value narrows the rows in line with what the cells
 * show.
 */
#include "components/widgets/DataGrid.h"
#include "search/RegisterSearchForm.h"
#include "support/FileDialogRecorder.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace brel;

// Every way a search grid's cell reaches the clerk - painting, tool tip,
// copy, the column's filter list and the exported file - shows what the
// cell shows: a hidden telephone stays hidden, and the address is full
// exactly where the rules allow it. Both the search grid of the request
// search and the match grid of the rental search show the same requests.

namespace {

const QString Phone1 = QStringLiteral("13900001111");
const QString Phone2 = QStringLiteral("13700002222");
// The masked form that the expected lists use wherever a reader is not to see the stored number.
const QString Hidden = QStringLiteral("***********");

// One reader per data row: id, login, branch and flags go to test::setUser, while phones and
// addresses are the expected texts for grid rows 0 and 1 (request Q1, then Q2).
struct Reader {
    const char *name;
    int id;
    const char *login;
    const char *branch;
    const char *flags;
    QStringList phones;
    QStringList addresses;
};

/// Request 1 was entered at 洛龙分店 by 张丽, request 2 at 涧西分店 by 李娜.
QList<Reader> readers()
{
    // Each expected address is either the request's FWDZ (for example 东区1号) or its DGDZ (for
    // example 东区) as seeded in init. The "telephone right" reader therefore expects Phone1 and the
    // full address for Q1, but a hidden number and the rough address for Q2.
    return {
        {"administrator", 1, "admin", "", "amdptg", {Phone1, Phone2}, {"东区1号", "西区2号"}},
        {"telephone right", 5, "刘洋", "洛龙分店", "amdptg", {Phone1, Hidden}, {"东区1号", "西区"}},
        {"no telephone right", 5, "刘洋", "洛龙分店", "amdpg", {Hidden, Hidden}, {"东区", "西区"}},
        {"telephone right, other branch", 4, "李娜", "涧西分店", "amdptg", {Hidden, Phone2}, {"东区", "西区2号"}},
        {"own entry, no telephone right", 2, "张丽", "洛龙分店", "amdpg", {Phone1, Hidden}, {"东区", "西区"}},
    };
}

} // namespace

// m_dm, m_form, m_dir, m_messages, command() and startMainWindow() are not declared in this class,
// so they come from test::MainWindowFixture.
class TestShownTexts : public QObject, private test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyPathShowsTheCell_data();
    void everyPathShowsTheCell();

private:
    /// The grid showing the two requests, ready for the path.
    DataGrid *openGrid(bool matchGrid);
    /// What path shows in column for the two rows (the filter list: its entries).
    QStringList readBy(const QString &path, DataGrid *grid, int column);
    // Gives the column's index among visible columns in display order, which is the field it
    // occupies in a copied or exported line, or -1 if the column is not in that order.
    static int shownPosition(DataGrid *grid, int column);
};

// Runs before every data row, so each row starts from a fresh main window holding the same two
// requests and one rental.
void TestShownTexts::init()
{
    startMainWindow();
    // The command names registered here are the ones openGrid triggers.
    TMainFm::registerChild(QStringLiteral("atRentalSearch"), [](QWidget *p) { return new TRentalSearchFm(p); });
    TMainFm::registerChild(QStringLiteral("atQRentalSearch"), [](QWidget *p) { return new TQRentalSearchFm(p); });
    auto request = [this](const char *sjh, const char *branch, const char *clerk, const QString &phone,
                          const char *rough, const char *full) {
        // Both requests share everything but SJH, branch, clerk, phone and the two address fields,
        // so any difference between rows comes only from those values.
        test::insertRow(*m_dm, QStringLiteral("TbQRental"),
                        {{"SJH", sjh},
                         {"LRRQ", "2024-01-01"},
                         {"LRR", QString::fromUtf8(clerk)},
                         {"SSFD", QString::fromUtf8(branch)},
                         {"QY", QStringLiteral("城东")},
                         {"LXRDH1", phone},
                         {"LXRSFZH", "410301199001011234"},
                         {"DGDZ", QString::fromUtf8(rough)},
                         {"FWDZ", QString::fromUtf8(full)}});
    };
    request("Q1", "洛龙分店", "张丽", Phone1, "东区", "东区1号");
    request("Q2", "涧西分店", "李娜", Phone2, "西区", "西区2号");
    // The rental shares QY with both requests, so matching on the 区域 criterion in openGrid is
    // expected to list both, which the test checks through rowCount() == 2.
    test::insertRow(*m_dm, QStringLiteral("TbRental"),
                    {{"SJH", "R1"},
                     {"LRRQ", "2024-01-01"},
                     {"ZTW", "00"},
                     {"QY", QStringLiteral("城东")},
                     {"LRR", "admin"},
                     {"SSFD", QStringLiteral("洛龙分店")}});
}

void TestShownTexts::cleanup()
{
    // Tears the window down so the next data row's setUser and grid start clean.
    stopMainWindow();
}

// Returns nullptr if the current child is not a TRegisterSearchFm, and the test fails on that with
// QVERIFY.
DataGrid *TestShownTexts::openGrid(bool matchGrid)
{
    m_form->command(QLatin1String(matchGrid ? "atRentalSearch" : "atQRentalSearch"))->trigger();
    auto *w = qobject_cast<TRegisterSearchFm *>(m_form->CurrentChild());
    if (!w)
        return nullptr;
    w->btnStart->click();
    // The search grid is filled by start plus the detail action. The match grid needs the match
    // panel open, the 区域 criterion ticked and the match button clicked.
    if (!matchGrid) {
        w->pDetail->trigger();
        return w->dgSearch;
    }
    w->setMatchPanelOpen(true);
    w->setCriterionChecked(QStringLiteral("区域"), true);
    w->btnMatch->click();
    return w->dgMatch;
}

int TestShownTexts::shownPosition(DataGrid *grid, int column)
{
    int at = 0;
    // Hidden columns are skipped in the count. For example, with the shown order [3, 0, 5, 2],
    // column 0 hidden and column 2 asked for, the result is 2.
    for (int c : grid->columnsInShownOrder()) {
        if (c == column)
            return at;
        if (grid->isColumnVisible(c))
            ++at;
    }
    return -1;
}

QStringList TestShownTexts::readBy(const QString &path, DataGrid *grid, int column)
{
    DataGridModel *model = grid->gridModel();
    QStringList out;
    if (path == QLatin1String("cell") || path == QLatin1String("tool tip") || path == QLatin1String("copy")) {
        // Reads exactly rows 0 and 1; the caller has already checked that the grid holds two rows.
        for (int row = 0; row < 2; ++row) {
            const QModelIndex cell = model->index(row, column);
            if (path == QLatin1String("cell")) {
                out << model->cellText(row, column);
            } else if (path == QLatin1String("tool tip")) {
                out << cell.data(Qt::ToolTipRole).toString();
            } else {
                // The copy key acts on the current cell, so each row is made current before its
                // copy.
                grid->setCurrentIndex(cell);
                QTest::keySequence(grid, QKeySequence::Copy);
                QTest::keyRelease(grid, Qt::Key_Control);
                out << QGuiApplication::clipboard()->text();
            }
        }
    } else if (path == QLatin1String("copy rows") || path == QLatin1String("copy item")) {
        // Both copy routes copy the whole selection, one clipboard line per row with tab-separated
        // fields.
        grid->selectAll();
        if (path == QLatin1String("copy item")) {
            // Clearing first means a copy action that writes nothing leaves empty text instead of
            // the previous copy, which would otherwise pass.
            QGuiApplication::clipboard()->clear();
            qobject_cast<TSearchChildFm *>(m_form->CurrentChild())->pCopy->trigger();
        } else {
            QTest::keySequence(grid, QKeySequence::Copy);
            QTest::keyRelease(grid, Qt::Key_Control);
        }
        // Every line becomes one entry, so a caption line or trailing empty line would add entries
        // and fail the two-item comparison. value() gives an empty string for an index of -1 or
        // one past the end.
        for (const QString &line : QGuiApplication::clipboard()->text().split(QLatin1Char('\n')))
            out << line.split(QLatin1Char('\t')).value(shownPosition(grid, column));
    } else if (path == QLatin1String("filter list")) {
        // Scrolls the column into view so its header filter button has a rect the press can hit.
        grid->scrollTo(model->index(0, column));
        QTest::mousePress(grid->gridHeader()->viewport(), Qt::LeftButton, {},
                          grid->gridHeader()->filterButtonRect(column).center());
        auto *menu = grid->findChild<QMenu *>(QStringLiteral("filterMenu"));
        // A missing menu yields a one-entry list that fails the caller's comparison with a
        // readable text.
        if (!menu)
            return {QStringLiteral("no filter menu")};
        // The entries are the checkable items: (全部), the box to type a
        // value into and the separator are not.
        for (QAction *item : menu->actions())
            if (item->isCheckable())
                out << item->text();
        menu->close();
        // The filter-list route calls readBy twice in one row, phone and then address. Flushing
        // deferred deletions means a menu scheduled for deletion is gone before the next findChild
        // looks one up by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else if (path == QLatin1String("export")) {
        // The recorder answers the export's file dialog with target, so the export lands in the
        // test directory.
        test::FileDialogRecorder dialogs;
        const QString target = m_dir->filePath(QStringLiteral("导出.txt"));
        dialogs.setNextFileName(target, 1);
        command("btnExp")->trigger();
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("no file")};
        // Lines are CRLF-separated with comma-separated fields; empty lines are dropped and the
        // first line holds the captions.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeFirst(); // the captions
        for (const QString &line : std::as_const(lines))
            out << line.split(QLatin1Char(',')).value(shownPosition(grid, column));
    }
    return out;
}

void TestShownTexts::everyPathShowsTheCell_data()
{
    QTest::addColumn<bool>("matchGrid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("phones");
    QTest::addColumn<QStringList>("addresses");
    const QStringList paths = {"cell", "tool tip", "copy", "copy rows", "copy item", "filter list", "export"};
    // Yields (7 + 5 routes) × 5 readers = 60 rows, since the match grid skips export and copy
    // item.
    for (bool match : {false, true}) {
        for (const QString &path : paths) {
            // The main window exports the search grid; its pop-up menu copies.
            if (match && (path == QLatin1String("export") || path == QLatin1String("copy item")))
                continue;
            for (const Reader &r : readers()) {
                QTest::addRow("%s, %s, %s", match ? "match grid" : "search grid", qPrintable(path), r.name)
                    << match << path << r.id << QString::fromUtf8(r.login) << QString::fromUtf8(r.branch)
                    << QString::fromLatin1(r.flags) << r.phones << r.addresses;
            }
        }
    }
}

void TestShownTexts::everyPathShowsTheCell()
{
    QFETCH(bool, matchGrid);
    QFETCH(QString, path);
    QFETCH(int, id);
    QFETCH(QString, login);
    QFETCH(QString, branch);
    QFETCH(QString, flags);
    QFETCH(QStringList, phones);
    QFETCH(QStringList, addresses);
    // The user is set before the grid opens, so the grid is built under that reader's rights.
    test::setUser(id, login, branch, flags.toLatin1().constData());
    WorkingFile = m_dir->filePath(QStringLiteral("办公.mdb"));
    DataGrid *grid = openGrid(matchGrid);
    QVERIFY(grid);
    QCOMPARE(grid->gridModel()->rowCount(), 2);
    // The phone column is found by field name and the address column by caption.
    const int phone = grid->columnOfField(QStringLiteral("LXRDH1"));
    const int address = grid->columnOfCaption(QStringLiteral("房屋地址"));
    QVERIFY(phone >= 0 && address >= 0);

    if (path != QLatin1String("filter list")) {
        QCOMPARE(readBy(path, grid, phone), phones);
        QCOMPARE(readBy(path, grid, address), addresses);
        return;
    }
    // The list offers what the cells show and nothing hidden: a hidden
    // number stands for many and matches no stored one.
    QStringList visible = phones.filter(QRegularExpression(QStringLiteral("^\\d+$")));
    visible.sort();
    QCOMPARE(readBy(path, grid, phone), visible);
    // The list entries are expected sorted; for example {"西区2号", "东区"} sorts into its sorted order
    // before the comparison.
    QStringList places = addresses;
    places.sort();
    QCOMPARE(readBy(path, grid, address), places);
    // Each entry narrows to the rows showing it.
    for (int i = 0; i < 2; ++i) {
        const QString shown = addresses.at(i);
        // Assumes filterChoices() follows the same sorted order as the menu entries, so the row's
        // address is found by its position in places.
        QVERIFY(grid->applyFilterChoice(address, grid->filterChoices(address).at(places.indexOf(shown))));
        QCOMPARE(grid->gridModel()->rowCount(), 1);
        QCOMPARE(grid->gridModel()->cellText(0, address), shown);
        // The single remaining row must be row i, which is shown by both its address and its phone
        // matching row i's expectations.
        QCOMPARE(grid->gridModel()->cellText(0, phone), phones.at(i));
        grid->clearColumnFilter(address);
        QCOMPARE(grid->gridModel()->rowCount(), 2);
    }
    if (!visible.isEmpty()) {
        // The first visible number must narrow the grid to the row showing it. This filter stays
        // on until it is cleared below.
        QVERIFY(grid->applyFilterChoice(phone, grid->filterChoices(phone).first()));
        QCOMPARE(grid->gridModel()->cellText(0, phone), visible.first());
    }
    // None of the list choices above may raise a message.
    QVERIFY(m_messages->messages.isEmpty());
    // Typed into the list's box: a number a cell shows narrows to its row; a
    // hidden one is not found, as if it were not there.
    grid->clearColumnFilter(phone);
    const QStringList stored{Phone1, Phone2};
    for (int i = 0; i < 2; ++i) {
        // A number counts as shown only where the reader's expected text for that row is the
        // stored number itself. If shown, the typed filter returns true, leaves one row and raises
        // no message; otherwise it returns false, keeps both rows and raises exactly one message.
        const bool shown = phones.at(i) == stored.at(i);
        m_messages->clear();
        QCOMPARE(grid->applyTypedFilter(phone, stored.at(i)), shown);
        QCOMPARE(grid->gridModel()->rowCount(), shown ? 1 : 2);
        QCOMPARE(m_messages->messages.size(), shown ? 0 : 1);
        grid->clearColumnFilter(phone);
    }
}

QTEST_MAIN(TestShownTexts)
#include "TestShownTexts.moc"
