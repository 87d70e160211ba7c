#pragma once

// Data files on the page size the earlier builds wrote, made from a file of
// the current build with the engine's own settings.

#include "datastore/Engine.h"
#include "support/TestFiles.h"

#include <QString>
#include <QStringList>

namespace brel::test {

/// Writes the data file from to the new file to on pageSize, row for row;
/// from stays as it is.
void writeOnPageSize(const QString &from, const QString &to, int pageSize, const QString &password = DataPassword);

/// Rewrites path in place on pageSize.
void moveToPageSize(const QString &path, int pageSize, const QString &password = DataPassword);

/// The page size path opens with; 0 when it does not open.
int pageSizeOf(const QString &path, const QString &password = DataPassword);

/// Every row of every table of the file (the engine's statistics left out:
/// a compaction writes them anew), and the definitions of tables, indexes
/// and triggers.
QStringList everyRow(Database &db);
QStringList everyRow(const QString &path, const QString &password = DataPassword);

} // namespace brel::test
