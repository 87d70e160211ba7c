/*
 * A side bar of groups, each a checkable tool button over an icon list; one group's list shows at
 * a time, and each item carries an integer tag by which callers find, select, enable and click it.
 * Mouse clicks and screen-reader press actions both end in onItemClicked, which ignores disabled
 * items, selects the item and emits itemClicked with its tag. A group's enabled flag is kept apart
 * from its items' flags, and isItemEnabled needs both. The accessibility factory, installed by the
 * first SideBar made, gives a SideBar's lists their own interfaces so screen readers hear disabled
 * items, and setItemEnabled reports changes to them.
 */
#include "components/widgets/SideBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brel {

namespace {
// Role of the tag on each item; findTag, selectedTag, itemTag and the accessible press action all
// read it here.
constexpr int TagRole = Qt::UserRole + 1;

/// One item of a side-bar list as a screen reader sees it. The toolkit's own
/// list items never report a disabled item, so a clerk would hear every
/// command he may not use announced as usable.
class SideItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SideItemAccessible(QListWidget *list, int row) : m_list(list), m_row(row) {}

    // A cached interface turns invalid once its list is destroyed (the QPointer goes null) or its
    // row no longer exists.
    bool isValid() const override { return m_list && m_row < m_list->count(); }
    // List items are not QObjects, so there is no object to report.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        const QListWidgetItem *it = item();
        if (!it)
            return {};
        if (t == QAccessible::Name)
            return it->text();
        if (t == QAccessible::Description)
            return it->toolTip();
        return {};
    }

    QRect rect() const override
    {
        const QListWidgetItem *it = item();
        if (!it)
            return {};
        // Item rects are in viewport coordinates; shifting by the viewport's global origin gives
        // the screen coordinates accessibility uses.
        return m_list->visualItemRect(it).translated(m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        const QListWidgetItem *it = item();
        if (!it)
            return st;
        // Disabled when the item's flag is off or the whole list is, which setGroupEnabled does
        // for a group.
        st.disabled = !(it->flags() & Qt::ItemIsEnabled) || !m_list->isEnabled();
        // Invisible when the list is hidden, as each closed group's is, or when the item is
        // scrolled out of the viewport.
        st.invisible = !m_list->isVisible() || !m_list->viewport()->rect().intersects(m_list->visualItemRect(it));
        if (it->flags() & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
        }
        st.selected = it->isSelected();
        st.focused = m_list->hasFocus() && m_list->currentItem() == it;
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // A disabled item offers no press action at all.
    QStringList actionNames() const override { return state().disabled ? QStringList() : QStringList{pressAction()}; }
    void doAction(const QString &name) override
    {
        // The press reaches the SideBar through clickTag, which checks the enabled state again and
        // then acts as a mouse click.
        auto *bar = m_list ? qobject_cast<SideBar *>(m_list->parentWidget()) : nullptr;
        if (bar && name == pressAction() && item())
            bar->clickTag(item()->data(TagRole).toInt());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_row; }

private:
    QListWidgetItem *item() const { return isValid() ? m_list->item(m_row) : nullptr; }

    QPointer<QListWidget> m_list;
    int m_row;
};

/// A side-bar list whose items are SideItemAccessible; child i is row i, as
/// the list's own focus and selection events count them.
class SideListAccessible : public QAccessibleWidget {
public:
    explicit SideListAccessible(QListWidget *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~SideListAccessible() override
    {
        // Child interfaces are registered with the accessibility framework, so they are released
        // by id.
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        // Made on first request and cached by row, so a row always gets the same interface and id.
        if (const auto known = m_items.constFind(index); known != m_items.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto *iface = new SideItemAccessible(list(), index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const SideItemAccessible *>(child);
        // Only an item of this list counts: its parent() looks up the list's interface, which is
        // this one when the factory made it.
        return item && item->parent() == this ? item->row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates; itemAt needs viewport ones.
        const QListWidgetItem *it = list()->itemAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return it ? child(list()->row(it)) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

private:
    QListWidget *list() const { return static_cast<QListWidget *>(widget()); }

    // Mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface *sideListAccessible(const QString &className, QObject *object)
{
    // Only a QListWidget whose parent is a SideBar gets these interfaces; nullptr leaves other
    // objects to the remaining factories.
    if (className == QLatin1String("QListWidget") && object && qobject_cast<SideBar *>(object->parent()))
        return new SideListAccessible(static_cast<QListWidget *>(object));
    return nullptr;
}

} // namespace

SideBar::SideBar(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // The static installs the factory once per process, on the first SideBar constructed.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sideListAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The stretch stays last so groups pack at the top; addGroup inserts before it.
    m_layout->addStretch();
}

int SideBar::addGroup(const QString &caption)
{
    // Groups are numbered in the order added; that number is what every other method takes.
    const int index = int(m_groups.size());
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("sideGroup%1").arg(index));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCheckable(true);
    button->setAutoRaise(false);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("sideItems%1").arg(index));
    list->setAccessibleName(caption);
    list->setViewMode(QListView::IconMode);
    // Grid cells as wide as the bar: one item per line, centred.
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(32, 32));
    // A long caption takes a second line rather than being cut at the bar's edge.
    list->setWordWrap(true);
    list->setUniformItemSizes(false);
    list->setTextElideMode(Qt::ElideNone);
    list->setSpacing(0);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    // Hidden until its group opens; setOpenGroup shows one list at a time.
    list->hide();
    // Before the stretch at the end.
    m_layout->insertWidget(m_layout->count() - 1, button);
    // Stretch factor 1 lets the open list take the height the buttons leave.
    m_layout->insertWidget(m_layout->count() - 1, list, 1);
    m_groups.append({button, list, true});
    // A click unchecks the open group's checkable button; setOpenGroup checks it again, so it
    // stays down.
    connect(button, &QToolButton::clicked, this, [this, index] { setOpenGroup(index); });
    connect(list, &QListWidget::itemClicked, this,
            [this, index](QListWidgetItem *item) { onItemClicked(index, item); });
    // The first group added opens itself.
    if (m_open < 0)
        setOpenGroup(index);
    return index;
}

void SideBar::addItem(int group, const QString &caption, int tag, const QIcon &icon)
{
    // An unknown group is ignored.
    if (group < 0 || group >= m_groups.size())
        return;
    auto *item = new QListWidgetItem(icon, caption);
    item->setData(TagRole, tag);
    item->setTextAlignment(Qt::AlignHCenter);
    m_groups[group].list->addItem(item);
    // Grid sizes are set again after each item and each resize, since they follow the viewport
    // width.
    layOutItems();
}

void SideBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutItems();
}

void SideBar::layOutItems()
{
    // One item per line, as wide as the bar, caption under the icon in up to two lines.
    for (const Group &g : m_groups)
        g.list->setGridSize(QSize(std::max(40, g.list->viewport()->width() - 2),
                                  g.list->iconSize().height() + 2 * fontMetrics().height() + 12));
}

int SideBar::itemCount(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).list->count() : 0;
}

