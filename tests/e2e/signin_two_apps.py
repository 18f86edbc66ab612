"""Two apps sharing one sign-in: two processes of signin_peer against the
sandbox's Secret Service (gnome-keyring) and the platform's sign-in routes.

usage (inside tests/e2e/sandbox.sh): signin_two_apps.py PATH/TO/signin_peer
"""

import http.client
import json
import os
import pathlib
import subprocess
import sys
import time
import unittest
import urllib.parse

import harness

PEER = None
PANEL = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58"
SERVICE = "test.zelvo.desktop.signin"
LINE = "[zelvo-signin] "


def fnv1a(data):
    h = 0x84222325
    for byte in data:
        h = ((h ^ byte) * 0x1B3) & 0xFFFFFFFF
    return h


def shared_folder():
    home = os.environ["HOME"].encode()
    return pathlib.Path(os.environ["XDG_RUNTIME_DIR"]) / ("zelvo-signin-%08x" % fnv1a(home))


def marker():
    path = shared_folder() / "signed-out-at"
    return int(path.read_text()) if path.exists() else 0


def keyring_entry():
    p = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "user", "shared"], capture_output=True,
                       text=True)
    return p.stdout if p.returncode == 0 else None


def get_once(url):
    """One GET without following a redirect: (status, Location)."""
    u = urllib.parse.urlsplit(url)
    conn = http.client.HTTPSConnection(u.hostname, u.port or 443, context=harness.tls_context(), timeout=30)
    try:
        conn.request("GET", u.path + "?" + u.query)
        r = conn.getresponse()
        r.read()
        return r.status, r.getheader("Location")
    finally:
        conn.close()


def peer(*args, env=None, timeout=30):
    started = time.monotonic()
    p = subprocess.run([PEER] + list(args), capture_output=True, text=True, timeout=timeout, env=env)
    p.seconds = time.monotonic() - started
    return p


