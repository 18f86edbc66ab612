"""Navigations of the main window in the real shell: links the webview hands
elsewhere or refuses, addresses that only look like the program's own pages,
and pages that navigate while the sign-in wall still checks the session.

usage (inside tests/e2e/sandbox.sh): panel_navigation_e2e.py PATH/TO/zelvo-games
"""

import http.server
import json
import sys
import threading
import time
import unittest

import harness
import shell_e2e as se

SHELL = None

# A panel page that reports once loaded, follows the link of window.LINK, and
# reports again 2.5 s later if it is still the document.
LINK_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>links</title></head>
<body style="background:#1e7a3c"><a id="a" href="%(link)s">link</a>
<script>
function report(phase) {
  fetch("/report", {method: "POST", body: JSON.stringify({phase: phase, href: location.href})});
}
window.addEventListener("load", function () {
  report("loaded");
  setTimeout(function () { document.getElementById("a").click(); }, 300);
  setTimeout(function () { report("still here"); }, 2800);
});
</script></body></html>
"""


class RefusedLinks(unittest.TestCase):
    def test_a_link_the_webview_does_not_load_leaves_the_panel(self):
        for link in ("mailto:support@zelvo.test", "zelvo-unknown-scheme://x"):
            with self.subTest(link=link):
                ctl = harness.Control()
                ctl.reset()
                se.prepare(ctl, LINK_PAGE % {"link": link})
                with harness.Program([SHELL]) as app:
                    got = se.reports(ctl, count=2, timeout=40)
                    self.assertEqual([r["phase"] for r in got], ["loaded", "still here"])
                    self.assertEqual(got[1]["href"], se.PANEL_START)
                    win = se.main_windows(app.pid)[0]
                    shot = win.screenshot("link-" + link.split(":")[0])
                    self.assertEqual(se.pixel(shot, 300, 300), (0x1e, 0x7a, 0x3c))


# What a local server at http://zelvo.localhost:8080 serves: it asks for
# commands the program's own pages may run and posts the answers to the panel host.
LOOKALIKE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>lookalike</title></head><body>
<script>
var CALLS = [["zelvo_update_begin", {filename: "planted.deb"}], ["tts_stop", {}], ["zelvo_signin_forget", {}]];
window.addEventListener("load", async function () {
  var out = [];
  for (var i = 0; i < CALLS.length; i++) {
    try {
      var v = await window.__ZELVO_SHELL__.core.invoke(CALLS[i][0], CALLS[i][1]);
      out.push(["ok", v === undefined ? null : v]);
    } catch (e) {
      out.push(["err", String(e && e.message !== undefined ? e.message : e)]);
    }
  }
  fetch("https://panel.zelvo.test/report", {method: "POST", mode: "no-cors",
                                            body: JSON.stringify({href: location.href, calls: out})});
});
</script></body></html>
"""


class LookalikeServer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = LOOKALIKE_PAGE.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LocalOrigin(unittest.TestCase):
    def test_a_local_server_on_the_localhost_name_gets_no_rights(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 8080), LookalikeServer)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        ctl = harness.Control()
        ctl.reset()
        # The panel takes the main window to the look-alike address.
        se.prepare(ctl, se.page(head='<script>location.href = "http://zelvo.localhost:8080/";</script>'))
        with harness.Program([SHELL]):
            got = se.reports(ctl, timeout=40)[0]
        self.assertEqual(got["href"], "http://zelvo.localhost:8080/")
        self.assertEqual(got["calls"], [["err", "Command %s not allowed by ACL" % name]
                                        for name in ("zelvo_update_begin", "tts_stop", "zelvo_signin_forget")])


# Panel pages that post their phase to /report once loaded. With `to`, the
# page then goes there `leave_at` ms later, once per tab; with `head_to`, it
# goes there while still in its head, before its body exists.
MOVING_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>moving</title>
<script>if (%(head_to)s) location.href = %(head_to)s;</script></head>
<body style="background:#1e7a3c"><h1>%(phase)s</h1>
<script>
window.addEventListener("load", function () {
  var to = %(to)s;
  function go() {
    if (!to || sessionStorage.getItem("left")) return;
    sessionStorage.setItem("left", "1");
    setTimeout(function () { location.href = to; }, %(leave_at)d);
  }
  fetch("/report", {method: "POST", body: JSON.stringify({phase: "%(phase)s", href: location.href})}).then(go, go);
});
</script></body></html>
"""
LAUNCHER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>launcher</title></head>
<body style="background:#5a2a82"><h1>launcher</h1></body></html>
"""
CHECK_DELAY = 2.5  # s: the platform answers the wall's session check slowly


