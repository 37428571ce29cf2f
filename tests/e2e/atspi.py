#!/usr/bin/env python3
"""The editor as a screen reader sees it: the real tessary in a private X server and a private
accessibility bus, read through AT-SPI with pyatspi, as Orca reads it."""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (SKIP, Failure, Session, Skip, check, check_equal,  # noqa: E402
                     require_tools, wait_for)

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
LINES = 2_000_000
LINE = 1_900_000


def line_text(n):
    # The first byte of an FXT text is "[" (the key is recovered from it): every line has one.
    return "[entry %d of the long list" % n


def require_atspi():
    require_tools()
    if not shutil.which("dbus-run-session"):
        raise Skip("missing dbus-run-session (scripts/deps.sh installs dbus)")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        raise Skip("missing %s (scripts/deps.sh installs at-spi2-core)" % BUS_LAUNCHER)
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        raise Skip("missing pyatspi (scripts/deps.sh installs python3-pyatspi)")


def find(node, predicate, depth=0):
    if node is None or depth > 12:
        return None
    if predicate(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), predicate, depth + 1)
        if found is not None:
            return found
    return None


def long_document(s, name):
    """Two million lines through fxtconv, as the other scenarios make their files."""
    text = "".join(line_text(n) + "\n" for n in range(1, LINES + 1)).encode("cp1252")
    path = s.path(name)
    subprocess.run([s.fxt.fxtconv, "encode", "-", "-o", path], input=text, check=True,
                   timeout=120 * s.slow)
    return path


def read_a_far_line_by_offset(s):
    import pyatspi

    name = "long.fxt"
    path = long_document(s, name)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    app = s.start(name, cwd=s.dir)
    app.wait_main()

    def editor():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and "tessary" in (child.name or "").lower():
                return find(child, lambda n: n.getRole() == pyatspi.ROLE_TEXT)
        return None

    text_object = wait_for(editor, 30 * s.slow, "the editor on the accessibility bus", 0.5)
    text = text_object.queryText()

    # Each line followed by "\n", the last one's not counted.
    expected_count = sum(len(line_text(n)) + 1 for n in range(1, LINES + 1)) - 1
    wait_for(lambda: text.characterCount == expected_count, 30 * s.slow,
             "the whole document as the text (%d characters)" % expected_count, 0.5)

    offset = sum(len(line_text(n)) + 1 for n in range(1, LINE))
    wanted = line_text(LINE)
    check_equal(text.getText(offset, offset + len(wanted)), wanted, "line %d by offset" % LINE)
    line, start, end = text.getTextAtOffset(offset + 3, pyatspi.TEXT_BOUNDARY_LINE_START)
    check_equal((line, start), (wanted + "\n", offset), "the line around an offset")

    # The caret goes there by offset, and the editor's caret with it.
    check(text.setCaretOffset(offset + 6), "setCaretOffset refused")
    wait_for(lambda: text.caretOffset == offset + 6, 10 * s.slow, "the caret at the offset")

    # The document's name is the editor's description.
    check(name in (text_object.description or ""),
          "description %r names the file" % text_object.description)

    # Typing there changes the text at that offset, nowhere else.
    app.focus(app.main)
    s.xdotool("type", "--window", app.main, "Z")
    wait_for(lambda: text.getText(offset, offset + 7) == wanted[:6] + "Z", 10 * s.slow,
             "the typed character at the caret's offset")
    check_equal(text.characterCount, expected_count + 1, "the count after typing")
    app.close()


SCENARIOS = {"read_a_far_line_by_offset": read_a_far_line_by_offset}


def run_on_private_bus(args):
    """Inside dbus-run-session: the accessibility bus, then the scenario."""
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        with Session(args.tessary, args.fxtconv, slow=args.slow) as s:
            try:
                SCENARIOS[args.name](s)
            except BaseException:
                for app in s._apps:
                    if not app.log.closed:
                        print("--- tessary output ---\n" + app.output(), file=sys.stderr)
                raise
    finally:
        launcher.terminate()
        try:
            launcher.wait(5)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait(5)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tessary")
    parser.add_argument("--fxtconv")
    parser.add_argument("--slow", type=float, default=1.0)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--on-private-bus", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("name", nargs="?", default="read_a_far_line_by_offset")
    args = parser.parse_args()
    if args.list:
        print("\n".join(SCENARIOS))
        return 0
    if not args.tessary or not args.fxtconv:
        parser.error("--tessary and --fxtconv are needed to run scenarios")
    try:
        require_atspi()
    except Skip as skip:
        print("SKIP:", skip)
        return SKIP
    if not args.on_private_bus:
        # A session bus of our own, so the test neither needs nor disturbs the user's.
        return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv,
                                "--on-private-bus"])
    try:
        run_on_private_bus(args)
    except (Failure, Exception) as error:
        print("FAIL", args.name, error)
        import traceback
        traceback.print_exc()
        return 1
    print("PASS", args.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