QString SideBar::groupCaption(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).button->text() : QString();
}

QString SideBar::itemCaption(int group, int item) const
{
    QListWidget *list = itemList(group);
    QListWidgetItem *it = list ? list->item(item) : nullptr;
    return it ? it->text() : QString();
}

int SideBar::itemTag(int group, int item) const
{
    QListWidget *list = itemList(group);
    QListWidgetItem *it = list ? list->item(item) : nullptr;
    // 0 when the group or the item does not exist.
    return it ? it->data(TagRole).toInt() : 0;
}

QListWidget *SideBar::itemList(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).list : nullptr;
}

QToolButton *SideBar::groupButton(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups.at(group).button : nullptr;
}

void SideBar::setOpenGroup(int group)
{
    if (group < 0 || group >= m_groups.size())
        return;
    for (int i = 0; i < m_groups.size(); ++i) {
        m_groups[i].list->setVisible(i == group);
        m_groups[i].button->setChecked(i == group);
    }
    // Visibility and checks are set even for the open group; only a change of group emits
    // openGroupChanged.
    if (m_open == group)
        return;
    m_open = group;
    emit openGroupChanged(group);
}

void SideBar::selectItem(int group, int item)
{
    QListWidget *list = itemList(group);
    if (!list || item < 0 || item >= list->count())
        return;
    setOpenGroup(group);
    // Clearing the other groups leaves at most one with a selection, the one selectedTag finds
    // first.
    for (int i = 0; i < m_groups.size(); ++i)
        if (i != group)
            m_groups[i].list->clearSelection();
    list->setCurrentRow(item);
}

