#!/usr/bin/env python3
"""Tessary beside the other text editors installed here, on one text, in one run.

For each editor: the time from launch to the first painted text, its memory once the text is
open, the time to save after one keystroke and the time of Replace All through its own dialog.
Each run starts the editor in an X server of its own with an empty home folder, so no settings
or sessions carry over. Medians of the runs and ratios to Tessary are printed as a markdown
table. Nothing is installed: an editor that is missing is reported as not installed. Then, for
Tessary alone, the clipboard between it and xclip: a paste of the text xclip holds, xclip
reading Tessary's copy, and xclip reading from xclip beside them.
"""

import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Failure, Session, _die_with_parent, file_key, wait_for  # noqa: E402
from x11conn import X11Error  # noqa: E402

FIND, REPLACE = "abc", "xyz"
WORDS = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "elit", "sed", "do", "tempor",
         "magna", "aliqua", "ut", "enim"]

# ---- the text ----------------------------------------------------------------------------------


def make_text(path, size_mb):
    """Labelled lines of about 50 bytes, the find word in nine lines of ten."""
    lines = max(1, int(size_mb * 20000))
    rng = random.Random(42)
    count = 0
    with open(path, "w", encoding="ascii", newline="\n") as out:
        chunk = []
        for i in range(1, lines + 1):
            parts = ["[%07d]" % i]
            length = 9
            placed = rng.random() < 0.1  # one line in ten goes without
            while length < 46:
                if not placed and rng.random() < 0.25:
                    parts.append(FIND + " ")
                    length += 4
                    placed = True
                    count += 1
                word = WORDS[rng.randrange(len(WORDS))]
                parts.append(word + " ")
                length += len(word) + 1
            if not placed:
                parts.append(FIND)
                count += 1
            chunk.append("".join(parts) + "\n")
            if len(chunk) == 10000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))
    return lines, count


# ---- processes ---------------------------------------------------------------------------------


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        rest = f.read().rsplit(")", 1)[1].split()
    return int(rest[11]) + int(rest[12])  # utime + stime, every thread


def memory_kib(pid):
    """VmRSS and VmHWM (the peak resident size so far) in KiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(value.split()[0])
    return values["VmRSS"], values["VmHWM"]


def wait_idle(pid, timeout, quiet=0.6):
    """Waits until the process has used at most one clock tick of processor time for `quiet`
    seconds and returns the moment that quiet stretch began: when the work it was doing ended.
    A caret that blinks costs less than a tick; a program that is still working costs many."""
    samples = []
    deadline = time.monotonic() + timeout
    while True:
        now = time.monotonic()
        ticks = cpu_ticks(pid)
        samples.append((now, ticks))
        while len(samples) > 1 and samples[1][0] <= now - quiet:
            samples.pop(0)
        if samples[0][0] <= now - quiet and ticks - samples[0][1] <= 1:
            return samples[0][0]
        if now > deadline:
            raise Failure("still busy after %d s" % timeout)
        time.sleep(0.02)


def wait_written(path, before, pid, timeout, steady=0.6):
    """Waits until the file differs from `before`, then stays the same while the process is
    not busy for `steady` seconds; returns the moment of the file's last change. Writers that
    replace the file by a new one and writers that rewrite it in place both end in a new key;
    some empty the file first and build the whole text before they write it, so a steady file
    alone does not mean the save is over."""
    deadline = time.monotonic() + timeout
    last_key, last_change = before, None
    samples = []
    while True:
        now = time.monotonic()
        key = file_key(path)
        if key != last_key:
            last_key, last_change = key, now
        ticks = cpu_ticks(pid)
        samples.append((now, ticks))
        while len(samples) > 1 and samples[1][0] <= now - steady:
            samples.pop(0)
        quiet = samples[0][0] <= now - steady and ticks - samples[0][1] <= 1
        if last_change is not None and key is not None and now - last_change >= steady \
                and quiet:
            return last_change
        if now > deadline:
            raise Failure("%s was not written within %d s" % (os.path.basename(path), timeout))
        time.sleep(0.01)


# ---- pictures of the window --------------------------------------------------------------------

_GET_GEOMETRY = 14
_GET_IMAGE = 73


def window_size(x, window):
    seq = x._request(_GET_GEOMETRY, 0, struct.pack("<I", window))
    reply = x._reply(seq)
    return struct.unpack_from("<HH", reply, 16)


def region_pixels(x, window, left, top, width, height):
    """The window's pixels in a rectangle, 4 bytes each (blue, green, red, pad) as the 24-bit
    visual of Xvfb stores them."""
    seq = x._request(_GET_IMAGE, 2, struct.pack("<IhhHHI", window, left, top, width, height,
                                               0xFFFFFFFF))
    return x._reply(seq)[32:]


def text_shown(x, window):
    """True once the middle of the window's text area holds text: a good share of pixels that
    stand out from the region's own background. Before that the region is one colour (black
    before the first paint, the background after it) whatever the editor's theme."""
    try:
        width, height = window_size(x, window)
        if width < 100 or height < 100:
            return False
        # Below menus, toolbars and tabs, above find bars and message panes, right of side panes
        # and line numbers, left of scroll bars and overview maps.
        left, top = int(width * 0.3), int(height * 0.25)
        w, h = int(width * 0.5), int(height * 0.25)
        data = region_pixels(x, window, left, top, w, h)
    except X11Error:
        return False  # not mapped yet
    counts = {}
    pixels = [data[i:i + 3] for i in range(0, len(data) - 3, 8)]
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    far = sum(n for p, n in counts.items()
              if sum(abs(a - b) for a, b in zip(p, background)) > 150)
    return far >= 0.005 * len(pixels)


