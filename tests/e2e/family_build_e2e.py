"""One build of the shell with a panel page of its own: the page calls a
command of every family, and each answer comes through the real access check
and dispatcher of that build.

usage (inside tests/e2e/sandbox.sh): family_build_e2e.py BUILD PATH/TO/zelvo-BUILD
"""

import sys
import unittest

import harness
import shell_e2e as se

BUILD = None
SHELL = None

STATE_ERROR = ("state not managed for field `state` on command `%s`. "
               "You must call `.manage()` before using this command")
EINVAL = "Invalid argument (os error 22)"
ANY_ANSWER = object()


def cases(build):
    """(what, command, args, answer in this build)."""
    def suite(command, args, on, off):
        """The suite's commands answer in its build (security_suite_e2e.py has all of them)."""
        return ("security-suite family", command, args, on if build == "security-suite" else ["err", off])

    suite_off = "Command %s not allowed by ACL"
    return [
        ("system-monitor family", "sysmon_priority", {"pid": 4, "level": "low"},
         "not allowed" if build == "system-monitor"
         else "system monitor commands are only available in the System Monitor app"),
        # An id no process can have: the monitor build ends nothing real.
        ("system-monitor family", "sysmon_kill", {"pid": 4294967295},
         ANY_ANSWER if build == "system-monitor" else STATE_ERROR % "sysmon_kill"),
        # The terminal build carries its commands: an unknown session is no error to end.
        ("terminal family", "pty_shells", {},
         ANY_ANSWER if build == "terminal" else "terminal commands are only available in the Terminal app"),
        ("terminal family", "pty_kill", {"id": 1}, None if build == "terminal" else STATE_ERROR % "pty_kill"),
        # The file manager's own build carries the bodies (file_manager_e2e.py).
        ("file-manager family", "fm_props", {"path": "/no/such/item"},
         "not found" if build == "file-manager" else "file commands are only available in the File Manager app"),
        ("remote-desktop family", "zelvo_rd_set_password", {"password": "short"},
         "bad password" if build == "remote-desktop" else "not the remote-desktop app"),
        suite("status", {}, ["ok", {"quarantine_count": 0, "rt_dirs": [], "rt_on": False, "shield": []}],
              suite_off % "status"),
        suite("av_quarantine_list", {}, ["ok", {"items": []}], suite_off % "av_quarantine_list"),
        # A path cut short at a NUL would name another file: refused in every build.
        ("NUL in a path", "fm_list", {"path": "docs\u0000/sub"}, EINVAL),
        ("the shell's own command", "tts_stop", {}, None),
    ]


class FamilyBuild(unittest.TestCase):
    def test_its_own_page_gets_each_answer_through_the_real_bridge(self):
        ctl = harness.Control()
        ctl.reset()
        table = cases(BUILD)
        se.prepare(ctl, se.page(calls=[(c[1], c[2]) for c in table]), build=BUILD)
        with harness.Program([SHELL]) as app:
            report = se.reports(ctl)[0]
            harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")
            harness.screenshot("panel-" + BUILD)
        self.assertEqual(report["href"], se.panel_start(BUILD))
        got = report["calls"]
        self.assertEqual(len(got), len(table))
        for (what, command, _args, answer), answered in zip(table, got):
            with self.subTest(what=what, command=command):
                if answer is ANY_ANSWER:
                    self.assertEqual(answered[0], "ok")
                elif isinstance(answer, list):
                    self.assertEqual(answered, answer)
                else:
                    self.assertEqual(answered, ["ok", None] if answer is None else ["err", answer])


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
