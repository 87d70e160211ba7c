/*
 * Turns the verdict of askLatestVersion into one message box: connection advice when offline, a
 * notice when up to date, or a question whose yes opens the download page in the default browser.
 */
#include "online/VersionCommand.h"

#include "base/Messages.h"
#include "online/VersionCheck.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace brel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("brel::VersionCheck", text);
}

} // namespace

void checkLatestVersion()
{
    const VersionVerdict verdict = askLatestVersion();
    switch (verdict.state) {
    case VersionVerdict::Offline:
        Messages::information(tr("请检查您的电脑是否已经上网，然后再使用此功能。"));
        return;
    case VersionVerdict::UpToDate:
        Messages::information(tr("您已经使用的是最新版软件。"));
        return;
    case VersionVerdict::Newer:
        // Declining the question just returns, with nothing opened.
        if (Messages::confirm(tr("目前软件的最新版为%1，现在是否立即下载？").arg(verdict.number),
                              Messages::Icon::Information))
            QDesktopServices::openUrl(downloadPage());
        return;
    }
}

} // namespace brel