# ---- editors -----------------------------------------------------------------------------------


class Running:
    """One editor started on the session's display."""

    def __init__(self, session, command, cwd):
        env = dict(session.env, NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        self.s = session
        self.log = open(os.path.join(session.dir, "editor.log"), "w")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True,
                                     preexec_fn=_die_with_parent)
        self.pid = self.proc.pid
        self.main = None
        session._apps.append(self)

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait(10)
        self.log.close()

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure("ended with status %s" % self.proc.returncode)

    def windows(self):
        out = self.s.xdotool("search", "--onlyvisible", "--pid", self.pid, check=False)
        return [int(w) for w in out.split()]

    def wait_main(self, timeout):
        def found():
            self.alive()
            sizes = []
            for w in self.windows():
                try:
                    width, height = window_size(self.s.x, w)
                except X11Error:
                    continue
                sizes.append((width * height, w))
            return max(sizes)[1] if sizes else None
        self.main = wait_for(found, timeout, "the main window", interval=0.02)
        return self.main

    def wait_dialog(self, timeout=20):
        def found():
            self.alive()
            others = [w for w in self.windows() if w != self.main]
            return others[-1] if others else None
        return wait_for(found, timeout, "a dialog")

    def focus(self, window=None):
        self.s.xdotool("windowfocus", "--sync", window or self.main)

    def key(self, *keys):
        self.alive()
        self.s.xdotool("key", "--delay", 40, *keys, timeout=60)

    def type(self, text):
        self.alive()
        self.s.xdotool("type", "--delay", 30, "--", text, timeout=60)


class Editor:
    """How one editor is started and driven. Subclasses give the keys."""

    name = ""
    label = ""
    program = ""
    package = ""
    save_keys = ("ctrl+s",)
    note = ""
    missing = False

    def installed(self):
        return shutil.which(self.program) is not None

    def command(self, path):
        return [self.program, path]

    def document(self, args, text, fxt):
        return text

    def keystroke(self, ed):
        # At the end of the first line: an FXT text must keep the "[" it begins with.
        ed.key("End", "x")

    def save(self, ed):
        """Presses the save keys; returns the moment the last one was sent."""
        t = time.monotonic()
        ed.key(*self.save_keys)
        return t

    def replace_all(self, ed):
        """Opens the editor's replace dialog, fills it in, waits for the editor to settle, then
        starts Replace All; returns the moment of the last key."""
        raise NotImplementedError

    def after_replace(self, ed):
        ed.focus()

    def saved_text(self, args, path):
        with open(path, "rb") as f:
            return f.read()


