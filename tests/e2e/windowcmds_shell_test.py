#!/usr/bin/python3
"""Self-update through the real shell: its panel page streams a small AppImage
in three chunks, sees progress 33, 67 and 100, installs it; the AppImage runs
and the shell ends with code 0 shortly after."""
import json
import os
import sys
import tempfile
import time
import unittest

import harness


class ShellSelfUpdate(unittest.TestCase):
    def test_streamed_appimage_installs_and_the_shell_exits(self):
        ctl = harness.Control()
        ctl.reset()
        ctl.set_route("POST", "/windowcmds/report", json={})
        # Signed in, so the sign-in wall lets the panel page run.
        ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "u1"}})
        out = tempfile.mkdtemp(prefix="windowcmds-shell-")
        marker = os.path.join(out, "marker")
        page = "https://panel.zelvo.test/windowcmds/update.html?marker=" + marker
        since = ctl.last_seq()
        with harness.Program([sys.argv[1], page], extra_env={"LANG": "en_US.UTF-8"}) as shell:
            first = ctl.wait_for_request("/windowcmds/report", since=since, timeout=60)[0]
            report = json.loads(first["body"])
            self.assertFalse(report["done"], report)
            steps = report["steps"]
            progress = [s["value"]["percent"] for s in steps if s["name"] == "progress"]
            self.assertEqual(progress, [33, 67, 100], steps)
            chunks = [s for s in steps if s["name"] == "chunk"]
            self.assertTrue(all(s["ok"] for s in chunks), steps)
            begin = [s for s in steps if s["name"] == "begin"][0]
            self.assertTrue(begin["ok"] and begin["value"].endswith("/Zelvo.AppImage"), begin)

            harness.wait_until(lambda: os.path.exists(marker), timeout=30, what="the installer's marker")
            started = time.monotonic()
            self.assertEqual(shell.wait(timeout=30), 0, shell.output("stderr")[-20:])
            print("shell ended %.2f s after the marker appeared" % (time.monotonic() - started))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
