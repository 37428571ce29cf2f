"""Drives the real tessary on a private headless sway, the way a person at a Wayland desktop
would: keys through wtype, the clipboard through wl-clipboard, pictures through grim, the
windows as sway's IPC shows them."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (Failure, Fxt, Skip, _die_with_parent, check, check_equal, read_ppm,
                     wait_for)

TOOLS = ("sway", "swaymsg", "wtype", "wl-copy", "wl-paste", "grim", "convert")
# sway will not run as root; the tests, run as root, give it the unprivileged user nobody.
NOBODY = 65534

CONFIG = """\
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland disable
# sway's own default, said aloud: an activation request only marks the window urgent.
focus_on_window_activation urgent
"""


def ancestors(path):
    path = os.path.abspath(path)
    while True:
        yield path
        parent = os.path.dirname(path)
        if parent == path:
            return
        path = parent


def require_tools():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if os.geteuid() == 0 and not shutil.which("setpriv"):
        missing.append("setpriv")
    if missing:
        raise Skip("missing " + ", ".join(missing) + " (scripts/deps.sh installs them)")


class Session:
    """One sway of our own with one output, the programs started on it, and their clean-up.

    sway keeps its sockets in a runtime folder of its own inside the session's folder; the
    clients reach it by the socket's full path (WAYLAND_DISPLAY may hold one) and have a private
    runtime folder of their own. A virtual keyboard stays plugged in for the whole session, as
    on a desktop: without one the seat has no keyboard, and no window ever has the focus."""

    def __init__(self, tessary, fxtconv, slow=1.0):
        self.tessary = os.path.abspath(tessary)
        self.fxt = Fxt(os.path.abspath(fxtconv))
        self.slow = slow
        self.dir = tempfile.mkdtemp(prefix="tessary-wayland-")
        self._sway = None
        self._keyboard = None
        self._apps = []
        self.env = None

    def __enter__(self):
        try:
            self.start_sway()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def start_sway(self):
        run = self.path("sway")
        os.mkdir(run, 0o700)
        with open(os.path.join(run, "config"), "w") as config:
            config.write(CONFIG)
        prefix = []
        if os.geteuid() == 0:
            # nobody only passes through the session's folder to its own.
            os.chmod(self.dir, 0o711)
            closed = [d for d in ancestors(os.path.dirname(self.dir))
                      if not os.stat(d).st_mode & 0o001]
            if closed:
                raise Skip("sway runs as nobody, who cannot pass through %s; set TMPDIR to a "
                           "folder it can reach" % closed[0])
            for name in (run, os.path.join(run, "config")):
                os.chown(name, NOBODY, NOBODY)
            prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                      "--clear-groups"]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": run,
               "XDG_RUNTIME_DIR": run, "WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": "1",
               "WLR_LIBINPUT_NO_DEVICES": "1",
               # No GPU needed: the software renderer draws into memory.
               "WLR_RENDERER": "pixman"}
        self._sway_log = open(self.path("sway.log"), "w+")
        self._sway = subprocess.Popen(
            prefix + ["sway", "-c", os.path.join(run, "config")], env=env,
            stdout=self._sway_log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=_die_with_parent)

        def sockets():
            if self._sway.poll() is not None:
                raise Skip("sway could not start (status %d): %s"
                           % (self._sway.returncode, self.sway_output()[-600:]))
            names = os.listdir(run)
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (display[0], ipc[0]) if display and ipc else None
        try:
            display, ipc = wait_for(sockets, 15 * self.slow, "sway's sockets")
        except Failure:
            raise Skip("sway did not start within %d s: %s"
                       % (15 * self.slow, self.sway_output()[-600:]))
        clients = self.path("run")
        os.mkdir(clients, 0o700)
        self.env = dict(os.environ, WAYLAND_DISPLAY=os.path.join(run, display),
                        SWAYSOCK=os.path.join(run, ipc), XDG_RUNTIME_DIR=clients,
                        HOME=self.dir, QT_QPA_PLATFORM="wayland")
        here = os.path.dirname(os.path.abspath(__file__))
        self.env["LSAN_OPTIONS"] = "suppressions=%s/lsan-wayland.supp:print_suppressions=0" % here
        # sway draws the windows' frames (xdg-decoration); asked whether it could draw them
        # itself, Qt would load Mesa's EGL, which leaves an allocation of the sanitizers' own
        # at exit whose stack names no library to suppress.
        self.env["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = "1"
        for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_SOCKET", "QT_STYLE_OVERRIDE",
                     "QT_SCALE_FACTOR", "QT_WAYLAND_SHELL_INTEGRATION"):
            self.env.pop(name, None)
        wait_for(lambda: self.swaymsg("-t", "get_outputs", check=False), 10 * self.slow,
                 "sway to answer on its IPC socket")
        # Sleeps for a day with its keyboard plugged in; killed with the session.
        self._keyboard = subprocess.Popen(["wtype", "-s", "86400000", ""], env=self.env,
                                          start_new_session=True, preexec_fn=_die_with_parent)
        wait_for(lambda: any(i["type"] == "keyboard" for i in self.swaymsg_json("get_inputs")),
                 10 * self.slow, "the virtual keyboard")

    def sway_output(self):
        self._sway_log.flush()
        self._sway_log.seek(0)
        return self._sway_log.read()

    def close(self):
        for app in self._apps:
            app.kill()
        for proc in (self._keyboard, self._sway):
            if proc and proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait(5)
        if self._sway:
            self._sway_log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the compositor ----------------------------------------------------------------------

    def swaymsg(self, *args, check=True):
        result = subprocess.run(["swaymsg", *map(str, args)], env=self.env, capture_output=True,
                                text=True, timeout=10 * self.slow)
        if check and result.returncode != 0:
            raise Failure("swaymsg %s failed: %s%s" % (" ".join(map(str, args)), result.stdout,
                                                      result.stderr))
        return result.stdout if result.returncode == 0 else None

    def swaymsg_json(self, kind):
        return json.loads(self.swaymsg("-t", kind, "-r"))

    def views(self):
        """Every window on the output: dicts with id, name, pid, focused, urgent and rect
        (the content's position and size on the output)."""
        found = []

        def walk(node):
            if node.get("pid"):
                rect, content = node["rect"], node["window_rect"]
                found.append({"id": node["id"], "name": node.get("name"), "pid": node["pid"],
                              "focused": node["focused"], "urgent": node["urgent"],
                              "rect": (rect["x"] + content["x"], rect["y"] + content["y"],
                                       content["width"], content["height"])})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg_json("get_tree"))
        return found

    def focused(self):
        return next((v for v in self.views() if v["focused"]), None)

    def focus(self, view):
        # What a click on the window would do; the tests have no pointer.
        self.swaymsg("[con_id=%d]" % view["id"], "focus")
        wait_for(lambda: (self.focused() or {}).get("id") == view["id"], 5 * self.slow,
                 "window %r to take the focus" % view["name"])

    def set_activation(self, policy):
        """What sway does when a client asks for one of its windows to be activated."""
        self.swaymsg("focus_on_window_activation", policy)

    # ---- input, clipboard, pictures ----------------------------------------------------------

    def wtype(self, *args):
        # The first key after a keyboard appears can be lost; wtype waits 300 ms first.
        subprocess.run(["wtype", "-s", "300", "-d", "15", *map(str, args)], env=self.env,
                       check=True, timeout=30 * self.slow)

    def paste(self, mime="text/plain;charset=utf-8", primary=False):
        """What a Wayland program reads as the selection's text, as bytes; None when nothing
        offers that type. wl-paste asks through the data-control protocol, which needs no
        focused window."""
        args = ["wl-paste", "--no-newline", "--type", mime] + (["--primary"] if primary else [])
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=10 * self.slow)
        return result.stdout if result.returncode == 0 else None

    def clipboard_types(self, primary=False):
        args = ["wl-paste", "--list-types"] + (["--primary"] if primary else [])
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=10 * self.slow)
        return result.stdout.splitlines() if result.returncode == 0 else []

    def clear_clipboard(self):
        subprocess.run(["wl-copy", "--clear"], env=self.env, check=True, timeout=10 * self.slow)
        subprocess.run(["wl-copy", "--primary", "--clear"], env=self.env, check=True,
                       timeout=10 * self.slow)

    def screenshot(self, view, path):
        """A picture of a window's content, read back as (width, height, RGB bytes)."""
        x, y, w, h = view["rect"]
        subprocess.run(["grim", "-g", "%d,%d %dx%d" % (x, y, w, h), path], env=self.env,
                       check=True, timeout=20 * self.slow)
        return read_ppm(path)

    def start(self, *args, cwd=None):
        app = App(self, list(args), cwd or self.dir)
        self._apps.append(app)
        return app


