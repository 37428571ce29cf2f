#!/usr/bin/env python3
"""End-to-end scenarios: the real tessary in a private X server, driven by keys and the mouse."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gtk_clipboard  # noqa: E402

from harness import (App, Failure, Session, Skip, read_ppm, check,  # noqa: E402
                     check_equal, file_key, opened, red_pixels, require_tools, scenario_table,
                     scenarios_main, wait_error_icon, wait_file_change, wait_for)

SCENARIOS, scenario = scenario_table()


def highlight_span(s, window, shot_name):
    """The highlighted band of a screenshot and the glyph ink around it.

    Returns (left, right, dark_before, dark_after, light_first, light_last) in window pixels:
    the band's columns [left, right), the nearest dark glyph pixel left and right of it on the
    same rows, and the first and last light (selected) glyph pixels inside it.
    """
    shot = s.path(shot_name)
    s.screenshot(window, shot)
    width, height, pixels = read_ppm(shot)

    def rgb(x, y):
        i = (y * width + x) * 3
        return pixels[i], pixels[i + 1], pixels[i + 2]

    def is_highlight(c):
        # The highlight, or the caret inverting it when it blinks on at the band's edge.
        return (c[2] > c[0] + 60 and c[2] > 120) or (c[0] > c[2] + 60 and c[0] > 150)

    def longest_run(y):
        best, start = (0, 0), None
        for x in range(width + 1):
            if x < width and is_highlight(rgb(x, y)):
                start = x if start is None else start
            elif start is not None:
                best = max(best, (x - start, start))
                start = None
        return best

    # The band: rows with a long unbroken run of the highlight colour (the toolbar's blue
    # pictures make only short ones).
    runs = {y: longest_run(y) for y in range(height)}
    rows = [y for y, (length, _) in runs.items() if length >= 25]
    check(rows, "no highlighted band in the window")
    length, left = runs[rows[0]]
    right = left + length
    # Glyphs break the run on their rows; the band spans from its first row to its last.
    rows = range(rows[0], rows[-1] + 1)
    dark_before, dark_after, light = -1, width, []
    for y in rows:
        for x in range(max(0, left - 40), min(width, right + 40)):
            c = rgb(x, y)
            gray = sum(c) / 3
            if left <= x < right:
                if not is_highlight(c) and gray > 170:
                    light.append(x)
            elif gray < 110:
                if x < left:
                    dark_before = max(dark_before, x)
                else:
                    dark_after = min(dark_after, x)
    check(light, "no selected glyphs inside the band")
    return left, right, dark_before, dark_after, min(light), max(light)


@scenario
def word_selection_near_column_80(s):
    # "wordy" stands in columns 78 to 82, a blank on each side.
    line = "[0001]" + "a" * 70 + " wordy tail"
    app = opened(s, [line])
    s.xdotool("windowsize", "--sync", app.main, 1000, 300)
    # From the end: to "tail", one left to just behind "wordy", then select the word.
    app.key("End", "ctrl+Left", "Left", "shift+ctrl+Left")
    check_equal(app.copy_to_clipboard("ctrl+c")[0], "wordy", "word selected with Shift+Ctrl+Left")
    left, right, dark_before, dark_after, light_first, light_last = highlight_span(
        s, app.main, "word.ppm")
    cell = (right - left) / 5.0
    check(6 <= cell <= 12, "band of %d pixels is not five cells wide" % (right - left))
    # The blanks on both sides of the word stay clear of ink, so the band covers exactly the
    # word: a band shifted by even a part of a cell cuts into "a" or "tail".
    check(left - dark_before >= cell / 2,
          "the band starts %d px after the ink before the word (cell %.1f)"
          % (left - dark_before, cell))
    check(dark_after - right >= cell / 2,
          "the band ends %d px before the ink after the word (cell %.1f)"
          % (dark_after - right, cell))
    # And the word's own glyphs fill it from its first cell to its last.
    check(light_first - left < cell, "the first selected glyph starts a cell into the band")
    check(right - 1 - light_last < cell, "the last selected glyph ends a cell before the band's end")


# ---- opening and editing keys ---------------------------------------------------------------


@scenario
def open_from_command_line(s):
    lines = ["[0001]hello world", "[0002]caf\xe9 \xc0 la carte", "[0003]\ttabbed  "]
    app = opened(s, lines)
    check_equal(s.window_name(app.main), "Tessary", "window title after loading")
    check_equal(app.text(), lines, "text loaded from the command line")


@scenario
def movement_and_typing(s):
    app = opened(s, ["[0001]alpha beta", "[0002]gamma"])
    app.key("ctrl+End")
    app.type("!")
    # Right beyond the end of a line, then typing: filling spaces come first.
    app.key("ctrl+Home", "End", "Right", "Right")
    app.type("x")
    app.key("Home", "ctrl+Right")
    app.type("B")
    app.key("ctrl+Left")
    app.type("<")
    app.key("Down", "End", "BackSpace", "Up", "Home", "Right", "Right", "Right", "Right",
            "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Delete")
    # Tab is a focus key that types nothing and leaves the focus in the editor.
    app.key("Tab")
    app.type("-t")
    app.key("End", "Return")
    app.type("[0003]new")
    check_equal(app.text(), ["[0001]alpha-t<Bbeta  x", "[0003]new", "[0002]gamma"],
                "text after movement and typing keys")


@scenario
def selection_modes(s):
    app = opened(s, ["[0001]abcdef", "[0002]ghijkl", "[0003]mnopqr"])
    cases = [
        # (mode key, moves from line 1 column 8, clipboard text, private block)
        ("ctrl+shift+n", ["shift+Right", "shift+Right", "shift+Right"], "bcd", b"\x00bcd\x00"),
        ("ctrl+shift+n", ["shift+Down"], "bcdef\n[0002]g", b"\x00bcdef\r\n[0002]g\x00"),
        ("ctrl+shift+c", ["shift+Down", "shift+Down", "shift+Right", "shift+Right"],
         "bc\nhi\nno", b"\x02bc\r\nhi\r\nno\x00"),
    ]
    for mode, moves, text, block in cases:
        app.key("ctrl+Home", *["Right"] * 7, mode, *moves)
        got = app.copy_to_clipboard("ctrl+c")
        check_equal(got, (text, block), "copy after %s %s" % (mode, " ".join(moves)))
    # Line mode takes whole lines, wherever in them the selection starts and ends.
    app.key("ctrl+Home", *["Right"] * 7, "ctrl+shift+l", "shift+Down")
    text, block = app.copy_to_clipboard("ctrl+c")
    check_equal(block[:1], b"\x01", "mode byte of a line-mode copy")
    check(text.startswith("[0001]abcdef\n[0002]ghijkl"),
          "a line-mode copy holds whole lines, got %r" % text)
    check("mnopqr" not in text, "a line-mode copy of two lines took a third: %r" % text)


@scenario
def block_indent(s):
    lines = ["[0001]a", "[0002]b", "[0003]c", "[0004]d"]
    app = opened(s, lines)
    indented = [lines[0], " " * 8 + lines[1], " " * 8 + lines[2], lines[3]]
    # The last line, selected only up to its first column, is left alone.
    app.key("ctrl+Home", "Down", "shift+Down", "shift+Down", "ctrl+shift+i")
    check_equal(app.text(), indented, "text after Ctrl+Shift+I")
    app.key("ctrl+Home", "Down", "shift+Down", "shift+Down", "ctrl+shift+u")
    check_equal(app.text(), lines, "text after Ctrl+Shift+U")
    app.key("ctrl+z")
    check_equal(app.text(), indented, "Undo brings the indentation back in one step")


@scenario
def bookmarks(s):
    app = opened(s, ["[0001]one", "[0002]two", "[0003]three", "[0004]four", "[0005]five"])
    app.key("ctrl+Home", "Down", "Down", "ctrl+shift+3", "ctrl+End", "ctrl+3")
    app.type("A")
    app.key("ctrl+End", "ctrl+shift+5", "ctrl+Home", "ctrl+5")
    app.type("B")
    # Bookmark 3 set on the line of bookmark 5 takes that line over and removes 5.
    app.key("ctrl+shift+3", "ctrl+Home", "ctrl+5")
    app.type("C")
    app.key("ctrl+3")
    app.type("D")
    # The same key on the same line removes the bookmark.
    app.key("ctrl+shift+3", "ctrl+Home", "ctrl+3")
    app.type("E")
    check_equal(app.text(),
                ["EC[0001]one", "[0002]two", "A[0003]three", "[0004]four", "[0005]fiveBD"],
                "text typed after bookmark jumps")


@scenario
def bracket_matching(s):
    app = opened(s, ["[0001]f(a(b)", "[0002]c)d", "[0003]{x}"])
    # Forward from "(" across a nested pair to the next line, and back again.
    app.key("ctrl+Home", *["Right"] * 7, "ctrl+shift+b")
    app.type("Y")
    app.key("ctrl+shift+b")
    app.type("Z")
    # Square brackets pair among themselves only; a plain letter has no partner.
    app.key("ctrl+Home", "ctrl+shift+b")
    app.type("Q")
    app.key("ctrl+End", "Left", "Left", "ctrl+shift+b")
    app.type("W")
    check_equal(app.text(), ["[0001Q]fZ(a(b)", "[0002]cY)d", "[0003]{Wx}"],
                "text typed where Ctrl+Shift+B left the caret")


@scenario
def undo_and_redo(s):
    app = opened(s, ["[0001]abc"])
    app.key("ctrl+End", "Return")
    app.type("[0002]xyz")
    full = ["[0001]abc", "[0002]xyz"]
    steps = [
        # (how, text afterwards)
        (("key", "ctrl+z"), ["[0001]abc", ""]),
        (("key", "ctrl+z"), ["[0001]abc"]),
        (("key", "ctrl+z"), ["[0001]abc"]),
        (("key", "F4"), ["[0001]abc", ""]),
        (("key", "F4"), full),
        (("toolbar", "undo"), ["[0001]abc", ""]),
        (("toolbar", "redo"), full),
        (("key", "alt+BackSpace"), ["[0001]abc", ""]),
        (("key", "ctrl+shift+z"), full),
    ]
    for (how, what), expected in steps:
        if how == "key":
            app.key(what)
        else:
            app.click_toolbar(what)
        check_equal(app.text(), expected, "text after %s %s" % (how, what))


@scenario
def column_copy_and_paste(s):
    app = opened(s, ["[0001]abcdef", "[0002]ghijkl", "[0003]mnopqr"])
    app.key("ctrl+Home", *["Right"] * 6, "ctrl+shift+c", "shift+Down", "shift+Down",
            "shift+Right", "shift+Right")
    got = app.copy_to_clipboard("ctrl+c")
    check_equal(got, ("ab\ngh\nmn", b"\x02ab\r\ngh\r\nmn\x00"), "column copy")
    app.key("ctrl+Home", "End", "ctrl+v")
    check_equal(app.text(), ["[0001]abcdefab", "[0002]ghijklgh", "[0003]mnopqrmn"],
                "column block pasted with Ctrl+V at the end of the first line")
    # Reading the text took the clipboard; copy the block again for the toolbar's paste.
    app.key("ctrl+Home", *["Right"] * 6, "ctrl+shift+c", "shift+Down", "shift+Down",
            "shift+Right", "shift+Right", "ctrl+c", "ctrl+shift+n", "ctrl+Home", *["Right"] * 6)
    app.click_toolbar("paste")
    check_equal(app.text(), ["[0001]ababcdefab", "[0002]ghghijklgh", "[0003]mnmnopqrmn"],
                "column block pasted with the toolbar's paste button")


def primary_text(s):
    """The PRIMARY selection's text as xclip reads it, or None while nobody holds one."""
    result = subprocess.run(["xclip", "-o", "-selection", "primary"], env=s.env,
                            capture_output=True, timeout=10 * s.slow)
    return result.stdout.decode("utf-8") if result.returncode == 0 else None


