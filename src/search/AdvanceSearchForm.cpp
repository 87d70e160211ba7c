/*
 * Builds a dialog of search conditions, one row per visible column of a search grid, and runs the
 * search they describe. OpenAdvanceSearch keeps a single builder, points it at a grid, its base
 * statement, a state index and an optional runner, rebuilds the rows and shows the dialog. While
 * open, it watches the grid's search window and closes when that window is hidden by the program.
 * startSearch reads the rows through conditions and has ConditionBuilder make either a WHERE part
 * for the runner or a whole statement that run opens on the grid's data set; on success it emits
 * searched. A row's value pick list is reloaded from the database when its value box opens and
 * when its comparison box takes the focus.
 */
#include "search/AdvanceSearchForm.h"

#include "ui_AdvanceSearchForm.h"

#include "base/Messages.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/SqlText.h"
#include "search/SearchChildForm.h"
#include "shell/ChildWindows.h"
#include "shell/HistoryObject.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace brel {

namespace {

// The dialog deletes itself on close, after which this pointer reads null and the next
// OpenAdvanceSearch makes a new builder.
QPointer<TAdvanceSearchFm> theBuilder;

enum Column { colItem, colList, colValue };

// Dynamic property holding the row index, set on both boxes of a row and on the value box's line
// edit, so eventFilter can map a focused widget back to its row.
const char *RowProperty = "conditionRow";

/// The value box of a row. Its pick list is filled each time it opens: a
/// click on its arrow reaches it without the row's comparison box ever
/// having had the focus, and the lists may have changed since.
class ValueBox : public QComboBox {
public:
    std::function<void()> beforePopup;

