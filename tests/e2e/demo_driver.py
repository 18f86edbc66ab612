"""The demo inside the sandbox: the real shell against the local platform
server, on the demo games page (run with ZELVO_SANDBOX_PAGES set to
pages/games-demo). A small game is published under /downloads/ first; its
bin/game.exe is the demo game program, a window that tells whether it was
started with a sign-in ticket.

Under Xvfb it walks through it all by itself, as a user would, with a
screenshot of each step: the splash, the sign-in wall, the games page, the
install running, paused and resumed, the game installed, the game started.
On a real display it leaves the window to the user until it is closed.

usage (inside tests/e2e/sandbox.sh):
    demo_driver.py xvfb|display PATH/TO/zelvo-games [PATH/TO/demo_game]
"""

import json
import os
import subprocess
import sys
import time

import games_demo
import harness
import shell_e2e as se

EMAIL = "player@zelvo.test"  # the account the platform server seeds
PASSWORD = "zelvo-pass"
LIMIT = 150  # seconds for the whole walk under Xvfb
KIB = 1024
# report=1: the page posts what it sees (progress, answers) to REPORT.
PAGE = "https://panel.zelvo.test/app/games?report=1"
REPORT = "/api/games-demo/report"
GAME_TITLE = r"^Zelvo Battle \(demo\): "
GAME_WITH_TICKET = "Zelvo Battle (demo): started with a ticket"
WALL_BG = (0x0a, 0x10, 0x18)
PAGE_BG = (0x0f, 0x1a, 0x27)
# Centres of the page's buttons, which have fixed sizes (#actions in
# pages/games-demo/app/games/index.html): 100 by 36 pixels, 10 apart, from (53, 101).
BUTTONS = {name: (103 + 110 * i, 119)
           for i, name in enumerate(("install", "pause", "resume", "cancel", "detect", "launch"))}


def near(colour):
    return lambda p: all(abs(a - b) <= 4 for a, b in zip(p, colour))


def looks(window, name, test, unless_splash_of=None):
    """Screenshots the window until its pixel at (20, 300) passes `test`
    (and, with a pid, that process's splash is gone)."""
    def shot():
        if unless_splash_of and se.splash_windows(unless_splash_of):
            return None
        try:
            path = window.screenshot(name)
            return path if test(se.pixel(path, 20, 300)) else None
        except harness.HarnessError:
            return None
    return shot


def slow_down():
    # Slow enough to watch the bar move, and to pause in the middle of a part.
    for i in (1, 2, 3):
        harness.Control().set_fault("/downloads/%s/data_world.pak.%03d" % (games_demo.FOLDER, i), rate=256 * KIB)


def publish(game_program):
    executable = games_demo.GAME_EXE
    if game_program:
        with open(game_program, "rb") as f:
            executable = f.read()
    games_demo.publish(harness.downloads_dir(), executable)


