"""Navigations of the main window in the real shell: links the webview hands
elsewhere or refuses, addresses that only look like the program's own pages,
and pages that navigate while the sign-in wall still checks the session.

usage (inside tests/e2e/sandbox.sh): panel_navigation_e2e.py PATH/TO/zelvo-games
"""

import json
import sys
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


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
