"""The file-manager build in the sandbox: its panel page runs every file
command on a real folder tree through the real bridge, access check and
dispatcher, and the tree, the user's trash and the opener show what happened.

usage (inside tests/e2e/sandbox.sh): file_manager_e2e.py PATH/TO/zelvo-file-manager
"""

import base64
import json
import os
import shutil
import struct
import sys
import threading
import time
import unittest
import urllib.parse
import zlib

import harness
import shell_e2e as se

BUILD = "file-manager"
SHELL = None
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPgPAAEDAQCzE7xjAAAAAElFTkSuQmCC")


def solid_png(width, height, rgb):
    """A PNG of one colour, big enough to see in a screenshot."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# A small file-manager panel: it closes the splash, lists a folder and shows a
# preview with what the bridge answered, then reports the answers.
BROWSER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>files</title>
<style>body{font:16px sans-serif;background:#fff;margin:16px} td,th{padding:4px 12px;text-align:left}
tr.dir td:first-child{font-weight:bold} #preview{width:96px;height:96px;border:1px solid #888}</style></head>
<body><h1 id="where">files</h1><table id="list"><tr><th>name</th><th>kind</th><th>size</th><th>ext</th></tr></table>
<p>preview of dot.png:</p><img id="preview" alt="no preview"><pre id="text"></pre>
<script>
var FOLDER = %(folder)s, IMAGE = %(image)s, NOTE = %(note)s;
async function show() {
  var core = window.__ZELVO_SHELL__.core, out = [];
  async function call(name, args) {
    try { var v = await core.invoke(name, args); out.push(["ok", v]); return v; }
    catch (e) { out.push(["err", String(e)]); return null; }
  }
  await call("zelvo_app_ready", {});
  var listing = await call("fm_list", {path: FOLDER});
  document.getElementById("where").textContent = listing ? listing.path : "listing failed";
  (listing ? listing.entries : []).forEach(function (e) {
    var row = document.getElementById("list").insertRow();
    row.className = e.dir ? "dir" : "file";
    [e.name, e.dir ? "folder" : (e.link ? "link" : "file"), e.dir ? "" : e.size + " B", e.ext].forEach(
      function (text) { row.insertCell().textContent = text; });
  });
  var media = await call("fm_preview", {path: IMAGE});
  if (media && media.kind === "media")
    document.getElementById("preview").src = "data:" + media.mime + ";base64," + media.data;
  var text = await call("fm_preview", {path: NOTE});
  if (text) document.getElementById("text").textContent = text.text;
  document.title = "shown";
  fetch("/report", {method: "POST", body: JSON.stringify({href: location.href, calls: out})});
}
window.addEventListener("load", function () { setTimeout(show, 200); });
</script></body></html>
"""


