/*
 * Narrows the grid's rows by column values and reopens the data set with the narrowed statement.
 * m_baseSql keeps the statement from before any filter, m_filters the field–value pairs, and
 * m_appliedSql the statement last opened with them. m_filterFields records each column whose
 * filter is on a field other than its own. The header's ▼ button leads to showFilterMenu, which
 * lists values from filterChoices (a hook, else distinctValues). A pick goes through
 * applyFilterChoice or applyTypedFilter to setFilter, which reopens through reopenWithFilters.
 * onAfterOpen drops the filters when the owner opens a different statement.
 */
#include "components/widgets/DataGrid.h"

#include "base/Messages.h"
#include "datastore/LongWork.h"
#include "datastore/OperationLog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QWidgetAction>

// The grid's column filters: the ▼ list of a column's values, typed values,
// and the statement the filters make.
namespace brel {

// ---------------------------------------------------------------- Filters

void DataGrid::setFilterEnabled(bool on)
{
    // Turning filters off also drops any in force, so rows are never left narrowed behind buttons
    // that are no longer shown.
    m_filterEnabled = on;
    m_header->setFilterButtons(on);
    if (!on)
        clearFilters();
}

Sql DataGrid::unfilteredSql() const
{
    // While filters are in force the data set runs the narrowed statement, so the statement saved
    // before the first filter is the unfiltered one; with none, the data set's own statement is.
    if (!m_filters.isEmpty())
        return m_baseSql;
    DataSet *ds = dataSet();
    return ds ? ds->sql() : Sql();
}

Sql DataGrid::withFilters(const Sql &base)
{
    // m_appliedSql is set here so that onAfterOpen takes the opened statement as the grid's own
    // and keeps the filters.
    m_baseSql = base;
    if (m_filters.isEmpty())
        return base;
    m_appliedSql = m_filters.apply(base);
    return m_appliedSql;
}

QVariantList DataGrid::distinctValues(int column, int limit) const
{
    QVariantList out;
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || column < 0 || column >= columns().size())
        return out;
    // The column's own filter is left out and the others are kept, so the list offers every value
    // the other filters still allow; rows scanned are bounded by FilterScanRows and values
    // returned by limit.
    const Sql sql = distinctValuesStatement(unfilteredSql(), columns().at(column).field,
                                            m_filters.without(filterFieldOf(column)), limit, FilterScanRows);
    if (sql.text.isEmpty())
        return out;
    auto st = ds->database()->prepare(sql);
    while (st->step())
        out << st->value(0);
    return out;
}

void DataGrid::reopenWithFilters()
{
    DataSet *ds = dataSet();
    m_appliedSql = m_filters.apply(m_baseSql);
    // Marks the reopen as the grid's own so onAfterOpen does not drop the filters; the flag is
    // reset before an error is passed on.
    m_reopening = true;
    try {
        ds->reopen(m_appliedSql);
    } catch (...) {
        m_reopening = false;
        throw;
    }
    m_reopening = false;
    // Header marks follow the filters only after a successful reopen; a failed one leaves them as
    // they were.
    for (int c = 0; c < columns().size(); ++c)
        m_header->setFiltered(c, m_filters.has(filterFieldOf(c)));
    emit filterChanged();
}

QString DataGrid::filterFieldOf(int column) const
{
    // A column filtered through a choice on another field maps to that field; otherwise it maps to
    // its own field, and a column out of range maps to an empty name.
    return m_filterFields.value(column,
                                column >= 0 && column < columns().size() ? columns().at(column).field : QString());
}

void DataGrid::forgetFilterFields()
{
    m_filterFields.clear();
}

bool DataGrid::setColumnFilter(int column, const QVariant &value)
{
    if (column < 0 || column >= columns().size())
        return false;
    return setFilter(column, columns().at(column).field, value);
}

bool DataGrid::applyFilterChoice(int column, const FilterChoice &choice)
{
    return setFilter(column,
                     choice.field.isEmpty() && column >= 0 && column < columns().size() ? columns().at(column).field
                                                                                        : choice.field,
                     choice.value);
}

