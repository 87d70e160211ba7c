#include "online/SyncWorkingFile.h"

#include "components/FtpClient.h"
#include "components/ZipArchive.h"
#include "datastore/DataFiles.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "datastore/Schema.h"
#include "online/MakerSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("brel::Sync", text);
}

QString networkAdvice()
{
    return tr("请检查您的电脑是否已经上网，然后再使用此功能。");
}

/// The status line after a failed network step.
QString statusOf(const NetResult &net, bool accountService)
{
    switch (net.error) {
    case NetError::Host:
        return tr("错误的信息服务器！");
    case NetError::Timeout:
        return tr("同步信息超时！");
    case NetError::Cancelled:
        return tr("同步信息已经被取消！");
    default:
        return accountService ? tr("连接信息服务器失败！") : tr("同步失败！");
    }
}

/// One run: the events it reports and the outcome it builds.
class Run {
public:
    explicit Run(const SyncEvents &events) : m_events(events) {}

    void status(const QString &text)
    {
        m_outcome.status = text;
        if (m_events.status)
            m_events.status(text);
        // A new text is shown at once.
        m_lastCall.invalidate();
        working();
    }
    void working()
    {
        // The transfers report many times a second: a repaint now and then is enough.
        if (!m_events.working || (m_lastCall.isValid() && m_lastCall.elapsed() < 40))
            return;
        m_lastCall.start();
        m_events.working();
    }
    SyncOutcome fail(const QString &statusText, const QString &message)
    {
        status(statusText);
        static_cast<Outcome &>(m_outcome) = Outcome::refused(message);
        // Every failure says what failed and what became of the data.
        m_outcome.detail =
            (m_failure.isEmpty() ? (message.isEmpty() ? statusText : message) : m_failure) + QLatin1Char('\n') +
            (m_cancellable ? tr("本店的数据文件和服务器上的共享数据都没有改变。")
                           : tr("本店的数据文件已经收到了其他分店的数据，但服务器上的共享数据还没有更新，"
                                "请稍后再同步一次。"));
        return m_outcome;
    }
    SyncOutcome netFail(const NetResult &net, bool accountService)
    {
        if (net.error == NetError::Cancelled && cancelled())
            return stop(tr("同步已取消，数据没有改变。"));
        m_failure = (accountService ? tr("连接信息服务器失败：%1") : tr("与同步服务器交换文件失败：%1"))
                        .arg(net.message().isEmpty() ? statusOf(net, accountService) : net.message());
        // Too much data is the server's doing, not the clerk's connection.
        if (net.error == NetError::TooLarge)
            return fail(tr("同步失败！"), net.message());
        return fail(statusOf(net, accountService), networkAdvice());
    }
    /// The one running the exchange stopped it: no message box is due.
    SyncOutcome stop(const QString &statusText)
    {
        m_outcome.stopped = true;
        return fail(statusText, QString());
    }
    /// Progress of the FTP client: counts the bytes of the transfer under way.
    FtpClient::Progress transferProgress(qint64 *bytes)
    {
        return [this, bytes](qint64 done, qint64) {
            if (done > 0 && done != *bytes) {
                *bytes = done;
                if (m_events.transferred)
                    m_events.transferred(done);
            }
            return goOn();
        };
    }
    bool cancelled() const { return m_cancellable && m_events.cancelled && m_events.cancelled(); }
    /// What a step that may be cancelled reports as it goes: the window
    /// stays alive, and false once the run is cancelled.
    bool goOn()
    {
        working();
        return !cancelled();
    }
    /// Once the working file took the exchange, the merged copy must reach
    /// the server: from then on the run cannot be cancelled.
    void endCancelling()
    {
        m_cancellable = false;
        if (m_events.cancellable)
            m_events.cancellable(false);
    }
    void startTransfer(const QString &text)
    {
        status(text);
        if (m_events.transferred)
            m_events.transferred(0);
    }

    SyncOutcome &outcome() { return m_outcome; }

private:
    const SyncEvents &m_events;
    SyncOutcome m_outcome;
    QElapsedTimer m_lastCall;
    bool m_cancellable = true;
    QString m_failure; ///< what failed, when the message box says something more general
};

/// A shared copy for a server that has none: the working file's tables,
/// empty, so the exchange fills it with every shared row and nothing of
/// this branch's own (its settings, its log).
void makeFirstCopy(const QString &path)
{
    Database copy;
    // Every branch reads the copy, also one still on an earlier build: it
    // is written on the page size those builds read.
    copy.create(path, TDM::Password, Database::EarlierPageSize);
    Schema::createAll(copy);
    copy.close();
}