@scenario
def primary_selection(s):
    if not shutil.which("xclip"):
        raise Skip("missing xclip (scripts/deps.sh installs it)")
    app = opened(s, ["[0001]abcdef", "[0002]ghijkl"])
    app.key("ctrl+Home", *["Right"] * 6, "shift+Right", "shift+Right", "shift+Right")
    wait_for(lambda: primary_text(s) == "abc", 5 * s.slow, "the selection offered as PRIMARY")

    # Below the last line, at the left edge: the middle button pastes at the start of that line.
    wx, wy, _, height = app.geometry(app.main)
    def middle_click():
        # Without --sync, which waits for ever when the pointer is already there.
        s.xdotool("mousemove", wx + 4, wy + height - 40, "click", 2)

    middle_click()
    # Another program's selection next, pasted at the same place.
    other = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "primary"], env=s.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        other.stdin.write("X\u00e9Y".encode("utf-8"))
        other.stdin.close()
        wait_for(lambda: primary_text(s) == "X\u00e9Y", 5 * s.slow, "xclip to hold PRIMARY")
        middle_click()
        check_equal(app.text(), ["[0001]abcdef", "X\u00e9Yabc[0002]ghijkl"],
                    "text after two middle-button pastes")
    finally:
        if other.poll() is None:
            other.kill()
        other.wait(5)
    # Reading the text selected all of it, which PRIMARY now offers.
    wait_for(lambda: primary_text(s) == "[0001]abcdef\nX\u00e9Yabc[0002]ghijkl", 5 * s.slow,
             "the whole text offered as PRIMARY after Select All")


