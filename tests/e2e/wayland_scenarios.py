#!/usr/bin/env python3
"""End-to-end scenarios on Wayland: the real tessary on a private headless sway, typed at with
wtype, its clipboard read and filled by a GTK program and by wl-clipboard, its window pictured
with grim. Each scenario is a CTest test named e2e_wayland_ and its function name."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gtk_clipboard  # noqa: E402
from harness import (Skip, check, check_equal, file_key, opened,  # noqa: E402
                     scenario_table, scenarios_main, wait_file_change, wait_for)
from wayland import Session, require_tools  # noqa: E402

SCENARIOS, scenario = scenario_table()


def saved_bytes(s, app, name="doc.fxt"):
    """Saves with Ctrl+S and returns the file's entries as fxtconv decodes them, as bytes."""
    path = s.path(name)
    before = file_key(path)
    app.key("ctrl+s")
    wait_file_change(path, before, 10 * s.slow)
    return subprocess.run([s.fxt.fxtconv, "decode", path], capture_output=True, check=True,
                          timeout=10).stdout


def require_gtk():
    why = gtk_clipboard.unavailable()
    if why:
        raise Skip(why)


def text_rows(width, height, pixels, x_from):
    """The bands of rows that hold dark glyph ink right of x_from, in a picture of the editor's
    window, as (first row, last row) pairs."""
    def inked(y):
        row = pixels[(y * width + x_from) * 3:(y * width + width - 24) * 3]
        return any(sum(row[i:i + 3]) < 3 * 90 for i in range(0, len(row), 3))
    bands, start = [], None
    for y in range(height + 1):
        if y < height and inked(y):
            start = y if start is None else start
        elif start is not None:
            bands.append((start, y - 1))
            start = None
    return bands


# ---- typing, saving, the picture ------------------------------------------------------------


@scenario
def type_and_save(s):
    # Long lines, so that their ink reaches where the menu and the toolbar have none.
    tail = " and so on" * 12
    app = opened(s, ["[0001]caf\xe9" + tail, "[0002]two"])
    app.key("ctrl+End")
    app.type(" \xe9t\xe9 \u20ac5")
    app.key("Return")
    app.type("[0003]x" + tail)
    app.key("ctrl+Home", "End", "BackSpace")
    check_equal(saved_bytes(s, app),
                ("[0001]caf\xe9" + tail[:-1] + "\n[0002]two \xe9t\xe9 \u20ac5\n[0003]x" + tail +
                 "\n").encode("cp1252"),
                "decoded file after typing and Ctrl+S on Wayland")
    # The window as the compositor shows it, scrolled back to the start: drawn, not blank, the
    # three lines in it, the long ones reaching the right half where nothing else is drawn.
    app.key("ctrl+Home")
    width, height, pixels = s.screenshot(app.window(app.TITLE), s.path("window.png"))
    check(len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97))) > 4,
          "the window's picture is all one colour")
    right = text_rows(width, height, pixels, x_from=width // 2)
    every = text_rows(width, height, pixels, x_from=0)
    check_equal(len(right), 2, "rows of text ink in the right half of the window: %r" % right)
    def holds(band, inner):
        return band[0] <= inner[0] and inner[1] <= band[1]
    # The brackets on the left make the rows there taller than the letters on the right.
    check(len(every) >= 3 and holds(every[-3], right[0]) and holds(every[-1], right[1])
          and right[0][1] < every[-2][0] and every[-2][1] < right[1][0],
          "the short line is not drawn between the long ones: %r, %r" % (every, right))
    pitch = (right[1][0] - right[0][0]) / 2
    check(12 <= pitch <= 18, "lines drawn %.1f px apart" % pitch)
    for first, last in right:
        check(6 <= last - first + 1 <= 16, "a text row %d px high: %r" % (last - first + 1, right))


# ---- the clipboard as other programs see it ------------------------------------------------


@scenario
def copied_text_reaches_gtk_and_wl_paste(s):
    require_gtk()
    lines = ["[0001]caf\xe9 \u20ac5", "[0002]na\xefve \u201cquoted\u201d"]
    app = s.start(cwd=s.dir)
    app.wait_main()
    app.type(lines[0])
    app.key("Return")
    app.type(lines[1])
    whole = "\n".join(lines)
    check_equal(app.copy("ctrl+a", "ctrl+c"), whole, "the clipboard after Select All and Copy")
    offered = s.clipboard_types()
    cases = [
        # (the name a program asks by, what it gets)
        ("text/plain", whole.encode("utf-8")),
        ("text/plain;charset=utf-8", whole.encode("utf-8")),
        ("UTF8_STRING", whole.encode("utf-8")),
        ("TEXT", whole.encode("utf-8")),
        # Latin-1 has no euro sign: nothing, rather than a changed text.
        ("STRING", b""),
    ]
    for mime, expected in cases:
        check(mime in offered, "the clipboard does not offer %s: %r" % (mime, offered))
        check_equal(s.paste(mime), expected, "the clipboard's %s" % mime)
    check_equal(gtk_clipboard.read(s.env, timeout=10 * s.slow), whole,
                "the clipboard's text as a GTK program pastes it")

    # The primary selection holds what is selected now, the clipboard what was copied.
    app.key("ctrl+Home", "shift+End")
    wait_for(lambda: s.paste(primary=True) == lines[0].encode("utf-8"), 5 * s.slow,
             "the first line offered as the primary selection")
    check_equal(gtk_clipboard.read(s.env, "primary", timeout=10 * s.slow), lines[0],
                "the primary selection as a GTK program reads it")
    check_equal(gtk_clipboard.read(s.env, timeout=10 * s.slow), whole,
                "the clipboard once something else is selected")


@scenario
def text_from_other_programs_pastes_byte_exact(s):
    require_gtk()
    app = opened(s, ["[0001]start"])
    cases = [
        # (who offers, the text)
        ("gtk", "[0002]\xfcber \u20ac9\n[0003]zw\xe9i"),
        ("wl-copy", "[0004]\u2018quoted\u2019 \xe6\xf8\xe5"),
    ]
    expected = ["[0001]start"]
    for who, text in cases:
        if who == "gtk":
            offer = gtk_clipboard.Offer(s.env, text, timeout=10 * s.slow)
        else:
            offer = WlCopy(s, text)
        with offer:
            # The offering program's window took the keyboard; the user comes back.
            s.focus(app.main)
            app.key("ctrl+End", "Return", "ctrl+v")
            expected += text.split("\n")
            check_equal(saved_bytes(s, app),
                        ("\n".join(expected) + "\n").encode("cp1252"),
                        "decoded file after pasting what %s offered" % who)


class WlCopy:
    """wl-copy holding text as the clipboard while the with-block runs."""

    def __init__(self, s, text):
        self.s, self.text, self.proc = s, text, None

    def __enter__(self):
        self.proc = subprocess.Popen(["wl-copy", "--foreground", "--type",
                                      "text/plain;charset=utf-8"], env=self.s.env,
                                     stdin=subprocess.PIPE, start_new_session=True)
        self.proc.stdin.write(self.text.encode("utf-8"))
        self.proc.stdin.close()
        wait_for(lambda: self.s.paste() == self.text.encode("utf-8"), 5 * self.s.slow,
                 "wl-copy to hold the clipboard")
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)