# Key names as in the X11 scenarios (xdotool's), for wtype.
MODIFIERS = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}


def key_args(combo):
    """wtype's arguments for one chord such as ctrl+shift+End."""
    *mods, key = combo.split("+")
    args = []
    for mod in mods:
        args += ["-M", MODIFIERS[mod]]
    args += ["-k", key]
    for mod in reversed(mods):
        args += ["-m", MODIFIERS[mod]]
    return args


class App:
    """A running tessary on the session's sway."""

    TITLE = "Tessary"

    def __init__(self, session, args, cwd):
        self.s = session
        self.log = open(os.path.join(session.dir, "tessary-%d.log" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([session.tessary, *args], cwd=cwd, env=session.env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True, preexec_fn=_die_with_parent)
        self.main = None

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        self.log.close()

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Failure("tessary ended with status %s:\n%s" % (self.proc.returncode,
                                                                  self.output()))

    def windows(self, name=None):
        return [v for v in self.s.views()
                if v["pid"] == self.proc.pid and (name is None or v["name"] == name)]

    def window(self, name):
        found = self.windows(name)
        return found[0] if found else None

    def wait_window(self, name, timeout=10):
        def found():
            self.check_alive()
            return self.window(name)
        return wait_for(found, timeout * self.s.slow, "a window titled " + name)

    def wait_main(self):
        """Waits for the main window to be shown and to have the keyboard, as a new window on
        sway has."""
        self.main = self.wait_window(self.TITLE, 15)
        wait_for(lambda: (self.s.focused() or {}).get("id") == self.main["id"],
                 10 * self.s.slow, "the main window to take the focus")
        return self.main

    def close(self):
        """Closes the main window as its close control would (sway's kill asks the window to
        close) and checks that the program then ends at once, with status 0 and without a
        sanitizer report."""
        self.check_alive()
        self.s.swaymsg("[con_id=%d]" % self.main["id"], "kill")
        try:
            status = self.proc.wait(15 * self.s.slow)
        except subprocess.TimeoutExpired:
            raise Failure("tessary did not end when its window was closed")
        out = self.output()
        check_equal(status, 0, "exit status after closing the window")
        for report in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            check(report not in out, "sanitizer report:\n" + out)

    def key(self, *combos):
        """Presses chords (xdotool's names: ctrl+End, shift+Right, F3) in the focused window."""
        self.check_alive()
        args = []
        for combo in combos:
            args += key_args(combo)
        self.s.wtype(*args)

    def type(self, text):
        self.check_alive()
        self.s.wtype("--", text)

    def copy(self, *combos, primary=False):
        """Presses chords that should end in a copy and returns the text the clipboard (or the
        primary selection) then offers, once it offers any."""
        self.s.clear_clipboard()
        self.key(*combos)
        # Under the one name Qt offers of itself, so that a missing other name shows as such.
        got = wait_for(lambda: self.s.paste("text/plain", primary), 5 * self.s.slow,
                       "the keys %s to put text on the %s" % (" ".join(combos),
                                                              "primary selection" if primary
                                                              else "clipboard"))
        return got.decode("utf-8")
