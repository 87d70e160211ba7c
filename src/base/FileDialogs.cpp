#include "base/FileDialogs.h"

#include <utility>

namespace brel::FileDialogs {

namespace {
Handler *g_handler = nullptr;

/// The shortcuts' dialog: the chosen file, or an empty text when cancelled.
QString chosenFile(Kind kind, const QString &caption, const QString &fileName, const QStringList &filters,
                   const QString &defaultSuffix)
{
    Request r;
    r.kind = kind;
    r.caption = caption;
    r.fileName = fileName;
    r.filters = filters;
    r.defaultSuffix = defaultSuffix;
    const Result res = ask(r);
    return res.accepted ? res.fileName : QString();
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

Result ask(const Request &request)
{
    // Without a window layer there is nobody to ask: the action is cancelled.
    return g_handler ? g_handler->ask(request) : Result{};
}

QString getOpenFileName(const QString &caption, const QString &folder, const QStringList &filters)
{
    return chosenFile(Kind::Open, caption, folder, filters, {});
}

QString getSaveFileName(const QString &caption, const QString &proposed, const QStringList &filters,
                        const QString &defaultSuffix)
{
    return chosenFile(Kind::Save, caption, proposed, filters, defaultSuffix);
}

} // namespace brel::FileDialogs
