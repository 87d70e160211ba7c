/*
 * Names, finds, prunes and writes the automatic copies of a working file. A copy's name is the
 * file's base name, AutoTag and a stamp; the two listings hand regular-expression stems to
 * stampedCopies, and beyondKeep picks the copies to remove from that newest-first list.
 * writeAutoBackup checks the folder, clears part files, writes, then prunes.
 */
#include "datastore/AutoBackup.h"

#include "base/ShownPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace brel {

namespace {

/// Plain ASCII would do as well; the tag tells a clerk browsing the folder what the files are.
const QString AutoTag = QStringLiteral("-自动备份");

} // namespace

QString autoBackupStem(const QString &workingFile)
{
    // completeBaseName drops only the last suffix: "shop.v2.db" gives "shop.v2".
    return QFileInfo(workingFile).completeBaseName() + AutoTag;
}

QList<StampedCopy> autoBackupsOf(const QString &folder, const QString &workingFile)
{
    // Escaped so dots or brackets in the name match literally.
    return stampedCopies(folder, QRegularExpression::escape(autoBackupStem(workingFile)));
}

QList<StampedCopy> autoBackupsIn(const QString &folder)
{
    return stampedCopies(folder, QStringLiteral(".+") + QRegularExpression::escape(AutoTag));
}

QList<StampedCopy> beyondKeep(const QList<StampedCopy> &copies, BackupKeep keep)
{
    QList<StampedCopy> beyond;
    QSet<QDate> days;
    QSet<int> weeks;
    QDate oldestDaily;
    // The copy just written always stays.
    const int daily = qMax(1, keep.daily);
    for (const StampedCopy &copy : copies) {
        const QDate day = copy.written.date();
        // With daily 2 and weekly 1, copies of days 5, 5, 4, 1: the first day-5 and the day-4
        // copies stay, the second day-5 goes, and day 1 stays for its week.
        if (!days.contains(day) && days.size() < daily) {
            days.insert(day);
            oldestDaily = day;
            continue;
        }
        // Only copies older than every daily one stand for their week.
        int year = 0;
        const int week = day.weekNumber(&year);
        // Year times 100 plus week keeps week 1 of different years apart.
        const int yearWeek = year * 100 + week;
        if (day < oldestDaily && !weeks.contains(yearWeek) && weeks.size() < keep.weekly) {
            weeks.insert(yearWeek);
            continue;
        }
        beyond.append(copy);
    }
    return beyond;
}

Result<QString> writeAutoBackup(const QString &workingFile, const QString &folder, BackupKeep keep,
                                const QDateTime &when, const CopyProgress &progress)
{
    if (!QFileInfo(folder).isDir())
        return Outcome::refused(QCoreApplication::translate(
                                    "DataFiles", "备份文件夹“%1”不存在（移动磁盘没有插好，或者网络共享没有连接？）。")
                                    .arg(shownPath(folder)));
    removeStalePartFiles(folder, QRegularExpression::escape(autoBackupStem(workingFile)));
    Result<QString> written = writeStampedCopy(workingFile, folder, autoBackupStem(workingFile), when, progress);
    if (written)
        removeStampedCopies(beyondKeep(autoBackupsOf(folder, workingFile), keep));
    return written;
}

} // namespace brel
