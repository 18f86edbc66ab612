"""Commands invoked by the panel page in the real main window: the access
table first, then the dispatcher's name match and argument reading.

usage (inside tests/e2e/sandbox.sh): shell_invoke_e2e.py PATH/TO/zelvo-games
"""

import os
import shutil
import subprocess
import sys
import unittest

import harness
import shell_e2e as se

SHELL = None

CASES = [
    # (what, command, args, answer)
    ("granted but without a handler", "mivo_devtools", {}, ["err", "Command mivo_devtools not found"]),
    ("security suite name", "status", {}, ["err", "Command status not allowed by ACL"]),
    ("another letter case is another name", "TTS_STOP", {}, ["err", "Command TTS_STOP not allowed by ACL"]),
    ("missing argument", "zelvo_signin_share", {},
     ["err", "invalid args `ticket` for command `zelvo_signin_share`: "
             "command zelvo_signin_share missing required key ticket"]),
    ("wrong kind before the family test", "sysmon_priority", {"pid": "7", "level": "low"},
     ["err", "invalid args `pid` for command `sysmon_priority`: invalid type: string \"7\", expected u32"]),
    ("family refusal after the arguments", "sysmon_priority", {"pid": 7, "level": "low"},
     ["err", "system monitor commands are only available in the System Monitor app"]),
    ("a trailing space is another name", "tts_stop ", {}, ["err", "Command tts_stop  not allowed by ACL"]),
    ("unregistered state", "pty_write", {"id": "3", "data": "x"},
     ["err", "state not managed for field `state` on command `pty_write`. "
             "You must call `.manage()` before using this command"]),
    ("null optional reads as absent", "fm_search", {"root": "/", "query": "a", "limit": None},
     ["err", "file commands are only available in the File Manager app"]),
    ("null required text", "fm_list", {"path": None},
     ["err", "invalid args `path` for command `fm_list`: invalid type: null, expected a string"]),
    ("task command's argument error", "zelvo_rd_set_password", {},
     ["err", "invalid args `password` for command `zelvo_rd_set_password`: "
             "command zelvo_rd_set_password missing required key password"]),
    ("a command that runs", "tts_stop", {}, ["ok", None]),
]


class Invoke(unittest.TestCase):
    def test_the_page_gets_each_answer_through_the_real_bridge(self):
        ctl = harness.Control()
        ctl.reset()
        se.prepare(ctl, se.page(calls=[(c[1], c[2]) for c in CASES]))
        with harness.Program([SHELL]) as app:
            got = se.reports(ctl)[0]["calls"]
            harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
        self.assertEqual(len(got), len(CASES))
        for (what, _name, _args, answer), answered in zip(CASES, got):
            with self.subTest(what=what):
                self.assertEqual(answered, answer)


def data_folder():
    home = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ["HOME"], ".local", "share")
    return os.path.join(home, "test.zelvo.games")


COOKIE_PAGE = """<!doctype html><html><body><script>
document.cookie = "zelvo_session=kept; max-age=3600; path=/; secure";
fetch("/report", {method: "POST", body: "{}"});
</script></body></html>"""


class DataFolder(unittest.TestCase):
    """The webview's data folder holds the panel's session cookies."""

    def setUp(self):
        shutil.rmtree(data_folder(), ignore_errors=True)
        if os.path.islink(data_folder()):
            os.unlink(data_folder())
        self.ctl = harness.Control()
        self.ctl.reset()

    def test_it_is_closed_to_other_users(self):
        os.makedirs(data_folder(), mode=0o755)
        os.chmod(data_folder(), 0o755)  # as an older shell or a wide umask left it
        se.prepare(self.ctl, COOKIE_PAGE)
        cookies = os.path.join(data_folder(), "cookies.sqlite")
        with harness.Program([SHELL]):
            se.reports(self.ctl)
            harness.wait_until(lambda: os.path.exists(cookies), timeout=30, what="the cookie store")
        self.assertEqual(os.stat(data_folder()).st_mode & 0o777, 0o700)
        if os.geteuid() == 0:
            other = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "cat", cookies],
                                   capture_output=True)
            self.assertNotEqual(other.returncode, 0, "another user read the cookie store")

    def test_a_link_in_its_place_is_refused(self):
        elsewhere = os.path.join(os.environ["HOME"], "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        os.makedirs(os.path.dirname(data_folder()), exist_ok=True)
        os.symlink(elsewhere, data_folder())
        se.prepare(self.ctl)
        with harness.Program([SHELL]) as app:
            code = app.wait(timeout=30)
            self.assertEqual(code, 101)
            self.assertIn("Failed to setup app: the data folder %s is not ours: a link stands at its name"
                          % data_folder(), app.output("stderr"))
        self.assertEqual(os.listdir(elsewhere), [])


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
