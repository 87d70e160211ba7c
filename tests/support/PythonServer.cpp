#include "support/PythonServer.h"

namespace brel::test {

bool PythonServer::start(const QString &script, const QStringList &args)
{
    // Error output is kept on its own channel, so it cannot get mixed into the port line and can
    // be read through errors().
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // -u turns off Python's output buffering, so the port line arrives at once. -c runs the text,
    // and args become sys.argv[1] onward.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("-c"), script} + args);
    if (!m_process.waitForStarted(10000))
        return false;
    // Data may arrive in pieces, so the loop waits until a whole line is there. Each wait allows
    // up to ten seconds, and a timeout prints the script's error output as a warning.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            qWarning("%s", m_process.readAllStandardError().constData());
            return false;
        }
    }
    // A line that is not a number gives 0, so start returns false.
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

void PythonServer::stop()
{
    // The wait lets the killed process be reaped, for up to five seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// functools.partial passes the served folder to each handler. The empty log_message keeps request
// lines out of the test output.
const QString HttpFilesScript = QStringLiteral(R"(
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1])
server.serve_forever()
)");

// Accepted sockets are kept in held so they are never closed. Clients stay connected and never get
// a reply.
const QString SilentServerScript = QStringLiteral(R"(
import socket
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(16)
print(s.getsockname()[1])
held = []
while True:
    held.append(s.accept()[0])
)");

// With no fourth argument, the control folder is the parent of the served folder. The drop files
// are checked on every RNTO and STOR, so a test can switch dropping on and off while the server
// runs.
const QString FtpServerScript = QStringLiteral(R"(
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
control = sys.argv[4] if len(sys.argv) > 4 else sys.argv[1] + '/..'
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmwMT')
class Handler(FTPHandler):
    auth_failed_timeout = 0
    def _dropped(self, command):
        if os.path.exists(os.path.join(control, 'drop-on-' + command)):
            self.close()
            return True
        return False
    def ftp_RNTO(self, path):
        if not self._dropped('RNTO'):
            return FTPHandler.ftp_RNTO(self, path)
    def ftp_STOR(self, file, mode='w'):
        if not self._dropped('STOR'):
            return FTPHandler.ftp_STOR(self, file, mode)
Handler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1])
server.serve_forever()
)");

// The request is logged before the existence check, so 404 requests appear in the log too. The
// reply file is reread for every request, so a test can change the reply between requests.
const QString HttpReplyScript = QStringLiteral(R"(
import http.server, os, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        with open(sys.argv[2], 'a') as log:
            log.write(self.path + '\n')
        if not os.path.exists(sys.argv[1]):
            self.send_error(404)
            return
        body = open(sys.argv[1], 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1])
server.serve_forever()
)");

// The threading server with daemon threads lets an endless reply run without blocking other
// requests or process exit. Each write loop ends when the client closes and the write raises
// OSError.
const QString EndlessHttpScript = QStringLiteral(R"(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        if sys.argv[1:] == ['announced']:
            self.send_header('Content-Length', str(300 * 1024 * 1024))
        self.end_headers()
        chunk = b'127.0.0.1,branch,secret,/share/branch.zip,' * 1024
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1])
server.serve_forever()
)");

// Zeros.read returns n zero bytes every time, so FileProducer never reaches an end. The claimed
// size 314572800 is 300 * 1024 * 1024. RETR for these names hands the producer to the data channel
// and never opens a real file.
const QString EndlessFtpServerScript = QStringLiteral(R"(
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, FileProducer
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmwMT')
class Zeros:
    name = 'zeros'
    closed = False
    def read(self, n):
        return bytes(n)
    def close(self):
        self.closed = True
class Handler(FTPHandler):
    auth_failed_timeout = 0
    def ftp_SIZE(self, path):
        name = os.path.basename(path)
        if name.startswith('endless'):
            self.respond('502 Size not known.')
        elif name.startswith('huge'):
            self.respond('213 314572800')
        else:
            return FTPHandler.ftp_SIZE(self, path)
    def ftp_RETR(self, file):
        if not os.path.basename(file).startswith(('endless', 'huge')):
            return FTPHandler.ftp_RETR(self, file)
        fd = Zeros()
        self.push_dtp_data(FileProducer(fd, self._current_type), isproducer=True, file=fd, cmd='RETR')
        return file
Handler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1])
server.serve_forever()
)");

} // namespace brel::test
