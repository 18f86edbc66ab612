"""Install throughput against nginx (TLS 1.3), side by side with aria2c and
curl fetching the same parts from the same server in the same rounds.
Runs inside tests/e2e/sandbox.sh:

    tests/e2e/sandbox.sh python3 bench/install/install_bench.py build/bin/install_driver

Contenders, each round in the same order:
  install        the installer (parts fetched, verified, joined, recorded)
  install, large folios
                 the same, writing to a tmpfs with large folios (huge=within_size):
                 what the installer itself costs when page-cache writes are cheap,
                 as on disk file systems with large folios. The plain tmpfs takes
                 a 4 KiB page at a time, which makes its two writes a third of
                 the install's CPU.
  aria2 -x1 -j1  aria2c, one connection, one file at a time, SHA-256 per file
  aria2 -j16     aria2c, 16 files at once, SHA-256 per file
  curl           every part on one connection to /dev/null (the transfer's limit)
  openssl dgst   SHA-256 of the set from the page cache (the hashing's limit)

Prints the median MiB/s, CPU seconds per GiB and peak resident memory of each
contender's own process, and the installer's ratios against the others.

BENCH_FILES, BENCH_PARTS and BENCH_PART_MIB change the shape (default 64 files
of 4 parts of 4 MiB: 1 GiB); BENCH_ROUNDS the rounds (3); BENCH_OUT a folder
for the downloaded copies (default: the sandbox's tmpfs); BENCH_WRAP a command
the installer runs under (a profiler); BENCH_BASELINE another build of the
installer driver, run in the same rounds as "baseline" (a before/after pair).
The ratios are taken with the plain tmpfs figures."""
import hashlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FILES = int(os.environ.get("BENCH_FILES", "64"))
PARTS = int(os.environ.get("BENCH_PARTS", "4"))
PART_MIB = int(os.environ.get("BENCH_PART_MIB", "4"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
# nginx gets its own loopback address: the platform server holds 127.0.0.1:443.
MIRROR_IP = "127.0.0.3"
MIRROR_HOST = "mirror.zelvo.test"
BASE = "https://%s/downloads/bench/" % MIRROR_HOST

NGINX_CONF = """
daemon off;
master_process on;
worker_processes 4;
user root root;
pid {run}/nginx/nginx.pid;
error_log {run}/logs/nginx.log warn;
events {{ worker_connections 256; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    default_type application/octet-stream;
    client_body_temp_path {run}/nginx/body;
    proxy_temp_path {run}/nginx/proxy;
    fastcgi_temp_path {run}/nginx/fastcgi;
    uwsgi_temp_path {run}/nginx/uwsgi;
    scgi_temp_path {run}/nginx/scgi;
    server {{
        listen {ip}:443 ssl;
        server_name {host};
        ssl_certificate {run}/ca/server.crt;
        ssl_certificate_key {run}/ca/server.key;
        ssl_protocols TLSv1.3;
        location /downloads/ {{ alias {downloads}/; }}
    }}
}}
"""


def publish(folder):
    os.makedirs(folder, exist_ok=True)
    files, parts_out = [], []
    for i in range(FILES):
        whole = hashlib.sha256()
        parts = []
        for j in range(PARTS):
            data = os.urandom(PART_MIB * 1024 * 1024)
            name = "f%03d.%d" % (i, j)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            whole.update(data)
            digest = hashlib.sha256(data).hexdigest()
            parts.append({"url": name, "size": len(data), "sha256": digest})
            parts_out.append((name, digest))
        files.append({"path": "data/f%03d.pak" % i, "size": PARTS * PART_MIB * 1024 * 1024,
                      "sha256": whole.hexdigest(), "parts": parts})
    manifest = {"schema": 1, "product": "zelvo-battle", "version": "1", "packs": {"base": {"files": files}}}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    return parts_out


def start_nginx(run, downloads):
    # The sandbox's hosts file is ours to extend: it is a private bind mount.
    with open("/etc/hosts", "a") as f:
        f.write("%s %s\n" % (MIRROR_IP, MIRROR_HOST))
    os.makedirs(os.path.join(run, "nginx"), exist_ok=True)
    conf = os.path.join(run, "nginx", "nginx.conf")
    with open(conf, "w") as f:
        f.write(NGINX_CONF.format(run=run, ip=MIRROR_IP, host=MIRROR_HOST, downloads=downloads))
    nginx = subprocess.Popen(["nginx", "-c", conf, "-p", os.path.join(run, "nginx")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        probe = subprocess.run(["curl", "-sf", "--max-time", "2", "-o", "/dev/null", BASE + "manifest.json"])
        if probe.returncode == 0:
            return nginx
        if nginx.poll() is not None:
            break
        time.sleep(0.1)
    with open(os.path.join(run, "logs", "nginx.log")) as log:
        sys.stderr.write(log.read())
    sys.exit("nginx did not answer on %s" % BASE)


def peak_rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def timed(args, **kwargs):
    """Runs one program; its wall time, its own CPU time and peak RSS (KiB).
    The peak is the program's own high-water mark, read while it runs: the
    rusage figure starts from the forking Python's size."""
    start = time.monotonic()
    child = subprocess.Popen(args, stdin=subprocess.DEVNULL, **kwargs)
    peak = [0]
    done = threading.Event()

    def watch():
        while not done.wait(0.01):
            peak[0] = max(peak[0], peak_rss_kib(child.pid))

    watcher = threading.Thread(target=watch)
    watcher.start()
    _, status, usage = os.wait4(child.pid, 0)
    done.set()
    watcher.join()
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s failed: exit %d" % (args[0], child.returncode))
    return wall, usage.ru_utime + usage.ru_stime, peak[0]


def aria2_input(path, parts):
    with open(path, "w") as f:
        for name, digest in parts:
            f.write("%s%s\n  out=%s\n  checksum=sha-256=%s\n" % (BASE, name, name, digest))


def large_folio_tmpfs(run):
    """A tmpfs that takes large folios where it can; None when the kernel has none."""
    path = os.path.join(run, "large-folios")
    os.mkdir(path)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "huge=within_size,mode=0755", "zelvo-bench-large", path],
                             stderr=subprocess.DEVNULL)
    if mounted.returncode != 0:
        print("no tmpfs with large folios here: the installer runs on the plain tmpfs only")
        return None
    return path


def main(driver):
    run = os.environ["ZELVO_SANDBOX_RUN"]
    downloads = os.environ["ZELVO_DOWNLOADS_DIR"]
    out_root = os.environ.get("BENCH_OUT") or run
    large_root = large_folio_tmpfs(run)
    parts = publish(os.path.join(downloads, "bench"))
    names = [name for name, _ in parts]
    total_mib = FILES * PARTS * PART_MIB
    nginx = start_nginx(run, downloads)

    aria2 = ["aria2c", "--quiet=true", "--summary-interval=0", "--file-allocation=none",
             "--ca-certificate=" + os.environ["ZELVO_TEST_CA"], "--allow-overwrite=true",
             "--auto-file-renaming=false", "-x1", "-s1"]
    inputs = os.path.join(run, "aria2-input.txt")
    curl = ["curl", "-s", "--fail"]
    for name in names:
        curl += ["-o", "/dev/null", BASE + name]
    set_dir = os.path.join(downloads, "bench")

    # BENCH_WRAP runs the installer under a profiler, e.g. "perf record -e cpu-clock -g -o /tmp/x --".
    wrap = os.environ.get("BENCH_WRAP", "").split()

    def installer(program):
        def go(folder):
            return timed(wrap + [program, BASE + "manifest.json", "base", folder], stdout=subprocess.DEVNULL)
        return go

    install = installer(driver)
    baseline = os.environ.get("BENCH_BASELINE")

    def aria(jobs):
        def go(folder):
            aria2_input(inputs, parts)
            return timed(aria2 + ["-j%d" % jobs, "-d", folder, "-i", inputs])
        return go

    # Each contender writes below its root.
    contenders = [
        ("install", install, out_root),
        ("aria2 -x1 -j1", aria(1), out_root),
        ("aria2 -j16", aria(16), out_root),
        ("curl", lambda folder: timed(curl), out_root),
        ("openssl dgst", lambda folder: timed(["openssl", "dgst", "-sha256"] + [os.path.join(set_dir, n) for n in names],
                                              stdout=subprocess.DEVNULL), out_root),
    ]
    if large_root:
        contenders.insert(1, ("install, large folios", install, large_root))
    if baseline:
        contenders.insert(1, ("baseline", installer(baseline), out_root))
    results = {name: [] for name, _, _ in contenders}
    try:
        for _ in range(ROUNDS):
            for name, go, root in contenders:
                folder = tempfile.mkdtemp(dir=root)
                try:
                    results[name].append(go(folder))
                finally:
                    shutil.rmtree(folder)
    finally:
        nginx.send_signal(signal.SIGQUIT)
        nginx.wait(10)

    gib = total_mib / 1024
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print("%d MiB in %d files of %d parts, %d rounds, nginx TLS 1.3 on loopback; load %s at the end" %
          (total_mib, FILES, PARTS, ROUNDS, load))
    rate = {}
    for name, _, _ in contenders:
        walls = [r[0] for r in results[name]]
        rate[name] = total_mib / statistics.median(walls)
        cpu = statistics.median(r[1] for r in results[name]) / gib
        rss = max(r[2] for r in results[name]) / 1024
        each = " ".join("%.0f" % (total_mib / w) for w in walls)
        print("  %-21s %7.1f MiB/s (rounds: %s)  %5.2f CPU s/GiB  peak RSS %6.1f MiB" %
              (name, rate[name], each, cpu, rss))
    print("ratios (install / other, median MiB/s):")
    if baseline:
        cpu = {name: statistics.median(r[1] for r in results[name]) for name in ("install", "baseline")}
        print("  install / %-14s %.2f, CPU %.2f" % ("baseline", rate["install"] / rate["baseline"],
                                                   cpu["install"] / cpu["baseline"]))
    for name, aim in (("aria2 -x1 -j1", 1.2), ("aria2 -j16", 1.0), ("curl", 0.7), ("openssl dgst", None)):
        print("  install / %-14s %.2f%s" % (name, rate["install"] / rate[name],
                                            " (aim: at least %.1f)" % aim if aim else ""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
