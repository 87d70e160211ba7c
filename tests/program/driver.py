"""Drives the real program file from outside, as a user does.

Each session gets a private X server, its own D-Bus session bus with the
accessibility bus on it, a copy of the program folder, its own settings file
and runtime folder. Windows and boxes are found through the accessibility
interface by their roles and texts; clicks and keys go through the X server
(xdotool), so modal dialogs behave as they do for a person.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

DEFAULT_TIMEOUT = 20.0


CELL_ROLES = ("table cell", "column header", "row header")
MAX_CHILDREN_WALKED = 2000


class ProgramError(AssertionError):
    pass


def wait_until(condition, timeout=DEFAULT_TIMEOUT):
    """Polls condition until it holds or timeout seconds pass; its last answer."""
    deadline = time.time() + timeout
    while not condition() and time.time() < deadline:
        time.sleep(0.2)
    return condition()


def _start_x_server(workdir):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "xvfb.log"), "w"))
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise ProgramError("Xvfb did not start")
            number += chunk
    return xvfb, ":" + number.decode().strip()


def _start_session_bus(env):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise ProgramError("no D-Bus session bus")
    return bus, address


class Session:
    """One run of the program. Use as a context manager."""

    def __init__(self, program_dir, data_file=None, settings=None, keep_on_failure=True, installed=None):
        """installed names an installed program file, started where it is
        instead of a copy of program_dir; its data folder is made in home."""
        self.workdir = tempfile.mkdtemp(prefix="brelvanto-program-")
        if installed:
            self.app_dir = None
            self.program = installed
        else:
            self.app_dir = os.path.join(self.workdir, "app")
            shutil.copytree(program_dir, self.app_dir)
            self.program = os.path.join(self.app_dir, "brelvanto")
        self.settings_file = os.path.join(self.workdir, "settings.ini")
        self.runtime_dir = os.path.join(self.workdir, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.home)
        self.process = None
        self._helpers = []
        self.log_path = os.path.join(self.workdir, "program.log")
        self.env = None
        self._a11y = None
        if settings:
            self.write_settings(settings)

    # -- set-up ---------------------------------------------------------

    def write_settings(self, values):
        lines = ["[Software]"]
        with open(self.settings_file, "w", encoding="utf-8") as f:
            f.write("[Software]\n")
            for key, value in values.items():
                f.write("Quorvane\\Brelvanto\\%s=%s\n" % (key, value))

    def start_display(self):
        xvfb, display = _start_x_server(self.workdir)
        self._helpers.append(xvfb)
        env = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "BRELVANTO_APP_DIR", "XDG_DATA_HOME"):
            env.pop(key, None)
        env.update({
            "DISPLAY": display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "BRELVANTO_SETTINGS": self.settings_file,
            "BRELVANTO_SPLASH_MS": "0",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        bus, address = _start_session_bus(env)
        self._helpers.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._helpers.append(launcher)
        self.env = env
        # The accessibility library reads the bus addresses from this process's environment.
        os.environ["DISPLAY"] = display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir
        import pyatspi  # noqa: imported once the buses are known
        self._a11y = pyatspi
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                self._a11y.Registry.getDesktop(0).childCount
                break
            except Exception:
                time.sleep(0.2)

    def start(self, args=()):
        if self.env is None:
            self.start_display()
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([self.program, *args], env=self.env, cwd=self.workdir,
                                        stdout=self._log, stderr=subprocess.STDOUT)
        return self

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self.screenshot("failure")
            print("program folder kept in", self.workdir)
            try:
                with open(self.log_path, "rb") as f:
                    print(f.read().decode("utf-8", "replace")[-4000:])
            except OSError:
                pass
        self.stop()
        if kind is None:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for helper in reversed(self._helpers):
            if helper.poll() is None:
                helper.terminate()
                try:
                    helper.wait(5)
                except subprocess.TimeoutExpired:
                    helper.kill()
        self._helpers = []

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ProgramError("the program did not end within %s s" % timeout)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def screenshot(self, name):
        if not self.env:
            return None
        path = os.path.join(self.workdir, name + ".xwd")
        with open(path, "wb") as out:
            subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=out, stderr=subprocess.DEVNULL)
        return path

    # -- finding --------------------------------------------------------

    def application(self):
        desktop = self._a11y.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Brelvanto":
                return app
        return None

    def windows(self):
        app = self.application()
        if app is None:
            return []
        return [w for w in app if w is not None]

    def _matches(self, node, role, name, contains, showing):
        try:
            if role is not None and node.getRoleName() != role:
                return False
            text = node.name or ""
            if name is not None and text != name:
                return False
            if contains is not None and contains not in text:
                return False
            if showing and not node.getState().contains(self._a11y.STATE_SHOWING):
                return False
            return True
        except Exception:
            return False

    def find_all(self, role=None, name=None, contains=None, within=None, showing=True):
        found = []
        roots = [within] if within is not None else self.windows()

        def walk(node, depth):
            if depth > 40:
                return
            try:
                count = node.childCount
            except Exception:
                return
            # A grid over a large file has a child for every cell: only the
            # first ones are looked at unless a cell is what is looked for.
            if role not in CELL_ROLES:
                count = min(count, MAX_CHILDREN_WALKED)
            for i in range(count):
                try:
                    child = node.getChildAtIndex(i)
                except Exception:
                    continue
                if child is None:
                    continue
                if self._matches(child, role, name, contains, showing):
                    found.append(child)
                if showing:
                    try:
                        if not child.getState().contains(self._a11y.STATE_SHOWING):
                            continue
                    except Exception:
                        continue
                walk(child, depth + 1)

        for root in roots:
            if self._matches(root, role, name, contains, showing):
                found.append(root)
            walk(root, 0)
        return found

    def wait_for(self, role=None, name=None, contains=None, within=None, timeout=DEFAULT_TIMEOUT, showing=True):
        deadline = time.time() + timeout
        while True:
            found = self.find_all(role, name, contains, within, showing)
            if found:
                return found[0]
            if self.process is not None and self.process.poll() is not None:
                raise ProgramError("the program ended (status %s) while waiting for %s %r"
                                   % (self.process.returncode, role, name or contains))
            if time.time() > deadline:
                raise ProgramError("no %s %r within %s s; windows: %s"
                                   % (role, name or contains, timeout, [w.name for w in self.windows()]))
            time.sleep(0.2)

    def wait_gone(self, role=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        deadline = time.time() + timeout
        while self.find_all(role, name, contains):
            if time.time() > deadline:
                raise ProgramError("%s %r still there after %s s" % (role, name or contains, timeout))
            time.sleep(0.2)

    def is_showing(self, node):
        try:
            return node.getState().contains(self._a11y.STATE_SHOWING)
        except Exception:
            return False

    def window(self, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        """A top-level window (frame, dialog or message box) by its caption."""
        deadline = time.time() + timeout
        while True:
            for w in self.windows():
                try:
                    if not w.getState().contains(self._a11y.STATE_SHOWING):
                        continue
                    text = w.name or ""
                except Exception:
                    continue
                if (name is not None and text == name) or (contains is not None and contains in text):
                    return w
            if time.time() > deadline:
                raise ProgramError("no window %r within %s s; windows: %s"
                                   % (name or contains, timeout, [w.name for w in self.windows()]))
            time.sleep(0.2)

    def message_box(self, timeout=DEFAULT_TIMEOUT):
        """The message box shown now: (window, its text)."""
        deadline = time.time() + timeout
        while True:
            for w in self.windows():
                try:
                    if w.getRoleName() == "alert" and w.getState().contains(self._a11y.STATE_SHOWING):
                        labels = [l.name for l in self.find_all("label", within=w) if l.name]
                        return w, "\n".join(labels)
                except Exception:
                    continue
            if self.process is not None and self.process.poll() is not None:
                raise ProgramError("the program ended (status %s) while waiting for a message"
                                   % self.process.returncode)
            if time.time() > deadline:
                raise ProgramError("no message box within %s s; windows: %s"
                                   % (timeout, [w.name for w in self.windows()]))
            time.sleep(0.2)

    def answer(self, button, contains=None, timeout=DEFAULT_TIMEOUT):
        """Waits for a message box (whose text holds contains) and presses button."""
        box, text = self.message_box(timeout)
        if contains is not None and contains not in text:
            raise ProgramError("message %r instead of one with %r" % (text, contains))
        self.click(self.wait_for("push button", button, within=box))
        return text

    # -- acting ---------------------------------------------------------

    def extents(self, node):
        return node.queryComponent().getExtents(self._a11y.DESKTOP_COORDS)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def click(self, node, button=1, double=False):
        x, y, w, h = self.extents(node)
        if w <= 0 or h <= 0:
            raise ProgramError("%s %r is not on screen" % (node.getRoleName(), node.name))
        args = ["mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click"]
        if double:
            args += ["--repeat", "2", "--delay", "80"]
        args.append(str(button))
        self.xdotool(*args)
        time.sleep(0.3)

    def press(self, role, name, within=None, timeout=DEFAULT_TIMEOUT):
        self.click(self.wait_for(role, name, within=within, timeout=timeout))

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)
        time.sleep(0.3)

    def focus_window(self, caption):
        """Gives the keyboard to the top-level window whose caption holds
        caption; without a window manager nobody else does when a dialog
        closes."""
        self.window(contains=caption)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                             env=self.env, capture_output=True, text=True).stdout.split()
        found = [i for i in ids
                 if caption in subprocess.run(["xdotool", "getwindowname", i], env=self.env,
                                              capture_output=True).stdout.decode("utf-8", "replace")]
        if not found:
            raise ProgramError("no X window named %r" % caption)
        self.xdotool("windowfocus", "--sync", found[-1])
        time.sleep(0.2)

    def command_key(self, *keys):
        """A key of the main window's command table."""
        self.focus_window("Quorvane-Brelvanto")
        self.key(*keys)

    def type_text(self, text, delay=30):
        """Types into the focused box, as a keyboard does; characters beyond
        ASCII go through keysyms mapped for the moment, as xdotool does."""
        self.xdotool("type", "--delay", str(delay), text)
        time.sleep(0.2)

    def type_into(self, box, text, attempts=4):
        """Clicks box, empties it and types text, then reads it back: a
        character typed through a keysym mapped for the moment can be lost
        on a busy machine, so a box that does not read text is typed again,
        slower."""
        delay = 30
        # A password box never reads back: typed once, slowly.
        hidden = box.getRoleName() == "password text"
        for _ in range(attempts):
            self.click(box)
            # Not ctrl+a: in the register windows it is the 新增 command.
            self.key("End", "shift+Home", "BackSpace")
            if text:
                self.type_text(text, 150 if hidden else delay)
            if hidden or self.text_of(box) == text:
                return box
            delay *= 3
        raise ProgramError("the box reads %r after typing %r" % (self.text_of(box), text))

    def focused(self):
        for w in self.windows():
            try:
                if not w.getState().contains(self._a11y.STATE_ACTIVE):
                    continue
            except Exception:
                continue
            for node in self.find_all(within=w):
                try:
                    if node.getState().contains(self._a11y.STATE_FOCUSED):
                        return node
                except Exception:
                    continue
        raise ProgramError("nothing has the keyboard focus")

    def popup_items(self, opens, timeout=5.0):
        """The item texts of a pop-up menu that opens does (a right click).
        A pop-up is not a child of any window, so it is found as a screen
        reader finds it: by the events its showing raises."""
        from gi.repository import GLib
        seen = []

        def heard(event):
            seen.append(event.source)

        kinds = ["object:state-changed:showing", "object:state-changed:focused", "window:create",
                 "object:children-changed"]
        self._a11y.Registry.registerEventListener(heard, *kinds)
        try:
            opens()
            self.key("Down")
            deadline = time.time() + timeout
            menu = None
            context = GLib.MainContext.default()
            while time.time() < deadline and menu is None:
                while context.pending():
                    context.iteration(False)
                for source in seen:
                    try:
                        node = source
                        if node.getRoleName() == "menu item":
                            node = node.parent
                        if node is not None and node.getRoleName() in ("popup menu", "menu"):
                            menu = node
                            break
                    except Exception:
                        continue
                time.sleep(0.1)
        finally:
            self._a11y.Registry.deregisterEventListener(heard, *kinds)
        if menu is None:
            raise ProgramError("no pop-up menu appeared")
        return [item.name for item in menu if item is not None and item.name]

    def choose(self, combo, item, timeout=DEFAULT_TIMEOUT):
        """Picks item in a list box that cannot be typed into: its list
        opened by a click, the item clicked."""
        self.click(combo)
        self.click(self.wait_for("list item", item, timeout=timeout))

    def fill(self, label, text, within=None):
        """Types text into the box labelled label, replacing what it holds."""
        return self.type_into(self.box(label, within), text)

    def box(self, label, within=None):
        """The box whose label (its buddy) is label."""
        for role in ("text", "password text", "combo box", "spin button"):
            found = self.find_all(role, label, within=within)
            if found:
                return found[0]
        # A list box is named by the item it shows: found through its label.
        for shown in self.find_all("label", label, within=within):
            for relation in shown.getRelationSet():
                if relation.getRelationType() == self._a11y.RELATION_LABEL_FOR and relation.getNTargets():
                    return relation.getTarget(0)
        raise ProgramError("no box labelled %r" % label)

    def text_of(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return node.name or ""

    def menu(self, *path):
        """Opens a menu path from the main window's menu bar, e.g. menu("业务操作(B)", "退出")."""
        frame = self.main_window()
        first = self.wait_for("menu item", path[0], within=frame)
        self.click(first)
        for step in path[1:]:
            item = self.wait_for("menu item", step)
            self.click(item)

    def main_window(self, timeout=DEFAULT_TIMEOUT):
        return self.window(contains="Quorvane-Brelvanto", timeout=timeout)

    def all_texts(self, within=None, skip_roles=()):
        """Every name a user can see, for the language checks; names of
        nodes of skip_roles (a file list's entries, say) are left out."""
        texts = []
        for node in self.find_all(within=within):
            try:
                if node.name and node.getRoleName() not in skip_roles:
                    texts.append(node.name)
            except Exception:
                pass
        return texts

def login(session, password="", user=None):
    dialog = session.window("系统登录")
    if user:
        session.choose(session.box("登录用户", within=dialog), user)
    # A password box cannot be read back: a character lost on a busy
    # machine shows as a refused login, and the password is typed once more
    # (the program ends only after three refusals).
    for attempt in range(2):
        if password:
            session.fill("登录密码", password, within=dialog)
        session.press("push button", "登录", within=dialog)
        refused = None
        deadline = time.time() + DEFAULT_TIMEOUT
        while time.time() < deadline and session.find_all("dialog", "系统登录"):
            boxes = [w for w in session.windows() if w.getRoleName() == "alert"]
            if boxes:
                refused = session.answer("确定", contains="密码输入错误")
                break
            time.sleep(0.2)
        if refused is None or attempt == 1:
            break
    session.wait_gone("dialog", "系统登录")


def close_tip_if_shown(session, timeout=3):
    try:
        tip = session.window(contains="小窍门", timeout=timeout)
    except ProgramError:
        return
    session.press("push button", "关闭", within=tip)


def quit_program(session, timeout=DEFAULT_TIMEOUT):
    """退出 from the menu, the exit question answered with OK: the status."""
    session.menu("业务操作(B)", "退出")
    session.answer("确定", contains="您确定要退出")
    return session.wait_exit(timeout)


def dump(session, node, depth=0, out=None):
    """The showing tree under node as indented lines, for finding one's way."""
    lines = out if out is not None else []
    for child in node:
        if child is None:
            continue
        try:
            if not child.getState().contains(session._a11y.STATE_SHOWING):
                continue
            role = child.getRoleName()
            value = ""
            if role in ("text", "combo box", "spin button", "password text"):
                value = " = %r" % session.text_of(child)
            lines.append("%s%s %r%s" % ("  " * depth, role, child.name, value))
        except Exception:
            continue
        if role not in ("table", "tree table", "list"):
            dump(session, child, depth + 1, lines)
    return lines
