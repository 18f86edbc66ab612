#!/usr/bin/python3
"""Window and self-update commands in real windows under the sandbox's window
manager: each op as the window manager reports it, one window per label, the
access table refusing an unnamed window, and a streamed AppImage that runs
while the shell ends with code 0."""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import harness

PAGE = "https://panel.zelvo.test/windowcmds/page.html"


class Host:
    """The test host: sends page calls on stdin, reads the pages' REPORT lines."""

    def __init__(self, binary):
        self.app = harness.Program([binary, PAGE + "?w=main"], stdin=subprocess.PIPE)
        self.ids = 0

    def send(self, label, command, args):
        self.ids += 1
        ident = "c%d" % self.ids
        payload = args if isinstance(args, str) else json.dumps(args)
        self.app.proc.stdin.write(("%s %s %s %s\n" % (label, ident, command, payload)).encode())
        self.app.proc.stdin.flush()
        return ident

    def report(self, ident, timeout=30):
        m = self.app.wait_for_line(r'^REPORT (\{.*"id": ?"%s".*\})$' % re.escape(ident), stream="stdout",
                                   timeout=timeout)
        return json.loads(m.group(1))

    def call(self, label, command, args=None, timeout=30):
        return self.report(self.send(label, command, args or {}), timeout)

    def events(self):
        out = []
        for line in self.app.output("stdout"):
            if line.startswith("REPORT "):
                r = json.loads(line[7:])
                if r.get("id") == "event":
                    out.append(r["value"])
        return out

    def loaded(self, marker, timeout=30):
        def found():
            for line in self.app.output("stdout"):
                if line.startswith("REPORT "):
                    r = json.loads(line[7:])
                    if r.get("id") == "loaded" and marker in r.get("value", ""):
                        return r
            return None
        return harness.wait_until(found, timeout=timeout, what="page %s loaded" % marker)


class WindowCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.binary = sys.argv[1]

    def start(self):
        host = Host(self.binary)
        self.addCleanup(host.app.proc.stdin.close)
        self.addCleanup(host.app.stop)
        host.loaded("w=main")
        win = harness.wait_for_window(r"^windowcmds main$", pid=host.app.pid, timeout=30)
        return host, win

    def ok(self, answer):
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def test_each_op_changes_the_real_window(self):
        host, win = self.start()

        self.ok(host.call("main", "zelvo_window_ctl", {"op": "maximize"}))
        harness.wait_for_state(win, "maximized")

        self.ok(host.call("main", "zelvo_window_ctl", {"op": "fullscreen"}))
        harness.wait_for_state(win, "fullscreen")

        # Leaves fullscreen and maximized, then sizes and centres.
        self.ok(host.call("main", "zelvo_window_ctl", {"op": "size", "width": 640, "height": 400}))
        harness.wait_for_state(win, "fullscreen", present=False)
        harness.wait_for_state(win, "maximized", present=False)
        geometry = harness.wait_until(lambda: (lambda g: g if g[2:] == (640, 400) else None)(win.geometry()),
                                      timeout=15, what="640x400")
        x, y, _, _ = geometry
        self.assertLess(abs(x + 320 - 640), 40, geometry)  # centred on the 1280x800 screen

        for op, state, present in [("ontop", "above", True), ("notontop", "above", False),
                                   ("minimize", "hidden", True), ("front", "hidden", False)]:
            self.ok(host.call("main", "zelvo_window_ctl", {"op": op}))
            harness.wait_for_state(win, state, present=present)

        self.ok(host.call("main", "zelvo_window_ctl", {"op": "frameless"}))
        harness.wait_until(lambda: not win.has_decorations(), timeout=15, what="no decorations")
        self.ok(host.call("main", "zelvo_window_ctl", {"op": "framed"}))
        harness.wait_until(lambda: win.has_decorations(), timeout=15, what="decorations")

        answer = host.call("main", "zelvo_window_ctl", {"op": "Front"})
        self.assertEqual((answer["ok"], answer.get("error")), (False, "zelvo_window_ctl: unknown op"))

        # The page goes with its window, so no answer comes back.
        host.send("main", "zelvo_window_ctl", {"op": "close"})
        harness.wait_for_no_window(r"^windowcmds main$", pid=host.app.pid, timeout=15)

    def test_labels_and_the_access_table(self):
        host, _ = self.start()
        battle = {"url": PAGE + "?w=battle", "label": "zelvo-battle-1", "title": "battle one"}
        self.assertIsNone(self.ok(host.call("main", "zelvo_open_window", battle)))
        host.loaded("w=battle")
        harness.wait_for_window(r"^battle one$", pid=host.app.pid, timeout=30)
        again = dict(battle, url=PAGE + "?w=again", title="battle again")
        self.assertIsNone(self.ok(host.call("main", "zelvo_open_window", again)))
        time.sleep(1)  # a second window would have been mapped by now
        self.assertEqual(len(harness.find_windows(r"^battle", pid=host.app.pid)), 1)
        self.assertEqual(harness.find_windows(r"^battle again$", pid=host.app.pid), [])

        # A further window with a label that a capability names may use the window commands.
        host.send("zelvo-battle-1", "zelvo_window_ctl", {"op": "close"})
        harness.wait_for_no_window(r"^battle one$", pid=host.app.pid, timeout=15)

        self.assertIsNone(self.ok(host.call("main", "zelvo_open_window", {"url": PAGE + "?w=unnamed",
                                                                            "title": "unnamed"})))
        host.loaded("w=unnamed")
        harness.wait_for_window(r"^unnamed$", pid=host.app.pid, timeout=30)
        for command, args in [("zelvo_window_ctl", {"op": "close"}), ("tts_available", {}),
                              ("zelvo_app_ready", {}), ("zelvo_open_window", {"url": PAGE})]:
            answer = host.call("zelvo-game", command, args)
            self.assertEqual((answer["ok"], answer.get("error")),
                             (False, "Command %s not allowed by ACL" % command), command)
        self.assertTrue(harness.find_windows(r"^unnamed$", pid=host.app.pid))

    def test_streamed_appimage_runs_and_the_shell_exits(self):
        host, _ = self.start()
        out = tempfile.mkdtemp(prefix="windowcmds-")
        marker = os.path.join(out, "marker")
        body = ("#!/bin/sh\necho ran > '%s'\n" % marker).encode()
        body += b"\n" * (-len(body) % 3)
        third = len(body) // 3

        self.ok(host.call("main", "listen", "zelvo://update-progress"))
        path = self.ok(host.call("main", "zelvo_update_begin", {"filename": "Zelvo.AppImage", "total": len(body)}))
        self.assertTrue(path.endswith("/Zelvo.AppImage"), path)
        for i in range(3):
            chunk = base64.b64encode(body[i * third:(i + 1) * third]).decode()
            self.assertEqual(self.ok(host.call("main", "zelvo_update_chunk", {"data": chunk})), (i + 1) * third)
        events = harness.wait_until(lambda: (lambda e: e if len(e) >= 3 else None)(host.events()), timeout=15,
                                    what="three progress events")
        self.assertEqual([e["percent"] for e in events], [33, 67, 100])

        self.assertEqual(self.ok(host.call("main", "zelvo_update_install")), path)
        answered = time.monotonic()
        harness.wait_until(lambda: os.path.exists(marker), timeout=15, what="the installer's marker")
        self.assertEqual(host.app.wait(timeout=15), 0)
        print("shell ended %.2f s after the install answer" % (time.monotonic() - answered))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