def require_gtk():
    why = gtk_clipboard.unavailable()
    if why:
        raise Skip(why)


@scenario
def gtk_pastes_what_was_copied(s):
    require_gtk()
    # The characters beyond ASCII come from the file: xdotool types one that the keyboard map
    # lacks by remapping a key for it, and under load a program may read that key with the old
    # map. The Wayland scenarios type them.
    lines = ["[0001]caf\xe9 \u20ac5", "[0002]na\xefve \u201cquoted\u201d", "[0003]typed"]
    app = opened(s, lines[:2])
    app.key("ctrl+End", "Return")
    app.type(lines[2])
    whole = "\n".join(lines)
    check_equal(app.text(), lines, "the text")
    # app.text() selected all and copied it: both selections hold the whole text.
    for selection in ("clipboard", "primary"):
        check_equal(gtk_clipboard.read(s.env, selection, timeout=10 * s.slow), whole,
                    "the %s as a GTK program pastes it" % selection)
    # Another selection changes PRIMARY alone.
    app.key("ctrl+Home", "shift+End")
    wait_for(lambda: primary_text(s) == lines[0], 5 * s.slow, "the first line as PRIMARY")
    check_equal(gtk_clipboard.read(s.env, "primary", timeout=10 * s.slow), lines[0],
                "PRIMARY as a GTK program reads it after another selection")
    check_equal(gtk_clipboard.read(s.env, timeout=10 * s.slow), whole,
                "the clipboard as a GTK program reads it after another selection")


