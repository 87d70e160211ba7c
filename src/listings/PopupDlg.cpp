#include "listings/PopupDlg.h"

#include "base/Messages.h"
#include "components/widgets/DataBoxes.h"
#include "datastore/DataModule.h"
#include "datastore/FieldValue.h"
#include "datastore/Schema.h"

#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace brel {

namespace {

QPointer<TPopupDlg> instance;

// The panel's size when its entries fit; it grows wider for longer entries.
constexpr int PanelWidth = 377;
constexpr int PanelHeight = 123;

// The fill statement of a base-data table of one text column. Both names come
// from the data dictionary, never from the caller's text.
bool choiceStatement(const QString &table, Sql *sql)
{
    const TableDef *def = Schema::table(table);
    if (!def || def->columns.size() != 2 || def->columns[0].type != ColType::Counter ||
        def->columns[1].type != ColType::Text)
        return false;
    *sql = Sql(QStringLiteral("SELECT ID,%1 AS TXT FROM %2").arg(def->columns[1].name, def->name), {},
               QStringLiteral("ID"));
    return true;
}

} // namespace

TPopupDlg::TPopupDlg(QWidget *parent) : TEnterFm(parent)
{
    // A panel inside the box's drop-down frame, not a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("PopupDlg"));
    setFixedSize(PanelWidth, PanelHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("CheckListBox"));
    m_list->setAccessibleName(tr("可选项目"));
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    // Each entry as wide as its own text needs: a uniform size would be
    // the first entry's, and cut every longer one.
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemChanged, this, &TPopupDlg::itemChanged);
    layoutColumns();
}

TPopupDlg::~TPopupDlg() = default;

void TPopupDlg::resizeEvent(QResizeEvent *event)
{
    TEnterFm::resizeEvent(event);
    layoutColumns();
}

void TPopupDlg::layoutColumns()
{
    // Two columns, each wide enough for the longest entry. Worked out from
    // the panel's own size and the entries, never from the list's current
    // geometry, which is not laid out yet when the panel first opens and
    // shrinks when a scroll bar appears.
    int entry = 0;
    int rowHeight = m_list->fontMetrics().height() + 6;
    for (int i = 0; i < m_list->count(); ++i) {
        const QSize hint = m_list->sizeHintForIndex(m_list->model()->index(i, 0));
        entry = std::max(entry, hint.width());
        rowHeight = std::max(rowHeight, hint.height());
    }
    const int frame = 2 * m_list->frameWidth();
    const int rows = (m_list->count() + 1) / 2;
    const bool scrolls = rows * rowHeight > PanelHeight - frame;
    const int scrollBar =
        scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list->verticalScrollBar()) : 0;
    // A little slack: the list wraps an item that would touch its edge.
    const int slack = 2;
    const int column = std::max((PanelWidth - frame - scrollBar - slack) / 2, entry + 4);
    m_list->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_list->setGridSize(QSize(column, rowHeight));
    setFixedSize(std::max(PanelWidth, 2 * column + frame + scrollBar + slack), PanelHeight);
}

void TPopupDlg::ShowChoicePopup(DbPopupEdit *box, ChoiceKind kind)
{
    ShowChoicePopup(box, choiceTable(kind));
}

bool TPopupDlg::ShowChoicePopup(DbPopupEdit *box, const QString &table)
{
    Sql sql;
    if (!choiceStatement(table, &sql))
        return false;
    m_target = box;
    m_filling = true;
    m_list->clear();
    QStringList texts;
    try {
        dataModule()->FillPickList(texts, sql);
    } catch (...) {
        m_filling = false;
        throw;
    }
    const QString current = box ? box->text() : QString();
    const bool writable = targetWritable();
    for (const QString &text : std::as_const(texts)) {
        // An empty entry would add an empty choice (",," or a trailing ","):
        // it is left out of the list.
        if (text.isEmpty())
            continue;
        auto *item = new QListWidgetItem(text, m_list);
        item->setFlags(writable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable);
        item->setCheckState(current.contains(text) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(text);
    }
    m_list->setEnabled(writable);
    m_filling = false;
    layoutColumns();
    return true;
}

bool TPopupDlg::targetWritable() const
{
    return m_target && !m_target->isDataReadOnly() && !m_target->isMasked() && m_target->fieldLink()->canWrite();
}

QStringList TPopupDlg::entries() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

QStringList TPopupDlg::tickedEntries() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->text();
    return out;
}

QString TPopupDlg::joinChoices(const QStringList &ticked)
{
    QStringList parts;
    for (const QString &text : ticked)
        if (!text.isEmpty())
            parts << text;
    return parts.join(QLatin1Char(','));
}

void TPopupDlg::itemChanged(QListWidgetItem *item)
{
    if (m_filling)
        return;
    const auto undo = [this, item] {
        m_filling = true;
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        m_filling = false;
    };
    // A box that may not be changed (read-only now, or its row not writable)
    // keeps its text and field: the tick is taken back.
    if (!targetWritable()) {
        undo();
        return;
    }
    const QString value = joinChoices(tickedEntries());
    const int size = m_target->fieldLink()->fieldSize();
    if (size > 0 && characterCount(value) > size) {
        undo();
        Messages::information(tr("所选项目的文字超过了%1个字，不能再选择。").arg(size));
        return;
    }
    m_target->setText(value);
}

TPopupDlg *GetPopupDlg()
{
    if (!instance)
        instance = new TPopupDlg;
    return instance;
}

void FreePopupDlg()
{
    delete instance.data();
    instance.clear();
}

QString choiceTable(ChoiceKind kind)
{
    return kind == ChoiceKind::Facilities ? QStringLiteral("TbEquip") : QStringLiteral("TbAmbience");
}

bool attachMultiChoice(DbPopupEdit *box, const QString &table)
{
    Sql sql;
    if (!box || !choiceStatement(table, &sql))
        return false;
    box->setPopupWidget(GetPopupDlg());
    box->setOpenHook([box, table] {
        // The instance may have been freed and made again since attaching.
        TPopupDlg *dlg = GetPopupDlg();
        box->setPopupWidget(dlg);
        dlg->ShowChoicePopup(box, table);
    });
    return true;
}

bool attachMultiChoice(DbPopupEdit *box, ChoiceKind kind)
{
    return attachMultiChoice(box, choiceTable(kind));
}

} // namespace brel
