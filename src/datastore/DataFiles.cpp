#include "datastore/DataFiles.h"

#include "base/ShownPath.h"
#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "datastore/Money.h"
#include "datastore/Upgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DataFiles", text);
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

/// The name a copy is written under beside target until it is complete.
QString partName(const QString &target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
}

/// Why target's folder cannot take a new file; empty when it can.
QString folderProblem(const QString &target)
{
    const QFileInfo folder(QFileInfo(target).absolutePath());
    if (!folder.isDir())
        return tr("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isWritable())
        return tr("文件夹“%1”不允许写入。").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return {};
}

/// Only the owner reads and writes what the program writes: the files hold
/// the office's customers.
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions PrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

/// Removes path when it is a plain file (never a link or a folder); adds it
/// to removed when it went.
void removePlainFile(const QString &path, QStringList *removed)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(name.constData()) == 0)
        removed->append(path);
}

/// Removes the work file path and the files named path + each of
/// companions, unless a writer holds path locked (the writers of work files
/// hold an exclusive lock on them, the engine a shared one on an open data
/// file). Without path, its companions are left over from it and go.
void removeUnlessHeld(const QString &path, const QStringList &companions, QStringList *removed)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: a pipe of that name must not stop the program's start.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            for (const QString &suffix : companions)
                removePlainFile(path + suffix, removed);
        }
        // A link, or a file this user cannot read, is not the program's.
        return;
    }
    struct stat held {
    }, now{};
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                      ::lstat(name.constData(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev;
    if (free) {
        for (const QString &suffix : companions)
            removePlainFile(path + suffix, removed);
        removePlainFile(path, removed);
    }
    ::close(fd);
}

/// The refusal when another program (another copy of this one) has target open.
enum class Purpose { Backup, Restore };
QString inUseText(const QString &target, Purpose purpose)
{
    if (!QFileInfo(target).isReadable())
        return tr("无法读取文件“%1”，不能确认它没有被其他程序使用，所以没有覆盖它。").arg(shownPath(target));
    return purpose == Purpose::Backup ? tr("数据文件“%"
                                           "1”正在被其他程序使用，不能备份到这个文件。请先关闭使用它的程序（例如另一台"
                                           "电脑上的本系统），或者另选一个文件名。")
                                            .arg(shownPath(target))
                                      : tr("数据文件“%"
                                           "1”正在被其他程序使用，不能恢复到这个文件。请先关闭使用它的程序（例如另一台"
                                           "电脑上的本系统），然后再恢复。")
                                            .arg(shownPath(target));
}

bool replaceWith(const QString &part, const QString &target)
{
    if (TDM *dm = dataModule())
        return dm->replaceFile(part, target);
    return QFile::rename(part, target);
}

/// Writes the open file db to part, a name that does not exist; raises EngineError.
using PartWriter = std::function<void(Database &db, const QString &part, const CopyProgress &progress)>;

/// The file's encrypted bytes as they stand: the copy has db's page size.
void copyBytes(Database &db, const QString &part, const CopyProgress &progress)
{
    db.backupTo(part, [&progress](qint64 done, qint64 total) {
        if (progress && total > 0)
            progress(int(done * 100 / total));
    });
}

/// A compacted copy, on the current page size: a file of an earlier build
/// comes back as fast to read as a new one.
void compactInto(Database &db, const QString &part, const CopyProgress &progress)
{
    // The copy holds the used pages only: its size against theirs is the share done.
    qint64 used = 1;
    {
        auto pages = db.prepare(Sql("PRAGMA page_count"));
        auto free = db.prepare(Sql("PRAGMA freelist_count"));
        if (pages->step() && free->step())
            used = qMax<qint64>(1, (pages->int64(0) - free->int64(0)) * db.cipherPageSize());
    }
    std::function<void()> working;
    if (progress)
        working = [&progress, part, used] { progress(int(qMin<qint64>(99, QFileInfo(part).size() * 100 / used))); };
    Database::compact(db.path(), part, db.password(), working);
    if (progress)
        progress(100);
}

/// Copies the open file db to target through a part file that replaces
/// target once complete; refused with the reason on failure.
Outcome copyOpenFile(Database &db, const QString &target, const CopyProgress &progress, Purpose purpose,
                     const PartWriter &write = copyBytes)
{
    if (QString why = folderProblem(target); !why.isEmpty())
        return Outcome::refused(why);
    // A file another program has open is not replaced under it: its saves
    // would go into the replaced file and be lost. Held until the copy is in
    // place, so nobody opens the old file meanwhile.
    std::optional<ExclusiveFileUse> sole;
    if (QFileInfo(target).isFile()) {
        sole.emplace(target);
        if (!sole->acquired())
            return Outcome::refused(inUseText(target, purpose));
    }
    const QString part = partName(target);
    QStringList removed;
    removeUnlessHeld(part, {}, &removed);
    if (QFileInfo::exists(part))
        return Outcome::refused(tr("另一个备份或恢复正在写入“%1”，或者无法删除上次留下的临时文件“%2”。请稍后再试。")
                                    .arg(shownPath(target), shownPath(part)));
    try {
        write(db, part, progress);
    } catch (const EngineError &e) {
        QFile::remove(part);
        return Outcome::refused(e.message());
    }
    if (!replaceWith(part, target)) {
        QFile::remove(part);
        return Outcome::refused(
            tr("复制好的文件不能放到“%1”（这个名称可能被一个文件夹占用，或者文件正被其他程序使用）。")
                .arg(shownPath(target)));
    }
    return {};
}

} // namespace

