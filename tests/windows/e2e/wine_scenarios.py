#!/usr/bin/env python3
"""End-to-end scenarios of the Windows build: the real tessary.exe under Wine in a private Xvfb,
driven with xdotool through Wine's own windows, and the installer installed and uninstalled.

Every scenario gets a Wine prefix of its own, linked file by file from a prepared one (--prefix),
so that no two share a Wine server or a desktop, and nothing of the user's own ~/.wine is
touched. Fixtures are written and read with fxtconv.exe, through Wine too."""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))

from harness import (SKIP, App, Fxt, Session, Skip, check,  # noqa: E402
                     check_equal, file_key, run_scenarios, wait_error_icon, wait_file_change,
                     wait_for)

SCENARIOS = {}


def scenario(func):
    SCENARIOS[func.__name__] = func
    return func


def find_wine():
    for name in ("wine64", "/usr/lib/wine/wine64", "wine"):
        path = shutil.which(name)
        if path:
            return path
    return None


class WineFxt(Fxt):
    """fxtconv.exe run through the session's Wine."""

    def __init__(self, session, fxtconv):
        super().__init__(fxtconv)
        self.s = session

    def write(self, path, lines):
        text = "".join(line + "\n" for line in lines).encode("cp1252")
        result = subprocess.run([self.s.wine, self.fxtconv, "encode", "-", "-o", path],
                                input=text, env=self.s.env, capture_output=True,
                                timeout=60 * self.s.slow)
        check_equal(result.returncode, 0, "fxtconv.exe encode: %r" % result.stderr)

    def read(self, path):
        result = subprocess.run([self.s.wine, self.fxtconv, "decode", path],
                                env=self.s.env, capture_output=True, timeout=60 * self.s.slow)
        check_equal(result.returncode, 0, "fxtconv.exe decode: %r" % result.stderr)
        out = result.stdout
        return out.decode("cp1252").split("\n")[:-1] if out else []


class WineSession(Session):
    """A private Xvfb and a private Wine prefix; programs are started through Wine."""

    def __init__(self, exe, fxtconv, prefix, slow=1.0):
        super().__init__(exe, fxtconv, slow)
        self.wine = find_wine()
        self.prefix = os.path.join(self.dir, "wineprefix")
        # Linked, not copied (the prefix is hundreds of megabytes): Wine replaces the files it
        # changes. Symbolic links stay links: the prefix's drive letters point at / .
        shutil.copytree(prefix, self.prefix, symlinks=True, copy_function=os.link)
        self.command = [self.wine, self.tessary]
        self.fxt = WineFxt(self, os.path.abspath(fxtconv))

    def start_x(self):
        super().start_x()
        # Qt on Windows has its own platform; the Linux one named here would not load.
        self.env.pop("QT_QPA_PLATFORM", None)
        # Wine reads the command line's bytes in the locale's character set.
        self.env.pop("LC_ALL", None)
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", LANG="C.UTF-8",
                        # No menu entries or file types of the host's made for Wine's programs.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")

    def xdotool(self, *args, check=True, timeout=None):
        # xdotool reads the text it types in the locale's encoding, and the LANG given to Wine
        # may name a locale this system has not built.
        saved = self.env
        self.env = dict(saved, LC_ALL="C.UTF-8")
        try:
            return super().xdotool(*args, check=check, timeout=timeout)
        finally:
            self.env = saved

    def run_wine(self, *args, timeout=60):
        return subprocess.run([self.wine, *args], env=self.env, capture_output=True,
                              timeout=timeout * self.slow)

    def close(self):
        # The prefix's Wine server and desktop hold on to this X server; they go first.
        if getattr(self, "env", None):
            server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
            subprocess.run([server, "-k"], env=self.env, capture_output=True, timeout=30)
            subprocess.run([server, "-w"], env=self.env, capture_output=True, timeout=30)
        super().close()

    def drive_c_user(self):
        users = os.path.join(self.prefix, "drive_c", "users")
        names = [n for n in os.listdir(users) if n != "Public"]
        check(len(names) == 1, "one user folder in the Wine prefix: %r" % names)
        return os.path.join(users, names[0])


def start(s, *args):
    app = App(s, list(args), s.dir)
    s._apps.append(app)
    return app


def opened(s, lines, name="doc.fxt"):
    s.fxt.write(s.path(name), lines)
    app = start(s, name)
    app.wait_main()
    return app


def encoded(s, lines):
    """The bytes Linux's fxtconv writes for lines: what a byte-exact save must give."""
    path = s.path("expected-%d.fxt" % time.monotonic_ns())
    s.fxt.write(path, lines)
    with open(path, "rb") as f:
        return f.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def save_with_ctrl_s(s, app, path):
    before = file_key(path)
    app.focus(app.main)
    app.key("ctrl+s")
    wait_file_change(path, before, 20 * s.slow)