# ---- the find dialog -----------------------------------------------------------------------


@scenario
def find_next_hands_the_keyboard_to_the_text(s):
    app = opened(s, ["[0001]cat dog", "[0002]dog cat", "[0003]cats", "[0004]a cat"])
    cases = [
        # (what sway does on an activation request, whether it moves the keyboard itself, the
        # letters typed at the match Find Next and then F3 select)
        ("urgent", False, "UR"),  # sway's default: the window is marked urgent, nothing more
        ("smart", True, "SM"),  # a visible window is focused
    ]
    for policy, compositor_moves, letters in cases:
        s.set_activation(policy)
        s.focus(app.main)
        app.key("ctrl+Home", "ctrl+f")
        dialog = app.wait_window("Find")
        wait_for(lambda: (s.focused() or {}).get("id") == dialog["id"], 5 * s.slow,
                 "the find dialog to have the keyboard")
        app.key("ctrl+a")
        app.type("cat")
        app.key("Return")
        if compositor_moves:
            wait_for(lambda: (s.focused() or {}).get("id") == app.main["id"], 5 * s.slow,
                     "sway to give the main window the keyboard")
        else:
            # The request came, and sway only marked the window.
            wait_for(lambda: app.window(app.TITLE)["urgent"], 5 * s.slow,
                     "sway to mark the main window urgent")
            check_equal(s.focused()["name"], "Find", "the window with the keyboard")
        # Typing replaces the match; F3 finds the next one and typing replaces that too.
        app.type(letters[0])
        app.key("F3")
        app.type(letters[1])
        check(app.window("Find"), "the find dialog closed after Find Next (%s)" % policy)
    check_equal(saved_bytes(s, app), b"[0001]U dog\n[0002]dog R\n[0003]Ss\n[0004]a M\n",
                "decoded file after typing at the matches")


# ---- runner ---------------------------------------------------------------------------------


def main():
    return scenarios_main(__doc__, SCENARIOS, Session, require_tools)


if __name__ == "__main__":
    sys.exit(main())
