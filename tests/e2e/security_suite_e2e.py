"""The security suite through the real shell: every one of its 23 commands
from the panel page, answered in the security-suite build and refused by the
access check in the games build. The firewall commands reach the real nft in
the sandbox's own network namespace; the page shows each answer on screen.

usage (inside tests/e2e/sandbox.sh): security_suite_e2e.py PATH/TO/zelvo-security-suite PATH/TO/zelvo-games
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

import harness
import shell_e2e as se

SUITE = None
GAMES = None

# The anti-virus test file, scrambled (each byte XOR 0x5A) so that no file of
# ours looks like it to a scanner.
_SCRAMBLED = bytes.fromhex(
    "026f157b0a7f1a1b0a016e060a00026f6e720a04736d1919736d277e1f13191b0877090e1b141e1b081e771b140e130c13080f"
    "09770e1f090e771c13161f7b7e12711270")
SIGNATURE = bytes(b ^ 0x5A for b in _SCRAMBLED)

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>security suite</title>
<style>body{font:13px sans-serif;margin:12px}td{border-bottom:1px solid #ccc;padding:2px 6px;vertical-align:top}
td.err{color:#a00}td.ok{color:#060}</style></head>
<body><h1>security suite: %(build)s</h1><table id="t"></table>
<script>
var CALLS = %(calls)s;
async function run() {
  var out = [], table = document.getElementById("t");
  var core = window.__ZELVO_SHELL__ && window.__ZELVO_SHELL__.core;
  for (var i = 0; i < CALLS.length; i++) {
    var row = table.insertRow(), answer;
    try {
      var value = await core.invoke(CALLS[i][0], CALLS[i][1]);
      answer = ["ok", value === undefined ? null : value];
    } catch (e) {
      answer = ["err", String(e && e.message !== undefined ? e.message : e)];
    }
    out.push(answer);
    row.insertCell().textContent = CALLS[i][0];
    var cell = row.insertCell();
    cell.className = answer[0];
    cell.textContent = answer[0] === "ok" ? JSON.stringify(answer[1]).slice(0, 160) : answer[1];
  }
  fetch("/report", {method: "POST", body: JSON.stringify({href: location.href, calls: out})});
}
window.addEventListener("load", function () { setTimeout(run, 200); });
</script></body></html>
"""


def tree():
    """A small tree with the test file, a FIFO and a link cycle."""
    root = tempfile.mkdtemp(prefix="suite-", dir=os.environ.get("ZELVO_SANDBOX_RUN"))
    os.makedirs(os.path.join(root, "sub"))
    with open(os.path.join(root, "eicar.com"), "wb") as f:
        f.write(SIGNATURE)
    with open(os.path.join(root, "readme.txt"), "w") as f:
        f.write("nothing here\n")
    with open(os.path.join(root, "sub", "big.bin"), "wb") as f:
        f.write(b"a" * ((1 << 20) - 30) + SIGNATURE + b"b" * 1000)
    os.mkfifo(os.path.join(root, "pipe"))
    os.symlink(root, os.path.join(root, "sub", "back"))
    return root


def calls(root):
    """(command, args, check): check takes the answer pair and says what is wrong, or None."""
    def ok(want):
        return lambda got: None if got == ["ok", want] else "want %r" % (want,)

    def err(text):
        return lambda got: None if got == ["err", text] else "want error %r" % text

    eicar = os.path.join(root, "eicar.com")

    def rules(got):
        names = [r["name"] for r in got[1]["rules"]] if got[0] == "ok" else None
        return None if got[0] == "ok" and got[1]["engine"] == "nft" and names == ["zelvo e2e web"] else "rules"

    def connections(got):
        if got[0] != "ok" or got[1]["engine"] != "proc":
            return "engine"
        want = {"local": "127.0.0.1:%d" % OWN[1], "remote": "127.0.0.1:%d" % OWN[0], "pid": str(os.getpid())}
        return None if want in got[1]["connections"] else "no row %r" % want

    return [
        ("status", {}, ok({"quarantine_count": 0, "rt_dirs": [], "rt_on": False, "shield": []})),
        ("shield_add", {"folder": "/home/user/Documents"}, ok({"folders": ["/home/user/Documents"]})),
        ("shield_add", {"folder": "/home/user/Documents"}, ok({"folders": ["/home/user/Documents"]})),
        ("shield_folders", {}, ok({"folders": ["/home/user/Documents"]})),
        ("shield_remove", {"folder": "/elsewhere"}, ok({"folders": ["/home/user/Documents"]})),
        ("rt_protect", {"on": True}, ok({"dirs": [], "on": True})),
        ("av_scan", {"mode": "custom", "path": root}, None),  # listing order: checked in the test
        ("av_scan", {"mode": "Quick"}, err("unknown scan mode")),
        ("usb_scan", {"path": root}, None),
        ("download_check", {"path": eicar}, ok({"infected": True, "path": eicar, "signature": "EICAR-Test-File"})),
        ("av_quarantine", {"path": eicar}, ok({"original": eicar, "quarantined": "eicar.com", "size": 68})),
        ("av_quarantine_list", {}, ok({"items": [{"name": "eicar.com", "original": eicar, "size": 68}]})),
        ("av_quarantine_restore", {"name": "eicar.com"}, ok({"restored": "eicar.com", "to": eicar})),
        ("av_quarantine_delete", {"name": "eicar.com"}, err("not quarantined")),
        ("fw_set_rule", {"name": "zelvo e2e web", "action": "allow", "port": 443},
         ok({"action": "allow", "engine": "nft", "set": "zelvo e2e web"})),
        ("fw_set_rule", {"name": "bad\"name", "action": "allow"}, err("invalid rule name")),
        ("fw_set_rule", {"name": "all", "action": "block"}, err("invalid rule name")),
        ("fw_rules", {}, rules),
        ("net_inspect", {}, connections),
        ("av_update", {}, ok({"message": "signatures updated", "mirror": "https://panel.zelvo.test/clamav",
                              "online": True})),
        ("schedule_add", {"mode": "quick", "time": "03:00"}, ok({"added": {"mode": "quick", "time": "03:00"}})),
        ("schedule", {}, ok({"items": []})),
        ("schedule_remove", {"id": "1"}, ok({"removed": "1"})),
        ("exclusion_add", {"path": "/tmp"}, ok({"added": "/tmp"})),
        ("exclusions", {}, ok({"paths": []})),
        ("exclusion_remove", {"path": "/tmp"}, ok({"removed": "/tmp"})),
        ("history", {}, ok({"events": []})),
        ("status", {}, ok({"quarantine_count": 0, "rt_dirs": [], "rt_on": True, "shield": ["/home/user/Documents"]})),
    ]