def new_window(s, app, timeout=20):
    """Waits for a visible window other than the main one; Wine's own dialogs carry no title
    that xdotool can match, so any name goes."""
    def found():
        app.check_alive()
        return [w for w in s.windows("") if w != app.main] or None
    return wait_for(found, timeout * s.slow, "a dialog")[0]


# ---- the editor ------------------------------------------------------------------------------


@scenario
def wine_open_type_save(s):
    lines = ["[0001]hello world", "[0002]caf\xe9 \xc0 la carte", "[0003]\ttabbed  "]
    # A name beyond the ANSI code page reaches the program whole, through the wide command line.
    name = "d\xf3c \u263a.fxt"
    app = opened(s, lines, name=name)
    check_equal(s.window_name(app.main), "Tessary", "window title after loading")
    path = s.path(name)
    # Saved untouched, the file comes back byte for byte.
    original = read_bytes(path)
    save_with_ctrl_s(s, app, path)
    check_equal(read_bytes(path), original, "bytes after saving the unchanged document")
    app.key("ctrl+End")
    app.type(" end")
    app.key("ctrl+Home", "Down", "End")
    # A byte above 0x7F typed through Windows' own keyboard path.
    app.type("!")
    save_with_ctrl_s(s, app, path)
    expected = ["[0001]hello world", "[0002]caf\xe9 \xc0 la carte!", "[0003]\ttabbed   end"]
    check_equal(s.fxt.read(path), expected, "decoded file after typing and Ctrl+S")
    check_equal(read_bytes(path), encoded(s, expected), "saved bytes")
    check_equal(sorted(f for f in os.listdir(s.dir) if f.startswith("d\xf3c")), [name],
                "files named after the document (no temporary file left)")


@scenario
def wine_save_as_through_dialog(s):
    app = start(s)
    app.wait_main()
    app.type("[0001]notes")
    app.key("Return")
    app.type("[0002]more")
    app.key("ctrl+s")
    # Windows' own Save dialog, as Wine draws it.
    dialog = new_window(s, app)
    s.xdotool("windowfocus", "--sync", dialog)
    time.sleep(0.5 * s.slow)
    app.key("ctrl+a")
    app.type("notes")
    app.key("Return")
    path = s.path("notes.fxt")
    wait_file_change(path, None, 20 * s.slow)
    app.wait_gone(dialog, timeout=20)
    check_equal(s.fxt.read(path), ["[0001]notes", "[0002]more"], "decoded notes.fxt")
    check(not os.path.exists(s.path("notes")), "the name without the extension was written")
    # Named now: the next Save writes without asking.
    app.key("ctrl+End")
    app.type("!")
    save_with_ctrl_s(s, app, path)
    check_equal(s.fxt.read(path), ["[0001]notes", "[0002]more!"], "notes.fxt after Save")


@scenario
def wine_find_and_replace(s):
    app = opened(s, ["[0001]cat dog", "[0002]dog cat", "[0003]cats"])
    app.key("ctrl+Home", "ctrl+f")
    find = app.wait_window("^Find$")
    app.focus(find)
    app.type("cat")
    app.key("Return")
    # Find Next gives the focus back to the editor, where typing replaces what was found.
    app.focus(app.main)
    app.type("X")
    app.key("F3")
    app.type("Y")
    app.key("Escape", window=find)
    app.focus(app.main)
    app.key("ctrl+Home")
    app.click_toolbar("replace")
    replace = app.wait_window("^Replace$")
    app.focus(replace)
    app.type("dog")
    app.key("alt+p")
    app.type("cow")
    app.key("alt+a")
    path = s.path("doc.fxt")
    time.sleep(0.5 * s.slow)
    app.key("Escape", window=replace)
    save_with_ctrl_s(s, app, path)
    check_equal(s.fxt.read(path), ["[0001]X cow", "[0002]cow Y", "[0003]cats"],
                "decoded file after Find, F3, Replace All and Save")


