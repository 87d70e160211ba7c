/*
 * Opens the program's INI settings store, either the file named by an environment variable or the
 * per-user file, and strips group and other permissions from an existing file. Each Setting maps
 * to a key name and a default through a table indexed by the enum's value. Reads fall back to the
 * default when the stored value is missing or blank; writes store the value as given.
 */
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
    // This acts only on an existing file that has at least one group or other bit set. The new
    // mode is owner read and write alone, so any owner execute bit is dropped too.
    if (QFile::exists(file) && (QFile::permissions(file) & others))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return settings;
}

} // namespace

std::unique_ptr<QSettings> openSettings()
{
    // A non-empty variable replaces the per-user file entirely.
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

namespace {

struct SettingDef {
    Setting setting;
    const char *name;
    QVariant defaultValue;
};

// Rows must follow the enum's declaration order, because the lookup indexes by int(setting). The
// assertion checks this only in debug builds.
const SettingDef &definition(Setting setting)
{
    static const SettingDef table[] = {
        {Setting::DefaultDb, "DefaultDb", QString()},
        {Setting::Beginer, "Beginer", 0},
        {Setting::WebServer, "WebServer", QStringLiteral("http://www.quorvane.com")},
        {Setting::HttpTimeout, "HttpTimeout", 10000},
        {Setting::FtpPassive, "FtpPassive", false},
        {Setting::BackupFolder, "BackupFolder", QStringLiteral("Data/Backup")},
        {Setting::BackupAtExit, "BackupAtExit", false},
        {Setting::BackupDaily, "BackupDaily", 7},
        {Setting::BackupWeekly, "BackupWeekly", 4},
        {Setting::BackupDay, "BackupDay", QString()},
        {Setting::BackupNote, "BackupNote", QString()},
    };
    Q_ASSERT(table[int(setting)].setting == setting);
    return table[int(setting)];
}

} // namespace

QString settingName(Setting setting)
{
    return QString::fromLatin1(definition(setting).name);
}

QVariant settingDefault(Setting setting)
{
    return definition(setting).defaultValue;
}

QVariant readSetting(Setting setting, const QSettings &store)
{
    const QVariant value = store.value(settingsKey(settingName(setting)));
    // Blank means the value's text trimmed is empty, so "  " stored for HttpTimeout reads as
    // 10000.
    if (!value.isValid() || value.toString().trimmed().isEmpty())
        return settingDefault(setting);
    return value;
}

QVariant readSetting(Setting setting)
{
    // Opens a new store for each call and drops it on return.
    return readSetting(setting, *openSettings());
}

void writeSetting(Setting setting, const QVariant &value, QSettings &store)
{
    // Blank values are written as they are, and readSetting later turns them into the default.
    store.setValue(settingsKey(settingName(setting)), value);
}

} // namespace brel
