#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace brel {

/// Root of every key the program stores ("\Software\Quorvane\Brelvanto\").
inline const QString SettingsRoot = QStringLiteral("Software/Quorvane/Brelvanto");

/// The program's settings store: the INI file named by BRELVANTO_SETTINGS
/// when that is set (tests, portable installs), else the user's
/// Quorvane/Brelvanto.ini.
std::unique_ptr<QSettings> openSettings();

/// SettingsRoot + "/" + name, e.g. settingsKey("dgLog").
QString settingsKey(const QString &name);

/// Every value the program keeps in the store besides the grids' layouts
/// (those are kept under each grid's name).
enum class Setting {
    DefaultDb,    ///< the working data file of the previous run
    Beginer,      ///< 1 once the login dialog has been shown on this machine
    WebServer,    ///< the maker's server (version check, account service)
    HttpTimeout,  ///< milliseconds a request to that server may take
    FtpPassive,   ///< 1 or true: passive FTP transfers
    BackupFolder, ///< where the automatic copies go; a relative folder is below the program folder
    BackupAtExit, ///< true: an automatic copy also when the program ends
    BackupDaily,  ///< how many daily automatic copies are kept (the administrator's)
    BackupWeekly, ///< how many weekly automatic copies are kept beyond those
    BackupDay,    ///< yyyy-MM-dd of the last automatic copy at the start of a day
    BackupNote    ///< why the last automatic copy failed, said at the next login
};

/// The setting's name below SettingsRoot, e.g. "DefaultDb".
QString settingName(Setting setting);
/// What a missing or blank value stands for.
QVariant settingDefault(Setting setting);
/// The stored value of setting in store, or its default when missing or blank.
QVariant readSetting(Setting setting, const QSettings &store);
/// The same in the program's store.
QVariant readSetting(Setting setting);
void writeSetting(Setting setting, const QVariant &value, QSettings &store);

} // namespace brel