@scenario
def text_copied_in_gtk_pastes_byte_exact(s):
    require_gtk()
    app = opened(s, ["[0001]start"])
    text = "[0002]\xfcber \u20ac9\n[0003]\u2018zw\xe9i\u2019"
    with gtk_clipboard.Offer(s.env, text, timeout=10 * s.slow):
        app.focus(app.main)
        app.key("ctrl+End", "Return", "ctrl+v")
        path = s.path("doc.fxt")
        before = file_key(path)
        app.key("ctrl+s")
        wait_file_change(path, before, 10 * s.slow)
    out = subprocess.run([s.fxt.fxtconv, "decode", path], capture_output=True, check=True,
                         timeout=10).stdout
    check_equal(out, ("[0001]start\n" + text + "\n").encode("cp1252"),
                "decoded file after pasting what a GTK program copied")


def big_lines(count):
    """Lines of about 60 bytes, each with letters beyond ASCII (all in code page 1252): several
    megabytes, so that every transfer between programs goes in pieces (INCR)."""
    return ["[%06d] caf\u00e9 cr\u00e8me \u20ac%d na\u00efve \u00fcber r\u00e9sum\u00e9" % (i, i)
            for i in range(count)]


def check_same_lines(actual, expected, what):
    """check_equal for texts too long to print whole: names the first line that differs."""
    if actual == expected:
        return
    for i, (a, e) in enumerate(zip(actual, expected)):
        if a != e:
            raise Failure("%s: line %d is %r, expected %r" % (what, i + 1, a, e))
    raise Failure("%s: %d lines, expected %d" % (what, len(actual), len(expected)))


