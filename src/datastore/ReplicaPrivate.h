#pragma once

// What the replica layer and its exchange share: the layer's table names,
// the version text and small statement helpers.

#include "datastore/Engine.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace brel::replica {

inline QString tr(const char *text)
{
    return QCoreApplication::translate("Replica", text);
}

// RpRow holds one row per row of a replicated table, alive or deleted: its
// identity (Guid), where it lives now (RowId, NULL once deleted), its
// version and, in a working file, the version both sides agreed on at the
// last exchange (Base), which tells a conflict from a change made on one
// side only, and the file's change counter at its last change (Seq). RpInfo
// holds the file's replica id and change counter and, in a working file,
// which shared copy it last met and both counters then, so the next
// exchange looks only at rows changed since. RpHistory holds the stamps of
// the exchanges a copy went through; RpBranch the branch number each file
// was given; RpConflict the conflicts and renumbered receipts every branch
// is to see.
inline const QString InfoTable = QStringLiteral("RpInfo");
inline const QString RowTable = QStringLiteral("RpRow");
inline const QString HistoryTable = QStringLiteral("RpHistory");
inline const QString BranchTable = QStringLiteral("RpBranch");
inline const QString ConflictTable = QStringLiteral("RpConflict");

// A version is the UTC time of the change to the millisecond followed by
// the replica id, so comparing versions as text orders them by time and
// breaks ties the same way in every file. Rows present before the layer
// carry the oldest version of all.
inline const QString PreLayerVersion = QStringLiteral("0");
/// A new version of schema's file, as an SQL expression.
inline QString newVersion(const QString &schema)
{
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now')||' '||(SELECT ReplicaId FROM %1.RpInfo)").arg(schema);
}

/// Branch numbers run from 1 to this; two digits lead a receipt number.
inline constexpr int MaxBranchNumber = 99;

bool tableIn(Database &db, const QString &schema, const QString &table);
QStringList columnsIn(Database &db, const QString &schema, const QString &table);
QVariant scalar(Database &db, const Sql &sql);

// Rows the program reads by their ID rather than by what they hold: the
// administrator is user 1 in every file whatever his name, the company row
// and the fee rows are found by their IDs. Such a row is the same row in
// every file; every other row present before the layer gets an identity of
// its own (the exchange pairs rows of equal values at the first meeting).
/// The condition (on alias's columns) that picks table's fixed rows.
QString fixedRowCondition(const QString &table, const QString &alias);

/// Installs the layer (or what an older layer lacks) in schema's file.
void installLayer(Database &db, const QString &schema);

} // namespace brel::replica
