#pragma once

#include "base/Outcome.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace brel {

class Database;

/// What a copy may hold besides the schema's own tables: the replica layer.
struct CopyLayout {
    QStringList layerTables; ///< names of allowed extra tables (case-insensitive)
    /// True for a trigger the layer itself makes (name, table, stored SQL text).
    std::function<bool(const QString &name, const QString &table, const QString &sql)> triggerAllowed;
};

/// The copy attached as `schema` (e.g. "shared") holds exactly the schema's tables with the
/// schema's columns (names case-insensitive; a missing or extra column, a missing table or an
/// unknown table refused; sqlite_sequence / sqlite_stat* and layout.layerTables allowed),
/// no view, no trigger that triggerAllowed does not accept. Otherwise refused with a
/// Chinese message naming what is wrong.
Outcome checkCopyStructure(Database &db, const QString &schema, const CopyLayout &layout);

/// Every value of the rows of `table` in `schema` chosen by `rowIds` (an SQL SELECT that
/// yields IDs of that table in that schema, e.g. "SELECT RowId FROM temp.X"; empty = every
/// row) is valid for its column by the same rules the windows use. Otherwise refused with
/// a Chinese message naming the register (its Chinese name, e.g. 出租登记/出售登记/
/// 求租登记/求购登记, or the table's Chinese meaning for the other tables), the row (receipt
/// number 收件号 when the table has one, else its ID) and the column (its Chinese caption as
/// the windows show it), and the bad value (shortened) — never the value of a password column.
/// Run checkCopyStructure first: the columns of the schema are taken to be there. The rows
/// are tested inside the engine by the SQL function brel_copy_refused, which this adds to
/// db's connection when it lacks it. An engine failure (no such schema attached, a damaged
/// page) raises EngineError.
Outcome checkCopyValues(Database &db, const QString &schema, const QString &table, const QString &rowIds = {});

} // namespace brel
