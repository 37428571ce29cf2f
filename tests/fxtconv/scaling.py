#!/usr/bin/env python3
"""fxtconv's time grows in step with its input on every path.

Each command runs as a whole process on an input of N bytes and on one of 4N bytes, from a file
and through a pipe; only the ratio of the two times is judged, so the machine's speed and load
cancel out. A linear path gives about 4 (less where starting the process weighs in), a
quadratic one 16: above 8 fails, for the elapsed time and for the processor time alike. Each
size is timed a few times in turn and the fastest run kept, which sheds the stalls of a busy
machine.

    scaling.py path/to/fxtconv [--size BYTES] [--runs K]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

LIMIT = 8.0


def make_text(size, rng):
    """Labelled entries that keep the slow paths busy: characters from 0xC0 up (escaped), all
    three kinds of line break, short and long entries. No blank line, no NUL, so encode
    accepts it without a word."""
    plain = bytes(range(0x20, 0x7F)) + bytes(range(0x80, 0xC0))
    high = bytes(range(0xC0, 0x100))
    breaks = [b"\r\n", b"\n", b"\r"]
    block = bytearray()
    while len(block) < 1 << 20:
        block += b"[%04d]" % rng.randrange(10000)
        for _ in range(rng.randrange(2, 120)):
            block.append(rng.choice(high) if rng.random() < 0.3 else rng.choice(plain))
        block += rng.choice(breaks)
    # Repeating the block keeps the build of a large input cheap; the tool sees no repetition.
    whole, rest = divmod(size, len(block))
    return bytes(block) * whole + bytes(block[:rest])


def run_timed(fxtconv, args, path, pipe):
    """Seconds one run takes, end to end and on the processor (fxtconv's own user and system
    time, which the waits of a busy machine do not swell); the output is thrown away."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        cat = None
        if pipe:
            cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
            tool = subprocess.Popen([fxtconv] + args, stdin=cat.stdout, stdout=null)
            cat.stdout.close()
        else:
            tool = subprocess.Popen([fxtconv] + args + [path], stdout=null)
        _, status, usage = os.wait4(tool.pid, 0)
        tool.returncode = os.waitstatus_to_exitcode(status)
        if cat is not None:
            cat.wait()
        elapsed = time.perf_counter() - start
    if tool.returncode != 0:
        sys.exit("fxtconv %s on %s%s exited with %d" %
                 (" ".join(args), path, " through a pipe" if pipe else "", tool.returncode))
    return elapsed, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fxtconv")
    parser.add_argument("--size", type=int, default=8 << 20, help="N, in text bytes")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="fxtconv-scaling-") as work:
        rng = random.Random(5)
        text = make_text(4 * options.size, rng)
        files = {}
        for name, size in (("small", options.size), ("large", 4 * options.size)):
            txt = os.path.join(work, name + ".txt")
            fxt = os.path.join(work, name + ".fxt")
            with open(txt, "wb") as f:
                f.write(text[:size])
            subprocess.run([options.fxtconv, "encode", txt, "-o", fxt], check=True)
            files[name] = {"text": txt, "fxt": fxt}

        # (what, arguments, input kind, through a pipe); a pipe's input is "-", read from cat.
        cases = [
            ("decode from a file", ["decode"], "fxt", False),
            ("decode through a pipe", ["decode"], "fxt", True),
            ("encode from a file", ["encode"], "text", False),
            ("encode through a pipe", ["encode"], "text", True),
            ("info on a file", ["info"], "fxt", False),
            ("info through a pipe", ["info", "-"], "fxt", True),
        ]
        failed = []
        for what, args, kind, pipe in cases:
            wall = {"small": float("inf"), "large": float("inf")}
            cpu = dict(wall)
            for _ in range(options.runs):
                for name in ("small", "large"):
                    w, c = run_timed(options.fxtconv, args, files[name][kind], pipe)
                    wall[name] = min(wall[name], w)
                    cpu[name] = min(cpu[name], c)
            ratios = {"elapsed": wall["large"] / wall["small"],
                      "processor": cpu["large"] / max(cpu["small"], 1e-3)}
            print("%-22s elapsed N %6.1f ms 4N %6.1f ms (%4.1f)   processor N %6.1f ms "
                  "4N %6.1f ms (%4.1f)" %
                  (what, wall["small"] * 1e3, wall["large"] * 1e3, ratios["elapsed"],
                   cpu["small"] * 1e3, cpu["large"] * 1e3, ratios["processor"]))
            for kind_of_time, ratio in ratios.items():
                if ratio > LIMIT:
                    failed.append("%s: 4N took %.1f times the %s time of N" %
                                  (what, ratio, kind_of_time))
        if failed:
            print("\n".join(["grows faster than its input:"] + failed), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