@scenario
def wine_copy_and_paste_between_windows(s):
    s.fxt.write(s.path("a.fxt"), ["[0001]caf\xe9 \xa9", "[0002]second"])
    s.fxt.write(s.path("b.fxt"), ["[0001]target"])
    first = start(s, "a.fxt")
    first.wait_main()
    # Two whole lines: the line break travels as Windows' CR LF and must split them again.
    first.key("ctrl+Home", "shift+Down", "shift+End")
    s.x.own()
    first.key("ctrl+c")
    check(s.x.wait_new_owner(timeout=10 * s.slow), "Ctrl+C put nothing on the clipboard")
    # The private block is offered under its registered name, which Wine gives the X side too.
    targets = s.x.targets()
    check("SynEdit Control Block Type" in targets,
          "the private clipboard format is not offered: %r" % targets)
    second = start(s, "b.fxt")
    second.main = wait_for(
        lambda: [w for w in s.windows(App.TITLE) if w != first.main] or None,
        20 * s.slow, "the second window")[0]
    second.focus(second.main)
    second.key("ctrl+End", "Return")
    second.key("ctrl+v")
    path = s.path("b.fxt")
    save_with_ctrl_s(s, second, path)
    check_equal(s.fxt.read(path), ["[0001]target", "[0001]caf\xe9 \xa9", "[0002]second"],
                "b.fxt after pasting two lines copied in the other window")


@scenario
def wine_paste_from_another_program(s):
    """Text another program holds on the X side, pasted as Windows hands it over (CF_UNICODETEXT,
    lines ending in CR LF): byte-exact in the code page, and one step to undo."""
    if not shutil.which("xclip"):
        raise Skip("missing xclip (scripts/deps.sh installs it)")
    lines = ["[%05d] caf\xe9 cr\xe8me \u20ac%d na\xefve" % (i, i) for i in range(20000)]
    path = s.path("doc.fxt")
    s.fxt.write(path, ["[start]"])
    app = start(s, "doc.fxt")
    app.wait_main()
    s.x.own()
    holder = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], env=s.env,
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        holder.stdin.write("\n".join(lines).encode("utf-8"))
        holder.stdin.close()
        check(s.x.wait_new_owner(timeout=10 * s.slow), "xclip took no clipboard")
        # Wine looks for a new owner of the X clipboard at most every two seconds.
        time.sleep(3)
        app.focus(app.main)
        app.key("ctrl+End", "ctrl+v")
        save_with_ctrl_s(s, app, path)
        got = s.fxt.read(path)
        check(got == ["[start]" + lines[0]] + lines[1:],
              "doc.fxt after the paste: %d lines, the first %r" % (len(got), got[:2]))
    finally:
        if holder.poll() is None:
            holder.kill()
        holder.wait(5)
    app.key("ctrl+z")
    save_with_ctrl_s(s, app, path)
    check_equal(s.fxt.read(path), ["[start]"], "doc.fxt after one undo")


@scenario
def wine_save_refused_shows_error_box(s):
    app = opened(s, ["[Title]"], name="title.fxt")
    path = s.path("title.fxt")
    before = read_bytes(path)
    app.key("End", "Return")
    app.type("x {y}")
    app.key("Return")
    app.type("z")
    app.key("ctrl+s")
    box = app.wait_window(App.TITLE, timeout=20)
    wait_error_icon(s, box)
    app.focus(box)
    app.key("Return")
    app.wait_gone(box)
    check_equal(read_bytes(path), before, "the file after the refused save")
    check_equal(sorted(os.listdir(s.dir)).count("title.fxt"), 1, "title.fxt still there")
    check_equal([f for f in os.listdir(s.dir) if f.startswith("title") and f != "title.fxt"],
                [], "files left beside title.fxt")
    app.check_alive()


# ---- keyboards and languages -----------------------------------------------------------------


def decoded_bytes(s, path):
    """The entries of an FXT file as bytes, whatever code page wrote them."""
    result = subprocess.run([s.wine, s.fxt.fxtconv, "decode", path], env=s.env,
                            capture_output=True, timeout=60 * s.slow)
    check_equal(result.returncode, 0, "fxtconv.exe decode: %r" % result.stderr)
    return result.stdout.split(b"\n")[:-1]


def with_layout(s, layout, lang):
    """The X server's keyboard as a user of that layout has it, and the language's locale, from
    which Wine takes its code page and X the characters of the keys. The locale is built in
    the session's folder (LOCPATH), so the system needs only glibc's locale sources."""
    subprocess.run(["setxkbmap", "-display", s.display, layout], env=s.env, check=True,
                   capture_output=True, timeout=30)
    locales = os.path.join(s.dir, "locales")
    os.makedirs(locales, exist_ok=True)
    name, charset = lang.split(".")
    # localedef warns (status 1) about details of some sources; the folder is what counts.
    subprocess.run(["localedef", "-i", name, "-f", charset, os.path.join(locales, lang)],
                   capture_output=True, timeout=120 * s.slow)
    if not os.path.isdir(os.path.join(locales, lang)):
        raise Skip("cannot build the %s locale (glibc's locale sources, package locales)" % lang)
    s.env.update(LOCPATH=locales, LANG=lang)