bool DataGrid::setFilter(int column, const QString &field, const QVariant &value)
{
    DataSet *ds = dataSet();
    if (!m_filterEnabled || !ds || !ds->isActive() || column < 0 || column >= columns().size())
        return false;
    if (!isPlainIdentifier(field))
        return false;
    // An edited record is posted before the reopen; when the data set is still editing afterwards,
    // the filter is given up with nothing changed.
    if (ds->isEditing()) {
        ds->post();
        if (ds->isEditing())
            return false;
    }
    // Only the first filter captures the unfiltered statement; by the next one the data set
    // already runs the narrowed one.
    if (m_filters.isEmpty())
        m_baseSql = ds->sql();
    const ColumnFilters before = m_filters;
    const QHash<int, QString> fieldsBefore = m_filterFields;
    // The column's earlier filter is removed by the field it was on, which can differ from the new
    // field.
    m_filters.clear(filterFieldOf(column));
    if (!m_filters.set(field, value)) {
        // The field map has not been touched yet, so only the filters need restoring.
        m_filters = before;
        return false;
    }
    // The map holds only columns filtered on another field; a name matching the column's field in
    // any letter case removes the entry.
    if (field.compare(columns().at(column).field, Qt::CaseInsensitive) == 0)
        m_filterFields.remove(column);
    else
        m_filterFields.insert(column, field);
    // The shown record's id lets the restoring reopen return to it; 0 is taken as no record to
    // find.
    const qint64 shownId = ds->currentId();
    try {
        LongWork work(ds->database());
        reopenWithFilters();
    } catch (const EngineError &e) {
        // On failure the earlier filters and map come back and the data set is reopened with them,
        // under a LongWork showing its own wait text; a cancelled run gets no message.
        m_filters = before;
        m_filterFields = fieldsBefore;
        if (!LongWork::isCancel(e))
            Messages::error(e.message());
        try {
            LongWork restoring(ds->database(), tr("正在恢复原来的结果，请稍候…"));
            reopenWithFilters();
            if (shownId != 0)
                ds->locate(shownId);
        } catch (const EngineError &again) {
            // The clerk has been told of the first error; this one is for whoever looks into it.
            logDroppedError(tr("筛选出错后，去掉筛选的查询也未能打开"), again);
        }
        return false;
    }
    return true;
}

void DataGrid::clearColumnFilter(int column)
{
    DataSet *ds = dataSet();
    // A column without a filter is left alone, so choosing the first menu item on it does not
    // reopen the data set.
    if (column < 0 || column >= columns().size() || !m_filters.has(filterFieldOf(column)) || !ds)
        return;
    if (ds->isEditing()) {
        ds->post();
        if (ds->isEditing())
            return;
    }
    m_filters.clear(filterFieldOf(column));
    m_filterFields.remove(column);
    reopenWithFiltersTellingErrors(ds);
}

void DataGrid::reopenWithFiltersTellingErrors(DataSet *ds)
{
    // Unlike setFilter, a failure restores nothing: the filters stay removed, and only the message
    // (none for a cancel) tells of it.
    try {
        LongWork work(ds->database());
        reopenWithFilters();
    } catch (const EngineError &e) {
        if (!LongWork::isCancel(e))
            Messages::error(e.message());
    }
}

void DataGrid::unmarkFilteredColumns()
{
    for (int c = 0; c < columns().size(); ++c)
        m_header->setFiltered(c, false);
    emit filterChanged();
}

void DataGrid::clearFilters()
{
    if (m_filters.isEmpty())
        return;
    DataSet *ds = dataSet();
    m_filters.clearAll();
    forgetFilterFields();
    // An active data set is reopened with the now empty filters; a closed one only needs its
    // header marks cleared and filterChanged.
    if (ds && ds->isActive()) {
        if (ds->isEditing())
            ds->post();
        reopenWithFiltersTellingErrors(ds);
    } else {
        unmarkFilteredColumns();
    }
}

void DataGrid::onAfterOpen()
{
    if (m_reopening || m_filters.isEmpty())
        return;
    DataSet *ds = dataSet();
    // The owner opened another statement: its filters no longer apply.
    if (ds && !(ds->sql() == m_appliedSql)) {
        m_filters.clearAll();
        forgetFilterFields();
        unmarkFilteredColumns();
    }
}

Sql DataGrid::filterRowsStatement(int column) const
{
    const Sql base = unfilteredSql();
    // The rows the other columns' filters allow, taken from the unfiltered statement.
    return m_filters.without(filterFieldOf(column)).apply(Sql(base.text, base.values));
}

FilterChoices DataGrid::filterChoices(int column, int limit) const
{
    FilterChoices out;
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || column < 0 || column >= columns().size())
        return out;
    if (m_choiceHook) {
        // The hook sees at most FilterScanRows of those rows; when it returns no list, the
        // column's distinct stored values are used.
        const Sql rows = firstRowsStatement(filterRowsStatement(column), FilterScanRows);
        if (std::optional<FilterChoices> own = m_choiceHook(column, rows, limit))
            return *own;
    }
    const GridColumn &col = columns().at(column);
    const int field = ds->fieldIndex(col.field);
    const FieldType type = field >= 0 ? ds->fieldInfo(field).type : FieldType::Unknown;
    for (const QVariant &raw : distinctValues(column, limit))
        out << FilterChoice{raw.isNull() ? QString() : displayText(fromStorage(raw, type), col.format), col.field, raw};
    return out;
}