class Tessary(Editor):
    name, label, program, package = "tessary", "Tessary", "tessary", "(this tree)"

    def __init__(self, args):
        self.args = args

    def installed(self):
        return os.access(self.args.tessary, os.X_OK)

    def command(self, path):
        return [os.path.abspath(self.args.tessary)] + ([path] if path else [])

    def document(self, args, text, fxt):
        return fxt

    def replace_all(self, ed):
        # The replace dialog opens from the toolbar; the harness finds the button in a picture.
        from harness import App
        app = App.__new__(App)
        app.s, app.main, app._toolbar = ed.s, ed.main, None
        app.click_toolbar("replace")
        dialog = ed.wait_dialog()
        ed.focus(dialog)
        ed.type(FIND)
        ed.key("alt+p")
        ed.type(REPLACE)
        wait_idle(ed.pid, 60)
        t = time.monotonic()
        ed.key("alt+a")
        return t

    def saved_text(self, args, path):
        return subprocess.run([args.fxtconv, "decode", path], capture_output=True, check=True,
                              timeout=300).stdout


class Vim(Editor):
    name, label, program, package = "vim", "vim", "gvim", "vim-gtk3"
    note = "gvim, vim's own GTK window; :%s and :w typed"

    def command(self, path):
        return [self.program, "-f", path]

    def keystroke(self, ed):
        ed.key("A", "x", "Escape")

    def save(self, ed):
        ed.type(":w")
        t = time.monotonic()
        ed.key("Return")
        return t

    def replace_all(self, ed):
        ed.type(":%%s/%s/%s/g" % (FIND, REPLACE))
        wait_idle(ed.pid, 60)
        t = time.monotonic()
        ed.key("Return")
        return t


class KWrite(Editor):
    name, label, program, package = "kwrite", "KWrite", "kwrite", "kwrite"

    def replace_all(self, ed):
        ed.key("ctrl+r")  # the search and replace bar, with the find field focused
        time.sleep(0.5)
        ed.type(FIND)
        ed.key("Tab")
        ed.type(REPLACE)
        wait_idle(ed.pid, 120)
        t = time.monotonic()
        ed.key("alt+a")
        return t


class Geany(Editor):
    name, label, program, package = "geany", "geany", "geany", "geany"

    def command(self, path):
        # A new instance with its own settings: never hand the file to another one.
        return [self.program, "-i", "-c", "geany-config", path]

    def replace_all(self, ed):
        ed.key("ctrl+h")
        dialog = ed.wait_dialog()
        ed.focus(dialog)
        ed.type(FIND)
        ed.key("Tab")
        ed.type(REPLACE)
        ed.key("alt+p")  # opens the Replace All row
        time.sleep(0.3)
        wait_idle(ed.pid, 60)
        t = time.monotonic()
        ed.key("alt+i")  # In Document; the dialog then closes
        return t


class FeatherPad(Editor):
    name, label, program, package = "featherpad", "featherpad", "featherpad", "featherpad"

    def replace_all(self, ed):
        ed.key("ctrl+r")  # the replacement pane, with the find field focused
        time.sleep(0.5)
        ed.type(FIND)
        ed.key("Tab")
        ed.type(REPLACE)
        wait_idle(ed.pid, 120)
        t = time.monotonic()
        ed.key("F10")  # Replace all
        return t


