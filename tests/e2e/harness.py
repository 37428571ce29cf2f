"""Drives the real tessary binary in a private Xvfb with xdotool, the way a person would."""

import argparse
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

from x11conn import X11Connection

SKIP = 77


def _die_with_parent():
    # If the runner itself is killed (a test driver's timeout), what it started goes too.
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


class Skip(Exception):
    pass


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure("%s:\n  expected %r\n  got      %r" % (what, expected, actual))


def wait_for(predicate, timeout, what, interval=0.05):
    """Polls until predicate() gives a true value and returns it; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def require_tools():
    missing = [tool for tool in ("Xvfb", "xdotool", "import") if not shutil.which(tool)]
    if missing:
        raise Skip("missing " + ", ".join(missing) + " (scripts/deps.sh installs them)")


class Fxt:
    """FXT fixtures and checks through fxtconv, so the tests read files as users' tools would."""

    def __init__(self, fxtconv):
        self.fxtconv = fxtconv

    def write(self, path, lines):
        text = "".join(line + "\n" for line in lines).encode("cp1252")
        subprocess.run([self.fxtconv, "encode", "-", "-o", path], input=text, check=True,
                       timeout=10)

    def read(self, path):
        out = subprocess.run([self.fxtconv, "decode", path], capture_output=True, check=True,
                             timeout=10).stdout
        return out.decode("cp1252").split("\n")[:-1] if out else []


class Session:
    """One Xvfb of our own, the programs started on it, and their clean-up."""

    def __init__(self, tessary, fxtconv, slow=1.0):
        self.tessary = os.path.abspath(tessary)
        # How the program is started: itself, or through a loader such as Wine.
        self.command = [self.tessary]
        self.fxt = Fxt(os.path.abspath(fxtconv))
        # Sanitizer builds are several times slower; every wait scales with this.
        self.slow = slow
        self.dir = tempfile.mkdtemp(prefix="tessary-e2e-")
        self.display = None
        self._xvfb = None
        self._apps = []
        self.x = None

    def __enter__(self):
        self.start_x()
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def start_x(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_die_with_parent)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self._xvfb.poll() is not None:
                os.close(read_fd)
                raise Failure("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.dir, HOME=self.dir)
        # System libraries under Qt keep some memory to the end; our own leaks still count.
        here = os.path.dirname(os.path.abspath(__file__))
        self.env["LSAN_OPTIONS"] = "suppressions=%s/lsan.supp:print_suppressions=0" % here
        for name in ("XAUTHORITY", "WAYLAND_DISPLAY", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR"):
            self.env.pop(name, None)
        self.x = X11Connection(self.display)

    def close(self):
        for app in self._apps:
            app.kill()
        if self.x:
            self.x.close()
        if self._xvfb and self._xvfb.poll() is None:
            os.killpg(self._xvfb.pid, signal.SIGTERM)
            try:
                self._xvfb.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self._xvfb.pid, signal.SIGKILL)
                self._xvfb.wait(5)
        # A file made unreadable for a test would stop the clean-up.
        for root, dirs, files in os.walk(self.dir):
            for name in files:
                full = os.path.join(root, name)
                if not os.path.islink(full) and stat.S_ISREG(os.lstat(full).st_mode):
                    os.chmod(full, 0o600)
        shutil.rmtree(self.dir, ignore_errors=True)

    def xdotool(self, *args, check=True, timeout=None):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                                text=True, timeout=timeout or 10 * self.slow)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr))
        return result.stdout

    def windows(self, name):
        """Visible top-level windows whose title matches the regular expression name."""
        out = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def start(self, *args, cwd=None):
        app = App(self, list(args), cwd or self.dir)
        self._apps.append(app)
        return app

    def screenshot(self, window, path):
        subprocess.run(["import", "-window", str(window), path], env=self.env, check=True,
                       timeout=20 * self.slow)