def check_same_bytes(actual, expected, what):
    if actual == expected:
        return
    at = next((i for i, (a, e) in enumerate(zip(actual, expected)) if a != e),
              min(len(actual), len(expected)))
    raise Failure("%s: %d bytes, expected %d; they part at byte %d: %r against %r" % (
        what, len(actual), len(expected), at, actual[at:at + 40], expected[at:at + 40]))


def other_program_holds(s, data, target="UTF8_STRING"):
    """Another program (xclip) holding data as the clipboard under one target; the caller
    stops it."""
    s.x.own()
    holder = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard", "-target",
                               target], env=s.env, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    holder.stdin.write(data)
    holder.stdin.close()
    check(s.x.wait_new_owner(timeout=10 * s.slow), "xclip took no clipboard")
    return holder


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(5)


def save(s, app, name="doc.fxt"):
    """Saves with Ctrl+S and returns the file's lines as fxtconv decodes them."""
    path = s.path(name)
    before = file_key(path)
    app.key("ctrl+s")
    wait_file_change(path, before, 30 * s.slow)
    return s.fxt.read(path)


@scenario
def large_paste_from_another_program(s):
    if not shutil.which("xclip"):
        raise Skip("missing xclip (scripts/deps.sh installs it)")
    app = opened(s, ["[start]"])
    lines = big_lines(100000)
    holder = other_program_holds(s, "\n".join(lines).encode("utf-8"))
    try:
        app.key("ctrl+End", "ctrl+v")
        check_same_lines(save(s, app), ["[start]" + lines[0]] + lines[1:],
                         "the document after pasting xclip's text")
    finally:
        stop(holder)
    # All of it was one step.
    app.key("ctrl+z")
    check_equal(save(s, app), ["[start]"], "the document after one undo")
    # A program that offers Latin-1 alone (no UTF8_STRING) is read as such.
    holder = other_program_holds(s, b"caf\xe9 \xfc", target="STRING")
    try:
        app.key("ctrl+v")
        check_equal(save(s, app), ["[start]caf\u00e9 \u00fc"], "after pasting Latin-1 text")
    finally:
        stop(holder)


