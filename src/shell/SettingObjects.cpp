/*
 * Wraps the settings store behind TSettings, whose every read or write opens a fresh QSettings
 * through open(); the store closes when the unique_ptr goes out of scope. Without an INI path the
 * store comes from openSettings; with one, it is that INI file. The global Settings points at the
 * first instance made and is cleared when that instance is destroyed.
 */
#include "shell/SettingObjects.h"

#include "components/SettingsStore.h"

#include <QSettings>

namespace brel {

TSettings *Settings = nullptr;

TSettings::TSettings()
{
    // A later instance never takes over. Once the first instance is destroyed, Settings stays null
    // even if others remain.
    if (!Settings)
        Settings = this;
}

TSettings::TSettings(const QString &iniFile) : m_iniFile(iniFile)
{
    if (!Settings)
        Settings = this;
}

TSettings::~TSettings()
{
    if (Settings == this)
        Settings = nullptr;
}

std::unique_ptr<QSettings> TSettings::open() const
{
    if (m_iniFile.isEmpty())
        return openSettings();
    return std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
}

QString TSettings::fileName() const
{
    return open()->fileName();
}

QString TSettings::ReadDefaultDb() const
{
    // Reading creates nothing; a store that cannot be read gives empty text.
    return readSetting(Setting::DefaultDb, *open()).toString();
}

void TSettings::WriteDefaultDb(const QString &path)
{
    writeSetting(Setting::DefaultDb, path, *open());
}

int TSettings::ReadBeginer()
{
    auto store = open();
    const QString key = settingsKey(settingName(Setting::Beginer));
    bool ok = false;
    // The text is trimmed before parsing, so " 1 " counts as 1. Anything else, including a missing
    // key, falls through to the repair below.
    const int value = store->value(key).toString().trimmed().toInt(&ok);
    if (ok)
        return value;
    writeSetting(Setting::Beginer, settingDefault(Setting::Beginer), *store);
    // sync writes the default out before it is read back, so the returned value is what the store
    // now holds.
    store->sync();
    return store->value(key).toInt();
}

void TSettings::WriteBeginer(int value)
{
    writeSetting(Setting::Beginer, value, *open());
}

QVariant TSettings::value(Setting setting) const
{
    return readSetting(setting, *open());
}

void TSettings::setValue(Setting setting, const QVariant &value)
{
    writeSetting(setting, value, *open());
}

void TSettings::SetDateFormat()
{
}

} // namespace brel