class Mousepad(Editor):
    name, label, program, package = "mousepad", "mousepad", "mousepad", "mousepad"
    note = "its \"Replace all in\" check box ignores the keyboard here and is clicked"

    # The check box's middle, from the dialog's corner, with the default theme and font.
    REPLACE_ALL_BOX = (19, 213)

    def replace_all(self, ed):
        ed.key("ctrl+r")
        dialog = ed.wait_dialog()
        ed.focus(dialog)
        ed.type(FIND)
        ed.key("Tab")
        ed.type(REPLACE)
        ed.s.xdotool("mousemove", "--window", dialog, *self.REPLACE_ALL_BOX, "click", 1)
        ed.s.xdotool("mousemove", 1020, 760)
        ed.focus(dialog)
        # The dialog counts the occurrences as the find text changes; let it finish.
        wait_idle(ed.pid, 300)
        t = time.monotonic()
        ed.key("alt+r")  # the Replace button, now Replace All
        return t


# ---- one run of one editor ---------------------------------------------------------------------


def measure(editor, args, text, fxt, expected):
    """Starts the editor once in an X server of its own and measures everything in order.
    Returns a dict of results; a step that fails is recorded and the steps after it that need
    it are skipped."""
    r = {}
    with Session(args.tessary, args.fxtconv) as s:
        if isinstance(editor, Tessary):
            # The empty program, for the memory the text itself costs.
            empty = Running(s, editor.command(None), s.dir)
            empty.wait_main(60)
            wait_idle(empty.pid, 60)
            r["empty_rss"] = memory_kib(empty.pid)[0]
            empty.kill()

        source = editor.document(args, text, fxt)
        path = s.path(os.path.basename(source))
        shutil.copyfile(source, path)
        ed = Running(s, editor.command(path), s.dir)
        try:
            ed.wait_main(args.timeout)
            wait_for(lambda: ed.alive() or text_shown(s.x, ed.main), args.timeout,
                     "painted text", interval=0.01)
            r["open"] = time.monotonic() - ed.started
            # Some editors paint the first screen while they are still reading the rest.
            r["settled"] = wait_idle(ed.pid, args.timeout) - ed.started
            r["rss"], r["hwm"] = memory_kib(ed.pid)
        except Failure as e:
            r["error"] = "open: %s" % e
            return r

        try:
            ed.focus()
            editor.keystroke(ed)
            wait_idle(ed.pid, args.timeout)
            before = file_key(path)
            t = editor.save(ed)
            r["save"] = wait_written(path, before, ed.pid, args.timeout) - t
            if os.path.getsize(path) < os.path.getsize(source):
                raise Failure("the saved file has %d bytes of %d" % (os.path.getsize(path),
                                                                     os.path.getsize(source)))
            wait_idle(ed.pid, args.timeout)
        except Failure as e:
            r["error"] = "save: %s" % e
            return r

        try:
            # Some editors replace from the caret onwards: start them all at the top.
            ed.focus()
            ed.key("ctrl+Home")
            wait_idle(ed.pid, args.timeout)
            t = editor.replace_all(ed)
            r["replace"] = wait_idle(ed.pid, args.timeout) - t
            r["replace_hwm"] = memory_kib(ed.pid)[1]
            editor.after_replace(ed)
            before = file_key(path)
            editor.save(ed)
            wait_written(path, before, ed.pid, args.timeout)
            saved = editor.saved_text(args, path)
            left, made = saved.count(FIND.encode()), saved.count(REPLACE.encode())
            if left or made != expected:
                del r["replace"]
                raise Failure("the saved text still has %d of %d, %d replaced" %
                              (left, expected, made))
        except Failure as e:
            r["error"] = "replace: %s" % e
            return r

    return r


def xclip_holds(s, path):
    """xclip holding the file's bytes as the clipboard, as another program's copy; the caller
    stops it."""
    s.x.own()
    holder = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard", path],
                              env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not s.x.wait_new_owner(timeout=60):
        holder.kill()
        raise Failure("xclip -i took no clipboard")
    return holder


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(10)


def xclip_read_seconds(s, args):
    """The time of `xclip -o | wc -c` on the clipboard (xclip's start included) and the byte
    count it read."""
    t = time.monotonic()
    out = subprocess.run("xclip -o -selection clipboard | wc -c", shell=True, env=s.env,
                         capture_output=True, text=True, check=True, timeout=args.timeout).stdout
    return time.monotonic() - t, int(out)


