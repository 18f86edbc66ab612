"""Who the bridge takes a caller for, in the real shell of one build: a
sandboxed frame and a CSP-sandboxed main document on the panel host are
opaque and refused every command; srcdoc and about:blank frames the panel
makes carry the panel's origin; under a foreign main document a panel frame
gets its own events and the foreign document none, and the game commands
refuse because the window is not on the panel.

usage (inside tests/e2e/sandbox.sh): caller_identity_e2e.py BUILD PATH/TO/zelvo-BUILD
"""

import json
import os
import sys
import unittest

import harness
import shell_e2e as se

BUILD = None
SHELL = None
PANEL = "https://panel.zelvo.test"
FOREIGN = "https://evil.example.test"
MARKER = os.path.join(os.environ.get("HOME", "/tmp"), "opaque-caller-ran")


def config(build):
    """The build's panel-only command and the calls an opaque document tries."""
    if build == "terminal":
        first = ["pty_shells", {}]
        calls = [first, ["pty_spawn", {"shell": "/bin/sh"}],
                 ["pty_write", {"id": 1, "data": "touch '%s'\n" % MARKER}]]
    elif build == "file-manager":
        first = ["fm_roots", {}]
        calls = [first, ["fm_mkdir", {"path": MARKER}]]
    else:
        first = ["zelvo_game_status", {}]
        calls = [first, ["tts_available", {}], ["zelvo_gate_open", {}]]
    path = se.panel_path(build)
    return {"build": build, "first": first, "calls": calls, "probe": PANEL + path + "/probe",
            "csp": PANEL + path + "/csp", "foreign": FOREIGN + path + "/foreign"}


COMMON = """
var C = %(config)s;
var shell = window.__ZELVO_SHELL__;
function post(tag, data) {
  return fetch("%(panel)s/report", {method: "POST", mode: "no-cors", body: JSON.stringify({tag: tag, data: data})});
}
function text(e) { return String(e && e.message !== undefined ? e.message : e); }
async function settle(p) { try { var v = await p; return ["ok", v === undefined ? null : v]; } catch (e) { return ["err", text(e)]; } }
// Straight to the native send, past the page API.
function raw(send, name, args) {
  return new Promise(function (resolve) {
    try {
      send(JSON.stringify({id: 1, cmd: name, args: args}), function (t) {
        var r = JSON.parse(t); resolve(r.ok ? ["ok", r.value] : ["err", r.error]);
      });
    } catch (e) { resolve(["threw", text(e)]); }
  });
}
function message(tag) {
  return new Promise(function (resolve) {
    window.addEventListener("message", function (e) { if (e.data && e.data.tag === tag) resolve(e.data); });
  });
}
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
"""

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title></head>
<body style="background:#203040;color:#fff"><h1>%(title)s</h1>
<script>%(common)s</script>
<script>%(script)s</script></body></html>
"""

# The panel itself: a sandboxed frame, a srcdoc frame and an about:blank frame,
# then on to the CSP-sandboxed document.
PANEL_SCRIPT = """
var SRCDOC = "<script>(async function () {" +
  "var out = {api: typeof window.__ZELVO_SHELL__, origin: self.origin};" +
  "var C = parent.C;" +
  "try { out.call = [\\"ok\\", await window.__ZELVO_SHELL__.core.invoke(C.first[0], C.first[1])]; }" +
  "catch (e) { out.call = [\\"err\\", String(e)]; }" +
  "parent.postMessage({tag: \\"srcdoc\\", out: out}, \\"*\\");" +
  "})();<\\/script>";
