/*
 * Exercises SideBar, a column of group buttons, each with a list of tagged items, where one group
 * is open at a time. init builds a fresh bar before each test with three groups whose tags are
 * group number × 10 + position, both counted from 1, so 22 is the second item of the second group;
 * screenReaderSeesEachItemsState reverses that scheme to find the group and row. The tests drive
 * the bar through mouse clicks, selectTag, clickTag and the accessibility interface. QSignalSpy
 * watches itemClicked and openGroupChanged to check that only enabled items report their tag.
 */
#include "components/widgets/SideBar.h"

#include <QAccessible>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace brel;

class TestSideBar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void oneOpenGroupAtATime();
    void selectTagOpensItsGroup_data();
    void selectTagOpensItsGroup();
    void clickReportsTag();
    void disabledItemsAndGroupsReportNothing();
    void screenReaderSeesEachItemsState_data();
    void screenReaderSeesEachItemsState();

private:
    std::unique_ptr<SideBar> m_bar;
};

void TestSideBar::init()
{
    m_bar = std::make_unique<SideBar>();
    const QList<QPair<QString, QList<QPair<QString, int>>>> groups = {
        {QStringLiteral("房屋出租"),
         {{QStringLiteral("出租单管理"), 11}, {QStringLiteral("出租单查询"), 12}, {QStringLiteral("跟踪报警"), 13}}},
        {QStringLiteral("房屋出售"), {{QStringLiteral("出售单管理"), 21}, {QStringLiteral("出售单查询"), 22}}},
        {QStringLiteral("求租求购"),
         {{QStringLiteral("房屋求租管理"), 31},
          {QStringLiteral("房屋求租查询"), 32},
          {QStringLiteral("房屋求购管理"), 33},
          {QStringLiteral("房屋求购查询"), 34}}},
    };
    for (const auto &g : groups) {
        const int index = m_bar->addGroup(g.first);
        for (const auto &item : g.second)
            m_bar->addItem(index, item.first, item.second);
    }
    m_bar->resize(120, 500);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

void TestSideBar::oneOpenGroupAtATime()
{
    // Group 0 is open right after the groups are added.
    QCOMPARE(m_bar->openGroup(), 0);
    QSignalSpy spy(m_bar.get(), &SideBar::openGroupChanged);
    // Clicking group 2's button opens it with one openGroupChanged signal, shows its list, hides
    // the lists of the other groups and unchecks their buttons.
    QTest::mouseClick(m_bar->groupButton(2), Qt::LeftButton);
    QCOMPARE(m_bar->openGroup(), 2);
    QCOMPARE(spy.count(), 1);
    QVERIFY(m_bar->itemList(2)->isVisible());
    QVERIFY(!m_bar->itemList(0)->isVisible());
    QVERIFY(!m_bar->itemList(1)->isVisible());
    QVERIFY(m_bar->groupButton(2)->isChecked());
    QVERIFY(!m_bar->groupButton(0)->isChecked());
}

void TestSideBar::selectTagOpensItsGroup_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("caption");
    QTest::newRow("12") << 12 << 0 << "出租单查询";
    QTest::newRow("22") << 22 << 1 << "出售单查询";
    QTest::newRow("34") << 34 << 2 << "房屋求购查询";
}

void TestSideBar::selectTagOpensItsGroup()
{
    QFETCH(int, tag);
    QFETCH(int, group);
    QFETCH(QString, caption);
    QSignalSpy clicks(m_bar.get(), &SideBar::itemClicked);
    // Each row starts from tag 11 in group 0, so tags 22 and 34 must also move the open group.
    m_bar->selectTag(11);
    QVERIFY(m_bar->selectTag(tag));
    QCOMPARE(m_bar->openGroup(), group);
    QCOMPARE(m_bar->selectedTag(), tag);
    QCOMPARE(m_bar->itemList(group)->currentItem()->text(), caption);
    // Selecting through code changes the selection without emitting itemClicked.
    QCOMPARE(clicks.count(), 0);
    // An unknown tag is refused with false.
    QVERIFY(!m_bar->selectTag(99));
}

void TestSideBar::clickReportsTag()
{
    QSignalSpy clicks(m_bar.get(), &SideBar::itemClicked);
    // Group 1 is opened first so its list is visible and its item rectangles lie on screen.
    QTest::mouseClick(m_bar->groupButton(1), Qt::LeftButton);
    QListWidget *list = m_bar->itemList(1);
    const QRect rect = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(clicks.count(), 1);
    // The first signal's first argument carries the tag.
    QCOMPARE(clicks.first().at(0).toInt(), 22);
    QCOMPARE(m_bar->selectedTag(), 22);
}

