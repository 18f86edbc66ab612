"""The shell's start: the splash at once, then the main window when the page
is ready, or the forced offline wall when the page stays silent.

usage (inside tests/e2e/sandbox.sh): shell_gate_e2e.py PATH/TO/zelvo-games
"""

import re
import sys
import time
import unittest

import harness
import shell_e2e as se

SHELL = None
CLOSED = re.compile(r"^splash: closed after (\d+) ms \((page ready|timeout)\)$")


def watch_windows(app, until, timeout):
    """Polls the window list until `until(seen)` holds; returns when each kind of
    window was first and last seen (monotonic seconds) and the splash shot."""
    seen = {"splash_first": None, "splash_last": None, "splash_painted": None, "main_first": None, "shot": None}
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = time.monotonic()
        splash = se.splash_windows(app.pid)
        if splash:
            if seen["splash_first"] is None:
                seen["splash_first"] = now
            if seen["shot"] is None:
                # The window maps before its page paints: the shot waits for the page.
                try:
                    shot = splash[0].screenshot("splash-at-once")
                    r, g, b = se.pixel(shot, 20, 200)
                    if b > r + 40:  # the page's blue gradient
                        seen["shot"], seen["splash_painted"] = shot, time.monotonic()
                except harness.HarnessError:
                    pass  # closed under the camera
            seen["splash_last"] = now
        if seen["main_first"] is None and se.main_windows(app.pid):
            seen["main_first"] = now
        if until(seen):
            return seen
        time.sleep(0.05)
    raise harness.HarnessError("timed out watching the shell's windows")


def closed_line(app):
    for line in app.output("stderr"):
        m = CLOSED.match(line)
        if m:
            return int(m.group(1)), m.group(2)
    return None


class Gate(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()

    def test_a_ready_page_shows_the_main_window_and_closes_the_splash(self):
        se.prepare(self.ctl)
        started = time.monotonic()
        with harness.Program([SHELL]) as app:
            seen = watch_windows(app, lambda s: closed_line(app) and s["main_first"] and not se.splash_windows(app.pid), 60)
            self.assertIsNotNone(seen["splash_first"], "the splash never showed")
            self.assertIsNotNone(seen["shot"], "the splash never painted")
            print("splash mapped after %.2f s, painted by %.2f s" % (seen["splash_first"] - started,
                                                                   seen["splash_painted"] - started))
            ms, why = closed_line(app)
            self.assertEqual(why, "page ready")
            self.assertGreaterEqual(ms, 1500)
            main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=10, what="the main window")[0]
            harness.wait_for_state(main, "maximized")
            self.assertTrue(main.is_viewable())
            # The splash comes first and the main window only once the wall let the page through.
            self.assertLess(seen["splash_first"], seen["main_first"])
            self.assertEqual(se.reports(self.ctl)[0]["href"], se.PANEL_START)
            self.assertEqual(len(self.ctl.requests(path="/api/entitlements/me")), 1)
            harness.screenshot("ready-main-window")

    def test_a_silent_page_times_out_into_the_offline_wall(self):
        # The page holds back its ready report and the entitlements answer never comes in time.
        se.prepare(self.ctl, se.page(head='<meta name="zelvo-splash" content="manual">', color="#ff0000"),
                   signed_in=False)
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}}, delay=40)
        started = time.monotonic()
        with harness.Program([SHELL]) as app:
            seen = watch_windows(app, lambda s: closed_line(app) and s["main_first"], 60)
            self.assertIsNotNone(seen["splash_first"], "the splash never showed")
            ms, why = closed_line(app)
            self.assertEqual(why, "timeout")
            self.assertGreaterEqual(ms, 8000)
            self.assertLess(ms, 12000)
            harness.wait_until(lambda: not se.splash_windows(app.pid), timeout=10, what="the splash to close")
            main = se.main_windows(app.pid)[0]
            harness.wait_for_state(main, "maximized")
            self.assertTrue(main.is_viewable())
            # Nothing showed the main window before the watchdog did.
            self.assertGreaterEqual(seen["main_first"] - started, 7.5)
            # The wall drew its offline notice over the red page: its dark background.
            shot = harness.wait_until(lambda: self.dark(main), timeout=10, what="the offline wall")
            self.assertTrue(shot)
            self.assertEqual(self.ctl.requests(path="/api/sso/ticket"), [])

    def dark(self, main):
        shot = main.screenshot("silent-offline-wall")
        r, g, b = se.pixel(shot, 10, 300)
        return shot if max(r, g, b) < 60 and (r, g, b) != (0, 0, 0) else None


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
