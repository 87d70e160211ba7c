#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

struct sqlite3;

namespace brel {

class Database;
class EngineError;

/// Shows the busy cursor for as long as it lives, on every way out.
/// Nests: each guard restores exactly what it set.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_set = false;
};

/// What the window layer shows while a statement runs long: a progress
/// window with 取消. Installed once by the program's wiring; without one,
/// long work shows the busy cursor only.
class BusySign {
public:
    virtual ~BusySign() = default;
    /// The window appears, saying text.
    virtual void appear(const QString &text) = 0;
    /// The window, already shown, says how far the work has come.
    virtual void say(const QString &text) { Q_UNUSED(text) }
    /// Lets the window paint and take the clerk's click, nothing else;
    /// true once 取消 was pressed.
    virtual bool poll() = 0;
    virtual void disappear() = 0;
};

/// A user action that may run long on a large file (a sort, 末条, a filter
/// list, a search, statistics, an export): the busy cursor at once and,
/// past SignDelayMs, the progress window, whose 取消 stops the running
/// statement (the engine then fails with "操作已被取消。").
///
/// Why a progress handler on the one connection rather than a worker
/// thread with a second connection: the long statements are the data
/// set's own page reads, its count and the exports' reads, all made on the
/// main connection deep inside the data set; moving them to another
/// connection would mean a second data set for every window, and reads
/// inside an open transaction would not see its rows. The price is that
/// the progress window is served from inside the engine's call: while it
/// is, no code may touch that connection (holds() is true and the engine
/// refuses), the window layer lets only the progress window paint and take
/// input, and timers wait. A statement that writes is never interrupted
/// (that would roll back the clerk's transaction); 取消 then waits for it.
///
/// Nested works on the same connection share the outer one's window.
class LongWork {
public:
    explicit LongWork(Database *db, const QString &text = {});
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    /// True once 取消 stopped this work.
    bool cancelled() const { return m_cancelled; }
    /// True for the failure of a statement stopped by 取消: not an error to report.
    static bool isCancel(const EngineError &error);

    /// Installs the window layer's sign (nullptr = none); returns the previous one.
    static BusySign *setSign(BusySign *sign);
    static BusySign *sign();
    /// True while the progress window is being served from inside a
    /// statement on handle: the connection must not be used meanwhile.
    static bool holds(const sqlite3 *handle);
    /// holds() for db's connection.
    static bool isServing(const Database *db);

    static constexpr int SignDelayMs = 1000;
    static constexpr int PollMs = 40;

private:
    static int onProgress(void *self);
    int progress();
    bool onlyReading() const;

    BusyCursor m_cursor;
    QPointer<Database> m_db;
    sqlite3 *m_handle = nullptr;
    QString m_text;
    QElapsedTimer m_clock;
    qint64 m_lastPoll = 0;
    bool m_outer = false;
    bool m_shown = false;
    bool m_inEvents = false;
    bool m_cancelled = false;
};

} // namespace brel
