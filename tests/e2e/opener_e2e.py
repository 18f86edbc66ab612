"""Installers handed to the desktop's opener (".deb" through xdg-open) in the
real shell: an opener that fails is a failed start, and the app store leaves
the file for the program that the opener started.

usage (inside tests/e2e/sandbox.sh): opener_e2e.py PATH/TO/zelvo-games
"""

import base64
import hashlib
import json
import os
import sys
import tempfile
import time
import unittest
import urllib.parse

import harness
import shell_e2e as se

SHELL = None
STORE = "https://panel.zelvo.test/app/dorvan-desktop"


def fake_opener(script):
    """A folder holding an "xdg-open" that runs `script` (sh)."""
    folder = tempfile.mkdtemp(prefix="opener-", dir=os.environ["ZELVO_SANDBOX_RUN"])
    path = os.path.join(folder, "xdg-open")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)
    return {"PATH": folder + os.pathsep + os.environ.get("PATH", "")}


class Opener(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.run_dir = os.environ["ZELVO_SANDBOX_RUN"]
        self.calls = os.path.join(self.run_dir, "opener-calls")
        if os.path.exists(self.calls):
            os.remove(self.calls)

    def test_self_update_whose_opener_fails_is_a_failed_start_and_the_shell_stays(self):
        env = fake_opener("echo \"$1\" >> '%s'\nexit 3\n" % self.calls)
        data = base64.b64encode(b"not really a package").decode()
        calls = [("zelvo_update_begin", {"filename": "zelvo-games.deb"}), ("zelvo_update_chunk", {"data": data}),
                 ("zelvo_update_install", {})]
        se.prepare(self.ctl, se.page(calls=calls))
        with harness.Program([SHELL], extra_env=env) as app:
            got = se.reports(self.ctl)[0]["calls"]
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "zelvo-update", "zelvo-games.deb")
            self.assertEqual(got, [["ok", path], ["ok", 20],
                                   ["err", "Failed to start installer: xdg-open exited with code 3"]])
            with open(self.calls) as f:
                self.assertEqual(f.read(), path + "\n")
            # A started installer would have the shell exit 900 ms later.
            time.sleep(2.5)
            self.assertIsNone(app.proc.poll())
            self.assertTrue(se.main_windows(app.pid))

    def store_job(self, env, name, data):
        harness.put_download(name, data)
        since = self.ctl.last_seq()
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "u1"}})
        query = {"url": "https://panel.zelvo.test/downloads/" + name, "size": len(data)}
        app = harness.Program([SHELL, STORE + "?" + urllib.parse.urlencode(query)], extra_env=env)
        reqs = self.ctl.wait_for_request("/store-result", since=since, timeout=90)
        states = [r for r in json.loads(reqs[0]["body"]) if r.get("op") == "state"]
        return app, states

    def test_store_keeps_the_file_for_the_program_the_opener_started(self):
        read = os.path.join(self.run_dir, "handler-read")
        # The opener ends at once; the program it started reads the file later.
        env = fake_opener("echo \"$1\" >> '%s'\n(sleep 1; sha256sum \"$1\" > '%s.tmp' && mv '%s.tmp' '%s') "
                          ">/dev/null 2>&1 &\nexit 0\n" % (self.calls, read, read, read))
        data = os.urandom(300 * 1024)
        app, states = self.store_job(env, "tool.deb", data)
        with app:
            self.assertEqual([s["state"] for s in states], ["downloading", "verifying", "installing", "installed"])
            harness.wait_until(lambda: os.path.exists(read), timeout=20, what="the opened program's read")
            with open(read) as f:
                self.assertEqual(f.read().split()[0], hashlib.sha256(data).hexdigest())
            # Removed only at the next begin of that name or the shell's end.
            kept = os.path.join(os.environ["XDG_RUNTIME_DIR"], "zelvo-dorvan", "tool.deb")
            with open(kept, "rb") as f:
                self.assertEqual(f.read(), data)
            se.main_windows(app.pid)[0].close()
            self.assertEqual(app.wait(timeout=20), 0)
            self.assertFalse(os.path.exists(kept))

    def test_store_job_whose_opener_fails_is_failed(self):
        env = fake_opener("exit 3\n")
        app, states = self.store_job(env, "broken.deb", os.urandom(1024))
        with app:
            self.assertEqual(states[-1]["state"], "failed")
            self.assertEqual(states[-1]["reason"], "xdg-open could not open the installer (exit 3)")


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
