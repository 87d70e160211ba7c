/*
 * Fetches the server's version file over HTTP and compares its body with the version recorded in
 * the working data file; it also gives the maker site's download and home page addresses.
 * askLatestVersion reads the local version first, then blocks on the request under a wait cursor,
 * and passes the body as UTF-8 text to compareVersions.
 */
#include "online/VersionCheck.h"

#include "components/HttpClient.h"
#include "datastore/DataModule.h"
#include "datastore/LongWork.h"
#include "online/MakerSite.h"

#include <QDesktopServices>

namespace brel {

namespace {

QString withoutTrailingBreaks(QString text)
{
    // Carriage returns and line feeds are chopped one at a time, so "Build1.06\r\n" becomes
    // "Build1.06".
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

VersionVerdict compareVersions(const QString &local, const QString &remoteBody)
{
    const QString remote = withoutTrailingBreaks(remoteBody);
    // Only an exact match is UpToDate; any other text counts as Newer, and its number is whatever
    // follows the first five characters.
    if (remote == local)
        return {VersionVerdict::UpToDate, {}};
    // "Build" goes; the rest is the number.
    return {VersionVerdict::Newer, remote.mid(5)};
}

QString localVersion()
{
    TDM *dm = dataModule();
    if (!dm)
        return {};
    return dm->GetValue(Sql(QStringLiteral("SELECT BBH FROM TbVersion")), QStringLiteral("BBH"));
}

VersionVerdict askLatestVersion()
{
    const QString local = localVersion();
    HttpReply reply;
    {
        // The wait cursor for as long as the blocking request runs.
        BusyCursor busy;
        reply = httpGet(MakerSite::page(VersionFilePath), MakerSite::timeoutMs());
    }
    // A failed request gives the default verdict: Offline with an empty number.
    if (!reply.ok())
        return {};
    return compareVersions(local, QString::fromUtf8(reply.body));
}

QUrl downloadPage()
{
    return MakerSite::page(DownloadPagePath);
}

void openHomePage()
{
    QDesktopServices::openUrl(MakerSite::page(QStringLiteral("/")));
}

} // namespace brel
