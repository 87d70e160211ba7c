/*
 * Copies the working file into a backup folder in a background thread at the first start of each
 * day, and optionally again at exit, with counts of daily and weekly copies to keep. startIfDue
 * runs writeAutoBackup on a QThread; when the thread finishes, record stores the day or a failure
 * note in Settings and emits finished, while progress reaches this object's thread through queued
 * calls. waitForCopy blocks until a running copy ends and delivers its result at once, so
 * backupAtExit and the destructor do not run alongside a background copy. Every setting falls back
 * to its default while Settings is null.
 */
#include "shell/AutoBackupRunner.h"

#include "datastore/Globalvar.h"
#include "shell/SettingObjects.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace brel {

namespace {

QVariant setting(Setting which)
{
    return Settings ? Settings->value(which) : settingDefault(which);
}

// Reads a whole number of at least least; text that is not a number gives the default, unclamped.
// E.g. "0" for BackupDaily gives 1.
int count(Setting which, int least)
{
    bool ok = false;
    const int n = setting(which).toString().trimmed().toInt(&ok);
    return ok ? qMax(least, n) : settingDefault(which).toInt();
}

} // namespace

AutoBackupRunner::AutoBackupRunner(QObject *parent) : QObject(parent)
{
}

AutoBackupRunner::~AutoBackupRunner()
{
    waitForCopy();
}

QString AutoBackupRunner::backupFolder()
{
    const QString folder = setting(Setting::BackupFolder).toString().trimmed();
    // A relative folder is taken from AppDir, an absolute one stays; an empty setting gives AppDir
    // itself.
    return QDir::cleanPath(QDir(AppDir).absoluteFilePath(folder));
}

BackupKeep AutoBackupRunner::keep()
{
    return {count(Setting::BackupDaily, 1), count(Setting::BackupWeekly, 0)};
}

bool AutoBackupRunner::atExitChosen()
{
    return setting(Setting::BackupAtExit).toBool();
}

// Due whenever BackupDay differs from today's ISO date; record sets it only after a successful
// start-of-day copy.
bool AutoBackupRunner::dueToday()
{
    // Not "before today": a clock once set ahead must not stop the copies.
    return setting(Setting::BackupDay).toString() != QDate::currentDate().toString(Qt::ISODate);
}

// Hands the pending failure note over once and clears it in Settings, so it is shown a single
// time.
QString AutoBackupRunner::takeNote()
{
    const QString note = setting(Setting::BackupNote).toString();
    if (!note.isEmpty() && Settings)
        Settings->setValue(Setting::BackupNote, QString());
    return note;
}

bool AutoBackupRunner::isRunning() const
{
    return m_thread != nullptr;
}

AutoBackupRunner::Plan AutoBackupRunner::plan()
{
    Plan plan{backupFolder(), keep(), {}};
    // Only the program's own folder is made: a chosen folder that is missing
    // is a removable disk or a share not there, and a copy on the local disk
    // in its place would be lost from sight.
    const QString standard =
        QDir::cleanPath(QDir(AppDir).absoluteFilePath(settingDefault(Setting::BackupFolder).toString()));
    if (plan.folder == standard)
        plan.ready = makePrivateFolder(plan.folder);
    return plan;
}

Result<QString> AutoBackupRunner::write(const QString &workingFile, const Plan &plan)
{
    // A plan not ready becomes the result, so record reports its failure.
    if (!plan.ready)
        return plan.ready;
    m_lastPercent = -1;
    return writeAutoBackup(workingFile, plan.folder, plan.keep, QDateTime::currentDateTime(), [this](int percent) {
        // The callback runs on the copying thread; exchange posts only a changed percent, and the
        // reset to -1 above lets the first report through.
        if (m_lastPercent.exchange(percent) != percent)
            QMetaObject::invokeMethod(
                this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
    });
}

bool AutoBackupRunner::startIfDue(const QString &workingFile)
{
    if (isRunning() || workingFile.isEmpty() || !dueToday())
        return false;
    // Starts as a refusal with no message, which record sees if the thread ends without writing.
    auto written = std::make_shared<Result<QString>>(Outcome::refused(QString()));
    QThread *thread =
        QThread::create([this, workingFile, plan = plan(), written] { *written = write(workingFile, plan); });
    m_thread = thread;
    // Runs on this object's thread; m_thread is cleared only if it still is this thread, since
    // waitForCopy may have cleared it already.
    connect(thread, &QThread::finished, this, [this, thread, written] {
        thread->deleteLater();
        if (m_thread == thread)
            m_thread = nullptr;
        record(*written, true);
    });
    m_thread->start(QThread::LowPriority);
    return true;
}

void AutoBackupRunner::waitForCopy()
{
    if (!m_thread)
        return;
    m_thread->wait();
    // Its end is recorded now, not when the event loop would come round.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_thread) {
        QThread *thread = m_thread;
        m_thread = nullptr;
        thread->deleteLater();
    }
}

Outcome AutoBackupRunner::backupAtExit(const QString &workingFile)
{
    waitForCopy();
    if (!atExitChosen() || workingFile.isEmpty())
        return {};
    // Runs on the calling thread and blocks until the copy is done.
    const Result<QString> written = write(workingFile, plan());
    record(written, false);
    if (written)
        return {};
    return Outcome::refused(written.message());
}

void AutoBackupRunner::record(const Result<QString> &written, bool startOfDay)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (written) {
        // Only a start-of-day success sets BackupDay; an exit copy leaves the next start's copy
        // due.
        if (startOfDay && Settings)
            Settings->setValue(Setting::BackupDay, QDate::currentDate().toString(Qt::ISODate));
        emit finished(tr("自动备份完成：%1").arg(QDir::toNativeSeparators(*written)), true);
        return;
    }
    const QString text = tr("自动备份没有完成（%1）：%2").arg(now, written.message());
    // Replaces any earlier note; takeNote hands it over later.
    if (Settings)
        Settings->setValue(Setting::BackupNote, text);
    emit finished(text, false);
}

} // namespace brel
