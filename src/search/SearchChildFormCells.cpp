/*
 * Decides for each cell whether the search and match grids show a row's stored text, the FWDZ full
 * address or a starred text, and colours whole rows by their ZTW state; it also narrows the add,
 * edit, delete and print commands by rights group. planFor works out the column and field indexes
 * that DrawGridCell, textDependsOnReader and filterChoicesOf need, once per grid, and reuses them
 * until the plan's valid flag is cleared, as applyAddressBinding and showRankColumns do when
 * columns change. cellShows is the one rule shared by drawing and by the filter lists, so a filter
 * list drops every value the reader would see starred. The branch and clerk texts reach it as
 * functions, so they are read only when the rule gets to them.
 */
#include "search/SearchChildForm.h"

#include "components/GridColumn.h"
#include "components/widgets/DataGrid.h"
#include "datastore/ContactFields.h"
#include "datastore/DataModule.h"
#include "datastore/FieldValue.h"
#include "datastore/Globalvar.h"
#include "datastore/ListingState.h"
#include "datastore/Rights.h"
#include "datastore/SqlText.h"

#include <QAction>
#include <QSet>

// What a search window's rows show to the user logged in and what he may do
// with them: the record rules, the masked cells and the filter lists that
// follow them.

namespace brel {

namespace {

// Columns are found by these captions through columnOfCaption, whatever field a layout binds them
// to.
const QString AddressCaption = QStringLiteral("房屋地址");
const QString StateCaption = QStringLiteral("状态位");
const QString BranchCaption = QStringLiteral("所属分店");
/// Background of let or sold rows (01) and of voided rows (02).
const QColor ClosedColour(0xC0, 0xC0, 0xC0);
const QColor VoidColour(0x80, 0x80, 0x80);

} // namespace

// For user Id 1 only, rebinds each search column captioned AddressCaption from DGDZ to FWDZ, so
// the stored text already is the full address and DrawGridCell finds plan.addressIsFull and reads
// nothing more. Other users return before anything is touched. The columns are set back only when
// one changed, but the search plan is cleared in either case so the next draw recomputes its
// indexes.
void TSearchChildFm::applyAddressBinding()
{
    // The administrator reads the full address in every row.
    if (CurrentUser.Id != 1)
        return;
    GridColumns columns = dgSearch->columns();
    bool changed = false;
    for (GridColumn &c : columns) {
        if (c.caption == AddressCaption && c.field == QLatin1String("DGDZ")) {
            c.field = QStringLiteral("FWDZ");
            changed = true;
        }
    }
    if (changed)
        dgSearch->setColumns(columns);
    m_plans[0].valid = false;
}

// ------------------------------------------------------------------ rights

void TSearchChildFm::RefreshRecordRights()
{
    // The inherited refresh runs first: the add, edit and delete items below can only be turned
    // off from the states it and the navigator left, never on.
    TChildFm::RefreshRecordRights();
    const int g = RightsGroupIndex;
    // Groups outside 1 to 3 keep exactly what the base class set.
    if (g < 1 || g > 3)
        return;
    // With no active or non-empty result, branch and clerk stay empty and edit, delete and print
    // are refused; add is judged on the group alone.
    const bool hasRow = QSearch->isActive() && !QSearch->isEmpty();
    const QString branch = hasRow ? QSearch->asText(QStringLiteral("SSFD")) : QString();
    const QString enteredBy = hasRow ? QSearch->asText(QStringLiteral("LRR")) : QString();
    // The pop-up items took the navigator's states just before
    // (navigatorStatesChanged); the main window's commands follow the same rule.
    const struct {
        QAction *item;
        const char *command;
        bool allowed;
    } narrowed[] = {
        {pAdd, "btnAdd", canAddRecord(g)},
        {pEdit, "btnEdit", hasRow && CanEditRecord(g, branch, enteredBy)},
        {pDel, "btnDel", hasRow && CanDeleteRecord(g, branch, enteredBy)},
    };
    for (const auto &n : narrowed) {
        // ANDed with the current state, so an item the navigator already disabled stays disabled
        // even when the rights allow it.
        n.item->setEnabled(n.item->isEnabled() && n.allowed);
        // The refusal is emitted under the main window's button name on every refresh, whether or
        // not the item was already off.
        if (!n.allowed)
            emit commandRefused(QString::fromLatin1(n.command));
    }
    // Print items are set outright rather than narrowed, so they come on whenever the current
    // row's rights allow printing.
    const bool print = hasRow && CanPrintRecord(g, branch, enteredBy);
    for (QAction *a : {pPrintRelease, pPrintReturn, pPrintSave})
        a->setEnabled(print);
}

// Copies each navigator button's enabled state to its pop-up item; RefreshRecordRights then
// narrows add, edit and delete from these states.
void TSearchChildFm::navigatorStatesChanged(const DataNavigator &navigator)
{
    for (const auto &[action, button] : navigatorItems())
        action->setEnabled(navigator.isEnabled(button));
}

TSearchChildFm::CellPlan &TSearchChildFm::planFor(DataGrid *grid)
{
    // dgMatch uses slot 1, every other grid slot 0.
    CellPlan &plan = m_plans[grid == dgMatch ? 1 : 0];
    if (plan.valid)
        return plan;
    // Worked out once per result and set of columns: a grid draws every
    // cell of every screen through here.
    const DataSet *ds = grid->dataSet();
    const GridColumns &columns = grid->columns();
    // Starts from a default plan, so no index from an earlier result or column set survives.
    plan = CellPlan();
    plan.valid = true;
    plan.addressColumn = grid->columnOfCaption(AddressCaption);
    const int branchColumn = grid->columnOfCaption(BranchCaption);
    // The branch field is whatever field the BranchCaption column shows, -1 when no such column is
    // shown; then every row's branch reads as empty text.
    plan.branch = branchColumn >= 0 ? ds->fieldIndex(columns.at(branchColumn).field) : -1;
    // Rows are coloured only while a StateCaption column is shown.
    plan.colours = grid->columnOfCaption(StateCaption) >= 0;
    plan.fullAddress = ds->fieldIndex(QStringLiteral("FWDZ"));
    // True when the address column already shows FWDZ, as after applyAddressBinding, so the full
    // text needs no second read.
    plan.addressIsFull = plan.addressColumn >= 0 && plan.fullAddress >= 0 &&
                         ds->fieldIndex(columns.at(plan.addressColumn).field) == plan.fullAddress;
    plan.state = ds->fieldIndex(QStringLiteral("ZTW"));
    plan.enteredBy = ds->fieldIndex(QStringLiteral("LRR"));
    plan.contact.fill(false, columns.size());
    for (int c = 0; c < columns.size(); ++c)
        plan.contact[c] = contactFields().contains(columns.at(c).field);
    return plan;
}

// The address column shows FWDZ to user 1, or to a user whose group 1 to 3 rights have DHQX and
// whose own non-empty SSFD equals the row's branch; anyone else gets the stored text. Example:
// SSFD "A", DHQX set, group 2, row branch "A" gives FullAddress, row branch "B" gives Stored.
// Contact columns are Hidden unless the reader is user 1, the text is empty or CanSeeContacts
// allows the row's branch and clerk. User 1 never calls branch or clerk.
TSearchChildFm::Shows TSearchChildFm::cellShows(const CellPlan &plan, int group, int column, bool emptyText,
                                                const std::function<QString()> &branch,
                                                const std::function<QString()> &clerk)
{
    if (column == plan.addressColumn && plan.fullAddress >= 0) {
        const bool full = CurrentUser.Id == 1 || (group >= 1 && group <= 3 && CurrentUser.Res[group].DHQX &&
                                                  !CurrentUser.SSFD.isEmpty() && branch() == CurrentUser.SSFD);
        return full ? Shows::FullAddress : Shows::Stored;
    }
    if (column < plan.contact.size() && plan.contact.at(column) && CurrentUser.Id != 1 && !emptyText &&
        !CanSeeContacts(group, branch(), clerk()))
        return Shows::Hidden;
    return Shows::Stored;
}

bool TSearchChildFm::textDependsOnReader(DataGrid *grid, int column)
{
    // Without a result to look at, every column may be masked.
    if (!grid->dataSet() || !grid->dataSet()->isActive())
        return true;
    const CellPlan &plan = planFor(grid);
    // QVector::value gives false for a column past the flags, so such a column counts as not
    // masked; the address column counts even when FWDZ is not in the result.
    return column == plan.addressColumn || plan.contact.value(column);
}

// Works on m_drawnGrid rather than on a grid argument; with no active result or a column out of
// range, text and background are left as the grid set them.
void TSearchChildFm::DrawGridCell(int groupIndex, int column, QColor &background, QString &text, int row)
{
    DataGrid *grid = m_drawnGrid;
    DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->isActive() || column < 0 || column >= grid->columns().size())
        return;
    CellPlan &plan = planFor(grid);
    // Only the address and the contacts depend on who reads them.
    if ((column == plan.addressColumn && plan.fullAddress >= 0) ||
        (column < plan.contact.size() && plan.contact.at(column))) {
        // field(i) builds a reader of field i in this row; index -1 reads as empty text.
        auto field = [ds, row](int index) {
            return [ds, row, index] { return index >= 0 ? ds->shownTextAt(row, index, QString()) : QString(); };
        };
        // text.isEmpty() is taken before any change, so an empty contact cell stays empty rather
        // than being starred.
        switch (cellShows(plan, groupIndex, column, text.isEmpty(), field(plan.branch), field(plan.enteredBy))) {
        case Shows::FullAddress:
            // When the column already shows FWDZ, its text is already the full address and is
            // kept.
            if (!plan.addressIsFull)
                text = ds->shownTextAt(row, plan.fullAddress, QString());
            break;
        case Shows::Hidden:
            text = starred(text);
            break;
        case Shows::Stored:
            break;
        }
    }
    if (plan.colours && plan.state >= 0) {
        // Every cell of a row has the row's colour: its state is read once.
        if (plan.colourRow != row) {
            const std::optional<ListingState> state = listingStateOf(ds->shownTextAt(row, plan.state, QString()));
            plan.colourRow = row;
            // Any other state, or text listingStateOf gives no state for, yields an invalid QColor
            // and the grid's own background stays.
            plan.colour = state == ListingState::Closed   ? ClosedColour
                          : state == ListingState::Voided ? VoidColour
                                                          : QColor();
        }
        if (plan.colour.isValid())
            background = plan.colour;
    }
}

