#include "components/SettingsStore.h"

#include <QFile>

namespace brel {

namespace {

/// A settings file an earlier build left readable by others becomes the
/// user's alone; new ones are so from the program's file mode mask.
std::unique_ptr<QSettings> keptPrivate(std::unique_ptr<QSettings> settings)
{
    const QString file = settings->fileName();
    constexpr QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (QFile::exists(file) && (QFile::permissions(file) & others))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return settings;
}

} // namespace

std::unique_ptr<QSettings> openSettings()
{
    const QString file = qEnvironmentVariable("BRELVANTO_SETTINGS");
    if (!file.isEmpty())
        return keptPrivate(std::make_unique<QSettings>(file, QSettings::IniFormat));
    return keptPrivate(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                   QStringLiteral("Quorvane"), QStringLiteral("Brelvanto")));
}

QString settingsKey(const QString &name)
{
    return SettingsRoot + QLatin1Char('/') + name;
}

} // namespace brel