bool SideBar::selectTag(int tag)
{
    int group = -1;
    QListWidgetItem *item = findTag(tag, &group);
    // False when no item has the tag.
    if (!item)
        return false;
    selectItem(group, m_groups.at(group).list->row(item));
    return true;
}

int SideBar::selectedTag() const
{
    for (const Group &g : m_groups) {
        const QList<QListWidgetItem *> selected = g.list->selectedItems();
        if (!selected.isEmpty())
            return selected.first()->data(TagRole).toInt();
    }
    // 0 when nothing is selected.
    return 0;
}

QListWidgetItem *SideBar::findTag(int tag, int *group) const
{
    for (int g = 0; g < m_groups.size(); ++g) {
        QListWidget *list = m_groups.at(g).list;
        for (int i = 0; i < list->count(); ++i) {
            // Groups and rows are searched in order, so among duplicate tags the first match wins.
            if (list->item(i)->data(TagRole).toInt() == tag) {
                if (group)
                    *group = g;
                return list->item(i);
            }
        }
    }
    return nullptr;
}

void SideBar::setItemEnabled(int tag, bool enabled)
{
    QListWidgetItem *item = findTag(tag);
    if (!item)
        return;
    const bool was = item->flags() & Qt::ItemIsEnabled;
    item->setFlags(enabled ? (item->flags() | Qt::ItemIsEnabled) : (item->flags() & ~Qt::ItemIsEnabled));
    // Screen readers hear only real changes, and only while accessibility is active.
    if (was != enabled && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item->listWidget(), changed);
        // The child number is the item's row, as SideListAccessible counts children.
        event.setChild(item->listWidget()->row(item));
        QAccessible::updateAccessibility(&event);
    }
}

bool SideBar::isItemEnabled(int tag) const
{
    int group = -1;
    QListWidgetItem *item = findTag(tag, &group);
    // Enabled only when both the item's flag and its group's flag are on.
    return item && (item->flags() & Qt::ItemIsEnabled) && m_groups.at(group).enabled;
}

void SideBar::setGroupEnabled(int group, bool enabled)
{
    if (group < 0 || group >= m_groups.size())
        return;
    m_groups[group].enabled = enabled;
    // Disabling the list greys its items and blocks mouse clicks without touching their own flags.
    m_groups[group].list->setEnabled(enabled);
}

bool SideBar::isGroupEnabled(int group) const
{
    return group >= 0 && group < m_groups.size() && m_groups.at(group).enabled;
}

void SideBar::setAllEnabled(bool enabled)
{
    for (int g = 0; g < m_groups.size(); ++g) {
        setGroupEnabled(g, enabled);
        QListWidget *list = m_groups.at(g).list;
        for (int i = 0; i < list->count(); ++i)
            setItemEnabled(list->item(i)->data(TagRole).toInt(), enabled);
    }
}

void SideBar::clickTag(int tag)
{
    int group = -1;
    QListWidgetItem *item = findTag(tag, &group);
    if (item)
        onItemClicked(group, item);
}

void SideBar::onItemClicked(int group, QListWidgetItem *item)
{
    const int tag = item->data(TagRole).toInt();
    if (!isItemEnabled(tag))
        return;
    selectItem(group, m_groups.at(group).list->row(item));
    emit itemClicked(tag);
}

} // namespace brel