def measure_clipboard(args, text):
    """Tessary and the clipboard between programs, in an X server of its own: the text held by
    xclip and pasted with Ctrl+V into the empty program; xclip reading the same bytes from
    another xclip, the floor of any transfer here; and Select All, Copy, then xclip reading
    Tessary's copy, once timed and once more to check it byte for byte."""
    r = {}
    with Session(args.tessary, args.fxtconv) as s:
        ed = Running(s, [os.path.abspath(args.tessary)], s.dir)
        try:
            ed.wait_main(60)
            wait_idle(ed.pid, 60)
            before = memory_kib(ed.pid)[0]
            holder = xclip_holds(s, text)
            try:
                ed.focus()
                t = time.monotonic()
                ed.key("ctrl+v")
                r["paste"] = wait_idle(ed.pid, args.timeout) - t
                rss, hwm = memory_kib(ed.pid)
                r["paste_rss"], r["paste_hwm"] = rss - before, hwm - before
                r["floor"], r["floor_bytes"] = xclip_read_seconds(s, args)
            finally:
                stop(holder)

            ed.focus()
            s.x.own()
            ed.key("ctrl+a", "ctrl+c")
            if not s.x.wait_new_owner(timeout=60):
                raise Failure("Ctrl+C put nothing on the clipboard")
            wait_idle(ed.pid, args.timeout)
            r["deliver"], r["deliver_bytes"] = xclip_read_seconds(s, args)
            got = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env,
                                 capture_output=True, check=True, timeout=args.timeout).stdout
            with open(text, "rb") as f:
                if got != f.read():
                    raise Failure("the text read back through both transfers differs from "
                                  "the one xclip held")
        except (Failure, subprocess.SubprocessError) as e:
            r["error"] = "clipboard: %s" % e
        finally:
            ed.kill()
    return r


# ---- the table ---------------------------------------------------------------------------------


def seconds(v):
    return "%.2f s" % v if v < 1 else "%.1f s" % v if v < 20 else "%.0f s" % v


def mib(kib):
    return "%s MiB" % format(int(round(kib / 1024)), ",")


def cell(values, fmt, base=None):
    if not values:
        return "-"
    med = statistics.median(values)
    text = fmt(med)
    if len(values) > 1 and fmt is seconds:
        text += " (%s-%s)" % (fmt(min(values)).split()[0], fmt(max(values)))
    if base:
        text += ", %.1f×" % (med / base)
    return text


def table(editors, results):
    head = [e.label for e in editors]
    rows = []

    def median_of(e, key):
        vals = [r[key] for r in results[e.name] if key in r]
        return vals, statistics.median(vals) if vals else None

    tessary = next((e for e in editors if isinstance(e, Tessary)), None)
    for title, key, fmt in (("open to painted text", "open", seconds),
                            ("open until no longer busy", "settled", seconds),
                            ("memory once open", "rss", mib),
                            ("save after one keystroke", "save", seconds),
                            ("Replace All, %s hits" % "{hits}", "replace", seconds)):
        base = median_of(tessary, key)[1] if tessary else None
        row = [title]
        for e in editors:
            if e.name not in results:
                row.append("not installed" if e.missing else "not run yet")
                continue
            vals, _ = median_of(e, key)
            text = cell(vals, fmt, base if e is not tessary else None)
            if key == "rss" and vals:
                hwm = statistics.median(r["hwm"] for r in results[e.name] if "hwm" in r)
                if hwm > 1.1 * statistics.median(vals):
                    text = text.replace(" MiB", " MiB (peak %s)" % format(
                        int(round(hwm / 1024)), ","), 1)
            row.append(text)
        rows.append(row)
    lines = ["| | " + " | ".join(head) + " |", "|---" * (len(head) + 1) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines)


