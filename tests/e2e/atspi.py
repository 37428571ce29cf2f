#!/usr/bin/env python3
"""The editor as a screen reader sees it: the real tessary in a private X server and a private
accessibility bus, read through AT-SPI with pyatspi, as Orca reads it."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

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


def line_start(n):
    """Where line n (counted from 1) starts: every line before it, each with its break."""
    return sum(len(line_text(k)) + 1 for k in range(1, n))


def boundary_answers(first_line):
    """What each pyatspi boundary gives before, at and after an offset, as (text, start, end).

    Qt 6.4's AT-SPI adaptor hands WORD_END, SENTENCE_END and LINE_END to the editor as the word,
    sentence and line its *_START twin asks for (there is one Qt type for both), so each pair
    answers alike; Orca reads words, sentences and lines through the *_START types. Words run
    from one word's start to the next, blanks included, and the first byte of an FXT text,
    "[", is a piece of its own; lines and their last words and sentences take their break."""
    import pyatspi

    n = first_line
    at = line_start(n)
    text = line_text(n)
    end = at + len(text)  # the line's break
    none = ("", -1, -1)
    line = (text + "\n", at, end + 1)
    line_before = (line_text(n - 1) + "\n", at - len(line_text(n - 1)) - 1, at) if n > 1 else none
    line_after = (line_text(n + 1) + "\n", end + 1, end + 2 + len(line_text(n + 1)))
    inside = at + 3  # the "t" of "entry"

    def word(piece):
        start = at + text.index(piece)
        return (piece, start, start + len(piece))

    # Offsets in "[entry N of the long list": its first character, inside a word, its break.
    cases = []
    for boundary, start_answers, inside_answers, end_answers in [
        ("CHAR",
         (none if n == 1 else ("\n", at - 1, at), ("[", at, at + 1), ("e", at + 1, at + 2)),
         (("n", inside - 1, inside), ("t", inside, inside + 1), ("r", inside + 1, inside + 2)),
         (("t", end - 1, end), ("\n", end, end + 1), ("[", end + 1, end + 2))),
        ("WORD",
         (none if n == 1 else ("list\n", at - 5, at), ("[", at, at + 1), word("entry ")),
         (("[", at, at + 1), word("entry "), word("%d " % n)),
         (word("long "), ("list\n", end - 4, end + 1), ("[", end + 1, end + 2))),
        ("SENTENCE", (line_before, line, line_after), (line_before, line, line_after),
         (line_before, line, line_after)),
        ("LINE", (line_before, line, line_after), (line_before, line, line_after),
         (line_before, line, line_after)),
    ]:
        for kind in (["CHAR"] if boundary == "CHAR" else [boundary + "_START", boundary + "_END"]):
            code = getattr(pyatspi, "TEXT_BOUNDARY_" + kind)
            cases.append((kind, code, at, start_answers))
            cases.append((kind, code, inside, inside_answers))
            cases.append((kind, code, end, end_answers))
    return cases


def check_boundaries(text, first_line, failures):
    """Asks every boundary before, at and after offsets on line first_line; notes what differs."""
    for kind, code, offset, (before, at, after) in boundary_answers(first_line):
        for name, ask, wanted in [("getTextBeforeOffset", text.getTextBeforeOffset, before),
                                  ("getTextAtOffset", text.getTextAtOffset, at),
                                  ("getTextAfterOffset", text.getTextAfterOffset, after)]:
            got = tuple(ask(offset, code))
            if got != wanted:
                failures.append("%s(%d, %s) on line %d: expected %r, got %r"
                                % (name, offset, kind, first_line, wanted, got))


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

    # Every boundary a reader asks for, at the text's first character (where Qt's own answer
    # never came, freezing the editor), at a line's end and far down. A frozen editor fails the
    # first query it cannot answer: the client's call times out.
    failures = []
    for line in (1, LINE):
        check_boundaries(text, line, failures)
    # The end of the text: the last line and its last word, with nothing after them.
    last = line_text(LINES)
    for query, ask, code, wanted in [
            ("getTextAtOffset", text.getTextAtOffset, pyatspi.TEXT_BOUNDARY_LINE_START,
             (last, expected_count - len(last), expected_count)),
            ("getTextAtOffset", text.getTextAtOffset, pyatspi.TEXT_BOUNDARY_WORD_START,
             ("list", expected_count - 4, expected_count)),
            ("getTextAfterOffset", text.getTextAfterOffset, pyatspi.TEXT_BOUNDARY_WORD_START,
             ("", -1, -1)),
            ("getTextAtOffset", text.getTextAtOffset, pyatspi.TEXT_BOUNDARY_CHAR, ("", -1, -1))]:
        got = tuple(ask(expected_count, code))
        if got != wanted:
            failures.append("%s(%d) at the end: expected %r, got %r"
                            % (query, expected_count, wanted, got))
    check(not failures, "%d boundary answers differ:\n  %s" % (len(failures),
                                                            "\n  ".join(failures)))
    # Still answering, and still on the bus.
    check_equal(text.getText(0, 6), "[entry", "the text after the boundary queries")
    check(editor() is not None, "the editor left the accessibility bus")

    offset = line_start(LINE)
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
    # The launcher puts the bus's socket in the runtime folder, or in ~/.cache without one:
    # a folder of this run's own keeps runs side by side from taking each other's bus.
    runtime = tempfile.mkdtemp(prefix="tessary-atspi-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(accessibility_bus_up, 30 * args.slow, "the accessibility bus", 0.2)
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
        shutil.rmtree(runtime, ignore_errors=True)


def accessibility_bus_up():
    """Whether the launcher answers on the session bus with the accessibility bus's address."""
    answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                            capture_output=True, text=True, timeout=30)
    return answer.returncode == 0 and "unix:" in answer.stdout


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
