"""The two servers a synchronisation talks to, on 127.0.0.1, for the
scenarios: the account service (answers every request with the reply file)
and an FTP server (pyftpdlib) whose root is a folder of the scenario.

The server programs are the very scripts the window tests run
(tests/support/PythonServer.cpp), read from that file, so both kinds of test
meet the same servers.
"""

import os
import re
import subprocess

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support", "PythonServer.cpp")

FTP_USER = "branch"
FTP_PASSWORD = "ftp-secret-7"
REMOTE_PATH = "/share/branch.zip"


def script(name):
    """The text of the Python program the file holds as the raw string name."""
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"\b%s\s*=\s*QStringLiteral\(R\"\((.*?)\)\"\);" % re.escape(name), text, re.S)
    if not found:
        raise AssertionError("no script %s in %s" % (name, SOURCE))
    return found.group(1)


class PythonServer:
    """A server run by Debian's own Python; its first line of output is its port."""

    def __init__(self, program, args, log_path):
        self._log = open(log_path, "wb")
        self.process = subprocess.Popen(["/usr/bin/python3", "-u", "-c", program, *args],
                                        stdout=subprocess.PIPE, stderr=self._log)
        line = self.process.stdout.readline().strip()
        if not line.isdigit():
            self.stop()
            with open(log_path, "rb") as f:
                raise AssertionError("the server did not start: %s" % f.read().decode("utf-8", "replace"))
        self.port = int(line)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._log.close()


class SyncServers:
    """Both servers, on folders under root; the service hands out the FTP
    account of the shared archive REMOTE_PATH. Use as a context manager."""

    def __init__(self, root):
        self.root = root
        self.ftp_root = os.path.join(root, "ftp")
        os.makedirs(os.path.join(self.ftp_root, "share"))
        control = os.path.join(root, "control")
        os.makedirs(control)
        self.requests = os.path.join(root, "requests")
        self._servers = []
        try:
            ftp = PythonServer(script("FtpServerScript"), [self.ftp_root, FTP_USER, FTP_PASSWORD, control],
                               os.path.join(root, "ftp.log"))
            self._servers.append(ftp)
            reply = os.path.join(root, "reply")
            with open(reply, "w", encoding="utf-8") as f:
                f.write("127.0.0.1:%d,%s,%s,%s" % (ftp.port, FTP_USER, FTP_PASSWORD, REMOTE_PATH))
            service = PythonServer(script("HttpReplyScript"), [reply, self.requests],
                                   os.path.join(root, "service.log"))
            self._servers.append(service)
        except BaseException:
            self.stop()
            raise
        # What the program is told through BRELVANTO_WEB_SERVER.
        self.address = "http://127.0.0.1:%d" % service.port

    def remote_files(self):
        """The files on the server, as remote paths, sorted."""
        share = os.path.join(self.ftp_root, "share")
        return sorted("/share/" + name for name in os.listdir(share))

    def requested(self):
        """The paths the account service was asked for, in order."""
        if not os.path.exists(self.requests):
            return []
        with open(self.requests, encoding="utf-8") as f:
            return f.read().splitlines()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        for server in reversed(self._servers):
            server.stop()
        self._servers = []
