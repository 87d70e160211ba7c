/*
 * Resolves the server address and the HTTP timeout from the environment and the settings.
 */
#include "online/MakerSite.h"

#include "components/SettingsStore.h"

namespace brel::MakerSite {

QString address()
{
    QString base = qEnvironmentVariable(AddressVariable).trimmed();
    if (base.isEmpty())
        base = readSetting(Setting::WebServer).toString().trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QUrl page(const QString &path)
{
    return QUrl(address() + path);
}

int timeoutMs()
{
    bool ok = false;
    const int ms = readSetting(Setting::HttpTimeout).toString().trimmed().toInt(&ok);
    // A value such as "abc", "0" or "-5" falls back to the setting's default.
    return ok && ms > 0 ? ms : settingDefault(Setting::HttpTimeout).toInt();
}

} // namespace brel::MakerSite
