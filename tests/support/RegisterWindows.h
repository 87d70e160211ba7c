#pragma once

// What the tests of the register windows share: a logged-in user with rights
// given as letters, typing as a user does, rows put straight into a table
// and the operation log read back.

#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"

#include <QLineEdit>
#include <QStringList>
#include <QVariantMap>

namespace brel::test {

/// Rights of one group; flags as letters: a add, m modify, d delete,
/// p print, t telephone, g manage.
ResRecord rights(const char *group, const char *flags);

/// The logged-in user, with the same rights in the three groups.
void setUser(int id, const QString &name, const QString &branch, const char *flags);

/// Types text as a user would; Chinese text arrives as one key event.
void typeText(QWidget *box, const QString &text);

void clearBox(QLineEdit *box);

/// Inserts one row with the given columns into table; returns the largest ID.
qint64 insertRow(TDM &dm, const QString &table, const QVariantMap &values);

/// The operation log as "action|details" lines, oldest first.
QStringList logLines(TDM &dm);

} // namespace brel::test
