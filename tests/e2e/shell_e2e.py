"""Helpers shared by the shell's e2e tests: panel pages served through
scripted routes, the shell's two windows told apart by size, and the
shared sign-in record in the sandbox's keyring."""

import json
import os
import subprocess

import harness

PANEL_START = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58"

# The builds: the games build and one per tool family, each its own binary
# (build/bin/zelvo-<build>) with its panel page at /app/<build>.
BUILDS = ("games", "system-monitor", "security-suite", "terminal", "file-manager", "remote-desktop")
SERVICE = "test.zelvo.desktop.signin"
HTML = {"Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store"}
SPLASH_SIZE = (640, 400)

# A page that posts its address, and what the invoke bridge answered to each
# call of window.CALLS, to /report.
REPORTING_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>report</title>%(head)s</head>
<body style="background:%(color)s"><h1>test panel</h1>
<script>
var CALLS = %(calls)s;
async function report() {
  var out = [];
  for (var i = 0; i < CALLS.length; i++) {
    var core = window.__ZELVO_SHELL__ && window.__ZELVO_SHELL__.core;
    try {
      var value = await core.invoke(CALLS[i][0], CALLS[i][1]);
      out.push(["ok", value === undefined ? null : value]);
    } catch (e) {
      out.push(["err", String(e && e.message !== undefined ? e.message : e)]);
    }
  }
  fetch("/report", {method: "POST", body: JSON.stringify({href: location.href, calls: out})});
}
window.addEventListener("load", function () { setTimeout(report, 200); });
</script></body></html>
"""


def page(calls=(), head="", color="#ffffff", calls_js=None):
    """calls_js: a script expression for the calls in place of a fixed list."""
    listed = calls_js or json.dumps([list(c) for c in calls])
    return REPORTING_PAGE % {"calls": listed, "head": head, "color": color}


def panel_path(build="games"):
    return "/app/" + build


def panel_start(build="games"):
    """The address a build opens: its panel path with the build's query."""
    return PANEL_START if build == "games" else "https://panel.zelvo.test/app/%s?standalone=1" % build


def shell_binary(build="games"):
    """The build's binary; ctest passes $<TARGET_FILE:zelvo-<build>> too."""
    return os.path.join(os.environ["ZELVO_BINARY_DIR"], "bin", "zelvo-" + build)


def serve(ctl, path, html):
    ctl.set_route("GET", path, body=html, headers=HTML)


def prepare(ctl, html=None, signed_in=True, build="games"):
    """The build's panel page, the wall's entitlements answer and the report sink."""
    serve(ctl, panel_path(build), html or page())
    ctl.set_route("POST", "/report", status=204, body="")
    if signed_in:
        ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}})


def reports(ctl, since=None, count=1, timeout=30):
    got = ctl.wait_for_request("/report", count=count, method="POST", since=since, timeout=timeout)
    return [json.loads(r["body"]) for r in got]


def size(window):
    try:
        return window.geometry()[2:]
    except Exception:  # the window went away between the listing and the look
        return None


def splash_windows(pid):
    return [w for w in harness.find_windows(pid=pid) if size(w) == SPLASH_SIZE]


def main_windows(pid):
    return [w for w in harness.find_windows(pid=pid) if size(w) not in (None, SPLASH_SIZE)]


def keyring_entry():
    p = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "user", "shared"], capture_output=True,
                       text=True)
    return p.stdout if p.returncode == 0 else None


def clear_keyring():
    subprocess.run(["secret-tool", "clear", "service", SERVICE, "user", "shared"], check=False)


def run(argv, timeout=60):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=os.environ.copy())


def pixel(png, x, y):
    """(r, g, b) of one pixel of a screenshot, through ImageMagick."""
    out = harness.run(["convert", png, "-format", "%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] "
                       "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"]).stdout
    return tuple(int(v) for v in out.split())