class App:
    """A running tessary, its main window and the dialogs it opens."""

    TITLE = "^Tessary$"
    # Offsets of the toolbar's buttons from the first one, left to right.
    TOOLBAR = {"open": 0, "save": 23, "undo": 53, "redo": 76, "cut": 106, "copy": 129,
               "paste": 152, "find": 182, "replace": 205}

    def __init__(self, session, args, cwd):
        self.s = session
        self.log = open(os.path.join(session.dir, "tessary-%d.log" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([*session.command, *args], cwd=cwd, env=session.env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True, preexec_fn=_die_with_parent)
        self.main = None
        self._toolbar = None

    # ---- life ------------------------------------------------------------------------------

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        self.log.close()

    def close(self):
        """Closes the main window as its close control would and checks that the program then
        ends at once, with status 0 and without a sanitizer report, asking nothing."""
        self.check_alive()
        self.s.x.request_close(self.main)
        try:
            status = self.proc.wait(15 * self.s.slow)
        except subprocess.TimeoutExpired:
            raise Failure("tessary did not end when its window was closed")
        out = self.output()
        check_equal(status, 0, "exit status after closing the window")
        for report in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            check(report not in out, "sanitizer report:\n" + out)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Failure("tessary ended with status %s:\n%s" % (self.proc.returncode,
                                                                  self.output()))

    def wait_main(self):
        """Waits for the main window to be shown and gives it the keyboard focus."""
        def found():
            self.check_alive()
            wins = self.s.windows(self.TITLE)
            return wins[0] if len(wins) == 1 else None
        self.main = wait_for(found, 15 * self.s.slow, "the main window")
        self.focus(self.main)
        return self.main

    def focus(self, window):
        # No window manager runs, so focus is given directly rather than by activation.
        self.s.xdotool("windowfocus", "--sync", window)

    def wait_window(self, name, timeout=10, exclude=()):
        """Waits for a visible window titled name (a regular expression) other than exclude."""
        def found():
            self.check_alive()
            wins = [w for w in self.s.windows(name) if w not in exclude and w != self.main]
            return wins[0] if wins else None
        return wait_for(found, timeout * self.s.slow, "a window titled " + name)

    def own_windows(self):
        """Every visible top-level window of the program, popups without a title included."""
        out = self.s.xdotool("search", "--onlyvisible", "--pid", self.proc.pid, check=False)
        return [int(w) for w in out.split()]

    def enter_file_name(self, dialog, name):
        """Types a name into a file dialog's name field and accepts it with Return."""
        self.focus(dialog)
        self.key("ctrl+a")
        self.type(name)
        # A name that exists brings up the field's completion list, which would take Return
        # for itself and, without a window manager, stay on screen after the dialog closes.
        popups = lambda: [w for w in self.own_windows() if w not in (self.main, dialog)]
        deadline = time.monotonic() + 0.5 * self.s.slow
        while time.monotonic() < deadline and not popups():
            time.sleep(0.05)
        if popups():
            self.key("Escape")
            wait_for(lambda: not popups(), 5 * self.s.slow, "the completion list to close")
        self.key("Return")

    def wait_gone(self, window, timeout=10):
        wait_for(lambda: window not in self.s.windows("."), timeout * self.s.slow,
                 "window %d to close" % window)

    def geometry(self, window):
        out = self.s.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # ---- keyboard and mouse ----------------------------------------------------------------

    def key(self, *keys, window=None):
        """Presses keys (xdotool names such as ctrl+shift+i) in the focused window."""
        if window:
            self.focus(window)
        self.check_alive()
        self.s.xdotool("key", "--delay", 30, *keys)

    def type(self, text, window=None):
        if window:
            self.focus(window)
        self.check_alive()
        self.s.xdotool("type", "--delay", 20, "--", text)

    def click(self, x, y):
        self.s.xdotool("mousemove", "--sync", x, y, "click", 1)

    def toolbar_origin(self):
        """Screen position of the first toolbar button's left edge and the buttons' middle row.

        Found from a picture of the window: the first separator is the first vertical pair of
        a dark and a light line in the band above the editor, and stands 46 pixels to the right
        of where the buttons begin."""
        if self._toolbar:
            return self._toolbar
        shot = os.path.join(self.s.dir, "toolbar.ppm")
        self.s.screenshot(self.main, shot)
        width, height, pixels = read_ppm(shot)

        def gray(x, y):
            i = (y * width + x) * 3
            return sum(pixels[i:i + 3]) // 3

        best = None
        for x in range(20, min(width - 1, 140)):
            run = 0
            for y in range(0, min(height, 90)):
                if gray(x, y) < 200 and gray(x + 1, y) > 250:
                    run += 1
                    if run >= 14 and (best is None or x < best[0]):
                        best = (x, y - run // 2)
                        break
                else:
                    run = 0
            if best:
                break
        check(best is not None, "no toolbar separator found in the window's picture")
        wx, wy, _, _ = self.geometry(self.main)
        # The separator is 7 wide and its line pair stands in its middle.
        self._toolbar = (wx + best[0] - 46 - 3, wy + best[1])
        return self._toolbar

    def click_toolbar(self, button):
        x0, y = self.toolbar_origin()
        self.click(x0 + self.TOOLBAR[button] + 11, y)

    # ---- reading the editor ----------------------------------------------------------------

    def copy_to_clipboard(self, *keys):
        """Presses keys that should end in a copy and returns the clipboard's plain text and its
        private block (mode byte and text), once the program has put them there."""
        self.s.x.own()
        self.key(*keys)
        check(self.s.x.wait_new_owner(timeout=5 * self.s.slow),
              "the keys %s put nothing on the clipboard" % " ".join(keys))
        return self.s.x.text(), self.s.x.get("SynEdit Control Block Type")

    def text(self):
        """The whole text, read by Select All and Copy in normal selection mode (a column
        selection would cut the lines short). Leaves the caret at the end, the mode normal and
        the text on the clipboard."""
        text, _ = self.copy_to_clipboard("ctrl+shift+n", "ctrl+a", "ctrl+c")
        return text.split("\n")


def read_ppm(path):
    # ImageMagick keeps 16 bits a sample unless told otherwise.
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                          check=True, timeout=20).stdout
    fields = []
    pos = 2
    while len(fields) < 3:
        match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\d+)").match(data, pos)
        fields.append(int(match.group(2)))
        pos = match.end()
    return fields[0], fields[1], data[pos + 1:]


def red_pixels(s, window):
    """How many strongly red pixels a window shows: the error icon is the only red thing."""
    shot = s.path("shot-%d.ppm" % window)
    s.screenshot(window, shot)
    width, height, pixels = read_ppm(shot)
    return sum(1 for i in range(0, width * height * 3, 3)
               if pixels[i] > 170 and pixels[i + 1] < 90 and pixels[i + 2] < 90)


def wait_error_icon(s, box):
    """Waits for the error icon in a message box: a box is found as soon as it is mapped, which
    can be before it has painted anything."""
    wait_for(lambda: red_pixels(s, box) > 20, 10 * s.slow, "the error icon in the box")


def wait_file_change(path, before, timeout):
    """Waits until the file at path differs from the stat result before (None: absent)."""
    def changed():
        try:
            st = os.stat(path)
        except FileNotFoundError:
            return False
        key = (st.st_ino, st.st_mtime_ns, st.st_size)
        return before is None or key != before
    wait_for(changed, timeout, "%s to be written" % os.path.basename(path))
    # The writer may still be filling it; a steady size for a moment ends the wait.
    last = None
    while True:
        st = os.stat(path)
        if (st.st_size, st.st_mtime_ns) == last:
            return
        last = (st.st_size, st.st_mtime_ns)
        time.sleep(0.1)


def file_key(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_mtime_ns, st.st_size)


# ---- runner ----------------------------------------------------------------------------------


class Timeout(Exception):
    pass


def _alarm(signum, frame):
    raise Timeout("scenario timed out")


def run_scenarios(names, run, seconds):
    """Runs run(name) for each name, each under an alarm of seconds (a stuck window ends as a
    failure, and so does a SIGTERM from CTest's timeout), and prints PASS, SKIP with the reason
    or FAIL with the trace. Returns the exit code: 1 when any failed, SKIP when all were
    skipped."""
    failed, skipped = [], []
    signal.signal(signal.SIGALRM, _alarm)
    signal.signal(signal.SIGTERM, _alarm)
    for name in names:
        signal.alarm(int(seconds))
        try:
            run(name)
            print("PASS", name)
        except Skip as skip:
            skipped.append(name)
            print("SKIP %s: %s" % (name, skip))
        except Exception:
            failed.append(name)
            print("FAIL", name)
            traceback.print_exc()
        finally:
            signal.alarm(0)
    if failed:
        return 1
    return SKIP if names and len(skipped) == len(names) else 0


def run_in_session(session_type, name, scenarios, args):
    """One scenario in a session of its own; every program still running must then close
    cleanly, which is where leaks show. A failure prints what the programs wrote."""
    with session_type(args.tessary, args.fxtconv, slow=args.slow) as s:
        try:
            scenarios[name](s)
            for app in s._apps:
                if app.main and app.proc.poll() is None:
                    app.close()
        except BaseException:
            for app in s._apps:
                out = app.output() if not app.log.closed else ""
                if out.strip():
                    print("--- tessary output ---\n" + out, file=sys.stderr)
            raise


def scenarios_main(description, scenarios, session_type, tools):
    """The command line of a scenario script: --list, or the named scenarios (all by default)
    against --tessary and --fxtconv, skipped as a whole when tools() finds something missing."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--tessary")
    parser.add_argument("--fxtconv")
    parser.add_argument("--slow", type=float, default=1.0,
                        help="factor for every wait, for slow (sanitizer) builds")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(scenarios))
        return 0
    if not args.tessary or not args.fxtconv:
        parser.error("--tessary and --fxtconv are needed to run scenarios")
    unknown = [name for name in args.names if name not in scenarios]
    if unknown:
        parser.error("no scenario named " + ", ".join(unknown) + " (--list shows them)")
    try:
        tools()
    except Skip as skip:
        print("SKIP:", skip)
        return SKIP
    return run_scenarios(args.names or list(scenarios),
                         lambda name: run_in_session(session_type, name, scenarios, args),
                         60 * args.slow)


def scenario_table():
    """The scenarios of a script by name, and the decorator that enters one there."""
    table = {}

    def scenario(func):
        table[func.__name__] = func
        return func
    return table, scenario


def opened(s, lines, name="doc.fxt"):
    """Starts tessary on a fixture given by a relative name, as typed in its folder."""
    s.fxt.write(s.path(name), lines)
    app = s.start(name, cwd=s.dir)
    app.wait_main()
    return app
