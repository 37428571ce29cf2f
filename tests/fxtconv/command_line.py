#!/usr/bin/env python3
"""fxtconv's command line as GNU programs read it, through the real binary.

A mistake in the options ends the run with getopt_long's message, the "Try" line and exit
status 2, writes nothing to standard output and creates no file; options count left to right,
so a mistake before --help or --version wins over them and --help or --version before a
mistake wins over it. --version prints the copyright line of LICENSE.

    command_line.py path/to/fxtconv path/to/LICENSE VERSION
"""

import os
import re
import subprocess
import sys
import tempfile

TRY = "Try 'fxtconv --help' for more information."
KNOWN = "874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258"

# Argument vector, the first line of standard error; all exit with status 2. Each runs in a
# folder holding in.txt and a.fxt, and names out.fxt or out.txt where it would write one.
ERRORS = [
    (["decode", "--f", "a.fxt"],
     "option '--f' is ambiguous; possibilities: '--force' '--from-utf8'"),
    (["encode", "--f=1252", "in.txt", "-o", "out.fxt"],
     "option '--f=1252' is ambiguous; possibilities: '--force' '--from-utf8'"),
    (["decode", "a.fxt", "--=x", "-o", "out.txt"],
     "option '--=x' is ambiguous; possibilities: '--output' '--force' '--help' '--version'"
     " '--to-utf8' '--from-utf8'"),
    (["decode", "--force=yes", "a.fxt", "-o", "out.txt"],
     "option '--force' doesn't allow an argument"),
    (["decode", "--fo=yes", "a.fxt", "-o", "out.txt"],
     "option '--force' doesn't allow an argument"),
    (["decode", "--help=x"], "option '--help' doesn't allow an argument"),
    (["--version=1"], "option '--version' doesn't allow an argument"),
    (["encode", "in.txt", "-o"], "option requires an argument -- 'o'"),
    (["encode", "in.txt", "-fo"], "option requires an argument -- 'o'"),
    (["encode", "in.txt", "--output"], "option '--output' requires an argument"),
    (["encode", "in.txt", "--out"], "option '--output' requires an argument"),
    (["decode", "-x", "a.fxt", "-o", "out.txt"], "invalid option -- 'x'"),
    (["encode", "in.txt", "-o", "out.fxt", "-fx"], "invalid option -- 'x'"),
    (["decode", "-W", "foo"], "invalid option -- 'W'"),
    (["decode", "-\x01"], "invalid option -- ''$'\\001'"),
    (["decode", "--bogus", "a.fxt", "-o", "out.txt"], "unrecognized option '--bogus'"),
    (["decode", "--bogus=1"], "unrecognized option '--bogus=1'"),
    (["decode", "---x"], "unrecognized option '---x'"),
    (["decode", "--fr\rob"], "unrecognized option '--fr'$'\\r''ob'"),
    # A mistake before --help or --version wins.
    (["decode", "-xh"], "invalid option -- 'x'"),
    (["decode", "-x", "--help"], "invalid option -- 'x'"),
    (["--bogus", "--help"], "unrecognized option '--bogus'"),
    (["--f", "--version"], "option '--f' is ambiguous; possibilities: '--force' '--from-utf8'"),
    (["-o", "a", "-o", "b", "--help"], "-o given more than once"),
    (["--to-utf8=bogus", "--help"], "--to-utf8: unknown code page 'bogus' (known: %s)" % KNOWN),
    (["encode", "in.txt", "-o", "out.fxt", "--from-utf8=bogus"],
     "--from-utf8: unknown code page 'bogus' (known: %s)" % KNOWN),
    # After --version only the operands are looked at.
    (["--version", "-x", "decode"], "--version takes no operands"),
    # Operands are not options: their mistakes come after all options are read.
    (["decode", "a.fxt", "b.fxt", "-o", "out.txt"], "extra operand 'b.fxt'"),
    (["frobnicate", "-f"], "unknown command 'frobnicate'"),
]

