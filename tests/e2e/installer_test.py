"""The install worker against the local platform server's /downloads/."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import blob, sha

DRIVER = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("INSTALL_DRIVER", "")
BASE = "https://downloads.zelvo.test/downloads/battle/"
KIB = 1024
MIB = 1024 * KIB


# path -> list of parts (one entry: a file given by its own url)
GAME = {
    "base": {
        "bin/game.exe": [blob(100 * KIB, "exe")],
        "data/empty.bin": [b""],
        "data/big.pak": [blob(MIB, "big1"), blob(MIB, "big2"), blob(MIB // 2, "big3")],
    },
    "hd": {
        "data/hd.pak": [blob(2 * MIB, "hd")],
    },
}


def publish():
    """Writes the parts and the manifest; answers {path: whole content} and {path: [part names]}."""
    packs, contents, names = {}, {}, {}
    for pack, files in GAME.items():
        entries = []
        for path, parts in files.items():
            whole = b"".join(parts)
            contents[path] = whole
            entry = {"path": path, "size": len(whole), "sha256": sha(whole)}
            stem = path.replace("/", "_")
            if len(parts) == 1:
                harness.put_download("battle/" + stem, whole)
                entry["url"] = stem
                names[path] = [stem]
            else:
                entry["parts"] = []
                names[path] = []
                for i, data in enumerate(parts):
                    name = "%s.%03d" % (stem, i + 1)
                    harness.put_download("battle/" + name, data)
                    entry["parts"].append({"url": name, "size": len(data), "sha256": sha(data)})
                    names[path].append(name)
            entries.append(entry)
        packs[pack] = {"files": entries}
    packs["hd"]["requires"] = ["base"]
    manifest = {"schema": 1, "product": "zelvo-battle", "version": "1.0.0",
                "executable": {"windows": "bin/game.exe"}, "packs": packs}
    harness.put_download("battle/manifest.json", json.dumps(manifest).encode())
    return contents, names


def records(program):
    out = []
    for line in program.output("stdout"):
        if line.startswith("progress "):
            _, label, payload = line.split(" ", 2)
            out.append((label, json.loads(payload)))
    return out


class Installer(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.contents, self.names = publish()
        self.root = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))

    def start(self, pack="hd", root=None, stdin=subprocess.PIPE):
        return harness.Program([DRIVER, BASE + "manifest.json", pack, root or self.root], stdin=stdin)

    def run_install(self, pack="hd", root=None, timeout=120):
        with self.start(pack, root, stdin=subprocess.DEVNULL) as p:
            code = p.wait(timeout)
            return code, records(p)

    def send(self, program, line):
        program.proc.stdin.write((line + "\n").encode())
        program.proc.stdin.flush()

    def assert_installed(self):
        for path, whole in self.contents.items():
            with open(os.path.join(self.root, "client", path), "rb") as f:
                self.assertEqual(sha(f.read()), sha(whole), path)
        with open(os.path.join(self.root, "installed.json")) as f:
            record = json.load(f)
        self.assertEqual(record["packs"], ["base", "hd"])
        self.assertEqual(record["executable"], "bin/game.exe")
        self.assertEqual({p: (v["size"], v["sha256"]) for p, v in record["files"].items()},
                         {p: (len(w), sha(w)) for p, w in self.contents.items()})

    def staged(self, path, index=0):
        part = GAME["hd" if path == "data/hd.pak" else "base"][path][index]
        return os.path.join(self.root, ".parts", sha(part) + ".part")

    def test_full_install_reports_in_order(self):
        code, progress = self.run_install()
        self.assertEqual(code, 0, progress[-1:])
        self.assert_installed()
        self.assertTrue(all(label == "main" for label, _ in progress))
        states = [r["state"] for _, r in progress]
        self.assertEqual(states[0], "preparing")
        self.assertEqual(states[1], "running")
        self.assertEqual(states[-1], "done")
        self.assertTrue(set(states) <= {"preparing", "running", "verifying", "done"}, set(states))
        last = progress[-1][1]
        self.assertEqual((last["bytes"], last["files_done"], last["files_total"]),
                         (last["total"], 4, 4))
        done = [r["files_done"] for _, r in progress[1:]]
        self.assertEqual(done, sorted(done))
        self.assertEqual(os.listdir(os.path.join(self.root, ".parts")), [])

    def test_killed_mid_part_resumes_with_a_range(self):
        path = "/downloads/battle/data_hd.pak"
        self.ctl.set_fault(path, rate=256 * KIB)
        part = self.staged("data/hd.pak")
        with self.start() as p:
            harness.wait_until(lambda: os.path.exists(part) and os.path.getsize(part) >= 512 * KIB,
                               timeout=60, what="half a part on disk")
            os.killpg(p.pid, signal.SIGKILL)
            p.wait(10)
            p.proc.stdin.close()
        held = os.path.getsize(part)
        self.assertGreater(held, 0)
        self.assertLess(held, 2 * MIB)
        self.ctl.set_fault(path)
        since = self.ctl.last_seq()
        code, progress = self.run_install()
        self.assertEqual(code, 0, progress[-1:])
        # Only the killed part is left to fetch; the files placed before it
        # were recorded while it downloaded.
        self.assertEqual((progress[1][1]["bytes"], progress[1][1]["total"]), (held, 2 * MIB))
        requests = self.ctl.requests(path=path, since=since)
        self.assertEqual(len(requests), 1)
        self.assertEqual(requests[0]["headers"].get("range"), "bytes=%d-" % held)
        self.assert_installed()

    def test_corrupted_part_is_a_mismatch(self):
        path = "/downloads/battle/data_big.pak.003"
        self.ctl.set_fault(path, corrupt_at=10)
        code, progress = self.run_install(pack="base")
        self.assertEqual(code, 1)
        last = progress[-1][1]
        self.assertEqual((last["state"], last["code"]), ("error", "mismatch"))
        self.assertIn("data_big.pak.003", last["message"])
        self.assertEqual(len(self.ctl.requests(path=path)), 5)
        self.assertEqual(os.path.getsize(self.staged("data/big.pak", 2)), 0)

    def test_server_errors_are_retried(self):
        path = "/downloads/battle/bin_game.exe"
        self.ctl.set_fault(path, status=503, times=2)
        code, progress = self.run_install()
        self.assertEqual(code, 0, progress[-1:])
        self.assertEqual(len(self.ctl.requests(path=path)), 3)
        self.assert_installed()

    def test_full_disk(self):
        small = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("no tmpfs mount here: %s" % mounted.stderr.decode().strip())
        try:
            code, progress = self.run_install(root=small)
            self.assertEqual(code, 1)
            last = progress[-1][1]
            self.assertEqual((last["state"], last["code"]), ("error", "disk-full"), last)
        finally:
            subprocess.run(["umount", small])

    def test_pause_resume_and_cancel(self):
        self.ctl.set_fault("/downloads/battle/data_hd.pak", rate=128 * KIB)
        with self.start() as p:
            p.wait_for_line(r'"file":"data/hd.pak"', timeout=60)
            self.send(p, "pause")
            p.wait_for_line(r'"state":"paused"', timeout=30)
            self.send(p, "resume")
            paused_at = len(p.output("stdout"))
            p.wait_for_line(r'"state":"running"', timeout=30, start=paused_at)
            self.send(p, "cancel")
            self.assertEqual(p.wait(60), 1)
            p.proc.stdin.close()
            progress = records(p)
        last = progress[-1][1]
        self.assertEqual((last["state"], last["code"], last["message"]),
                         ("cancelled", "cancelled", "cancelled by the user"))
        states = [r["state"] for _, r in progress]
        self.assertEqual(states.count("paused"), 1)
        self.assertEqual(states.count("cancelled"), 1)
        self.assertNotIn("error", states)


if __name__ == "__main__":
    if not DRIVER:
        sys.exit("usage: installer_test.py <install_driver>")
    unittest.main(verbosity=2)
