"""The sign-in wall and the offline page in the real shell: signed out, signing
in through the form, the platform unreachable, and the panel host down then
back.

What the window shows is read from screenshots: the wall, the offline page and
the test panel page each have their own background colour. The test panel page
asks the shell for the game status over and over and posts every new answer
to /walle2e/report, so the test sees whether the gate lets game commands
through.
"""

import json
import os
import socket
import sys
import tempfile
import threading
import unittest

import harness

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.environ.get("ZELVO_BINARY_DIR", "build"), "bin", "zelvo-games")

WALL_BG = (0x0a, 0x10, 0x18)
OFFLINE_BG = (0x0b, 0x12, 0x20)
PANEL_BG = (0x1e, 0x7a, 0x3c)

REPORT = "/walle2e/report"
PANEL_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>wall e2e panel</title>
<style>html,body{margin:0;height:100%;background:#1e7a3c}</style></head>
<body><h1>panel</h1>
<script>
(function () {
  var last = "", n = 0;
  function report(o) {
    o.lang = window.__ZV_BOOT_LANG;
    fetch("/walle2e/report", {method: "POST", headers: {"Content-Type": "application/json"},
                              body: JSON.stringify(o)}).catch(function () {});
  }
  function once() {
    var api = window.__ZELVO_SHELL__;
    if (!api || !api.core) { report({error: "no page api"}); return; }
    Promise.resolve(api.core.invoke("zelvo_game_status", {})).then(
      function (v) { return {ok: true, value: v}; },
      function (e) { return {ok: false, error: e}; }
    ).then(function (r) {
      var s = JSON.stringify(r);
      // Repeated now and then: the wall stops the loads of the page it replaces.
      if (s !== last || n % 5 === 0) { last = s; report(r); }
      if (++n < 200) setTimeout(once, 300);
    });
  }
  once();
})();
</script></body></html>
"""

# What the fake "reg" prints for the installer language query.
REG_OUTPUT = "\\r\\nHKEY_CURRENT_USER\\\\Software\\\\Zelvo\\\\Games\\r\\n    Installer Language    REG_SZ    %d\\r\\n"

LANGUAGES = [
    # name, LANG, language id, page language, window title
    ("fa", "fa_IR.UTF-8", 1065, "fa", "\u0628\u0627\u0632\u06cc\u200c\u0647\u0627"),
    ("en", "en_US.UTF-8", 1033, "en", "Games"),
]


def fake_reg_dir(language_id):
    folder = tempfile.mkdtemp(prefix="fakereg-", dir=os.environ.get("ZELVO_SANDBOX_RUN"))
    path = os.path.join(folder, "reg")
    with open(path, "w") as f:
        f.write("#!/bin/sh\nprintf '%s'\n" % (REG_OUTPUT % language_id))
    os.chmod(path, 0o755)
    return folder


def shell_env(lang, language_id):
    env = {"LANG": lang, "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "",
           "PATH": fake_reg_dir(language_id) + os.pathsep + os.environ.get("PATH", "")}
    # Fresh web storage and cookies for every run of the shell.
    profile = tempfile.mkdtemp(prefix="profile-", dir=os.environ.get("ZELVO_SANDBOX_RUN"))
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[name] = os.path.join(profile, name.lower())
        os.makedirs(env[name])
    return env


def pixel(path, x, y):
    out = harness.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8",
                       "txt:-"]).stdout
    hexa = out.strip().splitlines()[-1].split("#", 1)[1][:6]
    return tuple(int(hexa[i:i + 2], 16) for i in (0, 2, 4))


def card_height(path, x, height):
    """From the first to the last row of the wall's card colour in column x."""
    out = harness.run(["convert", path, "-crop", "1x%d+%d+0" % (height, x), "+repage", "-depth", "8",
                       "txt:-"]).stdout.lower()
    rows = [int(line.split(",", 1)[1].split(":", 1)[0]) for line in out.splitlines()
            if "#111b29" in line]
    return rows[-1] - rows[0] + 1 if rows else 0


def main_window(pid):
    # The splash is 640x400 and carries the same title; the main window is maximized.
    def find():
        for w in harness.find_windows(pid=pid):
            g = w.geometry()
            if g[2] and g[2] > 800 and w.is_viewable():
                return w
        return None
    win = harness.wait_until(find, timeout=40, what="the main window")
    # The splash stays on top until the watchdog closes it; screenshots wait for that.
    harness.wait_until(lambda: not [w for w in harness.find_windows(pid=pid) if w.id != win.id],
                       timeout=20, what="the splash to close")
    return win


def wait_for_look(win, name, wanted, timeout=30):
    """Screenshots the window until its top-left corner has the wanted colour."""
    state = {}

    def look():
        path = win.screenshot(name)
        state["last"] = pixel(path, 12, 12)
        return path if state["last"] == wanted else None
    try:
        return harness.wait_until(look, timeout=timeout, interval=0.5, what="%s to show" % name)
    except harness.HarnessError:
        raise AssertionError("%s: corner colour %r, wanted %r" % (name, state.get("last"), wanted))


def reports(ctl, since):
    return [json.loads(r["body"]) for r in ctl.requests(path=REPORT, since=since) if r["body"]]


def gate_error(report):
    err = report.get("error")
    if isinstance(err, str):
        try:
            err = json.loads(err)
        except ValueError:
            return err
    return err.get("code") if isinstance(err, dict) else err


class Forwarder:
    """A TCP relay from 127.0.0.1:port to the platform server (target
    127.0.0.2 is its untrusted twin), started late so that the panel host's
    port first refuses connections."""

    def __init__(self, port):
        self.port = port
        self.target = "127.0.0.1"
        self.server = None

    def start(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", self.port))
        self.server.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            upstream = socket.create_connection((self.target, 443))
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def _pipe(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        finally:
            # Either direction ending ends both; each socket is closed by its reader.
            try:
                dst.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            src.close()

    def stop(self):
        if self.server:
            # Wakes the accepting thread, which would otherwise keep the port bound.
            try:
                self.server.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.server.close()


class WallTest(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.ctl.set_route("GET", "/app/games", body=PANEL_PAGE,
                           headers={"Content-Type": "text/html; charset=utf-8"})
        self.ctl.set_route("POST", REPORT, json={"ok": True})

    def start(self, lang="en_US.UTF-8", language_id=1033, args=()):
        return harness.Program([BINARY, *args], extra_env=shell_env(lang, language_id))

    def test_1_signed_out_form_in_each_language(self):
        for name, lang, language_id, page_lang, title in LANGUAGES:
            with self.subTest(language=name):
                self.ctl.reset()
                self.setUp()
                since = self.ctl.last_seq()
                with self.start(lang, language_id) as app:
                    win = main_window(app.pid)
                    path = wait_for_look(win, "signin-form-" + name, WALL_BG)
                    _, _, w, h = win.geometry()
                    self.assertGreater(card_height(path, w // 2 - 200, h), 320, "the form's card")
                    self.assertEqual(win.current_title(), title)
                    me = self.ctl.wait_for_request("/api/entitlements/me", since=since, timeout=10)
                    self.assertEqual(me[0]["host"], "panel.zelvo.test")
                    got = harness.wait_until(lambda: reports(self.ctl, since), timeout=10,
                                             what="a report from the panel page")
                    self.assertEqual(got[0]["lang"], page_lang)
                    # Signed out, game commands stay behind the gate.
                    self.assertTrue(all(gate_error(r) == "sign-in" for r in got), got)

    def test_2_platform_unreachable_shows_the_offline_notice(self):
        faults = [
            ("503", {"status": 503}),
            ("cut", {"cut_after": 0}),
            ("silent", {"delay": 20}),
        ]
        for name, fault in faults:
            with self.subTest(fault=name):
                self.setUp()
                self.ctl.set_fault("/api/entitlements/me", fault)
                since = self.ctl.last_seq()
                with self.start() as app:
                    win = main_window(app.pid)
                    path = wait_for_look(win, "offline-notice-" + name, WALL_BG)
                    _, _, w, h = win.geometry()
                    height = card_height(path, w // 2 - 200, h)
                    self.assertGreater(height, 100, "the notice's card")
                    self.assertLess(height, 300, "a card without the form")
                    got = harness.wait_until(lambda: reports(self.ctl, since), timeout=10,
                                             what="a report from the panel page")
                    self.assertTrue(all(gate_error(r) == "sign-in" for r in got), got)

    def test_3_host_down_then_back(self):
        # Signed in, so the panel shows as soon as the host answers again.
        cases = [
            # name, start address arguments, take the host down, bring it back
            ("refused", ["https://panel.zelvo.test:8443/app/games?standalone=1"],
             lambda relay: None, lambda relay: relay.start()),
            ("untrusted", ["https://panel.zelvo.test:8444/app/games?standalone=1"],
             lambda relay: (setattr(relay, "target", "127.0.0.2"), relay.start()),
             lambda relay: setattr(relay, "target", "127.0.0.1")),
            ("cut", [],
             lambda relay: self.ctl.set_fault("/app/games", cut_after=0),
             lambda relay: self.ctl.set_fault("/app/games")),
        ]
        for name, args, down, up in cases:
            with self.subTest(host=name):
                self.setUp()
                self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "user-7"}})
                relay = Forwarder(int(args[0].split(":")[2].split("/")[0]) if args else 8443)
                down(relay)
                try:
                    with self.start(args=args) as app:
                        win = main_window(app.pid)
                        wait_for_look(win, "offline-page-" + name, OFFLINE_BG)
                        since = self.ctl.last_seq()
                        up(relay)
                        # The page retries every 10 s; 2 s more for a busy machine.
                        self.ctl.wait_for_request("/app/games", since=since, timeout=12)
                        wait_for_look(win, "panel-after-retry-" + name, PANEL_BG, timeout=15)
                finally:
                    relay.stop()


    # Last: a sign-in leaves a shared sign-in record in the keyring.
    def test_4_sign_in_through_the_form_opens_the_gate(self):
        since = self.ctl.last_seq()
        with self.start() as app:
            win = main_window(app.pid)
            wait_for_look(win, "before-signin", WALL_BG)
            win.key("Tab")
            win.type_text("player@zelvo.test")
            win.key("Tab")
            win.type_text("zelvo-pass")
            win.key("Return")
            login = self.ctl.wait_for_request("/api/auth/login", method="POST", since=since, timeout=15)
            self.assertEqual(json.loads(login[0]["body"])["email"], "player@zelvo.test")
            wait_for_look(win, "panel-after-signin", PANEL_BG)
            opened = harness.wait_until(
                lambda: [r for r in reports(self.ctl, since) if r.get("ok")], timeout=15,
                what="a game status call that passed the gate")
            self.assertIn("value", opened[0])
            self.assertIn("authorization", self.ctl.requests(path="/api/entitlements/me", since=since)[-1]["headers"])
            # The password never reaches the shell's output.
            self.assertNotIn("zelvo-pass", app.output("stdout") + app.output("stderr"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
