// Runs one synchronisation of a working data file as the program runs it,
// so a test can kill it with SIGKILL at an exact step:
//   brelvanto-syncrunner <program folder> <data file> <settings file> [options]
// Each status text goes to standard output as "STATUS <text>", flushed; the
// end as "OUTCOME ok=<0|1> stopped=<0|1> status=<text>" (exit 0 when ok,
// 1 when not, 2 on bad arguments). The account service comes from the
// maker-site variable of the environment.
//
// Without options the run goes to its end. With --after TEXT the runner
// stops dead (prints "STOPPED", then sleeps until killed) at a point after
// the --nth (default 1) status TEXT:
//   --at status        right after that status (the default)
//   --at working       at the --count-th (default 1) call of the working event
//   --at poll          at the --count-th poll of the cancelled event
//   --at transferred   at the first report of bytes moved by a transfer while
//                      it is under way: some bytes moved, fewer than the
//                      local archive holds when there is one
//   --at super-journal at the first flush to the disk of the engine's journal
//                      that ties the commits of the working file and the
//                      shared copy together ("<working file>-mj...")
//   --when-missing P   at the first working call while file P does not exist
// --slow MS makes every working call after TEXT take MS milliseconds, so that
// each progress report of a transfer or a copy reaches the runner (the run
// passes them on only every so often); --slow-after-sent MS does so only once
// a transfer after TEXT reported the whole local archive sent.

#include "datastore/DataModule.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "online/SyncWorkingFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void stopDead()
{
    say(QStringLiteral("STOPPED"));
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

struct StopPoint {
    QString after;
    int nth = 1;
    QString at = QStringLiteral("status");
    int count = 1;
    QString missing;
    int slowMs = 0;
    bool slowAfterSent = false;
    bool sentAll = false;

    int seen = 0;  ///< occurrences of after so far
    int calls = 0; ///< working calls or polls since the point was passed
    bool passed() const { return !after.isEmpty() && seen >= nth; }
};

/// Set while a flush of the super-journal is to stop the runner.
bool g_stopAtSuperJournal = false;

/// The engine flushes its files through these; the runner's own take their
/// place for the engine's library too.
void beforeFlush(int fd)
{
    if (!g_stopAtSuperJournal)
        return;
    char target[4096];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target - 1);
    if (n <= 0)
        return;
    const QString path = QFile::decodeName(QByteArray(target, int(n)));
    static const QRegularExpression superJournal(QStringLiteral("-mj[0-9A-Fa-f]{8,9}$"));
    if (superJournal.match(path).hasMatch())
        stopDead();
}

} // namespace

extern "C" int fsync(int fd)
{
    beforeFlush(fd);
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    beforeFlush(fd);
    return int(::syscall(SYS_fdatasync, fd));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("usage: brelvanto-syncrunner <program folder> <data file> <settings file> [options]\n", stderr);
        return 2;
    }
    StopPoint stop;
    for (int i = 4; i + 1 < args.size(); i += 2) {
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == QLatin1String("--after"))
            stop.after = value;
        else if (name == QLatin1String("--nth"))
            stop.nth = value.toInt();
        else if (name == QLatin1String("--at"))
            stop.at = value;
        else if (name == QLatin1String("--count"))
            stop.count = value.toInt();
        else if (name == QLatin1String("--when-missing"))
            stop.missing = value;
        else if (name == QLatin1String("--slow"))
            stop.slowMs = value.toInt();
        else if (name == QLatin1String("--slow-after-sent")) {
            stop.slowMs = value.toInt();
            stop.slowAfterSent = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(name));
            return 2;
        }
    }
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(args.at(3)));
    brel::AppDir = args.at(1);

    brel::TDM dm;
    try {
        dm.DbBase->open(args.at(2), brel::TDM::Password);
    } catch (const brel::EngineError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 2;
    }
    brel::WorkingFile = args.at(2);

    brel::SyncEvents events;
    events.status = [&stop](const QString &text) {
        say(QStringLiteral("STATUS ") + text);
        if (text == stop.after && ++stop.seen == stop.nth && stop.at == QLatin1String("status") &&
            stop.missing.isEmpty())
            stopDead();
        if (stop.passed() && stop.at == QLatin1String("super-journal"))
            g_stopAtSuperJournal = true;
    };
    events.working = [&stop] {
        if (!stop.passed())
            return;
        if (stop.slowMs > 0 && (!stop.slowAfterSent || stop.sentAll))
            std::this_thread::sleep_for(std::chrono::milliseconds(stop.slowMs));
        if (!stop.missing.isEmpty() && !QFileInfo::exists(stop.missing))
            stopDead();
        if (stop.at == QLatin1String("working") && ++stop.calls == stop.count)
            stopDead();
    };
    events.transferred = [&stop](qint64 bytes) {
        if (!stop.passed() || bytes <= 0)
            return;
        // A download goes to a file of its own until it is complete: no local archive then.
        const QFileInfo archive(brel::syncArchivePath());
        if (stop.at == QLatin1String("transferred") && (!archive.exists() || bytes < archive.size()))
            stopDead();
        if (archive.exists() && bytes == archive.size()) {
            stop.sentAll = true;
            // The working call that follows then gets through, and slows the next.
            if (stop.slowAfterSent)
                std::this_thread::sleep_for(std::chrono::milliseconds(stop.slowMs));
        }
    };
    events.cancelled = [&stop] {
        if (stop.passed() && stop.at == QLatin1String("poll") && ++stop.calls == stop.count)
            stopDead();
        return false;
    };
    // Branches in a test delete few rows of few.
    events.confirmDeletions = [](const QString &) { return true; };

    const brel::SyncOutcome outcome = brel::SyncWorkingFile(events);
    say(QStringLiteral("OUTCOME ok=%1 stopped=%2 status=%3")
            .arg(int(outcome.ok()))
            .arg(int(outcome.stopped))
            .arg(outcome.status));
    if (!outcome.ok() && !outcome.message().isEmpty())
        say(QStringLiteral("MESSAGE ") + outcome.message() + QLatin1Char(' ') + outcome.detail);
    dm.DbBase->close();
    return outcome.ok() ? 0 : 1;
}
