"""A fake game installed from the local platform server, then launched."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import sha

LAUNCH_DRIVER = sys.argv.pop(2) if len(sys.argv) > 2 else ""
INSTALL_DRIVER = sys.argv.pop(1) if len(sys.argv) > 1 else ""
BASE = "https://downloads.zelvo.test/downloads/battle/"
TICKET = "e2e.ticket_0123+abc/def=~-"

# Records what it was given under $FAKE_GAME_OUT, then runs until released.
FAKE_GAME = b"""#!/bin/sh
out="$FAKE_GAME_OUT"
pwd > "$out/cwd"
printf '%s' "${ZELVO_SSO_TICKET-<unset>}" > "$out/ticket"
if [ -e "$out/prelaunch-ran" ]; then echo yes > "$out/saw-prelaunch"; fi
printf '%s\\n' "$@" > "$out/args.tmp" && mv "$out/args.tmp" "$out/args"
while [ -d "$out" ] && [ ! -e "$out/release" ]; do sleep 0.05; done
"""


def publish():
    harness.put_download("battle/bin_game.exe", FAKE_GAME)
    manifest = {"schema": 1, "product": "zelvo-battle", "version": "1.0.0",
                "executable": {"windows": "bin/game.exe"},
                "packs": {"base": {"files": [{"path": "bin/game.exe", "size": len(FAKE_GAME),
                                              "sha256": sha(FAKE_GAME), "url": "bin_game.exe"}]}}}
    harness.put_download("battle/manifest.json", json.dumps(manifest).encode())


def read(path):
    with open(path) as f:
        return f.read()


class Launch(unittest.TestCase):
    def setUp(self):
        harness.Control().reset()
        publish()
        run = os.environ.get("ZELVO_SANDBOX_RUN")
        self.root = tempfile.mkdtemp(dir=run)
        self.out = tempfile.mkdtemp(dir=run)
        with harness.Program([INSTALL_DRIVER, BASE + "manifest.json", "base", self.root]) as p:
            self.assertEqual(p.wait(120), 0, p.output()[-3:])
        prelaunch = os.path.join(self.root, "prelaunch")
        with open(prelaunch, "w") as f:
            f.write('#!/bin/sh\nsleep 0.2\ntouch "$FAKE_GAME_OUT/prelaunch-ran"\n')
        os.chmod(prelaunch, 0o755)
        self.driver = harness.Program([LAUNCH_DRIVER], stdin=subprocess.PIPE, extra_env={
            "ZELVO_GAME_DIR": self.root, "FAKE_GAME_OUT": self.out,
            "ZELVO_SSO_TICKET": "the-shell-own-ticket", "ZELVO_GAME_GPU_ADAPTER": " 1 "})
        self.sent = 0

    def tearDown(self):
        open(os.path.join(self.out, "release"), "w").close()
        self.driver.proc.stdin.close()
        self.driver.stop()

    def ask(self, line):
        self.driver.proc.stdin.write((line + "\n").encode())
        self.driver.proc.stdin.flush()
        self.sent += 1
        harness.wait_until(lambda: len(self.driver.output()) >= self.sent, timeout=150, what=line)
        return self.driver.output()[self.sent - 1]

    def status(self):
        return self.ask("status")

    def test_installed_game_runs_once_with_the_ticket_until_it_ends(self):
        self.assertEqual(self.status(), "status 0 0")
        answer = self.ask("launch " + json.dumps({"preset": "low", "ticket": TICKET, "tank": "m1a1",
                                                  "res": "1280 x 720", "sound": False}))
        self.assertRegex(answer, r"^pid \d+$")
        pid = int(answer.split()[1])

        harness.wait_until(lambda: os.path.exists(os.path.join(self.out, "args")), what="the game to start")
        args = read(os.path.join(self.out, "args")).splitlines()
        self.assertEqual(args[0], "/Game/Stream/Maps/L_StreamRange?game=/Script/ZelvoBattle.ZelvoStreamGameMode"
                                  "?mode=hangar?diff=normal?type=realistic?tank=m1a1?gfx=high?vsync=0?lang=fa")
        self.assertEqual(args[1], "-ZelvoPreset=low")
        self.assertTrue(args[2].startswith("-ini:GameUserSettings:[ScalabilityGroups]:sg.ViewDistanceQuality=1,"))
        self.assertEqual(args[3:], ["-graphicsadapter=1", "-windowed", "-ResX=1280", "-ResY=720", "-nosound"])
        self.assertNotIn(TICKET, "\n".join(args))
        self.assertEqual(read(os.path.join(self.out, "ticket")), TICKET)
        self.assertEqual(read(os.path.join(self.out, "cwd")).strip(),
                         os.path.realpath(os.path.join(self.root, "client")))
        self.assertEqual(read(os.path.join(self.out, "saw-prelaunch")), "yes\n")
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            self.assertNotIn(TICKET.encode(), f.read())

        self.assertEqual(self.status(), "status 1 %d" % pid)
        self.assertEqual(self.ask('launch {"preset":"high"}'),
                         "error busy the game is already running (pid %d)" % pid)

        open(os.path.join(self.out, "release"), "w").close()
        harness.wait_until(lambda: self.status() == "status 0 0", timeout=30, what="the slot to empty")

        os.remove(os.path.join(self.out, "release"))
        os.remove(os.path.join(self.out, "args"))
        self.assertRegex(self.ask('launch {"preset":"high"}'), r"^pid \d+$")
        harness.wait_until(lambda: os.path.exists(os.path.join(self.out, "args")), what="the second start")
        self.assertEqual(read(os.path.join(self.out, "ticket")), "<unset>")


if __name__ == "__main__":
    if not INSTALL_DRIVER or not LAUNCH_DRIVER:
        sys.exit("usage: launch_test.py <install_driver> <launch_driver>")
    unittest.main()
