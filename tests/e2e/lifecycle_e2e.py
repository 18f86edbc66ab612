"""The shell's life cycle in the real binary: closing windows ends it, it ends
in bounded time whatever still runs, and a busy multi-window run ends cleanly.
Run it on the AddressSanitizer build too: every case checks standard error for
sanitizer reports.

usage (inside tests/e2e/sandbox.sh):
  lifecycle_e2e.py PATH/TO/zelvo-games [PATH/TO/install_driver] [-k NAME]
"""

import json
import os
import sys
import tempfile
import time
import unittest

import games_demo
import harness
import shell_e2e as se

SHELL = sys.argv.pop(1) if len(sys.argv) > 1 else ""
INSTALL_DRIVER = sys.argv.pop(1) if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]) else ""
# The shell waits 1 s for its threads, then lets the rest go.
EXIT_BOUND = float(os.environ.get("ZELVO_EXIT_BOUND", "2.0"))
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer", "pas panic", "SUMMARY: AddressSanitizer")
KIB = 1024

# Calls `core.invoke` once the bridge is there, and reports to /report.
SCRIPT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title></head>
<body style="background:#fff"><h1>%(title)s</h1>
<script>
function core() { return window.__ZELVO_SHELL__ && window.__ZELVO_SHELL__.core; }
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
function report(what) {
  return fetch("https://panel.zelvo.test/report", {method: "POST", mode: "no-cors",
      body: JSON.stringify({href: location.href, what: what})}).catch(function () {});
}
async function answer(name, args) {
  try { return ["ok", await core().invoke(name, args || {})]; }
  catch (e) { return ["err", String(e)]; }
}
window.addEventListener("load", function () { setTimeout(async function () { %(body)s }, 100); });
</script></body></html>
"""


def script_page(body, title="lifecycle"):
    return SCRIPT_PAGE % {"title": title, "body": body}


def sanitizer_lines(app):
    return [line for line in app.output("stderr") if any(m in line for m in SANITIZER_MARKS)]


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.ctl.set_route("POST", "/report", status=204, body="")
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}})
        self.root = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))

    def serve_panel(self, html):
        se.serve(self.ctl, "/app/games", html)

    def reported(self, what, timeout=60):
        def find():
            for r in self.ctl.requests(path="/report", method="POST"):
                body = json.loads(r["body"] or "{}")
                if body.get("what") == what:
                    return body
            return None
        return harness.wait_until(find, timeout=timeout, interval=0.1, what="the page to report %r" % what)

    def start(self, *args):
        app = harness.Program([SHELL, *args], extra_env={"ZELVO_GAME_DIR": self.root})
        self.addCleanup(app.stop)
        return app

    def main_window(self, app):
        return harness.wait_until(lambda: next((w for w in se.main_windows(app.pid) if w.is_viewable()), None),
                                  timeout=90, what="the main window")

    def assert_ends_cleanly(self, app, since, what):
        """Exit code 0, within the bound after `since`, with no sanitizer report."""
        code = app.wait(60)
        elapsed = time.monotonic() - since
        print("%s: exit %s after %.2f s" % (what, code, elapsed), file=sys.stderr)
        self.assertEqual(code, 0, "\n".join(app.output("stderr")[-40:]))
        self.assertEqual(sanitizer_lines(app), [])
        self.assertLess(elapsed, EXIT_BOUND, "%s: the shell took %.2f s to end" % (what, elapsed))

    # Closing windows.

    def test_closing_the_main_window_ends_the_shell(self):
        for how in ("window manager", "zelvo_window_ctl"):
            with self.subTest(how=how):
                self.ctl.reset()
                self.setUp()
                if how == "window manager":
                    self.serve_panel(script_page('report("up");'))
                else:
                    self.serve_panel(script_page(
                        'await report("up"); await sleep(300); '
                        'await answer("zelvo_window_ctl", {op: "close"});'))
                app = self.start()
                self.main_window(app)
                self.reported("up")
                since = time.monotonic()
                if how == "window manager":
                    self.main_window(app).close()
                self.assert_ends_cleanly(app, since, how)

    def test_a_child_window_closed_alone_keeps_the_shell(self):
        self.ctl.set_route("GET", "/child", body=script_page('report("child");', "child"), headers=se.HTML)
        self.serve_panel(script_page(
            'report("up"); var r = await answer("zelvo_open_window", '
            '{url: "https://panel.zelvo.test/child", label: "child", title: "child-window"}); '
            'report("opened " + r[0]);'))
        app = self.start()
        self.main_window(app)
        self.reported("opened ok")
        self.reported("child")
        child = harness.wait_for_window(title="child-window", pid=app.pid, timeout=30)
        child.close()
        harness.wait_for_no_window(title="child-window", pid=app.pid, timeout=30)
        time.sleep(2)
        self.assertIsNone(app.proc.poll(), "closing the child ended the shell")

        since = time.monotonic()
        self.main_window(app).close()
        self.assert_ends_cleanly(app, since, "main closed after the child")

    def test_closing_the_main_window_with_a_child_open_ends_the_shell(self):
        self.ctl.set_route("GET", "/child", body=script_page('report("child");', "child"), headers=se.HTML)
        self.serve_panel(script_page(
            'report("up"); await answer("zelvo_open_window", '
            '{url: "https://panel.zelvo.test/child", label: "child", title: "child-window"});'))
        app = self.start()
        window = self.main_window(app)
        self.reported("child")
        harness.wait_for_window(title="child-window", pid=app.pid, timeout=30)
        since = time.monotonic()
        window.close()
        self.assert_ends_cleanly(app, since, "main closed with a child open")

    # Ending while work still runs.

    def test_closing_mid_part_ends_at_once_and_the_next_start_resumes(self):
        manifest = games_demo.publish(harness.downloads_dir())
        part = "/downloads/games-demo/data_world.pak.001"
        self.ctl.set_fault(part, rate=256 * KIB)
        address = "https://panel.zelvo.test/app/games?" + "&".join(
            ["report=1", "auto=1", "pack=base", "manifest=" + manifest])
        self.ctl.set_route("POST", "/api/games-demo/report", json={"ok": True})
        app = self.start(address)
        window = self.main_window(app)

        def mid_part():
            for r in self.ctl.requests(path="/api/games-demo/report", method="POST"):
                body = json.loads(r["body"])
                p = body.get("value") or {}
                if body.get("kind") == "progress" and p.get("state") == "running" and p.get("bytes", 0) > 64 * KIB:
                    return p
            return None
        harness.wait_until(mid_part, timeout=90, interval=0.1, what="an install mid-part")
        since = time.monotonic()
        window.close()
        self.assert_ends_cleanly(app, since, "install mid-part")

        partial = [os.path.join(d, f) for d, _, files in os.walk(self.root) for f in files
                   if f.endswith(".part") and os.path.getsize(os.path.join(d, f)) > 0]
        listing = [os.path.relpath(os.path.join(d, f), self.root) + " %d" % os.path.getsize(os.path.join(d, f))
                   for d, _, files in os.walk(self.root) for f in files]
        self.assertTrue(partial, "no partial part kept on disk: %s" % listing)
        kept = os.path.getsize(partial[0])

        seq = self.ctl.last_seq()
        self.ctl.set_fault(part)
        again = self.start(address)
        self.main_window(again)
        got = self.ctl.wait_for_request(part, since=seq, timeout=90)
        ranges = [r["headers"].get("range", "") for r in got]
        self.assertTrue(any(r.startswith("bytes=") and int(r[6:].split("-")[0]) > 0 for r in ranges), ranges)
        self.assertTrue(any(int(r[6:].split("-")[0]) <= kept for r in ranges if r.startswith("bytes=")))

    @unittest.skipUnless(INSTALL_DRIVER, "needs the install driver")
    def test_closing_during_a_prelaunch_ends_at_once(self):
        import launch_test
        launch_test.publish()
        with harness.Program([INSTALL_DRIVER, launch_test.BASE + "manifest.json", "base", self.root]) as p:
            self.assertEqual(p.wait(120), 0, p.output()[-3:])
        out = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))
        prelaunch = os.path.join(self.root, "prelaunch")
        with open(prelaunch, "w") as f:
            f.write('#!/bin/sh\ntouch "%s/prelaunch-started"\nexec sleep 600\n' % out)
        os.chmod(prelaunch, 0o755)
        self.serve_panel(script_page(
            'for (;;) { var s = await answer("zelvo_game_status"); if (s[0] === "ok") break; await sleep(100); } '
            'report("launching"); answer("zelvo_game_launch", {preset: "medium"});'))
        app = self.start()
        window = self.main_window(app)
        self.reported("launching")
        harness.wait_until(lambda: os.path.exists(os.path.join(out, "prelaunch-started")), timeout=30,
                           what="the prelaunch program")
        since = time.monotonic()
        window.close()
        self.assert_ends_cleanly(app, since, "prelaunch")

    def test_closing_during_a_silent_sign_in_exchange_ends_at_once(self):
        self.ctl.set_route("POST", "/api/sso/ticket", json={"ticket": "never"}, delay=60)
        seq = self.ctl.last_seq()
        self.serve_panel(script_page('report("minting"); answer("zelvo_signin_mint", {access: "acc-1"});'))
        app = self.start()
        window = self.main_window(app)
        self.reported("minting")
        self.ctl.wait_for_request("/api/sso/ticket", since=seq, timeout=30)
        since = time.monotonic()
        window.close()
        self.assert_ends_cleanly(app, since, "sign-in exchange")


# Five commands a page calls; most are refused to pages other than the panel.
COMMANDS_JS = ('var calls = [["core:app|name"], ["zelvo_game_status"], ["zelvo_signin_state"], '
               '["zelvo_window_ctl", {op: "front"}], ["zelvo_dorvan_installed"]]; '
               'await Promise.all(calls.map(function (c) { return answer(c[0], c[1]); }));')
# The main window's walk, after the windows are open: each page calls the
# commands and moves on to the next.
# Nothing listens on port 8443: that page fails, and the offline page takes the
# window back to the panel, which walks again.
WALK = ["https://other.test/walk/1", "https://zelvo.test/walk/2", "https://a.b.zelvo.test/walk/3",
        "https://globe.zelvo.test/walk/4", "https://panel.zelvo.test:8443/walk/5"]
CHILDREN = [("private-7", "https://zelvo.test/away/1"), ("zelvo-battle-3", None),
            ("zelvo-battle-", "https://globe.zelvo.test/away/2"), ("Main", None),
            ("main-2", "https://a.b.zelvo.test/away/3"), (None, None)]


class ManyWindows(unittest.TestCase):
    def test_six_windows_and_a_walk_across_origins_end_cleanly(self):
        ctl = harness.Control()
        ctl.reset()
        ctl.set_route("POST", "/report", status=204, body="")
        ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}})
        opens = []
        for n, (label, away) in enumerate(CHILDREN):
            # A child that stays keeps calling, so calls are in flight when the shell ends.
            then = ('location.href = %s;' % json.dumps(away) if away
                    else "for (;;) { " + COMMANDS_JS + " await sleep(50); }")
            ctl.set_route("GET", "/child/%d" % n, headers=se.HTML,
                          body=script_page(COMMANDS_JS + 'await report("child %d"); ' % n + then, "child %d" % n))
            args = {"url": "https://panel.zelvo.test/child/%d" % n}
            if label is not None:
                args["label"] = label
            opens.append('answer("zelvo_open_window", %s)' % json.dumps(args))
        for n, (_label, away) in enumerate(CHILDREN):
            if away:
                host = away.split("/")[2]
                ctl.set_route("GET", "/" + away.split("/", 3)[3], host=host, headers=se.HTML,
                              body=script_page(COMMANDS_JS + 'report("away %d");' % n))
        for n, address in enumerate(WALK):
            host = address.split("/")[2].split(":")[0]
            then = ('location.href = %s;' % json.dumps(WALK[n + 1])) if n + 1 < len(WALK) else ""
            ctl.set_route("GET", "/walk/%d" % (n + 1), host=host, headers=se.HTML,
                          body=script_page(COMMANDS_JS + 'await report("walk %d"); ' % (n + 1) + then))
        se.serve(ctl, "/app/games", script_page(
            COMMANDS_JS + "await Promise.all([" + ", ".join(opens) + "]); await report(\"opened\"); "
            "await report(\"installed \" + JSON.stringify(await answer(\"zelvo_dorvan_installed\"))); "
            "await sleep(6000); location.href = %s;" % json.dumps(WALK[0])))

        # Many desktop entries to read, so app-store scans are in flight on the blocking pool throughout.
        share = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))
        os.mkdir(os.path.join(share, "applications"))
        for n in range(3000):
            with open(os.path.join(share, "applications", "tool-%d.desktop" % n), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Tool %d\nExec=tool-%d\n" % (n, n))
        with open(os.path.join(share, "applications", "zelvo-many.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Many\nExec=many\n")
        data_dirs = share + os.pathsep + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share")
        app = harness.Program([SHELL], extra_env={"XDG_DATA_DIRS": data_dirs})
        self.addCleanup(app.stop)
        window = harness.wait_until(lambda: next((w for w in se.main_windows(app.pid) if w.is_viewable()), None),
                                    timeout=90, what="the main window")

        def seen(what):
            return any(json.loads(r["body"] or "{}").get("what") == what
                       for r in ctl.requests(path="/report", method="POST"))
        harness.wait_until(lambda: seen("opened"), timeout=90, what="the six windows")
        try:
            harness.wait_until(lambda: seen("walk 4"), timeout=90, what="the walk across origins")
        except harness.HarnessError:
            harness.screenshot("many-windows-stuck")
            raise AssertionError("reports: %s" % [json.loads(r["body"] or "{}")["what"]
                                                  for r in ctl.requests(path="/report", method="POST")])
        time.sleep(1)
        harness.screenshot("many-windows")
        since = time.monotonic()
        window.close()
        code = app.wait(60)
        elapsed = time.monotonic() - since
        print("many windows: exit %s after %.2f s" % (code, elapsed), file=sys.stderr)
        self.assertEqual(sanitizer_lines(app), [])
        self.assertEqual(code, 0, "\n".join(app.output("stderr")[-40:]))
        self.assertLess(elapsed, EXIT_BOUND, "the shell took %.2f s to end" % elapsed)
        said = [json.loads(r["body"] or "{}").get("what", "") for r in ctl.requests(path="/report", method="POST")]
        installed = [json.loads(what[len("installed "):]) for what in said if what.startswith("installed ")]
        self.assertTrue(installed, "no app-store scan answered")
        self.assertEqual(installed[0][0], "ok", installed[0])
        self.assertEqual([entry["key"] for entry in installed[0][1]], ["zelvo-many.desktop"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
