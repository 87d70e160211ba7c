#pragma once

#include "datastore/Engine.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace brel {

/// Counting the rows of a result without counting them again and again.
///
/// Two parts:
/// - Rows per register, state (ZTW) and entry day (the day part of LRRQ),
///   kept by triggers in the same transaction as every write, so the searches'
///   usual condition "one state, entered since a day" is summed from a row
///   per day and state (a few thousand) instead of counted over the register.
/// - One remembered count per connection, statement and file state
///   (Database::changeStamp()): a re-sort, a return to a window and a jump
///   to the last row ask again for a count nothing has changed since.
namespace RegisterCounts {

/// The tables the maintained counts live in; not part of the data dictionary
/// and never exchanged between branches.
inline const QString DayTable = QStringLiteral("RcDay");
inline const QString MarkTable = QStringLiteral("RcMark");

/// Makes the maintained counts of an open file exact: creates them (tables,
/// triggers) and fills them in one transaction when they are missing, or
/// rebuilds them when the file was written without them (triggers gone, rows
/// added past the highest key they saw), or always when `rebuild`. A file
/// whose registers are all empty is left as it is until it has rows (a new
/// file is not written by opening it); a file that cannot be written keeps
/// counting the rows themselves. Returns true when it (re)built them.
/// beforeFilling is called just before the registers are read to fill them.
bool ensure(Database &db, bool rebuild = false, const std::function<void()> &beforeFilling = {});
/// True when the maintained counts of this register are in place and were
/// kept by every write since they were filled.
bool usable(Database &db, const QString &table);
/// The entry day of a register's row, as an expression over its LRRQ: the
/// first ten characters of a stored text, anything else as stored. For a
/// whole day "yyyy-MM-dd" it compares as LRRQ itself does.
QString entryDayExpression();
/// A trigger the maintained counts make (name, table, stored text): another
/// file may hold them too.
bool isCountTrigger(const QString &name, const QString &table, const QString &sql);

/// Rows the statement (its order ignored) gives, on this connection in the
/// file's present state: remembered per connection until any row may have
/// changed, read from the maintained counts for "ZTW=? AND LRRQ>=?" and
/// "LRRQ>=?" over a register alone, else one COUNT(*) the engine answers from
/// its narrowest index.
qint64 countRows(Database &db, const Sql &statement);
/// What countRows remembers for the statement in the file's present state,
/// without counting; -1 when it has not counted it.
qint64 rememberedCount(Database &db, const Sql &statement);
/// Counting statements run by countRows on this connection (remembered
/// answers not included).
quint64 countsRun(Database &db);
/// The count the maintained counts give for a statement, or -1 when they
/// cannot answer it.
qint64 maintainedCount(Database &db, const Sql &countStatement);
/// The statement over the maintained counts that answers a count, or an
/// empty one when they cannot.
Sql maintainedCountStatement(Database &db, const Sql &countStatement);

} // namespace RegisterCounts
} // namespace brel
