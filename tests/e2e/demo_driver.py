"""The demo inside the sandbox: the real shell against the local platform
server. Under Xvfb it walks through the splash, the sign-in wall and the
panel by itself, with a screenshot of each; on a real display it leaves the
window to the user until it is closed.

usage (inside tests/e2e/sandbox.sh):
    demo_driver.py xvfb|display PATH/TO/zelvo-games
"""

import os
import subprocess
import sys
import time

import harness
import shell_e2e as se

EMAIL = "player@zelvo.test"  # the account the platform server seeds
PASSWORD = "zelvo-pass"
LIMIT = 40  # seconds for the whole walk under Xvfb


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


def walk(shell):
    shots = []
    deadline = time.monotonic() + LIMIT

    def left():
        return max(0.1, deadline - time.monotonic())

    with harness.Program([shell]) as app:
        splash = harness.wait_until(lambda: se.splash_windows(app.pid), timeout=left(), what="the splash")[0]
        shots.append(harness.wait_until(looks(splash, "1-splash", lambda p: p[2] > p[0] + 40), timeout=left(),
                                        what="the splash page"))
        main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=left(), what="the main window")[0]
        dark = lambda p: max(p) < 60 and p != (0, 0, 0)
        shots.append(harness.wait_until(looks(main, "2-sign-in-wall", dark, app.pid), timeout=left(),
                                        what="the sign-in wall"))
        # Tab reaches the wall's first field; Return sends the form.
        harness.run(["xdotool", "windowactivate", "--sync", str(main.id)], check=False, timeout=10)
        for keys in (["key", "Tab"], ["type", EMAIL], ["key", "Tab"], ["type", PASSWORD], ["key", "Return"]):
            harness.run(["xdotool"] + keys, timeout=10)
        harness.Control().wait_for_request("/api/auth/login", timeout=left())
        try:
            shots.append(harness.wait_until(looks(main, "3-panel", lambda p: min(p) > 200, app.pid), timeout=5,
                                            what="the panel after signing in"))
            return shots
        except harness.HarnessError:
            # The wall's page cannot hear the shell's answers once it has
            # rewritten its document, so it never reloads: start again signed in.
            print("demo: the wall did not reload after signing in; starting the shell again", flush=True)
    with harness.Program([shell]) as app:
        main = harness.wait_until(lambda: se.main_windows(app.pid), timeout=left(), what="the main window")[0]
        shots.append(harness.wait_until(looks(main, "3-panel", lambda p: min(p) > 200, app.pid), timeout=left(),
                                        what="the panel after signing in"))
    return shots


def main():
    mode, shell = sys.argv[1], sys.argv[2]
    harness.Control().reset()
    if mode == "display":
        print("demo: the shell is on your display; sign in as player@zelvo.test with the password zelvo-pass; "
              "close the window to end", flush=True)
        return subprocess.run([shell]).returncode
    try:
        shots = walk(shell)
    except harness.HarnessError as e:
        print("demo: stopped: %s" % e, file=sys.stderr)
        print("demo: screenshots so far in %s" % harness.screenshot_dir())
        return 1
    print("demo: the splash, the sign-in wall and the panel, as seen under Xvfb:")
    for path in shots:
        print("  " + os.path.abspath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