def tessary_lines(results, text_bytes):
    rs = results.get("tessary") or []
    out = []

    def med(key):
        vals = [r[key] for r in rs if key in r]
        return statistics.median(vals) if vals else None

    empty, rss, peak = med("empty_rss"), med("rss"), med("replace_hwm")
    if empty and rss:
        out.append("- Tessary empty: %s; with the text open: %s, %.2f× the text beyond the "
                   "empty program (goal ≤ 1.2×)" % (mib(empty), mib(rss),
                                                    (rss - empty) * 1024 / text_bytes))
    if empty and peak:
        out.append("- Peak by the end of Replace All: %s, %.2f× the text beyond the empty "
                   "program (goal ≤ 2×)" % (mib(peak), (peak - empty) * 1024 / text_bytes))
    return out


def clipboard_table(rs, text_bytes):
    """The clipboard between programs: Tessary beside xclip reading from xclip."""
    if not rs:
        return []

    def vals(key):
        return [r[key] for r in rs if key in r]

    def rate(key):
        v = vals(key)
        return " (%.2f GB/s)" % (text_bytes / statistics.median(v) / 1e9) if v else ""

    floor = vals("floor")
    rows = [
        "| %s MB between programs | Tessary | xclip → xclip |" % format(round(text_bytes / 1e6),
                                                                    ","),
        "|---|---|---|",
        "| paste of the text another program holds (`xclip -i`), Ctrl+V to idle | %s | %s |" % (
            cell(vals("paste"), seconds), cell(floor, seconds) + rate("floor")),
        "| another program reads Select All + Copy (`xclip -o \\| wc -c`) | %s | %s |" % (
            cell(vals("deliver"), seconds) + rate("deliver"), cell(floor, seconds) +
            rate("floor")),
    ]
    out = [""] + rows + [""]
    if vals("paste_hwm"):
        out.append("- Memory of the paste beyond the empty program: %s at the peak, %s once "
                   "done (%.2f× and %.2f× the text)" % (
                       mib(statistics.median(vals("paste_hwm"))),
                       mib(statistics.median(vals("paste_rss"))),
                       statistics.median(vals("paste_hwm")) * 1024 / text_bytes,
                       statistics.median(vals("paste_rss")) * 1024 / text_bytes))
    if vals("deliver") and floor:
        out.append("- Tessary's copy reaches another program at %.2f× xclip's own speed; a paste "
                   "from another program takes %.2f× xclip's read (medians)" % (
                       statistics.median(floor) / statistics.median(vals("deliver")),
                       statistics.median(vals("paste")) / statistics.median(floor)))
    return out


# ---- main --------------------------------------------------------------------------------------


