/*
 * Decides which folder holds the files the program was delivered with and which holds the user's
 * data, and on a first start fills a separate data folder from the delivered one.
 * currentProgramFolders gathers the running program's directory, an environment override and a
 * per-user folder, and hands them to programFolders, which picks the pair. prepareDataFolder then
 * copies the delivered Picture and Data files into the data folder through copyFiles. Copies are
 * written under ".part" names and renamed into place, so a start that is cut short leaves no
 * half-written file or Data folder under its final name.
 */
#include "shell/ProgramFolder.h"

#include "base/ShownPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace brel {

namespace {

// Texts are looked up under the "ProgramFolder" context, so their translations must be filed under
// that name.
QString tr(const char *text)
{
    return QCoreApplication::translate("ProgramFolder", text);
}

// Only the Data subfolder is tested. A program folder stays the data folder when Data exists and
// the process may write into it; the folder itself and Picture are not checked.
bool hasWritableData(const QString &dir)
{
    const QFileInfo data(dir + QStringLiteral("/Data"));
    return data.isDir() && data.isWritable();
}

/// Copies every file of from into to that is not there yet, readable and
/// writable by the user alone: the delivered files may be read-only and
/// readable by everyone.
Outcome copyFiles(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return Outcome::refused(tr("不能建立文件夹“%1”。").arg(shownPath(to)));
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        const QString target = to + QLatin1Char('/') + file.fileName();
        // A file already at the target is left untouched, so a rerun after an interrupted copy
        // carries on where it stopped and keeps the user's changes.
        if (QFileInfo::exists(target))
            continue;
        // A part file left by an earlier interrupted run is removed first, because QFile::copy
        // does not overwrite an existing destination.
        const QString part = target + QStringLiteral(".part");
        QFile::remove(part);
        // Copy, narrow the permissions, then rename, so the target name appears only once the file
        // is complete and owner-only. If any step fails, the part file is removed and the loop
        // stops; files copied earlier stay in place.
        if (!QFile::copy(file.absoluteFilePath(), part) ||
            !QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            !QFile::rename(part, target)) {
            QFile::remove(part);
            return Outcome::refused(
                tr("不能把“%1”复制到“%2”。").arg(shownPath(file.absoluteFilePath()), shownPath(to)));
        }
    }
    return {};
}

} // namespace

QString deliveredFolder(const QString &programDir)
{
    const QString dir = QDir::cleanPath(programDir);
    // A programDir with Data beside it is itself the delivered folder. Otherwise the delivered
    // files lie at a path relative to it that is fixed at build time.
    if (QFileInfo(dir + QStringLiteral("/Data")).isDir())
        return dir;
    return QDir::cleanPath(dir + QLatin1Char('/') + QStringLiteral(BRELVANTO_DELIVERED_FROM_PROGRAM));
}

ProgramFolders programFolders(const QString &programDir, const QString &chosen, const QString &userFolder)
{
    // A non-empty chosen folder serves as both the delivered and the data folder, whether or not
    // its Data exists.
    if (!chosen.isEmpty()) {
        const QString dir = QDir::cleanPath(chosen);
        return {dir, dir};
    }
    const QString dir = QDir::cleanPath(programDir);
    if (hasWritableData(dir))
        return {dir, dir};
    // For example, a program in /usr/bin with no writable /usr/bin/Data gets deliveredFolder's
    // answer for its files and the user folder for its data.
    return {deliveredFolder(dir), QDir::cleanPath(userFolder)};
}

ProgramFolders currentProgramFolders()
{
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvane/Brelvanto");
    return programFolders(QCoreApplication::applicationDirPath(), qEnvironmentVariable("BRELVANTO_APP_DIR"),
                          userFolder);
}

Outcome prepareDataFolder(const ProgramFolders &folders)
{
    // Both paths are cleaned before comparing, so "a/b/" and "a/b" count as one folder, and
    // nothing is copied.
    if (QDir::cleanPath(folders.data) == QDir::cleanPath(folders.delivered))
        return {};
    const QString data = folders.data + QStringLiteral("/Data");
    if (QFileInfo(data).isDir())
        return {};
    if (!QFileInfo(folders.delivered + QStringLiteral("/Data")).isDir())
        return Outcome::refused(tr("程序的文件不全：没有找到文件夹“%1”。请重新安装程序。")
                                    .arg(shownPath(folders.delivered + QStringLiteral("/Data"))));
    // Pictures are copied before Data, so a failure here returns before Data.part is touched.
    if (Outcome pictures =
            copyFiles(folders.delivered + QStringLiteral("/Picture"), folders.data + QStringLiteral("/Picture"));
        !pictures)
        return pictures;
    // Data/ appears only complete: its presence is what tells a later start
    // that this folder is ready.
    const QString part = folders.data + QStringLiteral("/Data.part");
    if (Outcome files = copyFiles(folders.delivered + QStringLiteral("/Data"), part); !files)
        return files;
    // Data.part becomes Data only after all its files are in. A Data.part left by an earlier run
    // is reused, and copyFiles skips the files it already has.
    if (!QDir().rename(part, data))
        return Outcome::refused(tr("不能建立文件夹“%1”。").arg(shownPath(data)));
    return {};
}

} // namespace brel
