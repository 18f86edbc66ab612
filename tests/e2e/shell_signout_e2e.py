"""Two shell processes share one sign-in; a sign-out elsewhere signs both
main windows out: their cookies go and the start page loads again.

usage (inside tests/e2e/sandbox.sh): shell_signout_e2e.py PATH/TO/zelvo-games PATH/TO/signin_peer
"""

import contextlib
import json
import re
import sys
import time
import unittest

import harness
import shell_e2e as se

SHELL = None
PEER = None
ACCESS = "access-of-user-7-0001"
HANDOFF = "[zelvo-signin] start: shared session \u2192 ticket hand-off"
SIGNED_OUT_HERE = "[zelvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


class SharedSignOut(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        se.clear_keyring()
        self.secrets = [ACCESS]

    def sign_in(self):
        self.ctl.set_state({"signin.access": {ACCESS: "user-7"}})
        p = se.run([PEER, "mint", ACCESS])
        self.assertEqual((p.returncode, p.stdout), (0, "true\n"), p.stderr)

    def start_shell(self, stack):
        since = self.ctl.last_seq()
        app = stack.enter_context(harness.Program([SHELL]))
        app.wait_for_line("^" + re.escape(HANDOFF) + "$", stream="stderr", timeout=30)
        report = se.reports(self.ctl, since=since)[0]
        self.assertEqual(report["href"], se.PANEL_START)
        harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
        return app

    def test_a_sign_out_from_a_third_process_signs_both_windows_out(self):
        self.sign_in()
        se.prepare(self.ctl)
        with contextlib.ExitStack() as stack:
            apps = [self.start_shell(stack), self.start_shell(stack)]
            # Both webviews were signed in through the ticket hand-off.
            sessions = self.ctl.requests(path="/api/sso/session")
            self.assertEqual([r["status"] for r in sessions], [302, 302])
            for r in self.ctl.requests(path="/app/games")[-2:]:
                self.assertIn("zelvo_session=", r["headers"].get("cookie", ""))
            self.secrets += [json.loads(se.keyring_entry())["refresh_token"]]
            harness.screenshot("two-shells-signed-in")

            since = self.ctl.last_seq()
            p = se.run([SHELL, "--zelvo-signout"])
            done = time.monotonic()
            self.assertEqual((p.returncode, p.stdout), (0, "shared sign-in: signed out (record removed)\n"), p.stderr)
            for app in apps:
                app.wait_for_line("^" + re.escape(SIGNED_OUT_HERE) + "$", stream="stderr", timeout=5)
            reloads = self.ctl.wait_for_request("/app/games", count=2, since=since, timeout=5)
            self.assertLess(time.monotonic() - done, 2.0)
            for r in reloads:
                self.assertEqual(r["query"], "standalone=1&sv=1.1.0.58")
                self.assertNotIn("zelvo_session", r["headers"].get("cookie", ""))
            self.assertEqual(len(se.reports(self.ctl, since=since, count=2)), 2)
            harness.screenshot("two-shells-signed-out")
            self.assertIsNone(se.keyring_entry())
            for app in apps:
                out = "\n".join(app.output("stderr") + app.output("stdout"))
                for secret in self.secrets:
                    self.assertNotIn(secret, out)


if __name__ == "__main__":
    SHELL, PEER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
