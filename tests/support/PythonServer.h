#pragma once

// A server on 127.0.0.1 run by Debian's own Python (the python3 on PATH may
// not see Debian's modules). The script prints its port on the first line of
// its output and then serves until it is killed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brel::test {

class PythonServer {
public:
    ~PythonServer() { stop(); }

    /// Starts script (the text of a Python program) with args; false when it
    /// did not report a port within ten seconds.
    bool start(const QString &script, const QStringList &args = {});
    void stop();

    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    /// What the server wrote to its error output so far.
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    int m_port = 0;
};

/// Serves the files of the folder given as the first argument.
extern const QString HttpFilesScript;

/// Accepts connections and never answers.
extern const QString SilentServerScript;

/// An FTP server (pyftpdlib) on the folder of the first argument, for the
/// user and password of the second and third. A failed login answers at
/// once. While a file named "drop-on-RNTO" or "drop-on-STOR" lies in the
/// folder of the fourth argument, the server drops the connection on that
/// command, as a broken line would.
extern const QString FtpServerScript;

/// Answers every GET with the bytes of the file named by the first argument
/// (404 while it is missing) and appends each request's path to the file of
/// the second argument, one line each.
extern const QString HttpReplyScript;

/// Answers every GET with a body that never ends, as a broken or hostile
/// server might: with the first argument "announced" the reply first
/// claims 300 MB (Content-Length), otherwise it gives no length at all.
extern const QString EndlessHttpScript;

/// An FTP server (pyftpdlib) on the folder of the first argument, for the
/// user and password of the second and third, where a file whose name
/// starts with "endless" or "huge" never ends: zeros stream until the
/// client stops. SIZE does not know the size of "endless…" and claims
/// 300 MB for "huge…". Other files are served as they are.
extern const QString EndlessFtpServerScript;

} // namespace brel::test