class TwoApps(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        subprocess.run(["secret-tool", "clear", "service", SERVICE, "user", "shared"], check=False)
        self.secrets = []
        self.stderr = []

    def tearDown(self):
        leaked = [s for s in self.secrets for text in self.stderr if s and s in text]
        self.assertEqual(leaked, [], "a secret reached standard error")

    def run_peer(self, *args, **kw):
        p = peer(*args, **kw)
        self.stderr.append(p.stderr)
        return p

    def sign_in(self, user="user-7", access="access-of-user-7-0001"):
        """One app signs in through the platform; returns the stored record."""
        self.ctl.set_state({"signin.access": {access: user}})
        self.secrets.append(access)
        p = self.run_peer("mint", access)
        self.assertEqual((p.returncode, p.stdout), (0, "true\n"), p.stderr)
        record = json.loads(keyring_entry())
        self.secrets.append(record["refresh_token"])
        return record

    def test_a_record_stored_by_one_app_is_read_by_the_other(self):
        self.assertEqual(self.run_peer("state").stdout, "shared sign-in: signed out\n")
        record = self.sign_in()
        self.assertIn(LINE + "mint: shared record written\n", self.stderr[-1])
        got = self.ctl.requests()
        self.assertEqual([r["path"] for r in got], ["/api/sso/ticket", "/api/sso/client-session"])
        for r in got:
            self.assertEqual(r["headers"]["user-agent"], "ZelvoDesktop-Signin/0.1.0")
            self.assertEqual(r["headers"]["content-type"], "application/json")
        self.assertEqual(got[0]["headers"]["authorization"], "Bearer access-of-user-7-0001")
        self.assertEqual(got[0]["body"], '{"panel":"mivo-desktop"}')
        self.secrets.append(json.loads(got[1]["body"])["ticket"])
        self.assertTrue(keyring_entry().startswith('{"v":1,"user_id":"user-7","refresh_token":"'))
        self.assertEqual(record["user_id"], "user-7")
        p = self.run_peer("state")
        self.assertEqual((p.returncode, p.stdout), (0, "shared sign-in: signed in\n"))

    def test_start_up_renews_the_record_and_hands_off_a_ticket(self):
        record = self.sign_in()
        p = self.run_peer("start")
        handoff = p.stdout.strip()
        self.assertTrue(handoff.startswith("https://panel.zelvo.test/api/sso/session?ticket="), handoff)
        self.assertTrue(handoff.endswith("&next=%2Fapp%2Fgames%3Fstandalone%3D1%26sv%3D1.1.0.58"), handoff)
        self.assertIn(LINE + "start: shared session \u2192 ticket hand-off\n", p.stderr)
        renewed = json.loads(keyring_entry())
        self.secrets += [renewed["refresh_token"], urllib.parse.parse_qs(urllib.parse.urlsplit(handoff).query)
                         ["ticket"][0]]
        self.assertNotEqual(renewed["refresh_token"], record["refresh_token"])
        self.assertEqual(renewed["user_id"], "user-7")
        # The hand-off address signs a webview in, once.
        self.assertEqual(get_once(handoff), (302, "/app/games?standalone=1&sv=1.1.0.58"))
        self.assertEqual(get_once(handoff)[0], 401)

    def test_a_sign_out_by_one_app_signs_the_other_out(self):
        self.sign_in()
        before = marker()
        with harness.Program([PEER, "watch", "15000"]) as watcher:
            watcher.wait_for_line("^watching$", stream="stdout", timeout=30)
            current = json.loads(keyring_entry())  # renewed by the watcher's own start-up
            self.secrets.append(current["refresh_token"])
            since = self.ctl.last_seq()
            p = self.run_peer("signout")
            done = time.monotonic()
            self.assertEqual((p.returncode, p.stdout), (0, "shared sign-in: signed out (record removed)\n"))
            watcher.wait_for_line("^signed out$", stream="stdout", timeout=5)
            self.assertLess(time.monotonic() - done, 2.0)
            self.assertEqual(watcher.wait(10), 0)
            self.stderr.append("\n".join(watcher.output("stderr")))
        window = [l for l in watcher.output("stdout") if l.startswith("window:") and "open" not in l]
        self.assertEqual(window, ["window: cleared", "window: gate closed", "window: navigate " + PANEL])
        self.assertIn("[zelvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall",
                      watcher.output("stderr"))
        self.assertIsNone(keyring_entry())
        self.assertGreater(marker(), before)
        self.assertTrue((shared_folder() / "signed-out-at").read_text().endswith("\n"))
        got = self.ctl.requests(since=since)
        self.assertEqual([r["path"] for r in got], ["/api/auth/logout"])
        self.assertEqual(got[0]["body"], '{"everywhere":true,"refreshToken":"%s"}' % current["refresh_token"])
        self.assertEqual(self.run_peer("state").stdout, "shared sign-in: signed out\n")

    def test_a_sign_out_while_the_other_holds_the_lock_fails_busy(self):
        self.run_peer("store", "user-8", "refresh-of-user-8-0123")
        self.secrets.append("refresh-of-user-8-0123")
        stored = keyring_entry()
        before = marker()
        with harness.Program([PEER, "hold", "5000"]) as holder:
            holder.wait_for_line("^held$", stream="stdout", timeout=30)
            p = self.run_peer("signout")
            self.assertEqual((p.returncode, p.stdout, p.stderr), (2, "", "shared sign-in: sign-out failed (busy)\n"))
            self.assertGreaterEqual(p.seconds, 3.0)
            self.assertEqual(holder.wait(20), 0)
        self.assertEqual(keyring_entry(), stored)
        self.assertEqual(marker(), before)
        self.assertEqual(self.ctl.requests(path="/api/auth/logout"), [])
        self.assertEqual(self.run_peer("state").stdout, "shared sign-in: signed in\n")

    def test_start_up_follows_no_redirect_and_a_refused_renewal_deletes_the_record(self):
        self.run_peer("store", "user-8", "refresh-of-user-8-0123")
        self.secrets.append("refresh-of-user-8-0123")
        stored = keyring_entry()
        self.ctl.set_route("POST", "/api/auth/refresh", status=302,
                           headers={"Location": "https://panel.zelvo.test/api/auth/refresh?again=1"}, times=1)
        p = self.run_peer("start")
        self.assertEqual(p.stdout, PANEL + "\n")
        self.assertIn(LINE + "start: own sign-in (offline)\n", p.stderr)
        self.assertEqual([r["path"] for r in self.ctl.requests()], ["/api/auth/refresh"])
        self.assertEqual(keyring_entry(), stored)

        self.ctl.set_route("POST", "/api/auth/refresh", status=401, json={}, times=1)
        p = self.run_peer("start")
        self.assertIn(LINE + "start: own sign-in (refused)\n", p.stderr)
        self.assertIsNone(keyring_entry())
        self.assertIn(LINE + "start: own sign-in (no-record)\n", self.run_peer("start").stderr)

    def test_without_a_secret_service_the_sign_out_fails_no_vault(self):
        self.run_peer("store", "user-8", "refresh-of-user-8-0123")
        self.secrets.append("refresh-of-user-8-0123")
        stored = keyring_entry()
        env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        p = self.run_peer("signout", env=env)
        self.assertEqual((p.returncode, p.stderr), (2, "shared sign-in: sign-out failed (no-vault)\n"))
        self.assertEqual(self.run_peer("state", env=env).stdout, "shared sign-in: signed out\n")
        self.assertEqual(keyring_entry(), stored)


if __name__ == "__main__":
    PEER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
