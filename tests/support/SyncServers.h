#pragma once

// The two servers a synchronisation talks to, on 127.0.0.1: the account
// service (answers every request with the reply file) and an FTP server
// whose root is a folder of the test. The program finds the service
// through the maker-site variable.

#include "support/PythonServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brel::test {

class SyncServers {
public:
    /// The FTP account the service hands out unless told otherwise.
    static inline const QString FtpUser = QStringLiteral("branch");
    static inline const QString FtpPassword = QStringLiteral("ftp-secret-7");
    static inline const QString RemotePath = QStringLiteral("/share/branch.zip");

    ~SyncServers() { stop(); }

    /// Starts both servers on folders under root.
    bool start(const QString &root);
    void stop();

    /// The program asks this service (again, after a test pointed it elsewhere).
    void pointAtService();

    /// The service's next replies.
    void reply(const QByteArray &body);
    /// A usable reply for this FTP server.
    void replyAccount(const QString &password = FtpPassword, const QString &remote = RemotePath);

    /// While set, the FTP server drops the connection on command ("STOR", "RNTO").
    void dropOn(const QString &command, bool drop);

    QString ftpRoot() const { return m_root + QStringLiteral("/ftp"); }
    /// Where a remote path lies on this machine.
    QString local(const QString &remote) const { return ftpRoot() + remote; }
    /// The files on the server, as remote paths, sorted.
    QStringList remoteFiles() const;
    int ftpPort() const { return m_ftp.port(); }

    /// Unpacks the shared archive with an independent tool that reads both
    /// AES and the traditional encryption (7z) into folder; the path of the
    /// data file in it, empty when the tool refused.
    QString unzipArchive(const QString &remote, const QString &password, const QString &folder) const;

private:
    QString replyFile() const { return m_root + QStringLiteral("/reply"); }
    QString controlFolder() const { return m_root + QStringLiteral("/control"); }

    QString m_root;
    PythonServer m_ftp;
    PythonServer m_service;
};

} // namespace brel::test
