"""Commands invoked by the panel page in the real main window: the access
table first, then the dispatcher's name match and argument reading.

usage (inside tests/e2e/sandbox.sh): shell_invoke_e2e.py PATH/TO/zelvo-games
"""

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


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
