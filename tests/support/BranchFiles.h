#pragma once

// Branch data files as the synchronisation tests make and compare them:
// keyed files in a temporary folder, read and written through connections
// of their own.

#include "datastore/Engine.h"
#include "support/TestFiles.h"

#include <QStringList>
#include <memory>

namespace brel::test {

std::unique_ptr<Database> openFile(const QString &path);

QStringList rowsOf(Database &db, const QString &sql);

/// Every row of the shared tables, in key order: what must agree between branches.
QStringList sharedRows(Database &db);
QStringList sharedRows(const QString &path);

/// Everything a file holds, schema and layer included.
QStringList wholeFile(const QString &path);

void exec(const QString &path, const Sql &sql);

void addRental(Database &db, const QString &receipt, const QString &address);
void addRental(const QString &path, const QString &receipt, const QString &address);

/// A user with three rights rows; `mayAdd` tells the users' rights apart.
void addUser(Database &db, const QString &name, int mayAdd);
void addUser(const QString &path, const QString &name, int mayAdd);

} // namespace brel::test
