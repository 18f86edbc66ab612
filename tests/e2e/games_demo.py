#!/usr/bin/python3
"""The demo game for the games page: writes a small fake game and its manifest
under the sandbox's downloads folder (ZELVO_DOWNLOADS_DIR, or the folder given).

Run alone inside the sandbox (with ZELVO_SANDBOX_PAGES=tests/e2e/pages/games-demo),
it also has the platform server answer the wall as signed in, and prints the
page address to start the shell on.
"""
import json
import os
import sys

from harness import blob, sha

FOLDER = "games-demo"
# The manifest must come from the panel's own host; /downloads/ is served on every host.
MANIFEST_URL = "https://panel.zelvo.test/downloads/%s/manifest.json" % FOLDER
KIB = 1024
MIB = 1024 * KIB

GAME_EXE = b"#!/bin/sh\necho 'demo game started' \"$@\"\nsleep 5\n"


def game(executable=GAME_EXE):
    """pack -> {path: [parts]}; one part is a file given by its own url."""
    return {
        "base": {
            "bin/game.exe": [executable],
            "data/empty.bin": [b""],
            "data/world.pak": [blob(MIB, "world1"), blob(MIB, "world2"), blob(MIB // 2, "world3")],
        },
        "hd": {
            "data/hd.pak": [blob(2 * MIB, "hd")],
        },
    }


def contents(executable=GAME_EXE):
    """{path: whole file} over every pack."""
    return {path: b"".join(parts) for files in game(executable).values() for path, parts in files.items()}


def publish(downloads, executable=GAME_EXE):
    """Writes the parts and manifest.json; answers the manifest's address.
    `executable` is the bytes of bin/game.exe (the demo's is a built program
    that opens a window)."""
    root = os.path.join(downloads, FOLDER)
    os.makedirs(root, exist_ok=True)

    def put(name, data):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)

    packs = {}
    for pack, files in game(executable).items():
        entries = []
        for path, parts in files.items():
            whole = b"".join(parts)
            entry = {"path": path, "size": len(whole), "sha256": sha(whole)}
            stem = path.replace("/", "_")
            if len(parts) == 1:
                put(stem, whole)
                entry["url"] = stem
            else:
                entry["parts"] = []
                for i, data in enumerate(parts):
                    name = "%s.%03d" % (stem, i + 1)
                    put(name, data)
                    entry["parts"].append({"url": name, "size": len(data), "sha256": sha(data)})
            entries.append(entry)
        packs[pack] = {"files": entries}
    packs["hd"]["requires"] = ["base"]
    manifest = {"schema": 1, "product": "zelvo-battle", "version": "0.1.0-demo",
                "executable": {"windows": "bin/game.exe"}, "packs": packs}
    put("manifest.json", json.dumps(manifest, indent=1).encode())
    return MANIFEST_URL


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ZELVO_DOWNLOADS_DIR")
    if not target:
        sys.exit("usage: games_demo.py DOWNLOADS_DIR (or set ZELVO_DOWNLOADS_DIR)")
    manifest = publish(target)
    if os.environ.get("ZELVO_CONTROL_URL"):
        import harness
        harness.Control().set_route("GET", "/api/entitlements/me", json={"user": {"id": "demo-user"}})
    print("https://panel.zelvo.test/app/games?manifest=" + manifest)
