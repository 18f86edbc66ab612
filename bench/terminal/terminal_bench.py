"""Terminal output and input through the terminal build, to a real page.

1 GB of output (BENCH_BYTES) passes through a real terminal session to a page
that keeps none of it: the throughput to the page, and the peak resident
memory of the shell process meanwhile, against a bare reader of the same
output from a pseudo terminal of its own (16 KiB reads to nowhere). Before
that, a call made while a write waits for a shell that reads nothing: its
answer time against the same call idle. Runs inside tests/e2e/sandbox.sh:

    tests/e2e/sandbox.sh python3 bench/terminal/terminal_bench.py build/bin/zelvo-terminal [EARLIER]

With a second binary (an earlier build of zelvo-terminal) both are measured
the same way, side by side."""

import os
import pty
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import harness  # noqa: E402
import shell_e2e as se  # noqa: E402

BYTES = int(os.environ.get("BENCH_BYTES", str(10 ** 9)))
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_page.html")
COMMAND = "head -c %d /dev/zero | tr '\\0' y" % BYTES


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Sampler:
    """The process's resident memory every 10 ms; peak() since the last mark."""

    def __init__(self, pid):
        self.pid, self.high, self.last = pid, 0, 0
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            now = rss_kib(self.pid)
            with self.lock:
                self.last, self.high = now, max(self.high, now)
            time.sleep(0.01)

    def mark(self):
        with self.lock:
            self.high = self.last
            return self.last

    def peak(self):
        with self.lock:
            return self.high

    def stop(self):
        self.running = False
        self.thread.join()


def measure(binary):
    ctl = harness.Control()
    ctl.reset()
    with open(PAGE, encoding="utf-8") as f:
        se.prepare(ctl, f.read().replace("__BYTES__", str(BYTES)), build="terminal")
    with harness.Program([binary]) as app:
        sampler = Sampler(app.pid)
        try:
            call = se.reports(ctl, count=1, timeout=60)[-1]
            if call.get("phase") != "call":
                raise harness.HarnessError("the page said %s" % call)
            ready = se.reports(ctl, count=2, timeout=60)[-1]
            if ready.get("phase") != "ready":
                raise harness.HarnessError("the page said %s" % ready)
            time.sleep(0.5)
            before = sampler.mark()
            output = se.reports(ctl, count=3, timeout=900)[-1]
            peak = sampler.peak()
        finally:
            sampler.stop()
    if output.get("phase") != "output":
        raise harness.HarnessError("the page said %s" % output)
    return {"idle_ms": call["idle_ms"], "during_ms": call["during_ms"], "write": call["write"],
            "chars": output["chars"], "seconds": output["seconds"], "before": before, "peak": peak}


def bare_reader():
    """The same output read from a pseudo terminal of our own, 16 KiB at a time."""
    master, child = pty.openpty()
    began = time.monotonic()
    proc = subprocess.Popen(["/bin/sh", "-c", COMMAND], stdin=child, stdout=child, stderr=child,
                            start_new_session=True)
    os.close(child)
    got = 0
    while True:
        try:
            n = len(os.read(master, 16384))
        except OSError:  # EIO: the program and its terminal are gone
            break
        if n == 0:
            break
        got += n
    seconds = time.monotonic() - began
    proc.wait()
    os.close(master)
    return got, seconds


def main():
    binaries = sys.argv[1:]
    if not binaries:
        print(__doc__)
        return 2
    runs = [(os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(b)))), measure(b)) for b in binaries]
    got, bare_seconds = bare_reader()
    bare = got / bare_seconds / 1e6
    print("terminal, %d MB of output to a page, and a call during a stuck write" % (BYTES // 10 ** 6))
    print("%-12s %10s %8s %12s %12s %9s %10s %9s %s" % (
        "build", "page MB/s", "x bare", "RSS before", "RSS peak", "grew MiB", "call idle", "call busy",
        "the stuck write"))
    for name, r in runs:
        mbps = r["chars"] / r["seconds"] / 1e6
        print("%-12s %10.1f %8.2f %10.0f M %10.0f M %9.0f %8.1f ms %6.0f ms %s after %.0f ms" % (
            name, mbps, mbps / bare, r["before"] / 1024, r["peak"] / 1024, (r["peak"] - r["before"]) / 1024,
            r["idle_ms"], r["during_ms"], r["write"][0], r["write"][1]))
        if r["chars"] < BYTES:
            print("  (the page saw %d characters of %d)" % (r["chars"], BYTES))
    print("bare pty reader: %.1f MB/s (%d bytes in %.1f s)" % (bare, got, bare_seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