async function run() {
  var sandboxed = document.createElement("iframe");
  sandboxed.setAttribute("sandbox", "allow-scripts");
  sandboxed.src = C.probe + "?mode=refused&tag=sandboxed-frame";
  var sandboxedDone = message("sandboxed-frame");
  document.body.appendChild(sandboxed);
  await sandboxedDone;

  var srcdoc = document.createElement("iframe");
  var srcdocDone = message("srcdoc");
  srcdoc.srcdoc = SRCDOC;
  document.body.appendChild(srcdoc);
  var fromSrcdoc = (await srcdocDone).out;

  var blank = document.createElement("iframe");
  document.body.appendChild(blank);
  var w = blank.contentWindow;
  var fromBlank = {api: typeof w.__ZELVO_SHELL__, origin: w.origin};
  fromBlank.call = w.__ZELVO_SHELL__ ? await settle(w.__ZELVO_SHELL__.core.invoke(C.first[0], C.first[1]))
                                     : await raw(w.__zelvoBridgeSend, C.first[0], C.first[1]);
  await post("panel", {srcdoc: fromSrcdoc, blank: fromBlank, own: await settle(shell.core.invoke(C.first[0], C.first[1]))});
  location.assign(C.csp + "?mode=refused&tag=csp-main&next=" + encodeURIComponent(C.foreign));
}
window.addEventListener("load", function () { setTimeout(run, 300); });
"""

# A document that may be opaque: tries every call, reports, then goes on.
PROBE_SCRIPT = """
var q = new URLSearchParams(location.search);
async function refused() {
  var out = {origin: self.origin, api: typeof shell, calls: []};
  for (var i = 0; i < C.calls.length; i++)
    out.calls.push(shell ? await settle(shell.core.invoke(C.calls[i][0], C.calls[i][1])) : ["no api", null]);
  out.raw = await raw(window.__zelvoBridgeSend, C.first[0], C.first[1]);
  await post(q.get("tag"), out);
  if (q.get("next")) location.assign(q.get("next"));
  else parent.postMessage({tag: q.get("tag")}, "*");
}
// Under a foreign main document: its own events, and the game policy.
async function framed() {
  var out = {origin: self.origin, own: await settle(shell.core.invoke(C.first[0], C.first[1]))};
  if (C.build === "terminal") {
    var data = "";
    out.listen = await settle(shell.event.listen("pty-data", function (e) { data += e.payload.data; }));
    out.spawn = await settle(shell.core.invoke("pty_spawn", {shell: "/bin/sh"}));
    out.write = await settle(shell.core.invoke("pty_write", {id: out.spawn[1] && out.spawn[1].id, data: "echo caller-$((6*7))\\n"}));
    for (var i = 0; i < 100 && data.indexOf("caller-42") < 0; i++) await sleep(100);
    out.output = data.indexOf("caller-42") >= 0;
    await settle(shell.core.invoke("pty_kill", {id: out.spawn[1] && out.spawn[1].id}));
  }
  if (C.build === "games") out.game = await settle(shell.core.invoke("zelvo_game_status", {}));
  await post("panel-frame", out);
  parent.postMessage({tag: "framed"}, "*");
}
window.addEventListener("load", function () { setTimeout(q.get("mode") === "refused" ? refused : framed, 200); });
"""

# The foreign main document: keeps asking to listen (each refused), so a
# handler of its own nearly always stands while its refusal is on the way,
# and frames a panel document.
FOREIGN_SCRIPT = """
var got = 0, refusal = null;
var asking = setInterval(function () {
  for (var i = 0; i < 20; i++)
    shell.event.listen("pty-data", function () { got++; }).catch(function (e) { if (!refusal) refusal = text(e); });
}, 2);
async function run() {
  var frame = document.createElement("iframe");
  var done = message("framed");
  frame.src = C.probe + "?mode=framed";
  document.body.appendChild(frame);
  await done;
  await sleep(1000);
  clearInterval(asking);
  await post("foreign-main", {origin: self.origin, events: got, listen: refusal,
                              own: await settle(shell.core.invoke(C.first[0], C.first[1]))});
}
window.addEventListener("load", function () { setTimeout(run, 200); });
"""


def page(title, script, build):
    common = COMMON % {"config": json.dumps(config(build)), "panel": PANEL}
    return PAGE % {"title": title, "common": common, "script": script}


def refused(command):
    return ["err", "Command %s not allowed by ACL" % command]


class CallerIdentity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ctl = harness.Control()
        ctl.reset()
        path = se.panel_path(BUILD)
        se.prepare(ctl, page("panel", PANEL_SCRIPT, BUILD), build=BUILD)
        se.serve(ctl, path + "/probe", page("probe", PROBE_SCRIPT, BUILD))
        ctl.set_route("GET", path + "/csp", body=page("sandboxed", PROBE_SCRIPT, BUILD),
                      headers=dict(se.HTML, **{"Content-Security-Policy": "sandbox allow-scripts"}))
        ctl.set_route("GET", path + "/foreign", body=page("foreign", FOREIGN_SCRIPT, BUILD), headers=se.HTML,
                      host="evil.example.test")
        with harness.Program([SHELL]) as app:
            got = se.reports(ctl, count=5, timeout=120)
            harness.screenshot("caller-identity-" + BUILD)
            cls.alive = app.proc.poll() is None
        cls.reports = {r["tag"]: r["data"] for r in got}

    def test_opaque_documents_are_refused_every_command(self):
        self.assertTrue(self.alive, "the shell ended")
        calls = config(BUILD)["calls"]
        for tag in ("sandboxed-frame", "csp-main"):
            with self.subTest(tag):
                got = self.reports[tag]
                self.assertEqual(got["origin"], "null")
                self.assertEqual(got["calls"], [refused(c[0]) for c in calls])
                self.assertEqual(got["raw"], refused(calls[0][0]))
        self.assertFalse(os.path.exists(MARKER), "a refused call ran")

    def test_srcdoc_and_blank_frames_are_the_panel(self):
        got = self.reports["panel"]
        self.assertEqual(got["own"][0], "ok", got["own"])
        for frame in ("srcdoc", "blank"):
            with self.subTest(frame):
                self.assertEqual(got[frame]["origin"], PANEL)
                self.assertEqual(got[frame]["call"][0], "ok", got[frame])

    def test_a_panel_frame_under_a_foreign_page_gets_its_own_events_only(self):
        frame, foreign = self.reports["panel-frame"], self.reports["foreign-main"]
        self.assertEqual(frame["origin"], PANEL)
        self.assertEqual(foreign["origin"], FOREIGN)
        self.assertEqual(foreign["own"], refused(config(BUILD)["first"][0]))
        self.assertEqual(foreign["listen"], "Command core:event|listen not allowed by ACL")
        self.assertEqual(foreign["events"], 0)
        if BUILD == "terminal":
            self.assertEqual(frame["listen"][0], "ok")
            self.assertEqual(frame["spawn"][0], "ok")
            self.assertTrue(frame["output"], frame)
            # Session 1: none of the refused spawns made one before it.
            self.assertEqual(frame["spawn"][1]["id"], 1)

    def test_game_commands_read_the_window_not_the_frame(self):
        if BUILD != "games":
            self.skipTest("the game commands are the games build's")
        not_allowed = {"code": "not-allowed", "message": "game client: this page may not call it"}
        self.assertEqual(self.reports["panel-frame"]["game"], ["err", json.dumps(not_allowed, separators=(",", ":"))])


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
