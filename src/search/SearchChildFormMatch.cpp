// The match panel of the search windows: the criteria list and the
// statement of the opposite register that the ticked criteria make.
#include "search/SearchChildForm.h"

#include "base/Messages.h"
#include "components/GridColumn.h"
#include "components/SettingsStore.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/ListingState.h"
#include "datastore/MatchScore.h"
#include "datastore/SqlText.h"

#include <QCheckBox>
#include <QListWidget>

namespace brel {

namespace {

// A criterion's list text is this prefix plus its column caption; criterionFields strips it and
// setCriterionChecked adds it to compare captions.
const QString CriterionPrefix = QStringLiteral("按 ");

/// First column whose caption contains caption, -1 when none.
int columnContaining(const GridColumns &columns, const QString &caption)
{
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).caption.contains(caption))
            return c;
    return -1;
}

/// The result fields of the score and of the missed criteria.
const QString ScoreField = QStringLiteral("PPD");
const QString MissedField = QStringLiteral("WMZ");

/// Where the ranking is remembered: beside the match grid's layout.
QString rankedKey(const QString &layoutKey)
{
    return settingsKey(layoutKey + QStringLiteral("Ranked"));
}

} // namespace

// Stores the match grid's columns, layout key and group, then rebuilds the criteria as one
// unchecked item per column with tag 1, in column order. The ranked box is set from the settings
// with its signals blocked, so rankingToggled does not run and write the value back;
// showRankColumns is called directly instead.
void TSearchChildFm::setMatchColumns(const GridColumns &columns, const QString &layoutKey, int matchGroup)
{
    m_matchGroup = matchGroup;
    m_matchColumns = columns;
    m_matchKey = layoutKey;
    const QSignalBlocker quiet(cbRanked);
    cbRanked->setChecked(openSettings()->value(rankedKey(layoutKey)).toBool());
    showRankColumns(cbRanked->isChecked());
    CheckListBox->clear();
    for (const GridColumn &c : columns) {
        if (c.tag != 1)
            continue;
        auto *item = new QListWidgetItem(CriterionPrefix + c.caption, CheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Six criteria to a line.
    const int width = CheckListBox->fontMetrics().horizontalAdvance(QStringLiteral("按 联系人身份证号")) + 36;
    CheckListBox->setGridSize(QSize(width, CheckListBox->fontMetrics().height() + 6));
    CheckListBox->setFixedWidth(width * 6 + 8);
}

// Ranked mode prepends the score and missed columns, so they become columns 0 and 1. The match
// plan is cleared because every column index moves. The grid is detached and QMatch closed before
// the columns change, and the old layout is saved first under the key still in use; the new key
// then restores the layout kept for this mode.
void TSearchChildFm::showRankColumns(bool ranked)
{
    m_plans[1].valid = false;
    GridColumns columns = m_matchColumns;
    if (ranked) {
        GridColumn score;
        score.caption = tr("匹配度");
        score.field = ScoreField;
        score.width = 60;
        GridColumn missed;
        missed.caption = tr("未满足");
        missed.field = MissedField;
        missed.width = 120;
        columns.prepend(missed);
        columns.prepend(score);
    }
    // A ranked grid keeps a layout of its own: it has two columns more.
    if (dgMatch->dataSource())
        dgMatch->saveLayout();
    dgMatch->setDataSource(nullptr);
    QMatch->close();
    // The count moves with the receipt number's column.
    if (const int counted = dgMatch->columnOfCaption(receiptCaption()); counted >= 0)
        dgMatch->setFooterText(counted, QString());
    dgMatch->setColumns(columns);
    dgMatch->setLayoutKey(ranked ? m_matchKey + QStringLiteral("Ranked") : m_matchKey);
    dgMatch->restoreLayout();
    dgMatch->setDataSource(dsMatch);
    const int receipt = dgMatch->columnOfCaption(receiptCaption());
    // The count sits under the receipt column, or under column 0 when no column has
    // receiptCaption().
    dgMatch->setFooterRowCount(receipt >= 0 ? receipt : 0, tr("%1 条"));
}

// Stored under the grid's layout key before the rebuild, so the next setMatchColumns with that key
// starts in the same mode.
void TSearchChildFm::rankingToggled(bool ranked)
{
    openSettings()->setValue(rankedKey(m_matchKey), ranked);
    showRankColumns(ranked);
}

// Matches the whole item text, so the caption must be exact; returns false when no item has it.
bool TSearchChildFm::setCriterionChecked(const QString &caption, bool checked)
{
    for (int i = 0; i < CheckListBox->count(); ++i) {
        QListWidgetItem *item = CheckListBox->item(i);
        if (item->text() == CriterionPrefix + caption) {
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

// Lists every comparable criterion, ticked or not. Its caption must appear inside some match
// column's caption, the first such column being taken, and the compared field must be in QSearch's
// active result; criteria failing either are left out. The type comes from the searched record's
// field.
QList<TSearchChildFm::CriterionField> TSearchChildFm::criterionFields() const
{
    QList<CriterionField> out;
    for (int i = 0; i < CheckListBox->count(); ++i) {
        const QListWidgetItem *item = CheckListBox->item(i);
        const QString caption = item->text().mid(CriterionPrefix.size());
        const int matchColumn = columnContaining(m_matchColumns, caption);
        if (matchColumn < 0)
            continue;
        const QString matchField = m_matchColumns.at(matchColumn).field;
        // The searched record's field under the same caption; a criterion the
        // search grid does not show compares the record's own field of the
        // matched column's name.
        const int searchColumn = columnContaining(dgSearch->columns(), caption);
        const QString searchField = searchColumn >= 0 ? dgSearch->columns().at(searchColumn).field : matchField;
        const int f = QSearch->isActive() ? QSearch->fieldIndex(searchField) : -1;
        // The match field goes into SQL text, so it must be a plain identifier.
        if (f < 0 || !isPlainIdentifier(matchField))
            continue;
        out.append({caption, matchField, searchField, QSearch->fieldInfo(f).type, item->checkState() == Qt::Checked});
    }
    return out;
}

// Builds a WHERE clause from the ticked criteria, values bound in clause order. Returns nullopt
// after a message when something is ticked but there is no searched record, or when a ticked
// numeric criterion's value is empty; returns an empty Sql when nothing ticked is comparable.
std::optional<Sql> TSearchChildFm::matchWhere()
{
    QStringList conditions;
    QVariantList values;
    bool ticked = false;
    for (int i = 0; i < CheckListBox->count() && !ticked; ++i)
        ticked = CheckListBox->item(i)->checkState() == Qt::Checked;
    if (ticked && (!QSearch->isActive() || QSearch->isEmpty())) {
        Messages::information(tr("没有可以配对的记录，请先查询。"));
        return std::nullopt;
    }
    for (const CriterionField &c : criterionFields()) {
        if (!c.ticked)
            continue;
        switch (c.type) {
        case FieldType::Integer:
        case FieldType::Money:
        case FieldType::Float:
            if (QSearch->value(c.searchField).isNull() || QSearch->asText(c.searchField).trimmed().isEmpty()) {
                Messages::information(tr("当前记录的“%1”为空，不能按此条件配对。").arg(c.caption));
                return std::nullopt;
            }
            // Numbers compare with m_matchOperator, e.g. operator "<=" and a searched 300 give
            // "field<=?" bound to 300; integers bind as int, money and floats as double.
            conditions << QStringLiteral("%1%2?").arg(c.matchField, m_matchOperator);
            if (c.type == FieldType::Integer)
                values << QSearch->asInt(c.searchField);
            else
                values << QSearch->asMoney(c.searchField).toDouble();
            break;
        case FieldType::Date:
            // Dates must match the day exactly, compared as yyyy-MM-dd text.
            conditions << QStringLiteral("%1=?").arg(c.matchField);
            values << QSearch->asDate(c.searchField).toString(QStringLiteral("yyyy-MM-dd"));
            break;
        default:
            // "Contains": the value matches literally, % and _ included.
            conditions << QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(c.matchField);
            values << QLatin1Char('%') + escapeLike(QSearch->asText(c.searchField)) + QLatin1Char('%');
            break;
        }
    }
    // An empty Sql, which RunMatch's plain mode takes as nothing to run.
    if (conditions.isEmpty())
        return Sql();
    return Sql(QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")), values);
}

// Scores every match row through matchScoreSql over all comparable criteria, ticked or not,
// against the searched record's values, while the ticked ones still filter through matchWhere's
// clause. It stops with a message when there is no searched record, even with nothing ticked.
std::optional<Sql> TSearchChildFm::rankedMatch()
{
    if (!QSearch->isActive() || QSearch->isEmpty()) {
        Messages::information(tr("没有可以配对的记录，请先查询。"));
        return std::nullopt;
    }
    std::optional<Sql> where = matchWhere();
    if (!where)
        return std::nullopt;
    QList<MatchCriterion> criteria;
    QVariantList searched;
    const MatchCriterion::Kind numbers =
        m_matchOperator == QLatin1String("<=") ? MatchCriterion::Kind::AtMost : MatchCriterion::Kind::AtLeast;
    for (const CriterionField &c : criterionFields()) {
        MatchCriterion criterion{c.caption, c.matchField, MatchCriterion::Kind::Contains};
        // An empty searched value passes as NULL for numbers and dates; text passes as it stands,
        // integers included read as money.
        const bool empty = QSearch->value(c.searchField).isNull() || QSearch->asText(c.searchField).trimmed().isEmpty();
        switch (c.type) {
        case FieldType::Integer:
        case FieldType::Money:
        case FieldType::Float:
            criterion.kind = numbers;
            searched << (empty ? QVariant() : QVariant(QSearch->asMoney(c.searchField).toDouble()));
            break;
        case FieldType::Date:
            searched << (empty ? QVariant() : QVariant(QSearch->asDate(c.searchField).toString(Qt::ISODate)));
            break;
        default:
            searched << QSearch->asText(c.searchField);
            break;
        }
        applyDefaultTolerance(criterion);
        criteria << criterion;
    }
    const MatchScoreSql score = matchScoreSql(criteria, searched);
    QStringList conditions;
    // The clause's leading WHERE is cut off so it joins the other conditions with AND.
    if (!where->text.isEmpty())
        conditions << where->text.mid(QStringLiteral(" WHERE ").size());
    // Houses let, sold or voided are gone for the customer; an empty code
    // counts as on offer.
    if (offerRegisterOf(SqlText::baseTable(MatchBaseSql.text)) && !cbAllStates->isChecked())
        conditions << QStringLiteral("ifnull(ZTW,'') IN ('%1','')").arg(listingStateCode(ListingState::Open));
    // The score and missed expressions are computed over the base query aliased M and added as the
    // PPD and WMZ columns.
    QString text = QStringLiteral("SELECT M.*, %1 AS %2, %3 AS %4 FROM (%5) AS M")
                       .arg(score.score, ScoreField, score.missed, MissedField, MatchBaseSql.fullText());
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Values follow text order: score values in the select list, then the base query's, then the
    // ticked criteria's; highest score first, ties by SJH.
    return Sql(text, score.values + MatchBaseSql.values + where->values,
               QStringLiteral("%1 DESC, SJH ASC").arg(ScoreField));
}

// Does nothing without a base query. Ranked mode runs even with nothing ticked; plain mode needs
// at least one ticked comparable criterion; both return without opening when a check fails.
void TSearchChildFm::RunMatch()
{
    if (MatchBaseSql.text.isEmpty())
        return;
    if (cbRanked->isChecked()) {
        if (const std::optional<Sql> ranked = rankedMatch())
            dataModule()->OpenQuery(QMatch, *ranked);
        return;
    }
    const std::optional<Sql> where = matchWhere();
    if (!where || where->text.isEmpty())
        return;
    dataModule()->OpenQuery(QMatch, MatchBaseSql.followedBy(*where).withOrderBy(QStringLiteral("SJH ASC")));
}

} // namespace brel
