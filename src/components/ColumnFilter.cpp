/*
 * Keeps a grid's column filters keyed by the upper-cased column name, with the spelling last given
 * kept for the SQL text, so names differing only in case share one condition. apply wraps a
 * statement as a subquery and adds the conditions, with their values bound after the base's.
 * distinctValuesStatement builds one column's value list under the other filters, optionally
 * scanning only the first rows.
 */
#include "components/ColumnFilter.h"

#include "components/GridColumn.h"

namespace brel {

bool ColumnFilters::set(const QString &column, const QVariant &value)
{
    // The column name is pasted into the SQL text while values are bound, which is why anything
    // but a plain identifier is refused.
    if (!isPlainIdentifier(column))
        return false;
    const QString key = column.toUpper();
    m_values.insert(key, value);
    m_names.insert(key, column);
    return true;
}

void ColumnFilters::clear(const QString &column)
{
    m_values.remove(column.toUpper());
    m_names.remove(column.toUpper());
}

bool ColumnFilters::has(const QString &column) const
{
    return m_values.contains(column.toUpper());
}

QVariant ColumnFilters::value(const QString &column) const
{
    return m_values.value(column.toUpper());
}

QStringList ColumnFilters::columns() const
{
    return m_names.values();
}

namespace {
// Conditions joined by AND, their values appended to values.
QString conditions(const QMap<QString, QVariant> &filters, const QMap<QString, QString> &names, QVariantList &values)
{
    QStringList parts;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        const QString &name = names.value(it.key());
        // QMap iterates in key order, so the conditions and their appended values come out in the
        // same order as the ? marks. A null or invalid value gets IS NULL and binds nothing.
        if (it.value().isNull() || !it.value().isValid()) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            parts << name + QStringLiteral(" = ?");
            values << it.value();
        }
    }
    return parts.join(QStringLiteral(" AND "));
}
} // namespace

Sql ColumnFilters::apply(const Sql &base) const
{
    if (m_values.isEmpty())
        return base;
    Sql out;
    // The base's values come first because its ? marks precede the WHERE's in the text.
    out.values = base.values;
    out.text = QStringLiteral("SELECT * FROM (") + base.text + QStringLiteral(") WHERE ") +
               conditions(m_values, m_names, out.values);
    out.orderBy = base.orderBy;
    return out;
}

ColumnFilters ColumnFilters::without(const QString &column) const
{
    ColumnFilters out = *this;
    out.clear(column);
    return out;
}

Sql firstRowsStatement(const Sql &statement, int rows)
{
    // A subquery with LIMIT is never merged into an outer DISTINCT: the
    // engine stops reading after rows rows whatever the outer query does.
    return Sql(QStringLiteral("SELECT * FROM (") + statement.text + QStringLiteral(") LIMIT %1").arg(rows),
               statement.values, statement.orderBy);
}

Sql distinctValuesStatement(const Sql &base, const QString &column, const ColumnFilters &filters, int limit,
                            int scanRows)
{
    if (!isPlainIdentifier(column))
        return {};
    // The column's own filter is dropped, so its list offers every value the other filters allow.
    // The base's orderBy is not carried over, because the list is ordered by the column.
    Sql narrowed = filters.without(column).apply(Sql(base.text, base.values));
    if (scanRows > 0)
        narrowed = firstRowsStatement(narrowed, scanRows);
    Sql out;
    out.values = narrowed.values;
    out.text =
        QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" FROM (") + narrowed.text + QStringLiteral(")");
    out.orderBy = column;
    if (limit > 0)
        out.orderBy += QStringLiteral(" LIMIT %1").arg(limit);
    return out;
}

} // namespace brel
