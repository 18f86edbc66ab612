"""The demo games page in the real shell: the gate, an install with pause and
resume, its progress events in the calling window, then detect."""
import hashlib
import json
import os
import sys
import tempfile
import unittest
import urllib.parse

import games_demo
import harness

SHELL = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("ZELVO_SHELL", "")
REPORT = "/api/games-demo/report"
KIB = 1024
SPLASH = (640, 400)


def page_address(**query):
    return "https://panel.zelvo.test/app/games?" + urllib.parse.urlencode(query)


class GamesPage(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.manifest = games_demo.publish(harness.downloads_dir())
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "demo-user"}})
        self.ctl.set_route("POST", REPORT, json={"ok": True})
        self.root = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))

    def reports(self):
        """What the page saw, in the order it saw it."""
        out = [json.loads(r["body"]) for r in self.ctl.requests(path=REPORT, method="POST")]
        return sorted(out, key=lambda r: r["n"])

    def wait_report(self, what, predicate, timeout=60):
        def found():
            return next((r for r in self.reports() if predicate(r)), None)
        return harness.wait_until(found, timeout=timeout, interval=0.2, what=what)

    def resumed_part_way(self, report):
        if report["kind"] != "progress":
            return False
        p = report["value"]
        return (p["state"] == "running" and 0 < p["bytes"] < p["total"] and
                any(r["kind"] == "progress" and r["value"]["state"] == "paused" and r["n"] < report["n"]
                    for r in self.reports()))

    def main_window(self, pid):
        return harness.wait_until(
            lambda: next((w for w in harness.find_windows(pid=pid)
                          if w.is_viewable() and w.geometry()[2:] != SPLASH), None),
            timeout=30, what="the main window")

    def slow_down(self):
        # Slow enough to see the bar move and to act in the middle of a part.
        for i in (1, 2, 3):
            self.ctl.set_fault("/downloads/games-demo/data_world.pak.%03d" % i, rate=512 * KIB)

    def env(self):
        return {"ZELVO_GAME_DIR": self.root, "LANG": "en_US.UTF-8"}

    def test_cancel_part_way_leaves_nothing_installed(self):
        self.slow_down()
        address = page_address(report=1, auto=1, drill="cancel", pack="base", manifest=self.manifest)
        with harness.Program([SHELL, address], extra_env=self.env()):
            detected = self.wait_report("detect after the end", lambda r: r["kind"] == "answer"
                                        and r["value"]["command"] == "zelvo_game_detect")
            seen = self.reports()
        progress = [r["value"] for r in seen if r["kind"] == "progress"]
        self.assertEqual(progress[-1]["state"], "cancelled")
        self.assertLess(progress[-1]["bytes"], progress[-1]["total"])
        self.assertEqual([p["state"] for p in progress].count("cancelled"), 1)
        self.assertFalse(detected["value"]["value"]["installed"])

    def test_install_pause_resume_then_detect(self):
        self.slow_down()
        address = page_address(report=1, auto=1, drill="pause", pack="hd", manifest=self.manifest)
        with harness.Program([SHELL, address], extra_env=self.env()) as app:
            self.wait_report("the gate", lambda r: r["kind"] == "gate")
            window = self.main_window(app.pid)
            self.wait_report("the install resumed part way", self.resumed_part_way)
            window.screenshot("games-progress")
            detected = self.wait_report("detect after done", lambda r: r["kind"] == "answer"
                                        and r["value"]["command"] == "zelvo_game_detect")
            window.screenshot("games-done")
            seen = self.reports()

        # Before the wall opens the gate, the page's status calls answer "sign-in".
        failures = [r for r in seen if r["kind"] == "failure" and r["value"]["code"] != "sign-in"]
        self.assertEqual(failures, [])
        progress = [r["value"] for r in seen if r["kind"] == "progress"]
        states = [p["state"] for p in progress]
        self.assertEqual(states[0], "preparing")
        self.assertEqual(states[-1], "done")
        self.assertTrue(set(states) <= {"preparing", "running", "paused", "verifying", "done"}, states)
        paused = states.index("paused")
        self.assertIn("running", states[paused:], "no running after the resume")
        for key in ("bytes", "files_done"):
            values = [p[key] for p in progress]
            self.assertEqual(values, sorted(values), key)
        last = progress[-1]
        self.assertEqual((last["pack"], last["bytes"], last["files_done"], last["files_total"]),
                         ("hd", last["total"], 4, 4))
        self.assertGreater(max(p["mbps"] or 0 for p in progress), 0)

        answer = detected["value"]["value"]
        self.assertTrue(answer["installed"], answer)
        self.assertEqual((answer["version"], answer["packs"], answer["executable"]),
                         ("0.1.0-demo", ["base", "hd"], "bin/game.exe"))
        for path, whole in games_demo.contents().items():
            with open(os.path.join(self.root, "client", path), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(whole).digest(), path)


if __name__ == "__main__":
    unittest.main()
