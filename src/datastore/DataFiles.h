#pragma once

#include "base/Outcome.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace brel {

// The rules of the data files an office keeps in the program's Data folder:
// a new file from the blank template, the backup of the working file and
// the restore of a backup. The windows ask and tell; these decide and copy.

/// AppDir + "/Data", where data files live by default.
QString dataFolder();
/// The blank template every new data file is copied from.
QString blankTemplate();

/// The file types of the open and save dialogs for data files.
QStringList dataFileFilters();

/// Progress of a long copy: percent done, 0 to 100.
using CopyProgress = std::function<void(int percent)>;

/// What a name typed for a new data file is worth.
enum class NewFileName {
    Usable,  ///< target holds the file to create
    Invalid, ///< empty or holding a space (any blank, also at either end)
    BadName, ///< could name a file outside the Data folder, or one a file system refuses
    Taken    ///< a data file of that name exists
};
/// Checks name and sets target to dataFolder()/name.mdb. A name is one plain
/// file name: none of the characters \ / : * ? " < > | nor a control
/// character, no "..", no "." at either end (a hidden file, or one a file
/// system trims), not a device name (CON, NUL, COM1, ...).
NewFileName checkNewDataFileName(const QString &name, QString *target);
/// Whether name is one plain file name as checkNewDataFileName reads it;
/// refused with why not (for the user).
Outcome checkPlainFileName(const QString &name);
/// Copies the blank template to target, never over an existing file; a
/// template on an earlier build's page size makes a file on the current one.
/// The file is written under a hidden part name and takes its name only once
/// complete. Refused with the reason (for the user) when the copy failed or
/// the template does not open as a data file; nothing is left behind then.
Outcome createDataFile(const QString &target);

/// Writes a consistent, encrypted copy of the open working file to target,
/// replacing a file of that name only once the copy is complete. Refused
/// with the reason when it failed (target then stays as it was).
Outcome backupWorkingFile(const QString &target, const CopyProgress &progress = {});

/// Whether a chosen file is a data file that may be restored: it opens with
/// the data password and is of a known build. Refused with the reason.
Outcome checkRestoreSource(const QString &source);
/// Where a backup would be restored to.
struct RestoreTarget {
    QString path;            ///< the working file's folder + the source's name
    bool overwrites = false; ///< a file of that name exists (not the working file): ask first
};
/// Where source would be restored to. Refused with the reason when that is
/// the working file itself, a file open in another program (another copy of
/// this one), or source itself (nothing to do).
Result<RestoreTarget> restoreTargetOf(const QString &source);
/// Copies source to target consistently, replacing a file of that name
/// only once the copy is complete; a source on an earlier build's page size
/// is written compacted, on the current one. Refused with the reason when it
/// failed.
Outcome restoreDataFile(const QString &source, const QString &target, const CopyProgress &progress = {});

/// Removes what this program writes for a moment and leaves behind when it is
/// cut short, in folder (not below it): the synchronisation's Temp.mdb (with
/// its -journal, -wal, -shm) and Temp.zip when folder is the Data folder, the
/// compaction's Tmp_mdb.mdb (with its journal files) and the hidden part
/// files of a backup, restore or new file, ".NAME.mdb.part" (and
/// ".NAME.mdb.part.part": a new file moved to the current page size, or a
/// copy of earlier builds). A file that
/// a writer still holds locked (another copy of the program at work), a link
/// and any other file are left alone. Returns the paths removed.
QStringList removeStaleWorkFiles(const QString &folder);
/// The hidden part files of stamped copies (".STEM-yyyyMMdd-HHmmss.mdb.part")
/// whose stem matches stemPattern, left in folder by a copy cut short; only
/// those, so that a folder of the user's keeps every file of its own.
QStringList removeStalePartFiles(const QString &folder, const QString &stemPattern);
/// The same for the Data folder and the folder of workingFile, as the
/// program does at its start.
QStringList removeStaleWorkFilesAtStart(const QString &workingFile);
/// Removes the -journal, -wal and -shm files beside dataFile, a copy that
/// came from elsewhere and is about to be opened: the engine would play
/// them back into it. Refused with the reason when one could not be removed
/// (the copy must not be opened then).
Outcome removeForeignJournal(const QString &dataFile);

/// Makes folder with its parents when it is not there, the user's alone
/// (the Data folder too when it is made with it). Refused with the reason.
Outcome makePrivateFolder(const QString &folder);

/// A copy the program wrote under a stamped name, "<stem>-yyyyMMdd-HHmmss.mdb"
/// ("-2", "-3", ... after the stamp when two fell in one second).
struct StampedCopy {
    QString path;
    QDateTime written; ///< the stamp of its name
    qint64 size = 0;   ///< bytes
};
/// The stamped copies in folder whose stem matches stemPattern (a regular
/// expression; QRegularExpression::escape a plain stem), newest first. Only
/// plain files of exactly that form with a valid stamp: anything else in
/// the folder is not the program's.
QList<StampedCopy> stampedCopies(const QString &folder, const QString &stemPattern);
/// Removes copies (plain files only, never a link or a folder); returns the
/// paths removed.
QStringList removeStampedCopies(const QList<StampedCopy> &copies);
/// Writes a consistent, encrypted copy of dataFile into folder, stamped
/// with when, through its own connection (so also off the window's thread);
/// the copy takes its name only once complete, never over another file.
/// Returns the copy's path; refused with the reason (a missing or read-only
/// folder, a full disk, a file that cannot be read).
Result<QString> writeStampedCopy(const QString &dataFile, const QString &folder, const QString &stem,
                                 const QDateTime &when, const CopyProgress &progress = {});

/// The folder of the copies kept before each exchange: Data/同步备份.
QString syncBackupFolder();
/// How many copies of one working file keepSyncBackup keeps.
constexpr int SyncBackupsKept = 3;
/// Writes a consistent copy of the open working file into syncBackupFolder()
/// as "<working file's base name>-yyyyMMdd-HHmmss.mdb" (with "-2", "-3", ...
/// when that name is taken), then removes the older copies of that working
/// file beyond the newest SyncBackupsKept (only files of exactly that name
/// pattern). Returns the copy's path; refused with the reason on failure.
Result<QString> keepSyncBackup(const CopyProgress &progress = {});

/// newSize / oldSize rounded to four decimals (halves to even); 0 without an old size.
double compactRatio(qint64 oldSize, qint64 newSize);
/// ratio × 100 with two decimals, as the compaction reports it: 0.6543 → "65.43".
QString compactRatioText(double ratio);

} // namespace brel
