/*
 * Runs the FTP server and the account service as two PythonServer scripts under one root folder,
 * and steers them through files. The reply file holds the service's answer, and empty flag files
 * in the control folder tell the FTP server when to drop. start must come first, because every
 * path derives from m_root and the default reply needs the FTP server's port.
 */
#include "support/SyncServers.h"

#include "online/MakerSite.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace brel::test {

bool SyncServers::start(const QString &root)
{
    m_root = root;
    // Both folders exist before the scripts start, since the FTP script is handed the FTP root and
    // the control folder as arguments.
    QDir(root).mkpath(QStringLiteral("ftp/share"));
    QDir(root).mkpath(QStringLiteral("control"));
    // When the FTP server fails to start, false comes back before the service is started.
    if (!m_ftp.start(FtpServerScript, {ftpRoot(), FtpUser, FtpPassword, controlFolder()}))
        return false;
    if (!m_service.start(HttpReplyScript, {replyFile(), root + QStringLiteral("/requests")}))
        return false;
    // The address variable is set before the first reply is written, so the program finds this
    // service. The reply then carries the default password and remote path.
    pointAtService();
    replyAccount();
    return true;
}

void SyncServers::stop()
{
    m_ftp.stop();
    m_service.stop();
    qunsetenv(MakerSite::AddressVariable);
}

void SyncServers::pointAtService()
{
    qputenv(MakerSite::AddressVariable, m_service.base().toUtf8());
}

void SyncServers::reply(const QByteArray &body)
{
    QFile f(replyFile());
    if (f.open(QIODevice::WriteOnly))
        f.write(body);
}

void SyncServers::replyAccount(const QString &password, const QString &remote)
{
    reply(QStringLiteral("127.0.0.1:%1,%2,%3,%4").arg(m_ftp.port()).arg(FtpUser, password, remote).toUtf8());
}

void SyncServers::dropOn(const QString &command, bool drop)
{
    const QString flag = controlFolder() + QStringLiteral("/drop-on-") + command;
    if (drop) {
        // An empty file is enough: its presence as drop-on-COMMAND is the flag, and drop false
        // deletes it again.
        QFile f(flag);
        f.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(flag);
    }
}

QStringList SyncServers::remoteFiles() const
{
    QStringList out;
    const QDir share(ftpRoot() + QStringLiteral("/share"));
    // Only plain files directly inside share are listed, sorted by name, each prefixed "/share/"
    // to read as a remote path.
    for (const QString &name : share.entryList(QDir::Files, QDir::Name))
        out << QStringLiteral("/share/") + name;
    return out;
}

QString SyncServers::unzipArchive(const QString &remote, const QString &password, const QString &folder) const
{
    QDir().mkpath(folder);
    QProcess unzip;
    unzip.start(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password,
                                       QStringLiteral("-o") + folder, local(remote)});
    unzip.closeWriteChannel(); // a password prompt reads end of input and gives up
    // A 30-second timeout, a crash or a non-zero exit all yield an empty string. On success the
    // data file is taken to be Temp.mdb in folder, without checking that it exists.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return QString();
    return folder + QStringLiteral("/Temp.mdb");
}

} // namespace brel::test
