"""Start-up of the shell against bare WebKitGTK windows doing the same: the
same splash page, and a hidden main window on the same panel page shown once
the same signed-in check passes. Time to the splash's first paint, time to the
main window shown, and the resident memory of the whole process tree after
5 s. Runs inside tests/e2e/sandbox.sh:

    tests/e2e/sandbox.sh python3 bench/startup/startup_bench.py \\
        build/bin/zelvo-games build/bin/startup_bare_splash web/splash.html

BENCH_RUNS changes the number of runs of each (default 3; medians are shown).
Both programs are watched the same way from outside (window list and
screenshots every few tens of ms), so the ratios are fair though the times are
coarse."""

import os
import pathlib
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import harness  # noqa: E402
import shell_e2e as se  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "3"))
SETTLE = 5.0
WEBKIT_DEFAULTS = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}


def tree_rss_kib(root):
    """VmRSS of root and all its descendants, in KiB."""
    parents = {}
    for d in pathlib.Path("/proc").iterdir():
        if d.name.isdigit():
            try:
                stat = (d / "stat").read_text()
                parents[int(d.name)] = int(stat[stat.rindex(")") + 2:].split()[1])
            except (OSError, ValueError):
                pass
    family, grew = {root}, True
    while grew:
        more = {p for p, pp in parents.items() if pp in family} - family
        family |= more
        grew = bool(more)
    total = 0
    for pid in family:
        try:
            for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def painted(window):
    try:
        shot = window.screenshot("bench-splash")
        r, _g, b = se.pixel(shot, 20, 200)
        return b > r + 40  # the splash page's blue gradient
    except (harness.HarnessError, OSError, ValueError):
        return False  # the window went away while it was being looked at


def measure(argv, extra_env=None):
    started = time.monotonic()
    paint = shown = None
    with harness.Program(argv, extra_env=extra_env) as app:
        while time.monotonic() - started < 30 and (paint is None or shown is None):
            # One listing a turn, and each event timed when it was looked for:
            # a screenshot takes long enough to hide which came first.
            listed = time.monotonic()
            sizes = [(w, se.size(w)) for w in harness.find_windows(pid=app.pid)]
            if shown is None and any(size not in (None, se.SPLASH_SIZE) for _, size in sizes):
                shown = listed - started
            splash = [w for w, size in sizes if size == se.SPLASH_SIZE]
            if paint is None and splash:
                looked = time.monotonic()
                if painted(splash[0]):
                    paint = looked - started
            time.sleep(0.02)
        rest = SETTLE - (time.monotonic() - started)
        if rest > 0:
            time.sleep(rest)
        rss = tree_rss_kib(app.pid)
    if paint is None or shown is None:
        raise harness.HarnessError("%s: no %s within 30 s" % (argv[0], "paint" if paint is None else "window"))
    return paint, shown, rss


def main():
    shell, bare, splash_page = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]).resolve().as_uri()
    ctl = harness.Control()
    results = {"shell": [], "bare": []}
    for _ in range(RUNS):
        ctl.reset()
        se.prepare(ctl)
        results["shell"].append(measure([shell]))
        # The shell's own WebKit defaults, so that only the shell's work differs.
        results["bare"].append(measure([bare, splash_page, se.PANEL_START], extra_env=WEBKIT_DEFAULTS))
    med = {k: [statistics.median(r[i] for r in v) for i in range(3)] for k, v in results.items()}
    print("startup, median of %d runs      shell       bare    ratio (aim <= 1.2)" % RUNS)
    rows = (("splash first paint (ms)", 0, 1000), ("main window shown (ms)", 1, 1000),
            ("resident memory at 5 s (MiB)", 2, 1 / 1024))
    for label, i, scale in rows:
        s, b = med["shell"][i] * scale, med["bare"][i] * scale
        print("%-30s %10.0f %10.0f %8.2f" % (label, s, b, s / b if b else float("nan")))
    print("(both main windows are shown when the platform confirms the session)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
