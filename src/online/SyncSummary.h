#pragma once

#include "online/SyncWorkingFile.h"

#include <QString>

namespace brel {

/// The Chinese name of a shared table (出租登记, 用户, 区域, ...).
QString SyncTableName(const QString &table);

/// The Chinese caption of a column of table as the windows name it; the
/// code itself when it has none.
QString SyncFieldCaption(const QString &table, const QString &column);

/// A value of the conflict list as the current user may see it: contact
/// fields starred for anyone but the administrator, since a conflict does
/// not say whose row it was.
QString SyncShownValue(const QString &column, const QString &value);

/// What a finished run did, in lines for the dialog: rows received and sent
/// per table, deletions, receipt numbers given anew, conflicts with both
/// values and the side that won, and where the working file was copied.
QString SyncSummaryText(const SyncOutcome &outcome);

} // namespace brel