def moving_page(phase, to=None, leave_at=0, head_to=None):
    return MOVING_PAGE % {"phase": phase, "to": json.dumps(to), "leave_at": leave_at, "head_to": json.dumps(head_to)}


class WallCheckInFlight(unittest.TestCase):
    """A navigation while the wall still waits for the session check cuts the
    check; the wall must then leave the navigation alone."""

    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        se.prepare(self.ctl)
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}}, delay=CHECK_DELAY)

    def shows_the_panel(self, app, name):
        shot = se.main_windows(app.pid)[0].screenshot(name)
        self.assertEqual(se.pixel(shot, 300, 300), (0x1e, 0x7a, 0x3c))

    def test_the_launcher_page_bounces_back_to_the_panel(self):
        # Left once the first check is answered; the launcher's own check is
        # still on its way when the scope guard sends the window back.
        se.serve(self.ctl, "/app/games", moving_page("panel", "/", int(CHECK_DELAY * 1000) + 1500))
        se.serve(self.ctl, "/", LAUNCHER_PAGE)
        with harness.Program([SHELL]) as app:
            got = se.reports(self.ctl, count=2, timeout=60)
            self.assertEqual([(r["phase"], r["href"]) for r in got], [("panel", se.PANEL_START)] * 2)
            self.assertEqual(len(self.ctl.requests("/", method="GET")), 1)
            harness.wait_until(lambda: len(self.ctl.requests("/api/entitlements/me")) >= 3, timeout=20,
                               what="the bounced-to panel's check")
            time.sleep(CHECK_DELAY + 1)
            self.shows_the_panel(app, "launcher-bounce")

    def test_a_page_that_moves_on_by_itself(self):
        cases = [
            # name, first page, its phases reported
            ("right after loading", moving_page("first", "/app/games/next"), ["first", "next"]),
            ("in its head", moving_page("first", head_to="/app/games/next"), ["next"]),
        ]
        for name, first, phases in cases:
            with self.subTest(name):
                self.setUp()
                se.serve(self.ctl, "/app/games", first)
                se.serve(self.ctl, "/app/games/next", moving_page("next"))
                with harness.Program([SHELL]) as app:
                    got = se.reports(self.ctl, count=len(phases), timeout=60)
                    self.assertEqual([r["phase"] for r in got], phases)
                    self.assertEqual(got[-1]["href"], "https://panel.zelvo.test/app/games/next")
                    # The first check was cut, not answered: the page is shown, not a wall.
                    time.sleep(CHECK_DELAY + 1)
                    self.shows_the_panel(app, "moved-on-" + name.split()[-1])


# A page that may be kept for the way back (no "no-store"): it calls the shell
# each time it is shown, and once goes on to a second page, which goes back.
SHOWN_AGAIN_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>back</title></head><body><h1>first</h1>
<script>
window.addEventListener("pageshow", async function (e) {
  var out = {phase: "first", kept: e.persisted};
  try { out.call = ["ok", await window.__ZELVO_SHELL__.core.invoke("tts_available", {})]; }
  catch (err) { out.call = ["err", String(err)]; }
  await fetch("/report", {method: "POST", body: JSON.stringify(out)});
  if (!sessionStorage.getItem("went")) {
    sessionStorage.setItem("went", "1");
    setTimeout(function () { location.href = "/app/games/second"; }, 300);
  }
});
</script></body></html>
"""
SECOND_PAGE = """<!doctype html><html><body><h1>second</h1><script>
window.addEventListener("load", function () {
  fetch("/report", {method: "POST", body: JSON.stringify({phase: "second"})});
  setTimeout(function () { history.back(); }, 300);
});
</script></body></html>
"""


class BackAgain(unittest.TestCase):
    def test_a_page_shown_again_by_going_back_reaches_the_shell(self):
        ctl = harness.Control()
        ctl.reset()
        se.prepare(ctl)
        plain = {"Content-Type": "text/html; charset=utf-8"}
        ctl.set_route("GET", "/app/games", body=SHOWN_AGAIN_PAGE, headers=plain)
        ctl.set_route("GET", "/app/games/second", body=SECOND_PAGE, headers=plain)
        with harness.Program([SHELL]):
            got = se.reports(ctl, count=3, timeout=60)
        self.assertEqual([r["phase"] for r in got], ["first", "second", "first"])
        # A new document each time, with the bridge's scripts run again.
        self.assertEqual([(r["kept"], r["call"][0]) for r in got if r["phase"] == "first"],
                         [(False, "ok"), (False, "ok")])


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
