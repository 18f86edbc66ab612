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
FORGOT_HERE = "[zelvo-signin] forget: this app clears its cookies now"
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

    def start_shell(self, stack, argv):
        since = self.ctl.last_seq()
        app = stack.enter_context(harness.Program(argv))
        app.wait_for_line("^" + re.escape(HANDOFF) + "$", stream="stderr", timeout=30)
        entry = se.keyring_entry()
        if entry:
            self.secrets.append(json.loads(entry)["refresh_token"])
        if len(argv) == 1:  # a page that forgets navigates away before it reports
            self.assertEqual(se.reports(self.ctl, since=since)[0]["href"], se.PANEL_START)
        harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
        return app

    def test_a_sign_out_elsewhere_signs_the_other_window_out(self):
        # The page forgets the shared sign-in when its address asks it to.
        forgetful = se.page(calls_js='location.search.indexOf("forget=1") >= 0 ? '
                                     '[["zelvo_signin_forget_here", {}]] : []')
        ways = [("a third process", [[SHELL], [SHELL]], True),
                ("the page of one shell", [[SHELL], [SHELL, se.PANEL_START + "&forget=1"]], False)]
        for way, shells, third in ways:
            with self.subTest(way=way), contextlib.ExitStack() as stack:
                self.ctl.reset()
                self.sign_in()
                se.prepare(self.ctl, forgetful)
                first = self.ctl.last_seq()
                apps = [self.start_shell(stack, argv) for argv in shells]
                # Both webviews were signed in through the ticket hand-off.
                sessions = self.ctl.requests(path="/api/sso/session", since=first)
                self.assertEqual([r["status"] for r in sessions], [302, 302])
                harness.screenshot("signed-in-before-" + way)
                watcher = apps[0]
                if third:
                    since = self.ctl.last_seq()
                    p = se.run([SHELL, "--zelvo-signout"])
                    self.assertEqual((p.returncode, p.stdout), (0, "shared sign-in: signed out (record removed)\n"),
                                     p.stderr)
                    signed_out = [watcher, apps[1]]
                else:
                    since = first
                    signed_out = [watcher]
                    apps[1].wait_for_line("^" + re.escape(FORGOT_HERE) + "$", stream="stderr", timeout=5)
                logout = self.ctl.wait_for_request("/api/auth/logout", since=since, timeout=10)[0]
                for app in signed_out:
                    app.wait_for_line("^" + re.escape(SIGNED_OUT_HERE) + "$", stream="stderr", timeout=5)
                # Both start pages, loaded again without the session cookie.
                reloads = self.ctl.wait_for_request("/app/games", since=logout["seq"], count=2, timeout=5)
                for r in reloads:
                    self.assertLess(r["time"] - logout["time"], 2.0)
                    self.assertEqual(r["query"], "standalone=1&sv=1.1.0.58")
                    self.assertNotIn("zelvo_session", r["headers"].get("cookie", ""))
                harness.screenshot("signed-out-by-" + way)
                self.assertIsNone(se.keyring_entry())
                for app in apps:
                    out = "\n".join(app.output("stderr") + app.output("stdout"))
                    for secret in self.secrets:
                        self.assertNotIn(secret, out)

if __name__ == "__main__":
    SHELL, PEER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