QString dataFolder()
{
    return AppDir + QStringLiteral("/Data");
}

QStringList dataFileFilters()
{
    return {tr("数据文件 (*.mdb *.MDB)")};
}

QString blankTemplate()
{
    return dataFolder() + QStringLiteral("/Blank");
}

namespace {

/// Characters no file name may hold here or where the file may be copied to.
const QString NotInFileNames = QStringLiteral("/\\:*?\"<>|");

bool isDeviceName(const QString &name)
{
    // Such a name opens a device instead of a file where data files are shared.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

} // namespace

Outcome checkPlainFileName(const QString &name)
{
    for (QChar c : name) {
        if (NotInFileNames.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return Outcome::refused(tr("名称中不能包含字符 \\ / : * ? \" < > | 。"));
    }
    if (name.contains(QLatin1String("..")))
        return Outcome::refused(tr("名称中不能包含“..”。"));
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return Outcome::refused(tr("名称不能以“.”开头或结尾。"));
    if (isDeviceName(name))
        return Outcome::refused(tr("“%1”是系统保留的设备名称，不能用作文件名称。").arg(name));
    return {};
}

NewFileName checkNewDataFileName(const QString &name, QString *target)
{
    const bool blank = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
    if (name.isEmpty() || blank)
        return NewFileName::Invalid;
    if (!checkPlainFileName(name))
        return NewFileName::BadName;
    *target = dataFolder() + QLatin1Char('/') + name + QStringLiteral(".mdb");
    // Whatever slipped through, the file lands in the Data folder or nowhere.
    if (QFileInfo(*target).absolutePath() != QFileInfo(dataFolder()).absoluteFilePath())
        return NewFileName::BadName;
    return QFileInfo::exists(*target) ? NewFileName::Taken : NewFileName::Usable;
}

Outcome createDataFile(const QString &target)
{
    // A separator would put the file into another folder than the one named.
    static const QString notInNames = QStringLiteral("/\\:*?\"<>|");
    const QString name = QFileInfo(target).fileName();
    for (QChar c : name) {
        if (notInNames.contains(c) || c.unicode() < 0x20)
            return Outcome::refused(tr("文件名称中不能包含字符 \\ / : * ? \" < > |。"));
    }
    const QString blank = blankTemplate();
    if (!QFileInfo(blank).isFile())
        return Outcome::refused(tr("找不到空白数据文件模板“%1”。").arg(shownPath(blank)));
    if (QFileInfo::exists(target))
        return Outcome::refused(tr("文件“%1”已经存在。").arg(shownPath(target)));
    if (QString why = folderProblem(target); !why.isEmpty())
        return Outcome::refused(why);
    // Written under hidden names and put in place only once complete: a copy
    // cut short never passes for a data file, and the program's start
    // removes what is left of it.
    const QString part = partName(target);
    const QString moved = part + QStringLiteral(".part");
    QStringList removed;
    removeUnlessHeld(part, {}, &removed);
    removeUnlessHeld(moved, {}, &removed);
    if (QFileInfo::exists(part) || QFileInfo::exists(moved))
        return Outcome::refused(tr("另一个程序正在建立“%1”，或者无法删除上次留下的临时文件“%2”。请稍后再试。")
                                    .arg(shownPath(target), shownPath(part)));
    QFile from(blank);
    if (!from.copy(part)) {
        QFile::remove(part);
        return Outcome::refused(tr("无法把模板复制到“%1”：%2").arg(shownPath(target), from.errorString()));
    }
    // A copy keeps the template's mode, which others may read.
    if (!QFile::setPermissions(part, PrivateFile)) {
        QFile::remove(part);
        return Outcome::refused(tr("无法设置文件“%1”的权限。").arg(shownPath(target)));
    }
    // An installation of an earlier build may have left its template, on the
    // earlier page size: the new file is moved to the current one, as a
    // compaction moves an earlier file.
    int pageSize = 0;
    try {
        Database copy;
        copy.open(part, TDM::Password);
        pageSize = copy.cipherPageSize();
    } catch (const EngineError &) {
        QFile::remove(part);
        return Outcome::refused(
            tr("空白数据文件模板“%1”已损坏，或者不是本系统的数据文件，不能用它建立新文件。").arg(shownPath(blank)));
    }
    QString ready = part;
    if (pageSize != Database::PageSize) {
        try {
            Database::compact(part, moved, TDM::Password);
        } catch (const EngineError &e) {
            QFile::remove(part);
            return Outcome::refused(tr("无法把新数据文件“%1”写成当前的格式：%2").arg(shownPath(target), e.message()));
        }
        QFile::remove(part);
        ready = moved;
    }
    // Never over a file that appeared under the name meanwhile.
    if (!QFile::rename(ready, target)) {
        QFile::remove(ready);
        return Outcome::refused(
            tr("新数据文件不能放到“%1”（这个名称可能刚被另一个文件或文件夹占用）。").arg(shownPath(target)));
    }
    return {};
}

Outcome backupWorkingFile(const QString &target, const CopyProgress &progress)
{
    TDM *dm = dataModule();
    if (!dm || WorkingFile.isEmpty())
        return Outcome::refused(tr("没有打开的工作数据文件。"));
    if (sameFile(target, WorkingFile))
        return Outcome::refused(tr("不能备份到当前工作数据文件本身，请选择另一个文件名。"));
    try {
        dm->DbBase->ensureOpen();
    } catch (const EngineError &e) {
        return Outcome::refused(e.message());
    }
    return copyOpenFile(*dm->DbBase, target, progress, Purpose::Backup);
}

Outcome checkRestoreSource(const QString &source)
{
    try {
        Database file;
        file.open(source, TDM::Password);
        const QString build = ReadDbVersion(file);
        if (!knownBuilds().contains(build))
            return Outcome::refused(
                build.isEmpty()
                    ? tr("“%1”不是本系统的数据文件（没有版本记录）。").arg(shownPath(source))
                    : tr("“%1”的版本“%2”不是本程序认识的版本，它可能来自更新的程序。").arg(shownPath(source), build));
    } catch (const EngineError &e) {
        return Outcome::refused(e.message());
    }
    return {};
}

Result<RestoreTarget> restoreTargetOf(const QString &source)
{
    const QString target = QFileInfo(WorkingFile).absoluteDir().filePath(QFileInfo(source).fileName());
    if (sameFile(target, WorkingFile))
        return Outcome::refused(
            tr("“%"
               "1”是当前工作数据文件，正在使用中，不能用备份覆盖它。请先在“设置工作数据文件”中换用另一个数据文件"
               "，再恢复。")
                .arg(shownPath(target)));
    if (sameFile(source, target))
        return Outcome::refused(
            tr("“%1”已经在工作数据文件所在的文件夹中，不需要恢复。请在“设置工作数据文件”中选择它开始使用。")
                .arg(shownPath(target)));
    if (QFileInfo(target).isFile()) {
        const ExclusiveFileUse sole(target);
        if (!sole.acquired())
            return Outcome::refused(inUseText(target, Purpose::Restore));
    }
    return RestoreTarget{target, QFileInfo::exists(target)};
}

Outcome restoreDataFile(const QString &source, const QString &target, const CopyProgress &progress)
{
    if (sameFile(target, WorkingFile))
        return Outcome::refused(tr("不能覆盖当前工作数据文件。"));
    if (sameFile(source, target))
        return Outcome::refused(tr("“%1”已经在工作数据文件所在的文件夹中，不需要恢复。").arg(shownPath(target)));
    try {
        Database file;
        file.open(source, TDM::Password);
        // A backup of an earlier build's file is restored on the current page
        // size; the copy replaces target only once it is complete.
        if (file.cipherPageSize() != Database::PageSize)
            return copyOpenFile(file, target, progress, Purpose::Restore, compactInto);
        return copyOpenFile(file, target, progress, Purpose::Restore);
    } catch (const EngineError &e) {
        return Outcome::refused(e.message());
    }
}

QStringList removeStaleWorkFiles(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return removed;
    static const QStringList journals = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    // The synchronisation writes its files in the Data folder only: elsewhere
    // a file of that name is the user's.
    const QString data = QFileInfo(dataFolder()).canonicalFilePath();
    if (!data.isEmpty() && QFileInfo(folder).canonicalFilePath() == data) {
        removeUnlessHeld(dir.filePath(QStringLiteral("Temp.mdb")), journals, &removed);
        removeUnlessHeld(dir.filePath(QStringLiteral("Temp.zip")), {}, &removed);
    }
    removeUnlessHeld(dir.filePath(QStringLiteral("Tmp_mdb.mdb")), journals, &removed);
    // A backup's, restore's or new file's copy while it is written; a new
    // file moved to the current page size, and earlier builds' copies, are
    // staged twice (".part.part").
    static const QRegularExpression partFile(QStringLiteral("^\\..+\\.mdb\\.part(\\.part)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (partFile.match(name).hasMatch())
            removeUnlessHeld(dir.filePath(name), {}, &removed);
    }
    return removed;
}

QStringList removeStalePartFiles(const QString &folder, const QString &stemPattern)
{
    QStringList removed;
    const QRegularExpression partFile(QStringLiteral("^\\.%1-\\d{8}-\\d{6}(-\\d+)?\\.mdb\\.part$").arg(stemPattern),
                                      QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (partFile.match(name).hasMatch())
            removeUnlessHeld(dir.filePath(name), {}, &removed);
    }
    return removed;
}

QStringList removeStaleWorkFilesAtStart(const QString &workingFile)
{
    QStringList removed = removeStaleWorkFiles(dataFolder());
    removed += removeStaleWorkFiles(syncBackupFolder());
    if (!workingFile.isEmpty()) {
        const QString folder = QFileInfo(workingFile).absolutePath();
        const QString data = QFileInfo(dataFolder()).canonicalFilePath();
        if (data.isEmpty() || QFileInfo(folder).canonicalFilePath() != data)
            removed += removeStaleWorkFiles(folder);
    }
    return removed;
}

Outcome removeForeignJournal(const QString &dataFile)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString path = dataFile + QLatin1String(suffix);
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            continue;
        // A folder of that name would be taken for no journal by the engine,
        // but it is no file of the program's: it stays and the copy is not opened.
        if (S_ISDIR(st.st_mode) || ::unlink(name.constData()) != 0)
            return Outcome::refused(tr("无法删除文件“%1”，没有打开下载的数据文件。").arg(shownPath(path)));
    }
    return {};
}

QString syncBackupFolder()
{
    return dataFolder() + QStringLiteral("/同步备份");
}

namespace {

/// The name of a copy of stem written at when, in folder: "-2", "-3", ...
/// after the stamp when that name is taken.
QString freeStampedName(const QString &folder, const QString &stem, const QDateTime &when)
{
    const QString start =
        QDir(folder).filePath(stem + QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString target = start + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = start + QStringLiteral("-%1.mdb").arg(n);
    return target;
}

} // namespace

Outcome makePrivateFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return {};
    const bool dataFolderWasThere = QFileInfo(dataFolder()).isDir();
    if (!QDir().mkpath(folder))
        return Outcome::refused(tr("无法建立文件夹“%1”。").arg(shownPath(folder)));
    QFile::setPermissions(folder, PrivateFolder);
    if (!dataFolderWasThere && QFileInfo(dataFolder()).isDir())
        QFile::setPermissions(dataFolder(), PrivateFolder);
    return {};
}

QList<StampedCopy> stampedCopies(const QString &folder, const QString &stemPattern)
{
    const QRegularExpression copyName(QStringLiteral("^(?:") + stemPattern + QLatin1Char(')') +
                                      QStringLiteral("-(\\d{8}-\\d{6})(?:-(\\d{1,6}))?\\.mdb$"));
    struct Found {
        StampedCopy copy;
        int number;
    };
    std::vector<Found> found;
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch m = copyName.match(file.fileName());
        const QDateTime written = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        if (!m.hasMatch() || !written.isValid())
            continue;
        found.push_back(
            {{file.absoluteFilePath(), written, file.size()}, m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.copy.written != b.copy.written ? a.copy.written > b.copy.written : a.number > b.number;
    });
    QList<StampedCopy> copies;
    for (const Found &f : found)
        copies.append(f.copy);
    return copies;
}

QStringList removeStampedCopies(const QList<StampedCopy> &copies)
{
    QStringList removed;
    for (const StampedCopy &copy : copies)
        removePlainFile(copy.path, &removed);
    return removed;
}

Result<QString> keepSyncBackup(const CopyProgress &progress)
{
    if (!dataModule() || WorkingFile.isEmpty())
        return Outcome::refused(tr("没有打开的工作数据文件。"));
    const QString folder = syncBackupFolder();
    if (Outcome made = makePrivateFolder(folder); !made)
        return made;
    const QString base = QFileInfo(WorkingFile).completeBaseName();
    const QString target = freeStampedName(folder, base, QDateTime::currentDateTime());
    if (Outcome copied = backupWorkingFile(target, progress); !copied)
        return copied;
    removeStampedCopies(stampedCopies(folder, QRegularExpression::escape(base)).mid(SyncBackupsKept));
    return target;
}

Result<QString> writeStampedCopy(const QString &dataFile, const QString &folder, const QString &stem,
                                 const QDateTime &when, const CopyProgress &progress)
{
    const QString target = freeStampedName(folder, stem, when);
    if (QString why = folderProblem(target); !why.isEmpty())
        return Outcome::refused(why);
    try {
        // A connection of its own: a connection serves only the thread that
        // opened it, and this copy may be written off the window's thread.
        Database source;
        source.open(dataFile, TDM::Password);
        source.backupTo(target, [&progress](qint64 done, qint64 total) {
            if (progress && total > 0)
                progress(int(done * 100 / total));
        });
    } catch (const EngineError &e) {
        return Outcome::refused(e.message());
    }
    return target;
}

double compactRatio(qint64 oldSize, qint64 newSize)
{
    if (oldSize <= 0)
        return 0;
    return double(roundHalfEvenDiv(__int128(newSize) * 10000, oldSize)) / 10000.0;
}

QString compactRatioText(double ratio)
{
    // From the four decimals as a whole number: no binary fraction shows.
    const qint64 hundredths = qRound64(ratio * 10000);
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace brel
