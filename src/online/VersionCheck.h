#pragma once

#include <QString>
#include <QUrl>

namespace brel {

/// Where the version file and the download page lie on the maker's server.
inline const QString VersionFilePath = QStringLiteral("/chs/data/Brelvanto.txt");
inline const QString DownloadPagePath = QStringLiteral("/chs/download.htm");

/// What the comparison of the local version with the server's says.
struct VersionVerdict {
    enum State { Offline, UpToDate, Newer };
    State state = Offline;
    /// The server's version number ("1.06" of "Build1.06") when newer.
    QString number;
};

/// Compares the local version text with the body of the server's version
/// file. Line breaks at the end of the body do not count: a file saved with
/// one holds the same version.
VersionVerdict compareVersions(const QString &local, const QString &remoteBody);

/// The version the working data file records (first BBH of TbVersion;
/// empty without a row). Engine errors pass on.
QString localVersion();

/// Asks the server for the newest version and compares it with the working
/// file's; Offline when the server did not answer.
VersionVerdict askLatestVersion();
/// The download page of the maker's server.
QUrl downloadPage();
/// Maker's home page: the root of its server, in the default browser.
void openHomePage();

} // namespace brel
