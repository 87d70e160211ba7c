#pragma once

#include "base/Outcome.h"
#include "datastore/DataFiles.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace brel {

// The automatic copies of the working file: the program writes one at the
// first start of each day (and at exit when chosen) into the backup folder
// and keeps a few daily and weekly ones. Only files it wrote, by their exact
// name pattern, are ever removed.

/// How many automatic copies of one working file are kept.
struct BackupKeep {
    int daily = 7;  ///< the newest copy of each of the last days with a copy (at least 1)
    int weekly = 4; ///< beyond those, the newest copy of each of the last ISO weeks
};

/// What precedes the stamp in the name of an automatic copy of workingFile:
/// its base name + "-自动备份".
QString autoBackupStem(const QString &workingFile);
/// The automatic copies of workingFile in folder, newest first.
QList<StampedCopy> autoBackupsOf(const QString &folder, const QString &workingFile);
/// The automatic copies of any working file in folder, newest first.
QList<StampedCopy> autoBackupsIn(const QString &folder);
/// Of copies (newest first, as autoBackupsOf lists them), those keep does not
/// keep: the newest copy of each of the keep.daily newest days stays, then
/// the newest copy of each of the keep.weekly newest ISO weeks among the
/// older ones; every other copy goes.
QList<StampedCopy> beyondKeep(const QList<StampedCopy> &copies, BackupKeep keep);

/// Writes an automatic copy of workingFile into folder (which must exist),
/// stamped with when, then removes its copies beyond keep. Leftovers of a
/// copy cut short in folder go first. Works on a connection of its own, so
/// it may run off the window's thread. Returns the copy's path; refused with
/// the reason.
Result<QString> writeAutoBackup(const QString &workingFile, const QString &folder, BackupKeep keep,
                                const QDateTime &when, const CopyProgress &progress = {});

} // namespace brel