    // The list is reloaded before Qt shows it, so a click on the arrow shows current choices.
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

/// The search window a grid shows the rows of, nullptr for a grid of its own.
QWidget *searchWindowOf(QWidget *grid)
{
    // Climbs from the grid's parent upwards and returns the first SearchWindow ancestor.
    for (QWidget *w = grid ? grid->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<SearchWindow *>(w))
            return w;
    return nullptr;
}

} // namespace

TAdvanceSearchFm::TAdvanceSearchFm(QWidget *parent) : TEnterFm(parent)
{
    setObjectName(QStringLiteral("AdvanceSearchFm"));
    Ui::TAdvanceSearchFm ui;
    ui.setupUi(this);
    dxTreeList = ui.dxTreeList;
    btnSearch = ui.btnSearch;
    BitBtn1 = ui.BitBtn1;
    btnClose = ui.btnClose;
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // The heading stands out a size above the text, whatever the screen's font.
    QFont heading = ui.lbHeading->font();
    // One fifth larger than the form's font: a 9 pt heading becomes 10.8 pt.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    ui.lbHeading->setFont(heading);
    dxTreeList->setColumnWidth(colItem, 150);
    dxTreeList->setColumnWidth(colList, 130);

    // Enter moves on to the next control here; the form gives no button a default.
    connect(btnSearch, &QPushButton::clicked, this, [this] { startSearch(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TAdvanceSearchFm::restart);
    connect(btnClose, &QPushButton::clicked, this, &TAdvanceSearchFm::close);
}

TAdvanceSearchFm *TAdvanceSearchFm::instance()
{
    return theBuilder;
}

TAdvanceSearchFm *TAdvanceSearchFm::OpenAdvanceSearch(DataGrid *grid, const Sql &base, int stateIndex, Runner runs)
{
    // Parented to the grid's top-level window; created once and then reused until it is closed.
    if (!theBuilder)
        theBuilder = new TAdvanceSearchFm(grid ? grid->window() : nullptr);
    TAdvanceSearchFm *b = theBuilder;
    b->m_grid = grid;
    b->watchSearchWindow(searchWindowOf(grid));
    b->m_base = base;
    b->m_stateIndex = stateIndex;
    b->m_runs = std::move(runs);
    // Every open rebuilds the rows for the grid given, so conditions typed for an earlier call are
    // dropped.
    b->FillConditionRows();
    const bool first = !b->isVisible();
    b->show();
    // Only the first show sizes and centres the dialog on its screen; a dialog already visible
    // stays where the user left it.
    if (first) {
        b->adjustSize();
        if (const QScreen *screen = b->screen() ? b->screen() : QGuiApplication::primaryScreen())
            b->move(screen->availableGeometry().center() - b->rect().center());
    }
    b->raise();
    b->activateWindow();
    if (b->ConditionRowCount > 0)
        b->comparisonBox(0)->setFocus();
    return b;
}

QVector<FieldInfo> TAdvanceSearchFm::fieldsOfQuery() const
{
    // An open grid query gives its own fields, matching the columns it shows.
    DataSet *query = m_grid ? m_grid->dataSet() : nullptr;
    if (query && query->isActive())
        return query->fields();
    // Before the window's first search: the base statement's fields, no rows.
    if (!dataModule() || m_base.text.isEmpty())
        return {};
    Sql probe(m_base.text, m_base.values);
    // The probe opens with fields but no rows: "SELECT * FROM T WHERE A=1" becomes "SELECT * FROM
    // T WHERE A=1 AND 0=1", and a statement without a top-level WHERE gets " WHERE 0=1".
    probe.text += SqlText::findTopLevel(probe.text, QLatin1String("WHERE")) >= 0 ? QStringLiteral(" AND 0=1")
                                                                                 : QStringLiteral(" WHERE 0=1");
    DataSet fields(dataModule()->DbBase);
    fields.setSql(probe);
    fields.open();
    return fields.fields();
}

void TAdvanceSearchFm::FillConditionRows()
{
    dxTreeList->setRowCount(0);
    m_rows.clear();
    if (m_grid) {
        QHash<QString, FieldType> types;
        for (const FieldInfo &f : fieldsOfQuery())
            types.insert(f.name.toUpper(), f.type);
        const GridColumns &columns = m_grid->columns();
        // Rows follow the columns as the grid shows them; hidden columns and ZTW_TXT get no row.
        for (int c : m_grid->columnsInShownOrder()) {
            const GridColumn &col = columns.at(c);
            if (!m_grid->isColumnVisible(c) || col.field.compare(QLatin1String("ZTW_TXT"), Qt::CaseInsensitive) == 0)
                continue;
            ConditionRow row;
            row.caption = col.caption;
            row.field = col.field;
            // A column whose field the query lacks gets FieldType::Unknown, which still decides
            // its comparison texts.
            row.type = types.value(col.field.toUpper(), FieldType::Unknown);
            m_rows << row;
        }
    }
    ConditionRowCount = int(m_rows.size());
    dxTreeList->setRowCount(ConditionRowCount);
    QWidget *previous = nullptr;
    for (int i = 0; i < ConditionRowCount; ++i) {
        const ConditionRow &row = m_rows.at(i);
        auto *item = new QTableWidgetItem(row.caption);
        item->setFlags(Qt::ItemIsEnabled);
        dxTreeList->setItem(i, colItem, item);

        auto *comparison = new QComboBox;
        comparison->setObjectName(QStringLiteral("colList%1").arg(i));
        comparison->setAccessibleName(tr("%1的查找条件").arg(row.caption));
        // The blank first item means no comparison chosen; restart returns every row to it.
        comparison->addItem(QString());
        comparison->addItems(ConditionBuilder::comparisonTextsFor(row.type));
        comparison->setProperty(RowProperty, i);
        dxTreeList->setCellWidget(i, colList, comparison);

        auto *value = new ValueBox;
        // The row index is captured by value, matching m_rows and the cell widgets built for this
        // call.
        value->beforePopup = [this, i] {
            try {
                FillConditionChoices(i);
            } catch (const EngineError &e) {
                // The list stays as it was; the box still opens.
                Messages::error(e.message());
            }
        };
        value->setObjectName(QStringLiteral("colValue%1").arg(i));
        value->setAccessibleName(tr("%1的查找内容").arg(row.caption));
        value->setEditable(true);
        // Typed text stays in the edit field and is never added to the pick list.
        value->setInsertPolicy(QComboBox::NoInsert);
        value->setProperty(RowProperty, i);
        // An editable combo box's focus lands on its line edit, so the edit carries the row index
        // too.
        value->lineEdit()->setProperty(RowProperty, i);
        dxTreeList->setCellWidget(i, colValue, value);

        // Tab runs across each row, comparison then value, row after row, and ends on the three
        // buttons.
        if (previous)
            setTabOrder(previous, comparison);
        setTabOrder(comparison, value);
        previous = value;
    }
    if (previous) {
        setTabOrder(previous, btnSearch);
        setTabOrder(btnSearch, BitBtn1);
        setTabOrder(BitBtn1, btnClose);
    }
}

QComboBox *TAdvanceSearchFm::comparisonBox(int row) const
{
    return qobject_cast<QComboBox *>(dxTreeList->cellWidget(row, colList));
}

QComboBox *TAdvanceSearchFm::valueBox(int row) const
{
    return qobject_cast<QComboBox *>(dxTreeList->cellWidget(row, colValue));
}

void TAdvanceSearchFm::FillConditionChoices(int row)
{
    QComboBox *value = valueBox(row);
    const Sql statement = ConditionBuilder::valueChoicesStatement(m_rows.at(row).field);
    // Without a value box, a choices statement for the field or a data module the list is left as
    // it is.
    if (!value || statement.text.isEmpty() || !dataModule())
        return;
    QStringList choices;
    dataModule()->FillPickList(choices, statement);
    // The list changes under the typed text, which stays as it is.
    const QString typed = value->currentText();
    value->clear();
    value->addItems(choices);
    // No item is selected, so the restored text is not replaced by the first choice.
    value->setCurrentIndex(-1);
    value->setEditText(typed);
}

void TAdvanceSearchFm::watchSearchWindow(QWidget *window)
{
    // Re-opening for the same window keeps the one filter; a new window takes the filter from the
    // old one.
    if (m_searchWindow == window)
        return;
    if (m_searchWindow)
        m_searchWindow->removeEventFilter(this);
    m_searchWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool TAdvanceSearchFm::eventFilter(QObject *watched, QEvent *event)
{
    // The builder belongs to the window it was opened for: once another
    // window takes its place the conditions would narrow the wrong rows.
    if (watched == m_searchWindow && event->type() == QEvent::Hide && !event->spontaneous()) {
        // Spontaneous hides come from the window system, such as minimising, and leave the builder
        // open; returning false still lets the search window handle the event.
        close();
        return false;
    }
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        bool ok = false;
        const int row = watched->property(RowProperty).toInt(&ok);
        // Focus on a comparison box reloads the row's choices; focus on the value box or its line
        // edit only scrolls the row into view.
        if (ok && row >= 0 && row < ConditionRowCount && watched == comparisonBox(row)) {
            dxTreeList->scrollTo(dxTreeList->model()->index(row, colList));
            FillConditionChoices(row);
        } else if (ok && row >= 0 && row < ConditionRowCount) {
            dxTreeList->scrollTo(dxTreeList->model()->index(row, colValue));
        }
    }
    return TEnterFm::eventFilter(watched, event);
}

QVector<ConditionRow> TAdvanceSearchFm::conditions() const
{
    QVector<ConditionRow> out = m_rows;
    for (int i = 0; i < out.size(); ++i) {
        // The comparison shown as text is turned back into its value, and the value is whatever
        // the box shows, picked or typed.
        out[i].comparison = ConditionBuilder::comparisonOfText(comparisonBox(i)->currentText());
        out[i].value = valueBox(i)->currentText();
    }
    return out;
}

bool TAdvanceSearchFm::startSearch()
{
    if (!m_grid || !m_grid->dataSet())
        return false;
    const QVector<ConditionRow> rows = conditions();
    // With a runner only the WHERE part is built, for the runner to add to its own search; without
    // one a whole statement is built on m_base.
    const ConditionBuilder::Built built =
        m_runs ? ConditionBuilder::where(rows, m_stateIndex) : ConditionBuilder::statement(m_base, rows, m_stateIndex);
    if (!built.ok()) {
        // A silently empty grid would read as "no such houses": say what is wrong.
        Messages::error(built.message());
        // faultRow and inComparison say which box holds the bad entry, so the user lands on it.
        QComboBox *box = built.inComparison ? comparisonBox(built.faultRow) : valueBox(built.faultRow);
        box->setFocus();
        return false;
    }
    // The emitted statement is the full one even when the runner receives only the WHERE part.
    const Sql statement = m_runs ? m_base.followedBy(built.sql) : built.sql;
    try {
        if (m_runs)
            m_runs(built.sql);
        else
            run(statement);
    } catch (const EngineError &e) {
        Messages::error(e.message());
        return false;
    }
    // searched is emitted only after the statement ran without an engine error.
    emit searched(statement);
    return true;
}

void TAdvanceSearchFm::run(const Sql &statement)
{
    DataSet *query = m_grid->dataSet();
    // Opened before it is recorded: a statement that did not run is no step of the history.
    dataModule()->OpenQuery(query, statement);
    if (auto *search = qobject_cast<SearchWindow *>(m_searchWindow.data()))
        search->SearchHistory()->Push(0, statement);
    dataModule()->dsNavigator->setDataSet(query);
}

TAdvanceSearchFm *TAdvanceSearchFm::openFor(TSearchChildFm *window)
{
    // The runner can outlive the search window; once that window is gone a search does nothing.
    QPointer<TSearchChildFm> target(window);
    return OpenAdvanceSearch(window->dgSearch, window->AdvanceBaseSql, window->areaIndex(), [target](const Sql &where) {
        if (!target)
            return;
        // The window's own new search: its sort mark orders the rows, its
        // history records the statement, its footer counts it.
        const auto [field, direction] = target->sortOfGrid();
        target->RunSearch(where, field, direction, true, false);
    });
}

void TAdvanceSearchFm::attach(TSearchChildFm *window)
{
    // The connection's context is the search window, so it ends when that window is destroyed.
    connect(window->btnAdvance, &QPushButton::clicked, window, [window] { openFor(window); });
}

void TAdvanceSearchFm::restart()
{
    for (int i = 0; i < ConditionRowCount; ++i) {
        // Every row returns to the blank comparison and an empty value; the loaded pick lists are
        // kept.
        comparisonBox(i)->setCurrentIndex(0);
        valueBox(i)->setEditText(QString());
    }
}

} // namespace brel