def write(path, content=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FileManagerBuild(unittest.TestCase):
    def setUp(self):
        self.home = os.environ["HOME"]
        self.tree = os.path.join(self.home, "fm-tree-" + self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.tree, ignore_errors=True)
        os.makedirs(self.tree)
        self.ctl = harness.Control()
        self.ctl.reset()

    def at(self, *names):
        return os.path.join(self.tree, *names)

    def run_page(self, calls=(), calls_js=None, extra_env=None, cwd=None):
        se.prepare(self.ctl, se.page(calls=calls, calls_js=calls_js), build=BUILD)
        with harness.Program([SHELL], extra_env=extra_env, cwd=cwd):
            report = se.reports(self.ctl, timeout=90)[0]
        self.assertEqual(report["href"], se.panel_start(BUILD))
        return report["calls"]

    def test_each_command_on_a_real_tree(self):
        write(self.at("docs", "b.txt"), "bb")
        write(self.at("docs", "a.txt"), "a")
        os.makedirs(self.at("docs", "B"))
        os.makedirs(self.at("docs", "A"))
        write(self.at("notes.txt"), "hello")
        write(self.at("photos", "dot.PNG"), PNG)
        os.symlink(self.at("photos"), self.at("docs", "A", "pics"))
        bin_dir = self.at("bin")
        opened = self.at("opened.log")
        write(os.path.join(bin_dir, "xdg-open"), '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' % opened)
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)

        d = self.at("docs")
        table = [
            ("roots", "fm_roots", {}, None),
            ("listing", "fm_list", {"path": d}, None),
            ("rename", "fm_rename", {"path": self.at("docs", "a.txt"), "name": "c.txt"},
             ["ok", {"path": self.at("docs", "c.txt")}]),
            ("rename onto a taken name", "fm_rename", {"path": self.at("docs", "c.txt"), "name": "b.txt"},
             ["err", "a file with this name already exists"]),
            ("rename to a bad name", "fm_rename", {"path": self.at("docs", "c.txt"), "name": "x:y"},
             ["err", "invalid name"]),
            ("new file", "fm_new_file", {"path": self.at("docs", "new.txt")}, ["ok", {"path": self.at("docs", "new.txt")}]),
            ("new file again", "fm_new_file", {"path": self.at("docs", "new.txt")},
             ["ok", {"path": self.at("docs", "new (2).txt")}]),
            ("folder with parents", "fm_mkdir", {"path": self.at("made", "x")}, ["ok", {"path": self.at("made", "x")}]),
            ("copy beside itself", "fm_copy", {"sources": [d], "dest": self.tree}, ["ok", {"done": 1}]),
            ("copy into itself", "fm_copy", {"sources": [d], "dest": self.at("docs", "B")},
             ["err", "cannot copy a folder into itself"]),
            ("move", "fm_move", {"sources": [self.at("docs (2)", "b.txt")], "dest": self.at("made")},
             ["ok", {"done": 1}]),
            ("move stops at a bad source", "fm_move", {"sources": [self.at("docs (2)", "c.txt"), "/"],
                                                       "dest": self.at("made")}, ["err", "bad source"]),
            ("move into itself", "fm_move", {"sources": [d], "dest": d}, ["err", "cannot move a folder into itself"]),
            ("trash", "fm_trash", {"paths": [self.at("docs", "new.txt"), self.at("docs", "new (2).txt")]},
             ["ok", {"done": 2}]),
            ("trash of a missing parent", "fm_trash", {"paths": [self.at("gone", "x")]}, None),
            ("open", "fm_open", {"path": "-dash.txt"}, ["ok", None]),
            ("search", "fm_search", {"root": self.tree, "query": "TXT"}, None),
            ("properties", "fm_props", {"path": self.at("made")}, None),
            ("text preview", "fm_preview", {"path": self.at("notes.txt")},
             ["ok", {"kind": "text", "text": "hello", "truncated": False}]),
            ("media preview", "fm_preview", {"path": self.at("photos", "dot.PNG")},
             ["ok", {"data": base64.b64encode(PNG).decode(), "kind": "media", "mime": "image/png"}]),
        ]
        got = self.run_page(calls=[(c[1], c[2]) for c in table], cwd=self.tree,
                            extra_env={"PATH": bin_dir + ":" + os.environ["PATH"]})
        self.assertEqual(len(got), len(table))
        answers = {}
        for (what, command, _args, want), answer in zip(table, got):
            answers[what] = answer
            if want is not None:
                with self.subTest(what=what, command=command):
                    self.assertEqual(answer, want)

        roots = answers["roots"]
        self.assertEqual(roots[0], "ok")
        self.assertEqual(roots[1]["places"][0], {"id": "home", "path": self.home})
        self.assertEqual(roots[1]["sep"], "/")
        self.assertEqual(roots[1]["drives"][0], {"name": "/", "path": "/"})

        listing = answers["listing"][1]
        self.assertEqual(listing["parent"], self.tree)
        self.assertEqual([e["name"] for e in listing["entries"]], ["A", "B", "a.txt", "b.txt"])
        self.assertEqual(sorted(listing["entries"][2]), ["created", "dir", "ext", "hidden", "link", "modified",
                                                         "name", "path", "readonly", "size"])

        # What the commands left on disk.
        self.assertEqual(read(self.at("made", "b.txt")), b"bb")
        self.assertEqual(read(self.at("made", "c.txt")), b"a")  # moved before the move met "/"
        self.assertFalse(os.path.exists(self.at("docs (2)", "c.txt")))
        pics = self.at("docs (2)", "A", "pics")
        self.assertTrue(os.path.isdir(pics) and not os.path.islink(pics))  # the link copied as a folder
        self.assertEqual(read(os.path.join(pics, "dot.PNG")), PNG)
        self.assertFalse(os.path.exists(self.at("docs", "new.txt")))

        # The trash is the user's freedesktop trash, each item with its info file.
        trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash")
        for name in ("new.txt", "new (2).txt"):
            self.assertTrue(os.path.isfile(os.path.join(trash, "files", name)), name)
            info = read(os.path.join(trash, "info", name + ".trashinfo")).decode()
            paths = [urllib.parse.unquote(line[5:]) for line in info.splitlines() if line.startswith("Path=")]
            self.assertEqual(paths, [self.at("docs", name)])
        failed = answers["trash of a missing parent"]
        self.assertEqual(failed[0], "err")
        self.assertTrue(failed[1].startswith("Error during a `trash` operation: "), failed[1])

        # The opener got one absolute path, so "-dash.txt" never read as an option.
        harness.wait_until(lambda: os.path.exists(opened), timeout=15, what="the opener's run")
        self.assertEqual(read(opened).decode(), self.at("-dash.txt") + "\n")

        found = answers["search"][1]
        self.assertTrue(found["complete"])
        self.assertEqual(sorted(os.path.relpath(e["path"], self.tree) for e in found["entries"]),
                         sorted(["notes.txt", "docs/b.txt", "docs/c.txt", "docs (2)/new.txt", "docs (2)/new (2).txt",
                                 "made/b.txt", "made/c.txt"]))
        self.assertEqual(answers["properties"][1]["contains"], {"bytes": 3, "dirs": 1, "files": 2})

    def test_the_panel_shows_a_listing_and_a_preview(self):
        write(self.at("docs", "b.txt"), "bb")
        write(self.at("docs", "a.txt"), "a")
        os.makedirs(self.at("docs", "Zeta"))
        os.makedirs(self.at("docs", "alpha"))
        write(self.at("docs", "notes.md"), "# shown as text\n")
        green = solid_png(96, 96, (0, 160, 60))
        write(self.at("docs", "dot.png"), green)
        html = BROWSER_PAGE % {"folder": json.dumps(self.at("docs")), "image": json.dumps(self.at("docs", "dot.png")),
                               "note": json.dumps(self.at("docs", "notes.md"))}
        se.prepare(self.ctl, html, build=BUILD)
        with harness.Program([SHELL]) as app:
            report = se.reports(self.ctl, timeout=90)[0]
            harness.wait_until(lambda: se.main_windows(app.pid) and not se.splash_windows(app.pid), timeout=30,
                               what="the main window without the splash")
            time.sleep(0.5)
            shot = harness.screenshot("file-manager-panel")
        calls = report["calls"]
        self.assertEqual(calls[0], ["ok", None])
        listing = calls[1]
        self.assertEqual(listing[0], "ok", listing)
        self.assertEqual([e["name"] for e in listing[1]["entries"]],
                         ["alpha", "Zeta", "a.txt", "b.txt", "dot.png", "notes.md"])
        self.assertEqual(calls[2], ["ok", {"data": base64.b64encode(green).decode(), "kind": "media",
                                           "mime": "image/png"}])
        self.assertEqual(calls[3], ["ok", {"kind": "text", "text": "# shown as text\n", "truncated": False}])
        # The page drew the preview it was sent: green where the image sits.
        green_share = harness.run(["convert", shot, "-fill", "black", "+opaque", "rgb(0,160,60)", "-fill", "white",
                                   "-opaque", "rgb(0,160,60)", "-colorspace", "gray", "-format", "%[fx:mean]",
                                   "info:"]).stdout
        # 96 x 96 of 1280 x 800 is 0.009.
        self.assertGreater(float(green_share), 0.006, "no green preview on the screen")

    def test_a_file_that_appears_at_the_free_name_is_kept(self):
        rounds = 120
        race = self.at("race")
        os.makedirs(race)
        target = os.path.join(race, "f.txt")
        calls_js = "Array.from({length: %d}, function () { return ['fm_new_file', {path: %s}]; })" % (
            rounds, json.dumps(target))
        theirs = []
        stop = threading.Event()

        def rival():
            # Start once the page does, then take numbered names as they come.
            while not os.path.exists(target) and not stop.is_set():
                time.sleep(0.001)
            for n in range(2, 2 * rounds):
                if stop.is_set():
                    break
                path = os.path.join(race, "f (%d).txt" % n)
                try:
                    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                except FileExistsError:
                    continue
                os.write(fd, b"theirs")
                os.close(fd)
                theirs.append(path)
                time.sleep(0.002)

        thread = threading.Thread(target=rival, daemon=True)
        thread.start()
        try:
            got = self.run_page(calls_js=calls_js)
        finally:
            stop.set()
            thread.join(10)
        self.assertEqual(len(got), rounds)
        ours = []
        for answer in got:
            self.assertEqual(answer[0], "ok", answer)
            ours.append(answer[1]["path"])
        self.assertEqual(len(set(ours)), rounds)
        self.assertFalse(set(ours) & set(theirs))
        for path in ours:
            self.assertEqual(read(path), b"", path)
        for path in theirs:
            self.assertEqual(read(path), b"theirs", path)
        self.assertGreater(len(theirs), 0)


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