class Walk:
    def __init__(self, shell):
        self.shell = shell
        self.ctl = harness.Control()
        self.deadline = time.monotonic() + LIMIT
        self.shots = []
        self.apps = []

    def start(self):
        app = harness.Program([self.shell, PAGE])
        self.apps.append(app)
        return app

    def left(self):
        return max(0.1, self.deadline - time.monotonic())

    def reports(self):
        out = [json.loads(r["body"]) for r in self.ctl.requests(path=REPORT, method="POST")]
        return sorted(out, key=lambda r: r["n"])

    def wait_report(self, what, predicate, timeout=None):
        def found():
            return next((r for r in self.reports() if predicate(r)), None)
        return harness.wait_until(found, timeout=timeout or self.left(), interval=0.2, what=what)

    def shoot(self, window, name):
        time.sleep(0.4)  # the page paints what it was just told
        self.shots.append(window.screenshot(name))

    def sign_in(self):
        """The splash, the wall, the form sent; answers the main window once it
        shows the games page."""
        app = self.start()
        splash = harness.wait_until(lambda: se.splash_windows(app.pid), timeout=self.left(), what="the splash")[0]
        self.shots.append(harness.wait_until(looks(splash, "1-splash", lambda p: p[2] > p[0] + 40),
                                             timeout=self.left(), what="the splash page"))
        main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=self.left(), what="the main window")[0]
        self.shots.append(harness.wait_until(looks(main, "2-sign-in-wall", near(WALL_BG), app.pid),
                                             timeout=self.left(), what="the sign-in wall"))
        # Tab reaches the wall's first field; Return sends the form.
        main.activate()
        for keys in (["key", "Tab"], ["type", EMAIL], ["key", "Tab"], ["type", PASSWORD], ["key", "Return"]):
            harness.run(["xdotool"] + keys, timeout=10)
        self.ctl.wait_for_request("/api/auth/login", timeout=self.left())
        try:
            self.wait_report("the games page past the wall", lambda r: r["kind"] == "gate", timeout=15)
        except harness.HarnessError:
            # The wall's page cannot hear the shell's answers once it has
            # rewritten its document, so it never reloads: start again signed in.
            print("demo: the wall did not reload after signing in; starting the shell again", flush=True)
            app.stop()
            app = self.start()
            main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=self.left(),
                                      what="the main window")[0]
            self.wait_report("the games page", lambda r: r["kind"] == "gate")
        harness.wait_until(looks(main, "3-games-page", near(PAGE_BG), app.pid), timeout=self.left(),
                           what="the games page")
        self.shoot(main, "3-games-page")
        return main

    def progress(self, predicate):
        return lambda r: r["kind"] == "progress" and predicate(r["value"], r["n"])

    def install(self, main):
        main.click(*BUTTONS["install"])
        running = self.wait_report("the install running", self.progress(
            lambda p, n: p["state"] == "running" and p["bytes"] > 0))
        self.wait_report("a second of progress", self.progress(
            lambda p, n: p["state"] == "running" and p["bytes"] > 0 and n > running["n"] + 2))
        self.shoot(main, "4-installing")
        main.click(*BUTTONS["pause"])
        paused = self.wait_report("the install paused", self.progress(lambda p, n: p["state"] == "paused"))
        self.shoot(main, "5-paused")
        time.sleep(1)
        main.click(*BUTTONS["resume"])
        self.wait_report("the install resumed", self.progress(
            lambda p, n: p["state"] == "running" and n > paused["n"]))
        self.shoot(main, "6-resumed")
        # The page asks detect by itself once the install is done.
        detected = self.wait_report("the game installed", lambda r: r["kind"] == "answer"
                                    and r["value"]["command"] == "zelvo_game_detect"
                                    and r["value"]["value"]["installed"])
        self.shoot(main, "7-installed")
        return detected["value"]["value"]

    def launch(self, main):
        main.click(*BUTTONS["launch"])
        self.wait_report("the launch answer", lambda r: r["kind"] == "answer"
                         and r["value"]["command"] == "zelvo_game_launch")
        game = harness.wait_for_window(GAME_TITLE, timeout=self.left())
        harness.wait_until(game.is_viewable, timeout=self.left(), what="the game window shown")
        time.sleep(0.5)
        # The whole screen: the game's window over the shell's.
        self.shots.append(harness.screenshot("8-game-started"))
        if game.title != GAME_WITH_TICKET:
            raise harness.HarnessError("the game says %r" % game.title)
        return game.title

    def run(self):
        try:
            main = self.sign_in()
            installed = self.install(main)
            title = self.launch(main)
        finally:
            for app in self.apps:
                app.stop()
        # Before the wall opens the gate, the page's status calls answer "sign-in".
        failures = [r["value"] for r in self.reports()
                    if r["kind"] == "failure" and r["value"]["code"] != "sign-in"]
        if failures:
            raise harness.HarnessError("the page saw failures: %s" % failures)
        return installed, title


def main():
    mode, shell = sys.argv[1], sys.argv[2]
    game_program = sys.argv[3] if len(sys.argv) > 3 else None
    ctl = harness.Control()
    ctl.reset()
    ctl.set_route("POST", REPORT, json={"ok": True})
    publish(game_program)
    slow_down()
    if mode == "display":
        print("demo: the shell is on your display; sign in as %s with the password %s, then Install, "
              "Pause, Resume, and Launch once it is installed; close the window to end" % (EMAIL, PASSWORD),
              flush=True)
        return subprocess.run([shell]).returncode
    walk = Walk(shell)
    try:
        installed, title = walk.run()
    except harness.HarnessError as e:
        print("demo: stopped: %s" % e, file=sys.stderr)
        print("demo: screenshots so far in %s" % harness.screenshot_dir())
        return 1
    print("demo: installed %s (%s); the game's window: %r" % (installed["version"], ", ".join(installed["packs"]),
                                                           title))
    print("demo: every step as seen under Xvfb:")
    for path in walk.shots:
        print("  " + os.path.abspath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
