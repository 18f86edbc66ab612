"""Install throughput against curl + sha256sum on the same parts, and the
install's peak resident memory. Runs inside tests/e2e/sandbox.sh:

    tests/e2e/sandbox.sh python3 bench/install/install_bench.py build/bin/install_driver

BENCH_FILES, BENCH_PARTS and BENCH_PART_MIB change the shape (default 64 files
of 4 parts of 4 MiB: 1 GiB)."""
import hashlib
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

FILES = int(os.environ.get("BENCH_FILES", "64"))
PARTS = int(os.environ.get("BENCH_PARTS", "4"))
PART_MIB = int(os.environ.get("BENCH_PART_MIB", "4"))
BASE = "https://downloads.zelvo.test/downloads/bench/"


def publish(folder):
    os.makedirs(folder, exist_ok=True)
    files, names = [], []
    for i in range(FILES):
        whole = hashlib.sha256()
        parts = []
        for j in range(PARTS):
            data = os.urandom(PART_MIB * 1024 * 1024)
            name = "f%03d.%d" % (i, j)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            whole.update(data)
            parts.append({"url": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
            names.append(name)
        files.append({"path": "data/f%03d.pak" % i, "size": PARTS * PART_MIB * 1024 * 1024,
                      "sha256": whole.hexdigest(), "parts": parts})
    manifest = {"schema": 1, "product": "zelvo-battle", "version": "1", "packs": {"base": {"files": files}}}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    return names


def main(driver):
    run = os.environ["ZELVO_SANDBOX_RUN"]
    names = publish(os.path.join(os.environ["ZELVO_DOWNLOADS_DIR"], "bench"))
    total_mib = FILES * PARTS * PART_MIB

    root = tempfile.mkdtemp(dir=run)
    start = time.monotonic()
    done = subprocess.run([driver, BASE + "manifest.json", "base", root], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL)
    install_s = time.monotonic() - start
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if done.returncode != 0:
        sys.exit("install failed: exit %d" % done.returncode)
    shutil.rmtree(root)

    out = tempfile.mkdtemp(dir=run)
    args = ["curl", "-s", "--fail"]
    for name in names:
        args += ["-o", os.path.join(out, name), BASE + name]
    start = time.monotonic()
    subprocess.run(args, check=True)
    subprocess.run(["sha256sum"] + [os.path.join(out, n) for n in names], check=True, stdout=subprocess.DEVNULL)
    baseline_s = time.monotonic() - start
    shutil.rmtree(out)

    print("install: %d MiB in %d files of %d parts: %.2f s, %.1f MiB/s" %
          (total_mib, FILES, PARTS, install_s, total_mib / install_s))
    print("curl + sha256sum on the same parts: %.2f s, %.1f MiB/s" % (baseline_s, total_mib / baseline_s))
    print("throughput ratio (install / baseline): %.2f (aim: at least 0.9)" % (baseline_s / install_s))
    print("install peak resident memory: %.1f MiB" % (peak_kib / 1024))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
