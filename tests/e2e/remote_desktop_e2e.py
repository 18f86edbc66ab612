"""The remote-desktop build through the real shell: its panel page calls the
four engine commands; a fake engine sits on a candidate path under
ProgramFiles and a fake pkexec first on PATH grants or declines.

usage (inside tests/e2e/sandbox.sh): remote_desktop_e2e.py PATH/TO/zelvo-remote-desktop
"""

import json
import os
import stat
import sys
import tempfile
import time
import unittest

import harness
import shell_e2e as se

SHELL = None
BUILD = "remote-desktop"
PASSWORD = "رمز عبور امن"  # Persian with spaces: one argument
EIGHT_LETTERS = "رمزعبورس"  # 8 characters, 16 bytes: long enough

# Each run keeps its arguments one file each, so any byte survives.
RECORDER = r"""#!/bin/sh
d=%(calls)s
n=1
while ! mkdir "$d/$n" 2>/dev/null; do n=$((n+1)); done
i=0
for a in "$@"; do printf '%%s' "$a" > "$d/$n/$i"; i=$((i+1)); done
: > "$d/$n/done"
"""

ENGINE = RECORDER + r"""
case "$1" in
  --zelvo-info) printf 'ZelvoRemoteDesktop 3.2\r\n{"service":true,"id":"481 220 975","version":"3.2"}\r\n' ;;
  --install-service) sleep 1; : > %(started)s ;;
esac
exit 0
"""

PKEXEC = RECORDER + r"""
if [ -e %(decline)s ]; then exit 126; fi
exec "$@"
"""

# Shows every answer on the page, for the screenshot, and reports them.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>remote desktop</title></head>
<body style="background:#fff;font:16px sans-serif"><h1>remote desktop</h1><pre id="out"></pre>
<script>
var CALLS = %(calls)s;
async function report() {
  var out = [], shown = document.getElementById("out");
  // Lets the splash go, so the screenshot shows the answers.
  try { await window.__ZELVO_SHELL__.core.invoke("zelvo_app_ready", {}); } catch (e) {}
  for (var i = 0; i < CALLS.length; i++) {
    var core = window.__ZELVO_SHELL__ && window.__ZELVO_SHELL__.core;
    var answer;
    try {
      var value = await core.invoke(CALLS[i][0], CALLS[i][1]);
      answer = ["ok", value === undefined ? null : value];
    } catch (e) {
      answer = ["err", String(e && e.message !== undefined ? e.message : e)];
    }
    out.push(answer);
    shown.textContent += CALLS[i][0] + " -> " + JSON.stringify(answer) + "\\n";
  }
  fetch("/report", {method: "POST", body: JSON.stringify({href: location.href, calls: out})});
}
window.addEventListener("load", function () { setTimeout(report, 200); });
</script></body></html>
"""


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)


def recorded(calls_dir):
    runs = []
    n = 1
    while os.path.exists(os.path.join(calls_dir, str(n), "done")):
        args = []
        i = 0
        while os.path.exists(os.path.join(calls_dir, str(n), str(i))):
            with open(os.path.join(calls_dir, str(n), str(i)), encoding="utf-8") as f:
                args.append(f.read())
            i += 1
        runs.append(args)
        n += 1
    return runs


class RemoteDesktop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=os.environ.get("ZELVO_SANDBOX_RUN"))
        self.engine_calls = os.path.join(self.dir, "engine-calls")
        self.pkexec_calls = os.path.join(self.dir, "pkexec-calls")
        self.started = os.path.join(self.dir, "started")
        self.decline = os.path.join(self.dir, "decline")
        os.makedirs(self.engine_calls)
        os.makedirs(self.pkexec_calls)
        self.program_files = os.path.join(self.dir, "Program Files")
        self.engine = os.path.join(self.program_files, "ZelvoRemoteDesktop", "ZelvoRemoteDesktop.exe")
        self.bin = os.path.join(self.dir, "bin")
        write_program(os.path.join(self.bin, "pkexec"),
                      PKEXEC % {"calls": q(self.pkexec_calls), "decline": q(self.decline)})
        self.env = {"ProgramFiles": self.program_files, "PATH": self.bin + ":" + os.environ["PATH"]}
        self.env.pop("ProgramW6432", None)

    def install_engine(self):
        write_program(self.engine, ENGINE % {"calls": q(self.engine_calls), "started": q(self.started)})

    def run_page(self, calls, shot):
        ctl = harness.Control()
        ctl.reset()
        se.prepare(ctl, PAGE % {"calls": json.dumps([list(c) for c in calls])}, build=BUILD)
        with harness.Program([SHELL], extra_env=self.env) as app:
            report = se.reports(ctl, timeout=60)[0]
            harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
            harness.wait_until(lambda: not se.splash_windows(app.pid), timeout=30, what="the splash to close")
            time.sleep(0.5)
            harness.screenshot(shot)
            output = app.output("stdout") + app.output("stderr")
        self.assertEqual(report["href"], se.panel_start(BUILD))
        self.assertEqual(len(report["calls"]), len(calls))
        return report["calls"], output

    def test_engine_answers_and_the_granted_elevation(self):
        self.install_engine()
        table = [
            ("info", "zelvo_rd_info", {},
             ["ok", {"id": "481 220 975", "installed": True, "service": True, "version": "3.2"}]),
            ("new password", "zelvo_rd_new_password", {}, ["ok", None]),
            ("set password", "zelvo_rd_set_password", {"password": PASSWORD}, ["ok", None]),
            ("8 Persian letters", "zelvo_rd_set_password", {"password": EIGHT_LETTERS}, ["ok", None]),
            ("129 bytes", "zelvo_rd_set_password", {"password": "x" * 129}, ["err", "bad password"]),
            ("a quote", "zelvo_rd_set_password", {"password": "it's my secret"}, ["err", "bad password"]),
            ("a NUL", "zelvo_rd_set_password", {"password": "abcdefgh\u0000--install-service"},
             ["err", "bad password"]),
            ("start", "zelvo_rd_start", {}, ["ok", None]),
        ]
        got, output = self.run_page([(c[1], c[2]) for c in table], "granted")
        for (what, _command, _args, want), answer in zip(table, got):
            with self.subTest(what=what):
                self.assertEqual(answer, want)

        harness.wait_until(lambda: os.path.exists(self.started), timeout=10, what="the started engine")
        self.assertEqual(recorded(self.engine_calls), [
            ["--zelvo-info"], ["--zelvo-new-password"], ["--password", PASSWORD], ["--password", EIGHT_LETTERS],
            ["--install-service"]])
        self.assertEqual(recorded(self.pkexec_calls), [
            [self.engine, "--password", PASSWORD], [self.engine, "--password", EIGHT_LETTERS],
            [self.engine, "--install-service"]])
        self.assertFalse([line for line in output if PASSWORD in line or EIGHT_LETTERS in line],
                         "a password reached a log")

    def test_declined_elevation_and_no_engine(self):
        self.install_engine()
        open(self.decline, "w").close()
        got, _ = self.run_page([("zelvo_rd_set_password", {"password": PASSWORD}), ("zelvo_rd_start", {})],
                               "declined")
        self.assertEqual(got, [["err", "elevation dismissed"], ["err", "elevation dismissed"]])
        self.assertEqual(recorded(self.engine_calls), [])

        os.remove(self.engine)
        got, _ = self.run_page([("zelvo_rd_info", {}), ("zelvo_rd_start", {})], "no-engine")
        self.assertEqual(got, [["ok", {"installed": False}], ["err", "engine not installed"]])


def q(path):
    return "'" + path + "'"


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