void TestSideBar::disabledItemsAndGroupsReportNothing()
{
    QSignalSpy clicks(m_bar.get(), &SideBar::itemClicked);
    m_bar->setItemEnabled(12, false);
    QVERIFY(!m_bar->isItemEnabled(12));
    // Both clickTag and a real mouse click on the disabled row emit nothing.
    m_bar->clickTag(12);
    QListWidget *list = m_bar->itemList(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(clicks.count(), 0);
    m_bar->clickTag(11);
    QCOMPARE(clicks.count(), 1);

    // Disabling group 2 makes its items report disabled as well, although setItemEnabled was never
    // called for them.
    m_bar->setGroupEnabled(2, false);
    QVERIFY(!m_bar->isItemEnabled(31));
    m_bar->clickTag(31);
    QCOMPARE(clicks.count(), 1);

    // setAllEnabled(false) blocks even item 11. Turning it back on re-enables both the item
    // disabled on its own and the items of the disabled group.
    m_bar->setAllEnabled(false);
    m_bar->clickTag(11);
    QCOMPARE(clicks.count(), 1);
    m_bar->setAllEnabled(true);
    QVERIFY(m_bar->isItemEnabled(12));
    QVERIFY(m_bar->isItemEnabled(31));
    m_bar->clickTag(31);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.last().at(0).toInt(), 31);
}

void TestSideBar::screenReaderSeesEachItemsState_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("switchedOff"); // "item", "group", "item, then on again" or empty
    QTest::addColumn<bool>("disabled");
    QTest::newRow("enabled item") << 12 << "" << false;
    QTest::newRow("disabled item") << 12 << "item" << true;
    QTest::newRow("item of a disabled group") << 31 << "group" << true;
    QTest::newRow("item enabled again") << 22 << "item, then on again" << false;
}

void TestSideBar::screenReaderSeesEachItemsState()
{
    QFETCH(int, tag);
    QFETCH(QString, switchedOff);
    QFETCH(bool, disabled);
    // Reverses init's tag scheme: 31 gives group 2 and row 0, and 22 gives group 1 and row 1.
    const int group = tag / 10 - 1;
    const int row = tag % 10 - 1;
    if (switchedOff.startsWith(QLatin1String("item")))
        m_bar->setItemEnabled(tag, false);
    if (switchedOff == QLatin1String("item, then on again"))
        m_bar->setItemEnabled(tag, true);
    if (switchedOff == QLatin1String("group"))
        m_bar->setGroupEnabled(group, false);
    // Opens the group so its list is shown, as the not-invisible check below requires.
    m_bar->setOpenGroup(group);
    QListWidget *list = m_bar->itemList(group);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), list->count());
    QAccessibleInterface *item = iface->child(row);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::ListItem);
    QCOMPARE(item->text(QAccessible::Name), list->item(row)->text());
    QCOMPARE(item->parent(), iface);
    QCOMPARE(iface->indexOfChild(item), row);
    QCOMPARE(iface->child(row), item);
    QCOMPARE(item->state().disabled, disabled);
    QVERIFY(!item->state().invisible);
    // The accessible rectangle is in global screen coordinates: the item's viewport rectangle
    // moved by mapToGlobal, with its size kept.
    QCOMPARE(item->rect(), QRect(list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).topLeft()),
                                 list->visualItemRect(list->item(row)).size()));
    QCOMPARE(iface->childAt(item->rect().center().x(), item->rect().center().y()), item);
    // The other items keep their own state.
    for (int other = 0; other < list->count(); ++other) {
        if (other != row)
            QCOMPARE(iface->child(other)->state().disabled, switchedOff == QLatin1String("group"));
    }
    // Pressed from outside, only an enabled item runs its command.
    QSignalSpy clicks(m_bar.get(), &SideBar::itemClicked);
    QAccessibleActionInterface *actions = item->actionInterface();
    QVERIFY(actions);
    // The press action is listed only for an enabled item. Invoking it on a disabled item anyway
    // emits nothing.
    QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), !disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), disabled ? 0 : 1);
}

QTEST_MAIN(TestSideBar)
#include "TestSideBar.moc"