@scenario
def another_program_reads_a_large_copy(s):
    if not shutil.which("xclip"):
        raise Skip("missing xclip (scripts/deps.sh installs it)")
    lines = big_lines(100000)
    app = opened(s, lines)
    copied = "\n".join(lines).encode("utf-8")

    def read(selection="clipboard"):
        return subprocess.Popen(["xclip", "-o", "-selection", selection], env=s.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def text(reader):
        out, _ = reader.communicate(timeout=30 * s.slow)
        return out

    s.x.own()
    app.key("ctrl+a", "ctrl+c")
    check(s.x.wait_new_owner(timeout=30 * s.slow), "Ctrl+C put nothing on the clipboard")
    check_same_bytes(text(read()), copied, "the copy as xclip reads it")
    # The document changes: the copy stays as it was, for a reader after that and for two
    # readers at once.
    app.key("ctrl+End")
    app.type("!")
    readers = [read(), read()]
    for i, reader in enumerate(readers):
        check_same_bytes(text(reader), copied, "reader %d of two at once" % (i + 1))
    # PRIMARY holds the selection as it is when asked.
    app.key("ctrl+a")
    wait_for(lambda: s.x.owner("PRIMARY") != 0, 10 * s.slow, "the selection offered as PRIMARY")
    check_same_bytes(text(read("primary")), copied + b"!", "PRIMARY after Select All")


@scenario
def unopenable_file_reports_error(s):
    name = s.path("locked.fxt")
    if os.geteuid() == 0:
        # Root reads any file whatever its mode; a FIFO is refused by type instead.
        os.mkfifo(name)
    else:
        s.fxt.write(name, ["[0001]secret"])
        os.chmod(name, 0)
    app = s.start(name)
    # The box comes before the main window.
    box = wait_for(lambda: s.windows(App.TITLE), 15 * s.slow, "the error box")
    check_equal(len(box), 1, "windows titled Tessary while the error box is up")
    box = box[0]
    wait_error_icon(s, box)
    app.focus(box)
    app.key("Return")
    app.wait_main()
    check(app.main != box, "the main window is the error box")
    check_equal(s.windows(App.TITLE), [app.main], "windows titled Tessary after Return")
    app.type("[0001]ok")
    check_equal(app.text(), ["[0001]ok"], "the unnamed document after the failed load")
    # The About box, by contrast, carries no error icon.
    app.key("F1")
    about = app.wait_window(App.TITLE)
    check(red_pixels(s, about) == 0, "the About box shows a red icon")
    app.focus(about)
    app.key("Escape")
    app.wait_gone(about)


# ---- file commands and search through the dialogs ------------------------------------------


@scenario
def edit_and_save_with_ctrl_s(s):
    app = opened(s, ["[0001]alpha", "[0002](x", "[0003]y)", "[0004]omega"])
    app.key("ctrl+End")
    app.type(" end")
    app.key("ctrl+Home", "Down", *["Right"] * 6, "ctrl+shift+b")
    app.type("!")
    app.key("ctrl+shift+1", "ctrl+Home", "ctrl+1")
    app.type("?")
    app.key("ctrl+Home", "Down", "shift+Down", "ctrl+shift+i", "ctrl+z", "F4")
    app.key("ctrl+Home", *["Right"] * 6, *["shift+Right"] * 5, "ctrl+c", "ctrl+End")
    app.type("=")
    app.key("ctrl+v")
    path = s.path("doc.fxt")
    before = file_key(path)
    app.key("ctrl+s")
    wait_file_change(path, before, 10 * s.slow)
    check_equal(s.fxt.read(path),
                ["[0001]alpha", "        [0002](x", "[0003]y!?)", "[0004]omega end=alpha"],
                "decoded file after Ctrl+S")
    check_equal([f for f in os.listdir(s.dir) if "doc" in f], ["doc.fxt"],
                "files named after the document")
    check_equal(s.windows("."), [app.main], "windows after saving a named document")


@scenario
def new_then_save_through_dialog(s):
    app = s.start(cwd=s.dir)
    app.wait_main()
    app.type("[0001]draft")
    app.key("ctrl+n")
    app.type("[0001]notes")
    app.key("Return")
    app.type("[0002]more")
    check_equal(app.text(), ["[0001]notes", "[0002]more"], "text typed after New")
    app.key("ctrl+s")
    dialog = app.wait_window(".")
    # The dialog starts in the working directory, where a bare name lands.
    app.enter_file_name(dialog, "notes")
    path = s.path("notes.fxt")
    wait_file_change(path, None, 10 * s.slow)
    app.wait_gone(dialog)
    check_equal(s.fxt.read(path), ["[0001]notes", "[0002]more"], "decoded notes.fxt")
    check(not os.path.exists(s.path("notes")), "the name without the extension was written")
    # The document now has that name: the next Save writes it again without a dialog.
    app.focus(app.main)
    app.key("ctrl+End")
    app.type("!")
    before = file_key(path)
    app.key("ctrl+s")
    wait_file_change(path, before, 10 * s.slow)
    check_equal(s.fxt.read(path), ["[0001]notes", "[0002]more!"], "notes.fxt after Save")
    check_equal(s.windows("."), [app.main], "windows after the second Save")


@scenario
def open_through_toolbar_dialog(s):
    good = s.path("good.fxt")
    s.fxt.write(good, ["[0001]from the dialog"])
    app = s.start(cwd=s.dir)
    app.wait_main()
    app.type("[0001]before")
    app.click_toolbar("open")
    dialog = app.wait_window(".")
    # The dialog starts in the working directory, so a bare name is enough.
    app.enter_file_name(dialog, "good.fxt")
    app.wait_gone(dialog)
    app.focus(app.main)
    check_equal(app.text(), ["[0001]from the dialog"], "text opened through the dialog")
    # An unreadable name gives the error box and leaves the document as it was.
    app.key("ctrl+o")
    dialog = app.wait_window(".")
    app.enter_file_name(dialog, "missing.fxt")
    box = app.wait_window(App.TITLE)
    wait_error_icon(s, box)
    app.focus(box)
    app.key("Return")
    app.wait_gone(box)
    app.focus(app.main)
    check_equal(app.text(), ["[0001]from the dialog"], "text after the failed open")


@scenario
def find_through_dialog(s):
    app = opened(s, ["[0001]cat dog", "[0002]dog cat", "[0003]cats"])
    app.key("ctrl+Home", "ctrl+f")
    dialog = app.wait_window("^Find$")
    app.type("cat")
    app.key("Return")
    # Find Next hands the focus back to the editor, where typing replaces the found text.
    app.type("X")
    app.key("F3")
    app.type("Y")
    app.key("F3")
    app.type("Z")
    check_equal(app.text(), ["[0001]X dog", "[0002]dog Y", "[0003]Zs"],
                "text typed over what Find and F3 selected")
    check(dialog in s.windows("^Find$"), "the find dialog closed after a search")


@scenario
def replace_all_through_dialog(s):
    lines = ["[0001]aaaa", "[0002]aa-aa", "[0003]a"]
    app = opened(s, lines)
    app.key("ctrl+Home")
    app.click_toolbar("replace")
    dialog = app.wait_window("^Replace$")
    app.focus(dialog)
    app.type("aa")
    app.key("alt+p")
    app.type("b")
    app.key("alt+a")
    wait_for(lambda: app.text() == ["[0001]bb", "[0002]b-b", "[0003]a"] or None, 5 * s.slow,
             "Replace All to change the text")
    app.key("Escape", window=dialog)
    app.focus(app.main)
    path = s.path("doc.fxt")
    before = file_key(path)
    app.key("ctrl+s")
    wait_file_change(path, before, 10 * s.slow)
    check_equal(s.fxt.read(path), ["[0001]bb", "[0002]b-b", "[0003]a"],
                "decoded file after Replace All and Save")


# ---- runner ---------------------------------------------------------------------------------


def main():
    return scenarios_main(__doc__, SCENARIOS, Session, require_tools)


if __name__ == "__main__":
    sys.exit(main())