def type_and_save(s, *lines):
    """Types lines at the end of a one-entry document, Return between them (xdotool's own
    line break is lost on its way through Wine), and saves it; returns the saved entries."""
    s.fxt.write(s.path("doc.fxt"), ["[0001]x"])
    app = start(s, "doc.fxt")
    app.wait_main()
    app.key("ctrl+End")
    for i, line in enumerate(lines):
        if i:
            app.key("Return")
        # Slower than usual: Wine takes a key's AltGr level from the last X event it has read,
        # and xdotool lets go of the level-3 shift before the key, so a busy machine could read
        # both releases before the key press is translated.
        app.check_alive()
        s.xdotool("type", "--delay", 80, "--", line)
    save_with_ctrl_s(s, app, s.path("doc.fxt"))
    return app, decoded_bytes(s, s.path("doc.fxt"))


def exits_on_ctrl_alt_x(s, app):
    app.focus(app.main)
    app.key("ctrl+alt+x")
    wait_for(lambda: app.proc.poll() is not None, 20 * s.slow, "tessary.exe to exit on Ctrl+Alt+X")


@scenario
def wine_german_layout_types_altgr_characters(s):
    # AltGr reaches a Windows program as Ctrl+Alt; the brackets that begin every entry are
    # AltGr+8 and AltGr+9 on this keyboard.
    with_layout(s, "de", "de_DE.UTF-8")
    app, saved = type_and_save(s, "a@{[]}\\\u20ac~|", "[0002]\xe4\xf6\xfc\xdf\xb5")
    check_equal(saved, [b"[0001]xa@{[]}\\\x80~|", b"[0002]\xe4\xf6\xfc\xdf\xb5"],
                "entries typed with a German layout")
    # The Ctrl and Alt keys keep their commands: Ctrl+Z undoes the last line's typing,
    # Alt+Shift+Backspace brings it back, and Ctrl+Alt+X (nothing on the AltGr level of X
    # here) exits.
    app.key("ctrl+z")
    save_with_ctrl_s(s, app, s.path("doc.fxt"))
    check_equal(decoded_bytes(s, s.path("doc.fxt")), [b"[0001]xa@{[]}\\\x80~|"], "after Ctrl+Z")
    app.key("alt+shift+BackSpace")
    save_with_ctrl_s(s, app, s.path("doc.fxt"))
    check_equal(len(decoded_bytes(s, s.path("doc.fxt"))), 2, "entries after the redo")
    exits_on_ctrl_alt_x(s, app)


@scenario
def wine_polish_layout_types_its_letters(s):
    with_layout(s, "pl", "pl_PL.UTF-8")
    app, saved = type_and_save(s, "a\u0105e\u0119z\u017c@ \u0141\u00f3d\u017a")
    # Windows-1250: ą B9, ę EA, ż BF, Ł A3, ó F3, ź 9F.
    check_equal(saved, [b"[0001]xa\xb9e\xeaz\xbf@ \xa3\xf3d\x9f"],
                "entry typed with a Polish layout")
    exits_on_ctrl_alt_x(s, app)


@scenario
def wine_save_dialog_applies_the_extension_rule_to_the_typed_name(s):
    # What the user types in the system's Save dialog, and the file it must write.
    rows = [("main.txt", "main.fxt"), ("main.old.txt", "main.old.fxt"), ("MAIN.FXT", "MAIN.fxt"),
            ("main.", "main.fxt"), (".hidden", ".fxt"), ("notes", "notes.fxt")]
    for typed, written in rows:
        folder = s.path("row-%d" % rows.index((typed, written)))
        os.mkdir(folder)
        app = App(s, [], folder)
        s._apps.append(app)
        app.wait_main()
        app.type("[0001]" + typed)
        app.key("ctrl+s")
        dialog = new_window(s, app)
        s.xdotool("windowfocus", "--sync", dialog)
        time.sleep(0.5 * s.slow)
        app.key("ctrl+a")
        app.type(typed)
        app.key("Return")
        path = os.path.join(folder, written)
        wait_file_change(path, None, 20 * s.slow)
        app.wait_gone(dialog, timeout=20)
        check_equal(sorted(os.listdir(folder)), [written], "files written for %r" % typed)
        check_equal(s.fxt.read(path), ["[0001]" + typed], "content of %s" % written)
        app.focus(app.main)
        app.key("ctrl+alt+x")
        wait_for(lambda: app.proc.poll() is not None, 20 * s.slow, "the window to close")


# ---- the installer ---------------------------------------------------------------------------