def main():
    default_build = os.path.join(ROOT, "build", "programs")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", type=float, default=100,
                        help="size of the text in MB (about 20,000 lines a MB; default 100)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each editor (default 3)")
    parser.add_argument("--editors", default="tessary,vim,kwrite,geany,featherpad,mousepad",
                        help="comma-separated, from the default list")
    parser.add_argument("--out", help="also write the markdown table to this file")
    parser.add_argument("--tessary", default=os.path.join(default_build, "tessary", "tessary"))
    parser.add_argument("--fxtconv", default=os.path.join(default_build, "fxtconv", "fxtconv"))
    parser.add_argument("--timeout", type=int, default=900,
                        help="seconds any one step may take (default 900)")
    parser.add_argument("--work", default=None, help="folder for the text (default: a new one "
                        "under /tmp, removed at the end)")
    parser.add_argument("--steps", default="editors,clipboard",
                        help="editors (open, memory, save, Replace All in each editor), "
                        "clipboard (Tessary and xclip between programs), or both (default)")
    args = parser.parse_args()
    steps = {n.strip() for n in args.steps.split(",") if n.strip()}
    if not steps or steps - {"editors", "clipboard"}:
        sys.exit("--steps takes editors, clipboard or both")

    missing = [t for t in ("Xvfb", "xdotool") if not shutil.which(t)]
    if missing:
        sys.exit("missing %s: apt-get install xvfb xdotool" % ", ".join(missing))
    if not os.access(args.fxtconv, os.X_OK):
        sys.exit("no fxtconv at %s: build the default preset first" % args.fxtconv)

    known = {"tessary": Tessary(args), "vim": Vim(), "kwrite": KWrite(), "geany": Geany(),
             "featherpad": FeatherPad(), "mousepad": Mousepad()}
    wanted = [n.strip() for n in args.editors.split(",") if n.strip()]
    unknown = [n for n in wanted if n not in known]
    if unknown:
        sys.exit("unknown editor %s; known: %s" % (", ".join(unknown), ", ".join(known)))
    editors = [known[n] for n in wanted]

    import tempfile
    work = args.work or tempfile.mkdtemp(prefix="tessary-peers-")
    os.makedirs(work, exist_ok=True)
    try:
        text = os.path.join(work, "text.txt")
        fxt = os.path.join(work, "text.fxt")
        lines, hits = make_text(text, args.size)
        subprocess.run([args.fxtconv, "encode", text, "-o", fxt], check=True, timeout=600)
        text_bytes = os.path.getsize(text)
        print("text: %s lines, %s bytes, %s occurrences of %r; FXT %s bytes" % (
            format(lines, ","), format(text_bytes, ","), format(hits, ","), FIND,
            format(os.path.getsize(fxt), ",")), flush=True)

        def write_report(final):
            if "editors" in steps:
                report = table(editors, results).replace(
                    "{hits}", "%.1f M" % (hits / 1e6) if hits >= 1e6 else format(hits, ","))
            else:
                report = "(editors not run: --steps %s)" % args.steps
            extra = tessary_lines(results, text_bytes) + clipboard_table(clipboard, text_bytes)
            notes = ["- %s: %s" % (e.label, e.note)
                     for e in editors if e.note and e.name in results]
            errors = ["- %s run %d: %s" % (e.label, i + 1, r["error"])
                      for e in editors for i, r in enumerate(results.get(e.name, []))
                      if "error" in r]
            errors += ["- clipboard run %d: %s" % (i + 1, r["error"])
                       for i, r in enumerate(clipboard) if "error" in r]
            heading = ("%s MB, %s lines, medians of %d run%s (range in brackets), ratio to "
                       "Tessary" % (format(round(text_bytes / 1e6), ","), format(lines, ","),
                                    args.runs, "" if args.runs == 1 else "s"))
            text_out = "\n".join([heading, "", report, ""] + extra + notes +
                                 (["", "Failed steps:"] + errors if errors else []))
            if final:
                print()
                print(text_out)
            if args.out:
                with open(args.out, "w") as f:
                    f.write(text_out + "\n")

        results, clipboard = {}, []
        for editor in editors if "editors" in steps else []:
            if not editor.installed():
                editor.missing = True
                print("%s: not installed (package %s)" % (editor.label, editor.package),
                      flush=True)
                continue
            results[editor.name] = []
            for run in range(args.runs):
                r = measure(editor, args, text, fxt, hits)
                results[editor.name].append(r)
                print("%s run %d: %s" % (editor.label, run + 1, ", ".join(
                    "%s=%s" % (k, round(v, 3) if isinstance(v, float) else v)
                    for k, v in r.items())), flush=True)
            write_report(False)  # a table so far, should the run be cut short

        if "clipboard" in steps:
            if not shutil.which("xclip"):
                print("clipboard: xclip is not installed", flush=True)
            elif not Tessary(args).installed():
                print("clipboard: no tessary at %s" % args.tessary, flush=True)
            else:
                for run in range(args.runs):
                    r = measure_clipboard(args, text)
                    clipboard.append(r)
                    print("clipboard run %d: %s" % (run + 1, ", ".join(
                        "%s=%s" % (k, round(v, 3) if isinstance(v, float) else v)
                        for k, v in r.items())), flush=True)
                    write_report(False)

        write_report(True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
