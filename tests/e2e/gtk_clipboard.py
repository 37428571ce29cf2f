#!/usr/bin/python3
"""A GTK 3 program's side of the clipboard: reads or offers the text of the CLIPBOARD or the
PRIMARY selection the way GTK programs do, on X11 or Wayland (GDK takes the one its environment
names). Run as a program under Debian's python3, which python3-gi belongs to:

  gtk_clipboard.py read [--selection primary] [--timeout S]
      Prints the selection's text as UTF-8, exactly, and exits 0; exits 1, naming the targets
      offered on standard error, when no text came within S seconds.
  gtk_clipboard.py offer [--selection primary] [--timeout S] < TEXT
      Offers standard input (UTF-8) as the selection's text, prints "offered" once GTK holds it,
      and serves it until sent SIGTERM or S seconds have passed.

On Wayland a client hears of the selection, and may set it, only while one of its surfaces has
the keyboard, so both modes show a small window and wait for its focus first; a compositor
focuses a newly mapped window. On X11 the selections belong to the display and need no focus.

The scenarios use it through read() and Offer, below, from their own Python.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
HERE = os.path.abspath(__file__)
TITLE = "gtk-clipboard"


# ---- the scenarios' side -------------------------------------------------------------------


def unavailable():
    """Why the GTK client cannot run here, or None when it can."""
    if not os.access(PYTHON, os.X_OK):
        return "missing %s" % PYTHON
    probe = subprocess.run(
        [PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"],
        capture_output=True, text=True, timeout=30)
    if probe.returncode != 0:
        return "missing GTK 3 for Python (scripts/deps.sh installs python3-gi, gir1.2-gtk-3.0)"
    return None


def _environment(env):
    env = dict(env)
    # No accessibility bus in the tests; GTK would wait for one.
    env["NO_AT_BRIDGE"] = "1"
    env["GDK_BACKEND"] = "wayland" if env.get("WAYLAND_DISPLAY") else "x11"
    return env


def read(env, selection="clipboard", timeout=10.0):
    """The selection's text as a GTK program pastes it; fails when none comes."""
    from harness import Failure
    result = subprocess.run([PYTHON, HERE, "read", "--selection", selection, "--timeout",
                             str(timeout)], env=_environment(env), capture_output=True,
                            timeout=timeout + 30)
    if result.returncode != 0:
        raise Failure("the GTK client got no %s text (status %d): %s"
                      % (selection, result.returncode, result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8")


class Offer:
    """A GTK program holding text as the selection while the with-block runs."""

    def __init__(self, env, text, selection="clipboard", timeout=10.0):
        self.env = _environment(env)
        self.text = text
        self.selection = selection
        self.timeout = timeout
        self.proc = None

    def __enter__(self):
        from harness import Failure
        self.proc = subprocess.Popen(
            [PYTHON, HERE, "offer", "--selection", self.selection, "--timeout", "600"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        self.proc.stdin.write(self.text.encode("utf-8"))
        self.proc.stdin.close()
        deadline = time.monotonic() + self.timeout
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                self.__exit__()
                raise Failure("the GTK client did not take the %s" % self.selection)
            chunk = os.read(self.proc.stdout.fileno(), 64)
            if not chunk:
                err = self.proc.stderr.read().decode(errors="replace")
                self.__exit__()
                raise Failure("the GTK client ended before offering: " + err)
            line += chunk
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.proc.stdout.close()
        self.proc.stderr.close()


# ---- the GTK program -----------------------------------------------------------------------


def _client(mode, selection, timeout):
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import GLib, Gdk, Gtk

    on_wayland = type(Gdk.Display.get_default()).__name__.startswith("GdkWayland")
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY if selection == "primary"
                                  else Gdk.SELECTION_CLIPBOARD)
    window = Gtk.Window(title=TITLE)
    window.set_default_size(160, 60)
    window.connect("destroy", lambda *_: Gtk.main_quit())
    state = {"status": 1, "targets": []}

    def give_up():
        if mode == "read":
            print("no text came; targets offered: %s" % (", ".join(state["targets"]) or "none"),
                  file=sys.stderr)
        else:
            # Serving the text is the job; the time running out ends it without a fault.
            state["status"] = 0
        Gtk.main_quit()
        return False

    # ---- read: as a text field's paste asks (UTF8_STRING on X11, text/plain;charset=utf-8 on
    # Wayland), again while nothing comes, until the time is up.
    def ask():
        clipboard.request_targets(got_targets)
        clipboard.request_text(got_text)
        return False

    def got_targets(_clipboard, atoms, *_):
        state["targets"] = [atom.name() for atom in atoms or []]

    def got_text(_clipboard, text, *_):
        if text is None:
            GLib.timeout_add(100, ask)
            return
        sys.stdout.buffer.write(text.encode("utf-8"))
        sys.stdout.flush()
        state["status"] = 0
        Gtk.main_quit()

    # ---- offer: holds the text as the selection's owner, as a GTK program's copy does.
    def offer():
        clipboard.set_text(sys.stdin.buffer.read().decode("utf-8"), -1)
        print("offered", flush=True)
        return False

    start = ask if mode == "read" else offer
    if on_wayland:
        def focused(_window, _event):
            window.disconnect(handler)
            # The selection comes with the focus; one turn of the loop lets GDK take it in.
            GLib.idle_add(start)
            return False
        handler = window.connect("focus-in-event", focused)
    else:
        GLib.idle_add(start)
    GLib.timeout_add(int(timeout * 1000), give_up)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, give_up)
    window.show_all()
    Gtk.main()
    return state["status"]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("read", "offer"))
    parser.add_argument("--selection", choices=("clipboard", "primary"), default="clipboard")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()
    return _client(args.mode, args.selection, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