bool DataGrid::applyTypedFilter(int column, const QString &typed)
{
    DataSet *ds = dataSet();
    const QString text = typed.trimmed();
    if (!ds || !ds->isActive() || column < 0 || column >= columns().size() || text.isEmpty())
        return false;
    const GridColumn &col = columns().at(column);
    if (m_choiceHook) {
        // Cells that show something else than stored (masked, another field)
        // are chosen by what they show, never by a stored value typed blind.
        std::optional<FilterChoices> own;
        try {
            LongWork work(ds->database());
            own = m_choiceHook(column, firstRowsStatement(filterRowsStatement(column), FilterScanRows), 0);
        } catch (const EngineError &e) {
            if (!LongWork::isCancel(e))
                Messages::error(e.message());
            return false;
        }
        if (own) {
            // The trimmed text must equal a choice's text exactly; the first match is applied as
            // if picked, and no match only warns.
            for (const FilterChoice &choice : std::as_const(*own))
                if (choice.text == text)
                    return applyFilterChoice(column, choice);
            Messages::warning(tr("“%1”列中没有“%2”。").arg(col.caption, text));
            return false;
        }
    }
    const int field = ds->fieldIndex(col.field);
    // Without the field the text is read as Text, so it is still converted and checked.
    const FieldType type = field >= 0 ? ds->fieldInfo(field).type : FieldType::Text;
    const FieldInput input = toFieldValue(text, type, col.caption);
    if (!Messages::check(input)) {
        return false;
    }
    // The value is put in stored form, so the filter compares stored values as the list's choices
    // do.
    return setFilter(column, col.field, toStorage(input.value()));
}

namespace {

/// A menu whose size as laid out is what it may take: the toolkit places a
/// menu by its full size, and one bounded in height would otherwise open
/// far above the point it was asked for.
class BoundedMenu : public QMenu {
public:
    using QMenu::QMenu;
    QSize sizeHint() const override { return QMenu::sizeHint().boundedTo(maximumSize()); }
};

/// The box at the top of a filter list: the clerk types a value the list
/// does not show (it shows the first entries only).
QWidgetAction *typedFilterAction(QMenu *menu, const std::function<void(const QString &)> &apply)
{
    auto *box = new QWidget(menu);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 2, 6, 2);
    auto *label = new QLabel(DataGrid::tr("输入要筛选的内容"), box);
    auto *edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("edFilterText"));
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit, 1);
    auto *action = new QWidgetAction(menu);
    action->setText(label->text());
    action->setDefaultWidget(box);
    // The text is copied before the menu closes, because the menu is deleted on close with the
    // edit inside it. apply runs after the close, so the menu is gone before the grid reopens or
    // shows a message.
    QObject::connect(edit, &QLineEdit::returnPressed, menu, [menu, edit, apply] {
        const QString text = edit->text();
        menu->close();
        apply(text);
    });
    return action;
}

} // namespace

void DataGrid::showFilterMenu(int column)
{
    if (!m_filterEnabled || column < 0 || column >= columns().size())
        return;
    FilterChoices choices;
    try {
        LongWork work(dataSet() ? dataSet()->database() : nullptr);
        // One more than shown tells whether the list goes on.
        choices = filterChoices(column, FilterListLimit + 1);
    } catch (const EngineError &e) {
        if (!LongWork::isCancel(e))
            Messages::error(e.message());
        return;
    }
    // With a limit of 100, 101 choices back means the list goes on: the 101st is dropped and the
    // note is added.
    const bool more = choices.size() > FilterListLimit;
    if (more)
        choices.removeLast();
    auto *menu = new BoundedMenu(this);
    menu->setObjectName(QStringLiteral("filterMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Hundreds of values would spread over the whole screen in columns: the
    // list scrolls instead, half a screen high at most.
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    if (const QScreen *s = screen())
        menu->setMaximumHeight(std::max(300, s->availableGeometry().height() / 2));
    QAction *all = menu->addAction(tr("(全部)"));
    connect(all, &QAction::triggered, this, [this, column] { clearColumnFilter(column); });
    menu->addAction(typedFilterAction(menu, [this, column](const QString &text) { applyTypedFilter(column, text); }));
    menu->addSeparator();
    const QString filtered = filterFieldOf(column);
    const bool has = m_filters.has(filtered);
    const QVariant current = has ? m_filters.value(filtered) : QVariant();
    for (const FilterChoice &choice : std::as_const(choices)) {
        // A null and an empty text get different labels, so both can be picked.
        const QString text = choice.value.isNull() ? tr("(空)") : choice.text.isEmpty() ? tr("(空白)") : choice.text;
        QAction *a = menu->addAction(text);
        a->setCheckable(true);
        // The check mark goes to the choice on the field this column is filtered on (any letter
        // case) whose stored value equals the filter's.
        a->setChecked(has && choice.field.compare(filtered, Qt::CaseInsensitive) == 0 && current == choice.value);
        connect(a, &QAction::triggered, this, [this, column, choice] { applyFilterChoice(column, choice); });
    }
    if (more) {
        QAction *note = menu->addAction(tr("（只列出前 %1 项，其余请在上面输入）").arg(FilterListLimit));
        note->setObjectName(QStringLiteral("filterMore"));
        note->setEnabled(false);
    }
    const QRect button = m_header->filterButtonRect(column);
    // Opens under the column's button at the header's bottom edge; BoundedMenu keeps the height
    // limit from moving it upward.
    menu->popup(m_header->mapToGlobal(QPoint(button.left(), m_header->height())));
}

} // namespace brel
