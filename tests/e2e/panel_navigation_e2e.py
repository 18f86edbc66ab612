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


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
