#include "datastore/MatchScore.h"

#include "datastore/SqlText.h"

namespace brel {

namespace {

/// What one criterion counts for a matched row (0 to 1), with its values.
struct Part {
    QString expression;
    QVariantList values;
};

Part partOf(const MatchCriterion &c, const QVariant &searched)
{
    const QString &m = c.matchField;
    if (c.kind == MatchCriterion::Kind::Contains) {
        // As the plain match compares: the searched text anywhere, literally.
        return {QStringLiteral("(CASE WHEN %1 LIKE ? ESCAPE '\\' THEN 1.0 ELSE 0.0 END)").arg(m),
                {QLatin1Char('%') + escapeLike(searched.toString()) + QLatin1Char('%')}};
    }
    const double value = searched.toDouble();
    const double room = c.absolute ? c.tolerance : c.tolerance * std::abs(value);
    const bool atLeast = c.kind == MatchCriterion::Kind::AtLeast;
    const QString holds = atLeast ? QStringLiteral(">=") : QStringLiteral("<=");
    if (room <= 0)
        return {QStringLiteral("(CASE WHEN %1%2? THEN 1.0 ELSE 0.0 END)").arg(m, holds), {value}};
    // Beyond the searched value by less than the room: in part, evenly.
    const double edge = atLeast ? value - room : value + room;
    const QString miss = atLeast ? QStringLiteral("(? - %1)").arg(m) : QStringLiteral("(%1 - ?)").arg(m);
    return {QStringLiteral("(CASE WHEN %1%2? THEN 1.0 WHEN %1%2? THEN 1.0 - %3 / ? ELSE 0.0 END)").arg(m, holds, miss),
            {value, edge, value, room}};
}

bool counts(const QVariant &searched)
{
    return !searched.isNull() && !searched.toString().trimmed().isEmpty();
}

} // namespace

void applyDefaultTolerance(MatchCriterion &criterion)
{
    const QString field = criterion.matchField.toUpper();
    if (field == QLatin1String("ZJ") || field == QLatin1String("SJ")) {
        criterion.tolerance = 0.10;
        criterion.absolute = false;
    } else if (field == QLatin1String("JZMJ")) {
        criterion.tolerance = 0.15;
        criterion.absolute = false;
    } else if (field == QLatin1String("LC")) {
        criterion.tolerance = 2;
        criterion.absolute = true;
    }
}

MatchScoreSql matchScoreSql(const QList<MatchCriterion> &criteria, const QVariantList &searched)
{
    QStringList weighted, missed;
    QVariantList scoreValues, missedValues;
    int total = 0;
    for (int i = 0; i < criteria.size(); ++i) {
        const MatchCriterion &c = criteria.at(i);
        const QVariant value = searched.value(i);
        // Only names of the dictionary's kind are pasted into the statement.
        if (!counts(value) || c.weight <= 0 || !isPlainIdentifier(c.matchField))
            continue;
        const Part part = partOf(c, value);
        weighted << QStringLiteral("%1*%2").arg(c.weight).arg(part.expression);
        scoreValues << part.values;
        missed << QStringLiteral("(CASE WHEN %1 < 1.0 THEN ? ELSE '' END)").arg(part.expression);
        missedValues << part.values << c.caption + QStringLiteral("、");
        total += c.weight;
    }
    if (total == 0)
        return {QStringLiteral("100"), QStringLiteral("''"), {}};
    // Rounded down, so that 100 says every counted criterion holds whole;
    // the small addition keeps a whole result whole despite the binary fractions.
    return {QStringLiteral("CAST(100.0 * (%1) / %2 + 1e-9 AS INTEGER)").arg(weighted.join(QLatin1Char('+'))).arg(total),
            QStringLiteral("rtrim(%1, '、')").arg(missed.join(QStringLiteral(" || "))), scoreValues + missedValues};
}

} // namespace brel
