"""The shell binary's command line: the two window-less sign-in switches and
the first argument as a start address.

usage (inside tests/e2e/sandbox.sh): shell_switches_e2e.py PATH/TO/zelvo-games PATH/TO/signin_peer
"""

import sys
import unittest

import harness
import shell_e2e as se

SHELL = None
PEER = None
RECORD_SECRET = "refresh-of-user-8-0123"
SIGNED_IN = "shared sign-in: signed in\n"
SIGNED_OUT = "shared sign-in: signed out\n"


class Switches(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        se.clear_keyring()

    def store(self):
        p = se.run([PEER, "store", "user-8", RECORD_SECRET])
        self.assertEqual(p.returncode, 0, p.stderr)
        return se.keyring_entry()

    def shell(self, *args):
        p = se.run([SHELL] + list(args))
        self.assertNotIn(RECORD_SECRET, p.stdout + p.stderr)
        return p

    def test_the_state_query_wins_in_either_order_and_changes_nothing(self):
        for stored in (False, True):
            record = self.store() if stored else None
            for args in (["--zelvo-signin-state"], ["--zelvo-signin-state", "--zelvo-signout"],
                         ["--zelvo-signout", "--zelvo-signin-state"]):
                with self.subTest(stored=stored, args=args):
                    p = self.shell(*args)
                    self.assertEqual((p.returncode, p.stdout, p.stderr), (0, SIGNED_IN if stored else SIGNED_OUT, ""))
                    self.assertEqual(se.keyring_entry(), record)
        self.assertEqual(self.ctl.requests(), [])

    def test_sign_out_removes_the_record_then_finds_none(self):
        self.store()
        cases = [("record removed", True), ("no record", False)]
        for what, _ in cases:
            with self.subTest(what=what):
                p = self.shell("--zelvo-signout")
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "shared sign-in: signed out (%s)\n" % what, ""))
                self.assertIsNone(se.keyring_entry())
        self.assertEqual(self.shell("--zelvo-signin-state").stdout, SIGNED_OUT)
        # Only the first sign-out had a refresh token to revoke.
        self.assertEqual(len(self.ctl.requests(path="/api/auth/logout")), 1)

    def test_sign_out_while_another_process_holds_the_lock_is_busy(self):
        record = self.store()
        with harness.Program([PEER, "hold", "6000"]) as holder:
            holder.wait_for_line("^held$", stream="stdout", timeout=30)
            p = self.shell("--zelvo-signout")
            self.assertEqual((p.returncode, p.stdout, p.stderr), (2, "", "shared sign-in: sign-out failed (busy)\n"))
            self.assertEqual(holder.wait(20), 0)
        self.assertEqual(se.keyring_entry(), record)
        self.assertEqual(self.ctl.requests(path="/api/auth/logout"), [])
        self.assertEqual(self.shell("--zelvo-signin-state").stdout, SIGNED_IN)

    def test_the_first_argument_is_opened_only_on_the_panel_host_over_https(self):
        typed = "https://panel.zelvo.test/other/path?x=1&y=%20#frag"
        cases = [
            ("panel host, another path", typed, typed),
            ("plain http", "http://panel.zelvo.test/other/path?x=1", se.PANEL_START),
            ("another host", "https://a.zelvo.test/other/path?x=1", se.PANEL_START),
            ("not an address", "other/path", se.PANEL_START),
        ]
        se.prepare(self.ctl)
        se.serve(self.ctl, "/other/path", se.page())
        for what, arg, opened in cases:
            with self.subTest(what=what):
                since = self.ctl.last_seq()
                with harness.Program([SHELL, arg]) as app:
                    report = se.reports(self.ctl, since=since)[0]
                    main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")[0]
                    harness.wait_for_state(main, "maximized")
                self.assertEqual(report["href"], opened)
                pages = [(r["host"], r["path"]) for r in self.ctl.requests(since=since, method="GET")
                         if not r["path"].startswith("/api/")]
                self.assertEqual(pages, [("panel.zelvo.test", "/other/path" if opened == typed else "/app/games")])


if __name__ == "__main__":
    SHELL, PEER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
