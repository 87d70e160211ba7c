#include "datastore/LongWork.h"

#include "datastore/Engine.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>

#include <exception>

#include <sqlite3.h>

namespace brel {

namespace {

// Virtual machine steps between two looks at the clock: a look costs far
// less than the steps, and a thousand steps take well under a millisecond.
constexpr int StepsPerLook = 1000;

BusySign *s_sign = nullptr;
// The outer work of each connection that runs one.
QHash<const sqlite3 *, LongWork *> &running()
{
    static QHash<const sqlite3 *, LongWork *> works;
    return works;
}
// Connections whose progress window is being served right now.
QHash<const sqlite3 *, int> &serving()
{
    static QHash<const sqlite3 *, int> handles;
    return handles;
}

QString defaultText()
{
    return QCoreApplication::translate("LongWork", "正在读取数据，请稍候…");
}

} // namespace

// ------------------------------------------------------------- BusyCursor

BusyCursor::BusyCursor()
{
    // Only a GUI application has a cursor (the command-line tools run the same code).
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

BusyCursor::~BusyCursor()
{
    if (m_set && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

// --------------------------------------------------------------- LongWork

LongWork::LongWork(Database *db, const QString &text) : m_db(db), m_text(text.isEmpty() ? defaultText() : text)
{
    m_clock.start();
    m_handle = db ? db->handle() : nullptr;
    if (!m_handle || running().contains(m_handle))
        return;
    m_outer = true;
    running().insert(m_handle, this);
    sqlite3_progress_handler(m_handle, StepsPerLook, &LongWork::onProgress, this);
}

LongWork::~LongWork()
{
    if (!m_outer)
        return;
    running().remove(m_handle);
    // The connection may have been closed (and its handle freed) meanwhile.
    if (m_db && m_db->handle() == m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    if (m_shown && s_sign)
        s_sign->disappear();
}

BusySign *LongWork::setSign(BusySign *sign)
{
    BusySign *previous = s_sign;
    s_sign = sign;
    return previous;
}

BusySign *LongWork::sign()
{
    return s_sign;
}

bool LongWork::isCancel(const EngineError &error)
{
    return error.code() == SQLITE_INTERRUPT;
}

bool LongWork::holds(const sqlite3 *handle)
{
    return handle && serving().value(handle, 0) > 0;
}

bool LongWork::isServing(const Database *db)
{
    return !serving().isEmpty() && db && holds(db->handle());
}

int LongWork::onProgress(void *self)
{
    return static_cast<LongWork *>(self)->progress();
}

int LongWork::progress()
{
    if (m_cancelled)
        return 1;
    if (m_inEvents || !s_sign)
        return 0;
    const qint64 ms = m_clock.elapsed();
    if (!m_shown && ms < SignDelayMs)
        return 0;
    if (m_shown && ms - m_lastPoll < PollMs)
        return 0;
    m_lastPoll = ms;
    m_inEvents = true;
    ++serving()[m_handle];
    bool cancel = false;
    // Called from inside the engine: nothing may unwind through it.
    try {
        if (!m_shown) {
            m_shown = true;
            s_sign->appear(m_text);
        } else {
            cancel = s_sign->poll();
        }
    } catch (const std::exception &e) {
        // The connection cannot take a log entry now: the warning is all there is.
        qWarning("long work: an event handler failed while the progress window was up: %s", e.what());
    } catch (...) {
        qWarning("long work: an event handler failed while the progress window was up");
    }
    if (--serving()[m_handle] == 0)
        serving().remove(m_handle);
    m_inEvents = false;
    // The answer is given in this same call, so a click cannot arrive after
    // the statement ended and stop the next one by mistake.
    if (cancel && onlyReading()) {
        m_cancelled = true;
        return 1;
    }
    return 0;
}

bool LongWork::onlyReading() const
{
    for (sqlite3_stmt *st = sqlite3_next_stmt(m_handle, nullptr); st; st = sqlite3_next_stmt(m_handle, st)) {
        if (sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st))
            return false;
    }
    return true;
}

} // namespace brel