OWN = None  # (server port, client port) of this test's own connection

SUITE_COMMANDS = {
    "status", "shield_folders", "shield_add", "shield_remove", "rt_protect", "av_scan", "usb_scan",
    "download_check", "av_quarantine", "av_quarantine_restore", "av_quarantine_delete", "av_quarantine_list",
    "fw_set_rule", "fw_rules", "net_inspect", "av_update", "schedule", "schedule_add", "schedule_remove",
    "exclusions", "exclusion_add", "exclusion_remove", "history",
}


def run_page(build, binary, table):
    ctl = harness.Control()
    ctl.reset()
    listed = json.dumps([[c[0], c[1]] for c in table])
    se.prepare(ctl, PAGE % {"build": build, "calls": listed}, build=build)
    ctl.set_route("GET", "/clamav", status=200, body="mirror")
    with harness.Program([binary]) as app:
        report = se.reports(ctl, timeout=60)[0]
        harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
        harness.wait_until(lambda: not se.splash_windows(app.pid), timeout=30, what="the splash to close")
        harness.screenshot("security-suite-" + build)
    return report


class SecuritySuite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global OWN
        cls.listener = socket.socket()
        cls.listener.bind(("127.0.0.1", 0))
        cls.listener.listen(1)
        cls.client = socket.create_connection(cls.listener.getsockname())
        cls.server, _ = cls.listener.accept()
        OWN = (cls.listener.getsockname()[1], cls.client.getsockname()[1])

    @classmethod
    def tearDownClass(cls):
        for s in (cls.server, cls.client, cls.listener):
            s.close()

    def test_the_suite_build_answers_every_command(self):
        root = tree()
        table = calls(root)
        self.assertEqual({c[0] for c in table}, SUITE_COMMANDS)
        report = run_page("security-suite", SUITE, table)
        self.assertEqual(report["href"], se.panel_start("security-suite"))
        got = report["calls"]
        self.assertEqual(len(got), len(table))
        for (command, args, check), answered in zip(table, got):
            with self.subTest(command=command, args=args):
                if command == "av_scan" and args.get("mode") == "custom":
                    self.assertEqual(answered[0], "ok", answered)
                    value = answered[1]
                    # eicar.com, readme.txt, pipe, sub/big.bin; the link back is not walked
                    self.assertEqual((value["scanned"], value["infected"], value["root"]), (4, 2, root))
                    self.assertEqual(sorted(h["path"] for h in value["files"]),
                                     sorted([os.path.join(root, "eicar.com"), os.path.join(root, "sub", "big.bin")]))
                elif command == "usb_scan":
                    self.assertEqual(answered[0], "ok", answered)
                    self.assertEqual(answered[1]["scanned"], 4)  # eicar.com, readme.txt, pipe, sub
                    self.assertEqual(answered[1]["infected"],
                                     [{"path": os.path.join(root, "eicar.com"), "signature": "EICAR-Test-File"}])
                else:
                    self.assertIsNone(check(answered), answered)
        # The rule is in the kernel's table of this namespace, as a comment with its verdict.
        listed = json.loads(subprocess.run(["nft", "-j", "list", "table", "inet", "zelvo"], check=True,
                                           capture_output=True, text=True).stdout)
        rules = [i["rule"] for i in listed["nftables"] if "rule" in i]
        self.assertEqual([(r["comment"], r["expr"]) for r in rules], [("zelvo e2e web", [{"accept": None}])])
        with open(os.path.join(root, "eicar.com"), "rb") as f:
            self.assertEqual(f.read(), SIGNATURE)  # restored whole

    def test_the_games_build_refuses_every_command_at_the_access_check(self):
        table = [(c, {}) for c in sorted(SUITE_COMMANDS)]
        report = run_page("games", GAMES, table)
        self.assertEqual(report["calls"], [["err", "Command %s not allowed by ACL" % c] for c, _ in table])


if __name__ == "__main__":
    SUITE = sys.argv.pop(1)
    GAMES = sys.argv.pop(1)
    unittest.main(verbosity=2)