// Builds a column filter's value list only for columns whose text depends on the reader: the
// address column with FWDZ in the result, or a contact column for users other than 1; every other
// column gets nullopt. Each distinct stored value is judged by cellShows as its cell would be:
// Hidden values are dropped and values the reader sees in full are offered as FWDZ values.
std::optional<FilterChoices> TSearchChildFm::filterChoicesOf(DataGrid *grid, int group, int column, const Sql &rows,
                                                             int limit)
{
    DataSet *ds = grid->dataSet();
    if (!ds || !ds->isActive() || column < 0 || column >= grid->columns().size())
        return std::nullopt;
    const CellPlan &plan = planFor(grid);
    const bool address = column == plan.addressColumn && plan.fullAddress >= 0;
    const bool contact = column < plan.contact.size() && plan.contact.at(column);
    if (!address && !(contact && CurrentUser.Id != 1))
        return std::nullopt;
    const GridColumn &col = grid->columns().at(column);
    const int field = ds->fieldIndex(col.field);
    // The field name is pasted into the SQL text, so only a plain identifier is accepted.
    if (field < 0 || !isPlainIdentifier(col.field))
        return std::nullopt;
    // Each stored value once per branch and clerk: whether a row shows it
    // depends on those alone.
    auto name = [ds](int index) { return index >= 0 ? ds->fieldInfo(index).name : QStringLiteral("NULL"); };
    // Selects value, FWDZ (NULL unless the address column), branch and clerk over the given row
    // query, with its values bound; a missing branch or clerk field is selected as NULL and reads
    // as empty. Columns 0 to 3 are read back by position below.
    const Sql distinct(QStringLiteral("SELECT DISTINCT %1, %2, %3, %4 FROM (%5) ORDER BY 1")
                           .arg(col.field, address ? name(plan.fullAddress) : QStringLiteral("NULL"), name(plan.branch),
                                name(plan.enteredBy), rows.text),
                       rows.values);
    const FieldType type = ds->fieldInfo(field).type;
    const FieldType fullType = plan.fullAddress >= 0 ? ds->fieldInfo(plan.fullAddress).type : FieldType::Unknown;
    FilterChoices out;
    QSet<QString> seen;
    auto st = ds->database()->prepare(distinct);
    while (st->step()) {
        const QVariant stored = st->value(0);
        // Formatted with col.format as the grid shows it, so cellShows judges the same text a cell
        // would; NULL stays empty text.
        const QString text = stored.isNull() ? QString() : displayText(fromStorage(stored, type), col.format);
        const Shows shows = cellShows(
            plan, group, column, text.isEmpty(), [&st] { return st->value(2).toString(); },
            [&st] { return st->value(3).toString(); });
        if (shows == Shows::Hidden)
            continue;
        // A choice filters its own field by the stored value, or FWDZ by the full value when the
        // reader sees the full address.
        FilterChoice choice{text, col.field, stored};
        if (shows == Shows::FullAddress) {
            const QVariant full = st->value(1);
            choice = {full.isNull() ? QString() : displayText(fromStorage(full, fullType), QString()),
                      ds->fieldInfo(plan.fullAddress).name, full};
        }
        // Deduplicates on upper-cased field name plus value: a value met under several branches or
        // clerks is offered once, while an equal value under DGDZ and under FWDZ stays two
        // choices; NULL gets a marker key of its own.
        const QString key = choice.field.toUpper() + QLatin1Char('\x1f') +
                            (choice.value.isNull() ? QStringLiteral("\x1e") : choice.value.toString());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << choice;
        // limit counts kept choices, and 0 or less means none; as rows come ordered by stored
        // value, a limit keeps the lowest ones.
        if (limit > 0 && out.size() >= limit)
            break;
    }
    // NULL choices first, then by shown text, which also orders FWDZ choices the query did not
    // sort by.
    std::sort(out.begin(), out.end(), [](const FilterChoice &a, const FilterChoice &b) {
        if (a.value.isNull() != b.value.isNull())
            return a.value.isNull();
        return a.text < b.text;
    });
    return out;
}

} // namespace brel