# POSIXLY_CORRECT: the options end at the first operand, the command, as getopt_long has it.
POSIX_ERRORS = [
    (["decode", "-o", "out.txt", "a.fxt"], "extra operand 'out.txt'"),
    (["-f", "decode", "a.fxt", "--bogus"], "extra operand '--bogus'"),
]

# --help or --version before a mistake wins: what it prints starts so, status 0.
HELP = "Usage: fxtconv decode [OPTION]... [INPUT]"
VERSION = "fxtconv (Tessary) "
WINS = [
    (["decode", "-hx"], HELP),
    (["-h", "-o"], HELP),
    (["--help", "--bogus"], HELP),
    (["--he", "--f"], HELP),
    (["frobnicate", "--help"], HELP),
    (["--help", "--version"], HELP),
    (["--version", "--help"], VERSION),
    (["--version", "-x"], VERSION),
    (["--vers", "--force=yes", "--to-utf8=bogus"], VERSION),
    (["--version", "-o"], VERSION),
]


def run(fxtconv, args, folder, env=None):
    before = sorted(os.listdir(folder))
    r = subprocess.run([fxtconv] + args, cwd=folder, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60, env=env)
    after = sorted(os.listdir(folder))
    return r, before, after


def main():
    fxtconv, license_path, version = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    failures = []
    passed = 0

    def check(ok, what):
        nonlocal passed
        if ok:
            passed += 1
        else:
            failures.append(what)
            print("FAIL: " + what)

    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "in.txt"), "wb") as f:
            f.write(b"[0001]first\n[0002]second\n")
        made = subprocess.run([fxtconv, "encode", "in.txt", "-o", "a.fxt"], cwd=folder)
        if made.returncode != 0:
            print("FAIL: cannot make a.fxt")
            return 1
        plain = {k: v for k, v in os.environ.items() if k != "POSIXLY_CORRECT"}
        posix = dict(plain, POSIXLY_CORRECT="1")
        for cases, env in ((ERRORS, plain), (POSIX_ERRORS, posix)):
            for args, first in cases:
                r, before, after = run(fxtconv, args, folder, env)
                err = r.stderr.decode("utf-8", "backslashreplace").split("\n")
                want = "fxtconv: " + first
                check(r.returncode == 2 and err[0] == want and err[1:] == [TRY, ""] and r.stdout == b""
                      and before == after,
                      "%r%s: exit %d, stdout %r, files %r -> %r, stderr %r; want %r" % (
                          args, " (POSIXLY_CORRECT)" if env is posix else "", r.returncode,
                          r.stdout[:80], before, after, err, want))
        for args, start in WINS:
            r, before, after = run(fxtconv, args, folder, plain)
            out = r.stdout.decode("utf-8", "backslashreplace")
            check(r.returncode == 0 and out.startswith(start) and r.stderr == b""
                  and before == after,
                  "%r: exit %d, stdout %r, stderr %r; want it to start %r" % (
                      args, r.returncode, out[:80], r.stderr, start))

        # --version: the GNU form, with LICENSE's copyright holder and year and its licence.
        with open(license_path, encoding="utf-8") as f:
            license_text = f.read()
        holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M).group(1)
        r, _, _ = run(fxtconv, ["--version"], folder, plain)
        want = [
            "fxtconv (Tessary) " + version,
            "Copyright (C) " + holder,
            "License MIT: the MIT License <https://opensource.org/license/mit>.",
            "This is free software: you are free to change and redistribute it.",
            "There is NO WARRANTY, to the extent permitted by law.",
            "",
        ]
        check(license_text.startswith("MIT License\n"), "LICENSE is no longer the MIT License")
        check(r.returncode == 0 and r.stdout.decode().split("\n") == want and r.stderr == b"",
              "--version: exit %d, said %r, want %r" % (r.returncode, r.stdout, want))

    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
