#pragma once

#include "base/Outcome.h"
#include "datastore/AutoBackup.h"

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

namespace brel {

/// The automatic copies of the working file as the program runs them: the
/// first start of a day writes one off the window's thread, the end of the
/// program one more when the settings ask for it. Where they go and how many
/// are kept are the settings' (TSettings, BackupFolder ... BackupWeekly); a
/// copy that failed or was skipped leaves its reason for the next login.
class AutoBackupRunner : public QObject {
    Q_OBJECT
public:
    explicit AutoBackupRunner(QObject *parent = nullptr);
    /// Waits for a running copy: a copy is never left half-written.
    ~AutoBackupRunner() override;

    /// The backup folder of the settings; a relative one lies below the program folder.
    static QString backupFolder();
    /// The counts of the settings; the daily one is at least 1.
    static BackupKeep keep();
    /// Whether the settings ask for a copy at the end of the program.
    static bool atExitChosen();
    /// Whether the start of today still wants a copy (none was made today).
    static bool dueToday();
    /// What the last failed or skipped copy left for the next login (empty
    /// when none); it is said once, so reading it clears it.
    static QString takeNote();

    /// Starts the day's copy of workingFile off this thread when it is due
    /// and none is running; true when one started. finished() says how it ended.
    bool startIfDue(const QString &workingFile);
    bool isRunning() const;
    /// Blocks until a running copy has ended (its end is recorded as usual).
    void waitForCopy();
    /// The copy at the end of the program, when the settings ask for one:
    /// a running copy ends first, then one more is written here. Done without
    /// anything to do; refused with the reason (also left for the next login).
    Outcome backupAtExit(const QString &workingFile);

signals:
    /// Percent done of the running copy, 0 to 100, on the thread of this object.
    void progress(int percent);
    /// A copy ended; text says how, for the status line.
    void finished(const QString &text, bool done);

private:
    /// Where the copy goes and how many are kept, read on this thread.
    struct Plan {
        QString folder;
        BackupKeep keep;
        Outcome ready; ///< refused when the folder could not be made
    };
    static Plan plan();
    /// Writes one copy of workingFile as plan says, on any thread; reports
    /// progress through the signal.
    Result<QString> write(const QString &workingFile, const Plan &plan);
    /// Keeps the day or the reason in the settings and says how it ended.
    void record(const Result<QString> &written, bool startOfDay);

    QThread *m_thread = nullptr;
    std::atomic<int> m_lastPercent{-1};
};

} // namespace brel