@scenario
def wine_installer(s):
    folder = install(s)
    user = s.drive_c_user()
    check(os.path.isfile(os.path.join(folder, "tessary.exe")), "tessary.exe not installed")
    installed = files_in(folder)
    staged = files_in(s.stage)
    check_equal(installed, sorted(staged + ["uninstall.exe"]), "installed files")
    differ = [f for f in staged
              if read_bytes(os.path.join(folder, f)) != read_bytes(os.path.join(s.stage, f))]
    check_equal(differ, [], "installed files that differ from the package's")
    menu = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Tessary.lnk")
    check(os.path.isfile(menu), "no Start-menu entry")
    query = s.run_wine("reg", "query", r"HKCU\Software\Classes\Tessary.fxt\shell\open\command")
    check(b"tessary.exe" in query.stdout, "no open command for .fxt files: %r" % query.stdout)
    query = s.run_wine("reg", "query", r"HKCU\Software\Classes\.fxt")
    check(b"Tessary.fxt" in query.stdout, ".fxt is not associated: %r" % query.stdout)
    # What Settings > Apps shows beside the name; the size is the installed files', in KiB.
    check_equal(reg_value(s, UNINSTALL_KEY, "Publisher"), ("REG_SZ", "The Tessary developers"),
                "Publisher of the uninstall entry")
    size = sum(os.path.getsize(os.path.join(folder, f)) for f in installed)
    kind, value = reg_value(s, UNINSTALL_KEY, "EstimatedSize") or (None, "0")
    check_equal((kind, int(value, 16)), ("REG_DWORD", size // 1024),
                "EstimatedSize of the uninstall entry (%d bytes installed)" % size)

    # The installed program opens a file named on its command line and saves it byte-exact.
    lines = ["[0001]installed", "[0002]\xe9t\xe9"]
    s.fxt.write(s.path("doc.fxt"), lines)
    original = read_bytes(s.path("doc.fxt"))
    s.command = [s.wine, os.path.join(folder, "tessary.exe")]
    app = start(s, "doc.fxt")
    app.wait_main()
    app.key("ctrl+End")
    app.type("x")
    app.key("BackSpace")
    save_with_ctrl_s(s, app, s.path("doc.fxt"))
    check_equal(read_bytes(s.path("doc.fxt")), original, "bytes saved by the installed program")
    app.close()

    temp = user_temp(s)
    before = sorted(os.listdir(temp))
    result = s.run_wine(os.path.join(folder, "uninstall.exe"), "/S", timeout=120)
    check_equal(result.returncode, 0, "uninstaller's exit status")
    wait_removed(s, folder, temp, before)
    check(not os.path.exists(menu), "the Start-menu entry stayed")
    query = s.run_wine("reg", "query", r"HKCU\Software\Classes\Tessary.fxt")
    check(query.returncode != 0, "the file type stayed in the registry")
    query = s.run_wine("reg", "query", r"HKCU\Software\Classes\.fxt")
    check(query.returncode != 0, "the .fxt association stayed")
    check(reg_value(s, UNINSTALL_KEY, "DisplayName") is None, "the uninstall entry stayed")


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessary"
# The title of the uninstaller's message boxes, and of its window once it is done.
UNINSTALL_BOX = r"^Tessary \S+ Uninstall$"
UNINSTALL_DONE = r"^Tessary \S+ Uninstall: Completed$"


def install(s):
    """Installs silently into the default folder and returns that folder (a Linux path)."""
    check(s.installer and os.path.exists(s.installer), "no installer at %r" % s.installer)
    folder = os.path.join(s.drive_c_user(), "AppData", "Local", "Programs", "Tessary")
    started = time.monotonic()
    result = s.run_wine(s.installer, "/S", timeout=120)
    # Once in a parallel run Wine has ended at once with status 1 before the installer made
    # anything (seen a second into the run); only then is it started once more, and a
    # refusal of the installer's own, which comes after its checks, still fails.
    if (result.returncode != 0 and not os.path.exists(folder)
            and time.monotonic() - started < 5 * s.slow):
        print("installer: Wine ended with status %d at once, started once more (%r)"
              % (result.returncode, result.stderr[-400:]), file=sys.stderr)
        result = s.run_wine(s.installer, "/S", timeout=120)
    check_equal(result.returncode, 0, "installer's exit status (%r)" % result.stderr[-400:])
    return folder


def files_in(folder):
    return sorted(os.path.relpath(os.path.join(root, f), folder)
                  for root, _, files in os.walk(folder) for f in files)


def reg_value(s, key, name=None):
    """(type, data) of a registry value, the key's default one when name is None; None when
    there is no such value."""
    query = s.run_wine("reg", "query", key, *(["/v", name] if name else ["/ve"]))
    if query.returncode != 0:
        return None
    for line in query.stdout.decode("utf-8", "replace").splitlines():
        fields = line.strip().split("    ", 2)
        if len(fields) == 3 and fields[1].startswith("REG_"):
            return fields[1], fields[2]
    return None


def user_temp(s):
    """The user's temporary folder as Windows programs see it (%TEMP%), as a Linux path."""
    temp = s.run_wine("cmd", "/c", "echo %TEMP%").stdout.decode().strip()
    path = s.run_wine("winepath", "-u", temp).stdout.decode().strip()
    check(os.path.isdir(path), "no temporary folder at %r (%r)" % (path, temp))
    return path


def wait_removed(s, folder, temp, before):
    """Waits for an uninstall to be done: the program folder gone and the temporary folder as it
    was before (the uninstaller's copy there is deleted once it has ended); then checks that
    nothing was queued for deletion at the next restart, which a user cannot write on Windows.
    That queue is read from the registry as the Wine server leaves it on disk when its last
    program has ended: the next server to start boots the prefix, which empties the queue."""
    wait_for(lambda: not os.path.exists(folder), 60 * s.slow, "the program folder to go")
    deadline = time.monotonic() + 30 * s.slow
    while sorted(os.listdir(temp)) != before and time.monotonic() < deadline:
        time.sleep(0.2)
    check_equal(sorted(os.listdir(temp)), before, "the temporary folder after uninstalling")
    copies = [os.path.join(root, f) for root, _, files in os.walk(temp) for f in files
              if f.lower().startswith("un") and f.lower().endswith(".exe")]
    check_equal(copies, [], "uninstallers left in the temporary folder")
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    ended = subprocess.run([server, "-w"], env=s.env, capture_output=True, timeout=60 * s.slow)
    check_equal(ended.returncode, 0, "wineserver -w")
    with open(os.path.join(s.prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
        queued = [line for line in f if line.startswith('"PendingFileRenameOperations"')]
    check_equal(queued, [], "files queued for deletion at restart (HKLM)")


def installation(s, folder):
    """All an installer or uninstaller could change: the folder's files with their bytes, the
    program's registry keys and the Start-menu entry."""
    files = {f: read_bytes(os.path.join(folder, f)) for f in files_in(folder)}
    keys = {key: s.run_wine("reg", "query", key, "/s").stdout
            for key in (UNINSTALL_KEY, r"HKCU\Software\Tessary", r"HKCU\Software\Classes\.fxt",
                        r"HKCU\Software\Classes\Tessary.fxt")}
    menu = os.path.join(s.drive_c_user(), "AppData", "Roaming", "Microsoft", "Windows",
                        "Start Menu", "Programs", "Tessary.lnk")
    return files, keys, os.path.isfile(menu)


def check_unchanged(before, after, what):
    files, keys, menu = before
    changed = sorted(f for f in set(files) | set(after[0]) if files.get(f) != after[0].get(f))
    check_equal(changed, [], "files changed " + what)
    check_equal(after[1], keys, "registry " + what)
    check_equal(after[2], menu, "the Start-menu entry there " + what)


def hold_with_editor(s, folder):
    """Runs the installed tessary.exe with its window open; returns what closes it."""
    s.command = [s.wine, os.path.join(folder, "tessary.exe")]
    app = start(s)
    app.wait_main()
    return app.close


def hold_with_fxtconv(s, folder):
    """Runs the installed fxtconv.exe, waiting for its input; returns what ends it."""
    target = s.path("held.fxt")
    proc = subprocess.Popen([s.wine, os.path.join(folder, "fxtconv.exe"), "encode", "-", "-o",
                             target], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=s.env)
    # It makes the temporary file beside its target before it reads anything.
    wait_for(lambda: [f for f in os.listdir(s.dir) if f.startswith(".held.fxt.")],
             30 * s.slow, "fxtconv.exe to start")

    def end():
        proc.stdin.close()
        check_equal(proc.wait(30 * s.slow), 0, "fxtconv.exe's exit status")
        check(os.path.isfile(target), "fxtconv.exe wrote nothing")
    return end


@scenario
def wine_installer_refuses_while_the_program_runs(s):
    folder = install(s)
    exe = os.path.join(folder, "tessary.exe")
    # Standing for an older build, which a reinstall has to replace: the same program with bytes
    # after its end, which Windows ignores when it loads it.
    with open(exe, "ab") as f:
        f.write(b"an older build")
    uninstaller = os.path.join(folder, "uninstall.exe")
    for what, hold in (("tessary.exe runs", hold_with_editor),
                       ("fxtconv.exe runs", hold_with_fxtconv)):
        release = hold(s, folder)
        before = installation(s, folder)
        for program in (s.installer, uninstaller):
            name = os.path.basename(program)
            result = s.run_wine(program, "/S", timeout=120)
            # 2: NSIS's status for a run its script stopped.
            check_equal(result.returncode, 2, "%s /S exit status while %s" % (name, what))
            check_unchanged(before, installation(s, folder),
                            "by %s /S while %s" % (name, what))
        release()

    # Once nothing runs, the reinstall replaces the older program and the uninstaller removes it.
    result = s.run_wine(s.installer, "/S", timeout=120)
    check_equal(result.returncode, 0, "installer's exit status once the programs have ended")
    check(read_bytes(exe) == read_bytes(os.path.join(s.stage, "tessary.exe")),
          "the reinstall left the older tessary.exe in place")
    temp = user_temp(s)
    before = sorted(os.listdir(temp))
    result = s.run_wine(uninstaller, "/S", timeout=120)
    check_equal(result.returncode, 0, "uninstaller's exit status once the programs have ended")
    wait_removed(s, folder, temp, before)


def window_titled(s, title):
    """Waits for a visible window titled title (a regular expression) and returns it."""
    return wait_for(lambda: s.windows(title) or None, 30 * s.slow, "a window titled " + title)[0]


def answer(s, window, key):
    """Presses key in a window (the uninstaller's message boxes are plain X windows here) and
    waits for it to go, so that the next one looked for is not this one (Wine reuses the ids)."""
    s.xdotool("windowfocus", "--sync", window)
    # Mapped is not yet drawn and listening.
    time.sleep(0.5 * s.slow)
    s.xdotool("key", key)
    wait_for(lambda: window not in s.windows("."), 30 * s.slow, "window %d to close" % window)


@scenario
def wine_installer_asks_to_close_the_program(s):
    folder = install(s)
    close_editor = hold_with_editor(s, folder)
    uninstaller = [s.wine, os.path.join(folder, "uninstall.exe")]
    before = installation(s, folder)

    # Asked to close Tessary, the user cancels: everything stays.
    proc = subprocess.Popen(uninstaller, env=s.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    answer(s, window_titled(s, UNINSTALL_BOX), "Return")
    answer(s, window_titled(s, UNINSTALL_BOX), "Escape")
    check_equal(proc.wait(30 * s.slow), 1, "uninstaller's exit status after Cancel")
    check_unchanged(before, installation(s, folder), "by the uninstaller after Cancel")

    # Asked again, the user closes Tessary and then chooses Retry: it is all removed.
    temp = user_temp(s)
    listed = sorted(os.listdir(temp))
    proc = subprocess.Popen(uninstaller, env=s.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    answer(s, window_titled(s, UNINSTALL_BOX), "Return")
    request = window_titled(s, UNINSTALL_BOX)
    check_unchanged(before, installation(s, folder), "while the uninstaller asks")
    close_editor()
    answer(s, request, "Return")
    check_equal(proc.wait(30 * s.slow), 0, "uninstaller's exit status after Retry")
    # The copy that does the work shows its progress and waits to be closed.
    answer(s, window_titled(s, UNINSTALL_DONE), "Return")
    wait_removed(s, folder, temp, listed)


def split_command_line(line):
    """The arguments a Windows program gets from a command line (the C run-time's rules: blanks
    separate outside quotes; 2n backslashes before a quote are n and the quote counts, 2n+1 are
    n and a literal quote)."""
    args, arg, quoted, backslashes, started = [], "", False, 0, False
    for c in line:
        if c == "\\":
            backslashes += 1
            continue
        if c == '"':
            arg += "\\" * (backslashes // 2)
            if backslashes % 2:
                arg += '"'
            else:
                quoted = not quoted
            backslashes, started = 0, True
            continue
        arg += "\\" * backslashes
        backslashes = 0
        if c in " \t" and not quoted:
            if started or arg:
                args.append(arg)
            arg, started = "", False
        else:
            arg += c
            started = True
    arg += "\\" * backslashes
    if started or arg:
        args.append(arg)
    return args


@scenario
def wine_installer_association_opens_the_file(s):
    # Wine does not read per-user file types for "start", so the test does what Explorer does
    # with a double click: the open command of the type .fxt names, with the file for %1.
    folder = install(s)
    kind, progid = reg_value(s, r"HKCU\Software\Classes\.fxt") or (None, None)
    check_equal(kind, "REG_SZ", "the file type of .fxt")
    kind, command = reg_value(
        s, r"HKCU\Software\Classes\%s\shell\open\command" % progid) or (None, None)
    check_equal(kind, "REG_SZ", "the open command of %s" % progid)
    # A name the command has to keep whole: blanks, and a letter beyond ASCII.
    name = "my notes \xe9t\xe9.fxt"
    lines = ["[0001]opened by type", "[0002]caf\xe9"]
    path = s.path(name)
    s.fxt.write(path, lines)
    args = split_command_line(command.replace("%1", "Z:" + path.replace("/", "\\")))
    program = s.run_wine("winepath", "-u", args[0]).stdout.decode().strip()
    check_equal(os.path.realpath(program), os.path.realpath(os.path.join(folder, "tessary.exe")),
                "the program of the open command")
    s.command = [s.wine, args[0]]
    app = start(s, *args[1:])
    app.wait_main()
    check_equal(s.window_name(app.main), "Tessary", "window title after opening by type")
    app.key("ctrl+End")
    app.type("!")
    save_with_ctrl_s(s, app, path)
    expected = ["[0001]opened by type", "[0002]caf\xe9!"]
    check_equal(s.fxt.read(path), expected, "the file after typing and Ctrl+S")
    check_equal(read_bytes(path), encoded(s, expected), "saved bytes")


def debug_sections(path):
    """The debug sections of a PE file, as objdump lists them."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which("objdump")
    check(objdump, "no objdump (binutils-mingw-w64-x86-64) to read sections with")
    result = subprocess.run([objdump, "-h", path], capture_output=True, text=True, timeout=60)
    check_equal(result.returncode, 0, "objdump -h %s: %s" % (path, result.stderr))
    names = [line.split()[1] for line in result.stdout.splitlines()
             if line.split() and line.split()[0].isdigit()]
    return [n for n in names if n.startswith((".debug", ".zdebug"))]


def pe_files(folder):
    """The programs and DLLs among a folder's files, by their first bytes, whatever the name."""
    found = []
    for f in files_in(folder):
        with open(os.path.join(folder, f), "rb") as stream:
            if stream.read(2) == b"MZ":
                found.append(f)
    return found


@scenario
def wine_installer_ships_stripped_binaries(s):
    import zipfile
    folder = install(s)
    package = s.installer[:-len("-setup.exe")]
    with zipfile.ZipFile(package + ".zip") as archive:
        archive.extractall(s.path("zip"))
    unpacked = os.path.join(s.path("zip"), os.path.basename(package))
    for where, root in (("installed", folder), ("in the zip", unpacked)):
        binaries = pe_files(root)
        check("tessary.exe" in binaries and "platforms/qwindows.dll" in binaries,
              "programs and DLLs %s: %r" % (where, binaries))
        carrying = {f: debug_sections(os.path.join(root, f)) for f in binaries}
        check_equal({f: d for f, d in carrying.items() if d}, {},
                    "binaries %s with debug sections" % where)
    # The build's own binaries keep theirs (the tests run them), and the shipped ones' are kept
    # beside the packages.
    check(".debug_info" in debug_sections(s.tessary), "the build's tessary.exe was stripped")
    debug = package + "-debug"
    missing = [f for f in pe_files(unpacked)
               if not os.path.isfile(os.path.join(debug, f + ".debug"))
               or ".debug_info" not in debug_sections(os.path.join(debug, f + ".debug"))]
    check_equal(missing, [], "binaries whose debug information is not in %s" % debug)


# ---- runner ----------------------------------------------------------------------------------


def run(name, args):
    with WineSession(args.tessary, args.fxtconv, args.prefix, slow=args.slow) as s:
        s.installer = args.installer
        s.stage = args.stage
        try:
            SCENARIOS[name](s)
            for app in s._apps:
                if app.main and app.proc.poll() is None:
                    app.close()
        except BaseException:
            shot = os.path.join(args.shots, name + ".png") if args.shots else None
            if shot and s.display:
                subprocess.run(["import", "-window", "root", shot], env=s.env,
                               capture_output=True, timeout=20)
                print("screen at the failure:", shot, file=sys.stderr)
            raise


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tessary", help="tessary.exe")
    parser.add_argument("--fxtconv", help="fxtconv.exe, which writes and reads the fixtures")
    parser.add_argument("--prefix", help="a prepared Wine prefix, copied for each scenario")
    parser.add_argument("--installer")
    parser.add_argument("--stage", help="the program folder the installer packs")
    parser.add_argument("--shots", help="folder for a screenshot of a failing scenario")
    parser.add_argument("--slow", type=float, default=1.0)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    missing = [t for t in ("Xvfb", "xdotool", "import") if not shutil.which(t)]
    if not find_wine():
        missing.append("wine64")
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (scripts/deps.sh installs them)")
        return SKIP
    return run_scenarios(args.names or list(SCENARIOS), lambda name: run(name, args),
                         240 * args.slow)

if __name__ == "__main__":
    sys.exit(main())
