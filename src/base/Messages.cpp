/*
 * Routes every message to the installed handler or, without one, to stderr, and builds the box
 * types on top of show. The shortcuts fix the icon and buttons and turn the answer into a bool.
 * errorLater queues one error box on the application's event loop and drops further errors until
 * that box is shown.
 */
#include "base/Messages.h"

#include <QCoreApplication>
#include <cstdio>
#include <utility>

namespace brel::Messages {

namespace {
Handler *g_handler = nullptr;
bool g_errorQueued = false;

// Without a window layer (command-line tools) a message goes to stderr and
// questions take their safe answer.
Answer consoleShow(const Message &m)
{
    std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    // The fallback gives the cancelling or negative answer: Ok only for an OK-only box, otherwise
    // Cancel or No.
    switch (m.buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return Answer::Cancel;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::YesNoCancel:
        return Answer::Cancel;
    }
    return Answer::Ok;
}
} // namespace

Handler *setHandler(Handler *h)
{
    return std::exchange(g_handler, h);
}

Handler *handler()
{
    return g_handler;
}

Answer show(const Message &message)
{
    return g_handler ? g_handler->show(message) : consoleShow(message);
}

void information(const QString &text, const QString &caption)
{
    show({Icon::Information, Buttons::Ok, text, caption});
}

void warning(const QString &text, const QString &caption)
{
    show({Icon::Warning, Buttons::Ok, text, caption});
}

void error(const QString &text, const QString &caption)
{
    show({Icon::Error, Buttons::Ok, text, caption});
}

bool check(const Outcome &outcome)
{
    // A refusal with an empty message is a stop the user asked for, so it returns false without a
    // box.
    if (!outcome.ok() && !outcome.message().isEmpty())
        error(outcome.message());
    return outcome.ok();
}

void errorLater(const QString &text)
{
    if (g_errorQueued)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        error(text);
        return;
    }
    // The flag is set before queuing and cleared inside the lambda before error runs, so an error
    // raised while that box is open queues a new one.
    g_errorQueued = true;
    QMetaObject::invokeMethod(
        app,
        [text] {
            g_errorQueued = false;
            error(text);
        },
        Qt::QueuedConnection);
}

bool confirm(const QString &text, Icon icon, const QString &caption)
{
    return show({icon, Buttons::OkCancel, text, caption}) == Answer::Ok;
}

bool askYesNo(const QString &text, Icon icon, const QString &caption)
{
    return show({icon, Buttons::YesNo, text, caption}) == Answer::Yes;
}

Answer askYesNoCancel(const QString &text, Icon icon, const QString &caption)
{
    return show({icon, Buttons::YesNoCancel, text, caption});
}

} // namespace brel::Messages
