#pragma once

#include "online/SyncWorkingFile.h"

#include <QString>

namespace brel {

/// A value of the conflict list as the current user may see it: contact
/// fields starred for anyone but the administrator, since a conflict does
/// not say whose row it was.
QString syncShownValue(const QString &column, const QString &value);

/// What a finished run did, in lines for the dialog: rows received and sent
/// per table, deletions, receipt numbers given anew, conflicts with both
/// values and the side that won, and where the working file was copied.
QString syncSummaryText(const SyncOutcome &outcome);

} // namespace brel
