#pragma once

#include "datastore/Engine.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace brel {

/// One criterion of a match between an offer and a request, as the match
/// panel lists it ("按 租金"), with what it adds to the match score.
struct MatchCriterion {
    enum class Kind {
        AtLeast, ///< the matched register's number is at least the searched row's
        AtMost,  ///< the matched register's number is at most the searched row's
        Contains ///< the matched register's text contains the searched row's
    };
    QString caption;    ///< 租金, 区域 ...
    QString matchField; ///< the matched register's column (a plain identifier)
    Kind kind = Kind::Contains;
    /// How far a number may miss and still count in part: a share of the
    /// searched value (0.10 for ±10 %), or an amount when absolute (2 floors).
    double tolerance = 0;
    bool absolute = false;
    int weight = 1;
};

/// The usual tolerance of a criterion by its matched column: price ±10 %,
/// area ±15 %, floor ±2; none for the others.
void applyDefaultTolerance(MatchCriterion &criterion);

/// The match score of every row of the matched register against the
/// searched row, as two result columns a statement selects:
///
/// - each criterion whose searched value is not empty counts with its
///   weight; a text counts 1 when the matched text contains it, else 0; a
///   number counts 1 when it holds as the plain match compares it, falls
///   off evenly to 0 across the tolerance beyond, and 0 past it or when
///   the matched row has none;
/// - the score is 100 × the weighted sum / the sum of the counted weights,
///   rounded down, so 100 means every counted criterion holds (100 when
///   no criterion counts);
/// - the missed criteria are the captions of those that counted less than
///   1, in the list's order, joined by "、".
struct MatchScoreSql {
    QString score;       ///< an integer expression 0–100
    QString missed;      ///< a text expression, empty when nothing missed
    QVariantList values; ///< bound to the score's placeholders, then to the missed text's
};

/// searched holds the searched row's value for each criterion, in order
/// (null or empty text: the criterion does not count).
MatchScoreSql matchScoreSql(const QList<MatchCriterion> &criteria, const QVariantList &searched);

} // namespace brel
