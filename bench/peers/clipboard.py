#!/usr/bin/env python3
"""The clipboard between Tessary and another program on Wayland and under Wine, beside the same
transfer between two copies of the other program, with one text in one run.

wayland: Tessary on a headless sway, the other program wl-copy / wl-paste. Sway refuses to run
as root, so as root everything runs as the user nobody (setpriv). wine: tessary.exe under Wine in
a private Xvfb and Wine prefix, the other program xclip on the X side, which Wine's clipboard
bridges. X11 itself is measured by run.py (--steps clipboard). Nothing is installed.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows", "e2e"))

import run  # noqa: E402
from harness import Failure  # noqa: E402

NOBODY = 65534


def total_ticks(pids):
    total = 0
    for pid in pids():
        try:
            total += run.cpu_ticks(pid)
        except OSError:
            pass  # ended meanwhile
    return total


def wait_quiet(pids, timeout):
    """run.wait_idle over several processes: the moment their last work ended, once they have
    used at most one clock tick together for 0.6 s."""
    samples, deadline = [], time.monotonic() + timeout
    while True:
        now, t = time.monotonic(), total_ticks(pids)
        samples.append((now, t))
        while len(samples) > 1 and samples[1][0] <= now - 0.6:
            samples.pop(0)
        if samples[0][0] <= now - 0.6 and t - samples[0][1] <= 1:
            return samples[0][0]
        if now > deadline:
            raise Failure("still busy after %d s" % timeout)
        time.sleep(0.02)


def busy_span(pids, action, timeout):
    """Runs action and returns the time from the first processor tick pids spend after it to
    the end of the work: the keys go through a tool whose own start would count otherwise."""
    before, launched = total_ticks(pids), time.monotonic()
    action()
    while total_ticks(pids) == before:
        if time.monotonic() - launched > 30:
            raise Failure("the program never started working")
        time.sleep(0.005)
    start = time.monotonic()
    return wait_quiet(pids, timeout) - start


# ---- Wayland ---------------------------------------------------------------------------------


class Sway:
    """A headless sway of its own and the programs started in it."""

    def __init__(self, folder):
        self.run_dir = os.path.join(folder, "run")
        os.makedirs(self.run_dir)
        self.drop = os.geteuid() == 0
        if self.drop:
            os.chmod(folder, 0o755)
            os.chown(self.run_dir, NOBODY, NOBODY)
        os.chmod(self.run_dir, 0o700)
        config = os.path.join(folder, "sway.cfg")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\ndefault_border none\n")
        os.chmod(config, 0o644)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.run_dir,
                    "XDG_RUNTIME_DIR": self.run_dir, "LANG": "C.UTF-8",
                    "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_RENDERER": "pixman"}
        self.sway = self.start(["sway", "-c", config])
        run.wait_for(lambda: os.path.exists(os.path.join(self.run_dir, "wayland-1")), 20,
                     "sway's socket")
        self.env.update(WAYLAND_DISPLAY="wayland-1", QT_QPA_PLATFORM="wayland")

    def command(self, args):
        prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                  "--clear-groups"] if self.drop else []
        return prefix + ["env", "-i"] + ["%s=%s" % kv for kv in self.env.items()] + args

    def start(self, args, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        return subprocess.Popen(self.command(args), **kw)

    def run(self, args, **kw):
        return subprocess.run(self.command(args), check=True, timeout=600, **kw)

    def keys(self, *steps):
        # wtype drops the first key unless it waits a moment after connecting.
        self.run(["wtype", "-s", "300", *steps])

    def read(self):
        """The time of `wl-paste -n | wc -c` and the byte count it read."""
        t = time.monotonic()
        out = self.run(["sh", "-c", "wl-paste -n | wc -c"], capture_output=True, text=True)
        return time.monotonic() - t, int(out.stdout)

    def close(self):
        self.sway.kill()
        self.sway.wait(10)


def measure_wayland(tessary, text, timeout):
    r = {}
    folder = tempfile.mkdtemp(prefix="tessary-wayland-")
    sway = Sway(folder)
    ed = holder = None
    try:
        ed = sway.start([os.path.abspath(tessary)])
        time.sleep(1)
        wait_quiet(lambda: [ed.pid], 60)
        before = run.memory_kib(ed.pid)[0]
        holder = sway.start(["wl-copy", "--foreground"], stdin=open(text, "rb"))
        time.sleep(1)
        r["paste"] = busy_span(lambda: [ed.pid], lambda: sway.keys("-M", "ctrl", "v", "-m",
                                                                   "ctrl"), timeout)
        rss, hwm = run.memory_kib(ed.pid)
        r["paste_rss"], r["paste_hwm"] = rss - before, hwm - before
        r["floor"], _ = sway.read()
        holder.kill()
        holder.wait(10)
        sway.keys("-M", "ctrl", "a", "c", "-m", "ctrl")
        time.sleep(0.5)
        wait_quiet(lambda: [ed.pid], timeout)
        r["deliver"], _ = sway.read()
        got = sway.run(["wl-paste", "-n"], capture_output=True).stdout
        with open(text, "rb") as f:
            if got != f.read():
                raise Failure("the text read back through both transfers differs")
    except (Failure, subprocess.SubprocessError, OSError) as e:
        r["error"] = str(e)
    finally:
        for p in (holder, ed):
            if p and p.poll() is None:
                p.kill()
                p.wait(10)
        sway.close()
        shutil.rmtree(folder, ignore_errors=True)
    return r


# ---- Wine ------------------------------------------------------------------------------------


def measure_wine(exe, fxtconv, prefix, text, timeout):
    import wine_scenarios as ws
    r = {}
    with ws.WineSession(exe, fxtconv, prefix) as s:
        def session():
            # The program, Wine's server and its desktop process all work on a transfer.
            pids = []
            for name in os.listdir("/proc"):
                if not name.isdigit():
                    continue
                try:
                    with open("/proc/%s/environ" % name, "rb") as f:
                        if ("WINEPREFIX=%s\0" % s.prefix).encode() in f.read():
                            pids.append(int(name))
                except OSError:
                    pass
            return pids

        def x_read():
            t = time.monotonic()
            out = subprocess.run("xclip -o -selection clipboard | wc -c", shell=True, env=s.env,
                                 capture_output=True, text=True, check=True, timeout=timeout)
            return time.monotonic() - t, int(out.stdout)

        try:
            app = ws.start(s)
            app.wait_main()
            wait_quiet(session, 60)
            holder = run.xclip_holds(s, text)
            try:
                # Wine looks for a new owner of the X clipboard at most every two seconds.
                time.sleep(3)
                app.focus(app.main)
                r["paste"] = busy_span(session, lambda: app.key("ctrl+v"), timeout)
                r["floor"], _ = x_read()
            finally:
                run.stop(holder)
            s.x.own()
            app.focus(app.main)
            app.key("ctrl+a", "ctrl+c")
            if not s.x.wait_new_owner(timeout=60):
                raise Failure("Ctrl+C put nothing on the clipboard")
            wait_quiet(session, timeout)
            r["deliver"], _ = x_read()
            got = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env,
                                 capture_output=True, check=True, timeout=timeout).stdout
            with open(text, "rb") as f:
                if got != f.read():
                    raise Failure("the text read back through both transfers differs")
        except (Failure, subprocess.SubprocessError, OSError) as e:
            r["error"] = str(e)
    return r


# ---- main ------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("platform", choices=["wayland", "wine"])
    parser.add_argument("--size", type=float, default=100, help="MB of text (default 100)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tessary", help="tessary, or tessary.exe for wine (default: the "
                        "default preset's, or the windows-cross preset's)")
    parser.add_argument("--fxtconv", default=os.path.join(ROOT, "build-windows", "programs",
                                                          "fxtconv", "fxtconv.exe"),
                        help="fxtconv.exe (wine only)")
    parser.add_argument("--prefix", help="a Wine prefix made with `wineboot -i` (wine only); "
                        "each run uses a linked copy of it")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()

    if args.platform == "wayland":
        tools = ["sway", "wl-copy", "wl-paste", "wtype", "setpriv"]
        tessary = args.tessary or os.path.join(ROOT, "build", "programs", "tessary", "tessary")
    else:
        tools = ["Xvfb", "xdotool", "xclip"]
        tessary = args.tessary or os.path.join(ROOT, "build-windows", "bin", "tessary.exe")
        if not args.prefix:
            sys.exit("wine needs --prefix")
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        sys.exit("missing %s" % ", ".join(missing))

    work = tempfile.mkdtemp(prefix="tessary-clipboard-")
    try:
        os.chmod(work, 0o755)
        text = os.path.join(work, "text.txt")
        lines, _ = run.make_text(text, args.size)
        os.chmod(text, 0o644)
        size = os.path.getsize(text)
        print("text: %s lines, %s bytes" % (format(lines, ","), format(size, ",")), flush=True)
        results = []
        for i in range(args.runs):
            if args.platform == "wayland":
                r = measure_wayland(tessary, text, args.timeout)
            else:
                r = measure_wine(tessary, args.fxtconv, args.prefix, text, args.timeout)
            results.append(r)
            print("run %d: %s" % (i + 1, ", ".join(
                "%s=%s" % (k, round(v, 3) if isinstance(v, float) else v)
                for k, v in r.items())), flush=True)

        def cell(key):
            return run.cell([r[key] for r in results if key in r], run.seconds)

        other = "wl-copy → wl-paste" if args.platform == "wayland" else "xclip → xclip"
        print()
        print("| %s MB on %s | Tessary | %s |" % (format(round(size / 1e6), ","),
                                                 "Wayland" if args.platform == "wayland"
                                                 else "Wine", other))
        print("|---|---|---|")
        print("| paste of the text another program holds, Ctrl+V to idle | %s | %s |" % (
            cell("paste"), cell("floor")))
        print("| another program reads Select All + Copy | %s | %s |" % (
            cell("deliver"), cell("floor")))
        hwm = [r["paste_hwm"] for r in results if "paste_hwm" in r]
        if hwm:
            print("\n- Memory of the paste beyond the empty program: %s at the peak, %s once "
                  "done" % (run.mib(statistics.median(hwm)), run.mib(statistics.median(
                      [r["paste_rss"] for r in results if "paste_rss" in r]))))
        for i, r in enumerate(results):
            if "error" in r:
                print("- run %d failed: %s" % (i + 1, r["error"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
