#pragma once

#include "base/Outcome.h"
#include "datastore/Replica.h"
#include "online/AccountRequest.h"

#include <QString>
#include <functional>

namespace brel {

/// What the window running a synchronisation hears while it runs. Every
/// member may be left unset.
struct SyncEvents {
    /// A new text for the status line.
    std::function<void(const QString &text)> status;
    /// Bytes moved so far by the transfer under way (0 when one starts).
    std::function<void(qint64 bytes)> transferred;
    /// Called now and then while the run waits or works, so a window can
    /// repaint; it must not use the working file.
    std::function<void()> working;
    /// Polled as often: true stops the run at the next safe point, the
    /// working file and the server's archive as they were.
    std::function<bool()> cancelled;
    /// Called with false once the run can no longer be cancelled (the
    /// working file took the exchange; the merged copy is on its way).
    std::function<void(bool)> cancellable;
    /// The exchange would delete more than a tenth of a register: the
    /// Chinese question; false stops the run with nothing changed. Unset,
    /// such a run stops.
    std::function<bool(const QString &question)> confirmDeletions;
};

/// Where the time of a run went, in milliseconds.
struct SyncTimings {
    qint64 transfer = 0; ///< downloading and uploading the archive
    qint64 archive = 0;  ///< unpacking and packing it (its encryption)
    qint64 backup = 0;   ///< the copy of the working file before the exchange
    qint64 exchange = 0; ///< the exchange of rows
};

/// How a synchronisation ended: done, or refused with the text of a message
/// box after a failure (empty when none is due: a stop, or a failure the
/// status line says).
struct SyncOutcome : Outcome {
    QString status; ///< the last text of the status line
    /// After a failure or a stop: what failed and what became of the data.
    QString detail;
    SyncResult exchanged;
    /// The server held no shared archive yet: this file's copy became it.
    bool firstArchive = false;
    /// The run was stopped by the one running it (cancel, or deletions refused).
    bool stopped = false;
    /// The copy of the working file taken before the exchange; empty when none was taken.
    QString backupPath;
    SyncTimings timings;
    qint64 bytesReceived = 0;
    qint64 bytesSent = 0;
};

/// The local work files, in the program's Data folder.
QString syncArchivePath();
QString syncCopyPath();
/// The shared archive and the copy in it may each be this many times the
/// working file, and at least 1 GiB: a copy much larger than the branch's
/// own file is not a copy of the office's data, and a server that sends
/// without end must not fill the disk.
inline constexpr qint64 SharedCopyLimitFactor = 4;
qint64 sharedCopyLimit();
/// The name of the only entry of the shared archive.
inline const QString SyncEntryName = QStringLiteral("Temp.mdb");

/// Synchronises the working data file with the shared archive of the
/// brokerage: the account comes from the account service for the file's
/// network passport; then synchroniseThrough.
SyncOutcome SyncWorkingFile(const SyncEvents &events = {});

/// Synchronises the working data file with the shared archive of account:
/// fetch it (completing a replace an earlier run left half done), open it
/// with passport, exchange the changes of both sides, pack and put it back
/// so that a complete archive stands on the server at every moment. A
/// server without an archive receives one made from the working file. The
/// first failure ends the run: after a failed exchange nothing is sent and
/// the working file is as it was. The work files are removed after a
/// successful run.
SyncOutcome synchroniseThrough(const SyncAccount &account, const QString &passport, const SyncEvents &events = {});

} // namespace brel