/// The engine ties the commits of the working file and the copy together
/// with a journal beside the working file; a run killed in that commit
/// leaves it. Once the working file is open and has no journal of its own,
/// nothing needs it any more.
void removeSuperJournals()
{
    const QFileInfo working(WorkingFile);
    if (WorkingFile.isEmpty() || QFileInfo::exists(WorkingFile + QStringLiteral("-journal")))
        return;
    const QDir folder = working.absoluteDir();
    for (const QString &name :
         folder.entryList({working.fileName() + QStringLiteral("-mj*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

void removeWorkFiles()
{
    for (const QString &f : {syncArchivePath(), syncCopyPath()}) {
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(f);
    }
}

} // namespace

qint64 sharedCopyLimit()
{
    constexpr qint64 AtLeast = qint64(1) << 30;
    const qint64 working = WorkingFile.isEmpty() ? 0 : QFileInfo(WorkingFile).size();
    return std::max(AtLeast, SharedCopyLimitFactor * working);
}

QString syncArchivePath()
{
    return dataFolder() + QStringLiteral("/Temp.zip");
}

QString syncCopyPath()
{
    return dataFolder() + QLatin1Char('/') + SyncEntryName;
}

SyncOutcome SyncWorkingFile(const SyncEvents &events)
{
    Run run(events);
    QString passport;
    try {
        passport = readPassport().trimmed();
    } catch (const EngineError &e) {
        return run.fail(tr("同步失败！"), e.message());
    }
    // The passport is also the archive's password: without one there is
    // neither an account nor a way to open the shared copy.
    if (passport.isEmpty())
        return run.fail(tr("没有网络通行证，同步已停止。"),
                        tr("本数据文件没有设置网络通行证，不能同步数据。请向软件供应商索取网络通行证。"));
    run.status(tr("正在连接信息服务器..."));
    const AccountAnswer answer = requestAccount(passport, MakerSite::timeoutMs(), [&run] { return run.goOn(); });
    if (!answer.net.ok())
        return run.netFail(answer.net, true);
    run.status(tr("成功连接信息服务器"));
    if (!answer.account)
        return run.fail(tr("信息服务器没有给出可用的同步帐号，同步已停止。"), QString());
    return synchroniseThrough(*answer.account, passport, events);
}

SyncOutcome synchroniseThrough(const SyncAccount &account, const QString &passport, const SyncEvents &events)
{
    Run run(events);
    TDM *dm = dataModule();
    if (!dm || !dm->DbBase)
        return run.fail(tr("同步失败！"), tr("没有打开数据文件。"));
    if (!QDir().mkpath(dataFolder()))
        return run.fail(tr("同步失败！"), tr("无法建立文件夹“%1”。").arg(QDir::toNativeSeparators(dataFolder())));
    const QString archive = syncArchivePath();
    const QString copy = syncCopyPath();
    SyncOutcome &outcome = run.outcome();

    run.status(tr("正在连接同步服务器..."));
    FtpClient ftp(account.ftp());
    ftp.setProgress(run.transferProgress(&outcome.bytesReceived));
    NetResult net = ftp.login();
    if (!net.ok())
        return run.netFail(net, false);
    const RemoteFile shared = ftp.exists(account.remotePath);
    if (!shared.ok())
        return run.netFail(shared, false);
    bool onServer = shared.found;
    const QString temporary = FtpClient::temporaryName(account.remotePath);
    bool waiting = false;
    if (!onServer) {
        const RemoteFile left = ftp.exists(temporary);
        if (!left.ok())
            return run.netFail(left, false);
        waiting = left.found;
    }

    // Work files a stopped or killed run left are removed, journals too: a
    // copy is never opened beside a journal of another run. One another
    // program is still writing stays, and this run waits for another day.
    removeStaleWorkFiles(dataFolder());
    removeStaleWorkFiles(syncBackupFolder());
    removeSuperJournals();
    removeWorkFiles();
    if (QFileInfo::exists(archive) || QFileInfo::exists(copy))
        return run.fail(tr("同步失败！"), tr("另一个程序正在同步数据，请稍后再试。"));
    // From here the work files are this run's: whatever happens, none stays.
    const struct Tidy {
        ~Tidy()
        {
            removeWorkFiles();
            removeSuperJournals();
        }
    } tidy;
    // A run that stopped between removing the old archive and renaming the
    // new one left the complete new archive under the temporary name; one
    // cut off while the first archive went up left a part of one, which is
    // no archive of the office and goes.
    if (waiting) {
        run.startTransfer(tr("开始同步服务器数据..."));
        net = ftp.download(temporary, archive, sharedCopyLimit());
        if (!net.ok())
            return run.netFail(net, false);
        const ZipResult whole = ZipArchive::extractEntry(archive, SyncEntryName, copy, passport, sharedCopyLimit(),
                                                         [&run](qint64, qint64) { return run.goOn(); });
        removeWorkFiles();
        if (whole.error == ZipError::Cancelled)
            return run.stop(tr("同步已取消，数据没有改变。"));
        if (whole.ok())
            net = ftp.rename(temporary, account.remotePath);
        else if (whole.error == ZipError::NotArchive || whole.error == ZipError::Damaged ||
                 whole.error == ZipError::NoEntry)
            net = ftp.remove(temporary);
        else
            return run.fail(tr("同步失败！"), whole.message());
        if (!net.ok())
            return run.netFail(net, false);
        onServer = whole.ok();
    }
    if (onServer) {
        run.startTransfer(tr("开始同步服务器数据..."));
        QElapsedTimer clock;
        clock.start();
        net = ftp.download(account.remotePath, archive, sharedCopyLimit());
        outcome.timings.transfer += clock.restart();
        if (!net.ok())
            return run.netFail(net, false);
        const ZipResult unzipped = ZipArchive::extractEntry(archive, SyncEntryName, copy, passport, sharedCopyLimit(),
                                                            [&run](qint64, qint64) { return run.goOn(); });
        if (unzipped.error == ZipError::Cancelled)
            return run.stop(tr("同步已取消，数据没有改变。"));
        // The clerk knows the passport and the shared data, not the work file's name.
        if (unzipped.error == ZipError::WrongPassword)
            return run.fail(tr("同步失败！"), tr("本店的网络通行证与服务器上的共享数据不符，不能打开共享数据。"));
        if (unzipped.error == ZipError::NotEncrypted)
            return run.fail(tr("同步失败！"), tr("服务器上的共享数据没有加密，可能不是本企业的数据，不能使用。"));
        outcome.timings.archive += clock.elapsed();
        if (!unzipped.ok())
            return run.fail(tr("同步失败！"), unzipped.message());
        if (const Outcome cleared = removeForeignJournal(copy); !cleared)
            return run.fail(tr("同步失败！"), cleared.message());
    } else {
        outcome.firstArchive = true;
        try {
            makeFirstCopy(copy);
        } catch (const EngineError &e) {
            QFile::remove(copy);
            return run.fail(tr("同步失败！"), e.message());
        }
    }

    run.status(tr("正在备份本店的数据文件..."));
    {
        QElapsedTimer clock;
        clock.start();
        const Result<QString> backup = keepSyncBackup([&run](int) { run.working(); });
        outcome.timings.backup = clock.elapsed();
        if (!backup)
            return run.fail(tr("同步失败！"), tr("同步前未能备份本店的数据文件：%1").arg(backup.message()));
        outcome.backupPath = *backup;
        if (run.cancelled())
            return run.stop(tr("同步已取消，数据没有改变。"));
    }

    run.status(tr("正在交换数据..."));
    // Every open result of the program closes with the connection: rows
    // renumbered or removed by the exchange are not shown as they were.
    dm->DbBase->close();
    SyncCallbacks callbacks;
    callbacks.progress = [&run] { run.working(); };
    callbacks.cancelled = [&run] { return run.cancelled(); };
    // A run nobody can be asked in does not delete a tenth of a register.
    callbacks.confirmDeletions = events.confirmDeletions
                                     ? events.confirmDeletions
                                     : std::function<bool(const QString &)>([](const QString &) { return false; });
    QElapsedTimer clock;
    clock.start();
    try {
        outcome.exchanged = synchronise(*dm->DbBase, copy, TDM::Password, callbacks);
        outcome.timings.exchange = clock.restart();
    } catch (const EngineError &e) {
        // Nothing is sent: the shared archive on the server stays as it was,
        // and the program goes on with the working file as it was.
        try {
            dm->DbBase->ensureOpen();
        } catch (const EngineError &again) {
            // The next statement of the program says what is wrong with it.
            logDroppedError(tr("同步失败后工作数据文件未能重新打开"), again);
        }
        if (e.code() == SyncStoppedCode)
            return run.stop(e.message());
        return run.fail(tr("同步失败！"), e.message());
    }
    run.endCancelling();

    if (!outcome.exchanged.sharedChanged) {
        // The copy on the server already holds everything: nothing to send.
        ftp.disconnect();
        removeWorkFiles();
        run.status(tr("同步信息成功！"));
        return outcome;
    }
    // A data file's pages are encrypted and do not shrink: compressing them
    // would only cost time at both ends.
    clock.restart();
    const ZipResult packed = ZipArchive::replaceEntry(archive, SyncEntryName, copy, passport,
                                                      ZipArchive::Packing::Store, [&run](qint64, qint64) {
                                                          run.working();
                                                          return true;
                                                      });
    outcome.timings.archive += clock.restart();
    if (!packed.ok())
        return run.fail(tr("同步失败！"), packed.message());
    run.startTransfer(tr("开始同步服务器数据..."));
    ftp.setProgress(run.transferProgress(&outcome.bytesSent));
    net = ftp.replace(archive, account.remotePath);
    outcome.timings.transfer += clock.elapsed();
    if (!net.ok())
        return run.netFail(net, false);
    ftp.disconnect();
    removeWorkFiles();
    run.status(tr("同步信息成功！"));
    return outcome;
}

} // namespace brel
