#!/usr/bin/env python3
"""Runs one GoogleTest program of the Windows build under Wine and passes on its output and its
exit status.

Now and then Wine fails to start a program at all while others start beside it: the run ends
with an error status and not one line of output, before the program could print its first. Such
a start is tried once more, and the output says so. A program that started (its first line,
GoogleTest's "[==========] Running ...", was printed) is never run again, whatever its status."""
import subprocess
import sys

STARTED = b"[==========] Running"


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit("usage: wine_gtest.py WINE-COMMAND... PROGRAM [ARGUMENTS...]")
    for attempt in (1, 2):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        sys.stdout.buffer.write(done.stdout)
        sys.stdout.flush()
        if done.returncode == 0 or STARTED in done.stdout or attempt == 2:
            return done.returncode
        print("wine_gtest.py: Wine ended with status %d before the program printed anything; "
              "starting it once more" % done.returncode, flush=True)
    return 1


if __name__ == "__main__":
    sys.exit(main())
