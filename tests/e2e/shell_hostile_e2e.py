"""A hostile panel page against the real shell: bridge requests nested 75,000
deep and 64 MiB large, or holding a lone surrogate, are refused with an
answer, the native send refuses what is not a text and a function, and the
next call works.

usage (inside tests/e2e/sandbox.sh): shell_hostile_e2e.py PATH/TO/zelvo-games
"""

import sys
import unittest

import harness
import shell_e2e as se

SHELL = None

# Sends requests the way any script in the page can: straight to the native send
# function, past the page API's own JSON writer, and reads its replies.
HOSTILE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>hostile</title></head>
<body><h1>hostile page</h1><pre id="answers"></pre>
<script>
function raw(id, cmd, argsText) {
  return new Promise(function (resolve) {
    var timer = setTimeout(function () { resolve({none: true}); }, 30000);
    var detail = '{"id":' + id + ',"cmd":"' + cmd + '","args":' + argsText + '}';
    window.__zelvoBridgeSend(detail, function (text) {
      clearTimeout(timer);
      resolve(JSON.parse(text));
    });
  });
}
async function run() {
  var out = {};
  var depth = 75000;
  out.deep = await raw(900001, "tts_stop", "[".repeat(depth) + "]".repeat(depth));
  out.large = await raw(900002, "tts_stop", '{"text":"' + "x".repeat(64 * 1024 * 1024) + '"}');
  out.odd = [[], [5, null], ["{}"], ["{}", "not a function"]].map(function (args) {
    try { window.__zelvoBridgeSend.apply(window, args); return "sent"; } catch (e) { return e.message; }
  });
  try {
    await window.__ZELVO_SHELL__.core.invoke("tts_speak", {text: "lone \\ud800 surrogate"});
    out.surrogate = "answered";
  } catch (e) {
    out.surrogate = String(e);
  }
  try {
    out.next = ["ok", await window.__ZELVO_SHELL__.core.invoke("tts_stop", {})];
  } catch (e) {
    out.next = ["err", String(e)];
  }
  document.getElementById("answers").textContent = JSON.stringify(out, null, 1);
  fetch("/report", {method: "POST", body: JSON.stringify(out)});
}
window.addEventListener("load", function () { setTimeout(run, 200); });
</script></body></html>
"""


class Hostile(unittest.TestCase):
    def test_oversized_and_deep_requests_are_refused_and_the_shell_answers_on(self):
        ctl = harness.Control()
        ctl.reset()
        se.prepare(ctl, HOSTILE_PAGE)
        with harness.Program([SHELL]) as app:
            got = se.reports(ctl, timeout=90)[0]
            self.assertIsNone(app.proc.poll(), "the shell ended")
            window = harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")[0]
            # The splash stands over the page until the hand-off; the picture is of the page.
            harness.wait_until(lambda: not se.splash_windows(app.pid), timeout=30, what="the splash to close")
            window.screenshot("after-hostile-requests")
        self.assertEqual(got["deep"], {"id": 900001, "ok": False, "error": "request nests deeper than 128 levels"})
        self.assertEqual(got["large"],
                         {"id": 900002, "ok": False, "error": "request is larger than 16777216 bytes"})
        self.assertEqual(got["odd"], ["send(detail, on_reply): a text and a function"] * 4)
        # A page's string of invalid UTF-16 is named for what it is.
        self.assertEqual(got["surrogate"],
                         "request is not valid JSON: lone leading surrogate in hex escape at line 1 column 54")
        self.assertEqual(got["next"], ["ok", None])


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
