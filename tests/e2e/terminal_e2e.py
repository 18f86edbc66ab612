"""The terminal build in the sandbox: its panel page starts real shells
through the real access check and dispatcher, writes to them, resizes and
kills them, and reports what the pty-data and pty-exit events brought.

usage (inside tests/e2e/sandbox.sh): terminal_e2e.py PATH/TO/zelvo-terminal
"""

import os
import sys
import unittest

import harness
import shell_e2e as se

SHELL = None
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages", "terminal", "panel.html")
EAGAIN = "Resource temporarily unavailable (os error 11)"


def process_left(pid):
    """The process's state letter while it exists (Z for a zombie), else None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


class TerminalSessions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ctl = harness.Control()
        ctl.reset()
        with open(PAGE, encoding="utf-8") as f:
            se.prepare(ctl, f.read(), build="terminal")
        with harness.Program([SHELL]) as app:
            window = harness.wait_until(lambda: se.main_windows(app.pid), timeout=30, what="the main window")[0]
            cls.report = se.reports(ctl, timeout=90)[0]
            harness.screenshot("terminal-sessions")
            cls.left_after_kill = process_left(cls.report.get("a_pid") or 0) if cls.report.get("a_pid") else "?"
            # Closing the last window ends the shell while session 2 still runs.
            window.close()
            cls.exit_code = app.wait(timeout=20)
        b_pid = cls.report.get("b_pid")
        cls.left_after_exit = None
        if b_pid:
            try:
                harness.wait_until(lambda: process_left(b_pid) is None, timeout=10, what="the second shell to end")
            except harness.HarnessError:
                cls.left_after_exit = process_left(b_pid)

    def test_the_page_ran_every_step(self):
        self.assertTrue(self.report.get("ok"), self.report)
        self.assertEqual(self.report["href"], se.panel_start("terminal"))

    def test_shells_list_sh_and_spawn_gives_ids_in_order(self):
        paths = [s["path"] for s in self.report["shells"]["shells"]]
        self.assertIn("/bin/sh", paths)
        self.assertEqual(self.report["a"]["id"], 1)
        self.assertEqual(self.report["a"]["shell"], paths[0])  # the login shell by default
        self.assertEqual(self.report["b"], {"id": 2, "shell": "/bin/sh"})

    def test_echo_hi_comes_back(self):
        self.assertTrue(self.report.get("hi"))

    def test_a_character_split_across_two_reads_arrives_whole(self):
        got = self.report["split_events"]
        self.assertFalse(any("\ufffd" in d for d in got), got)
        whole = [d for d in got if "\u20ac:end" in d]
        self.assertEqual(len(whole), 1, got)
        # The read that held the first two bytes gave the text before them only.
        before = got[:got.index(whole[0])]
        self.assertTrue(any(d.endswith("cut:") for d in before) or whole[0].startswith("\u20ac"), got)

    def test_resize_to_zero_gives_two_rows_and_ten_columns(self):
        self.assertEqual(self.report["resize"], ["ok", None])
        self.assertEqual(self.report["size"], "2 10")

    def test_a_program_that_does_not_read_blocks_no_other_command(self):
        self.assertEqual(self.report["flood"], ["err", EAGAIN])
        self.assertLess(self.report["flood_ms"], 8000)
        self.assertEqual(self.report["other_write"], ["ok", None])
        self.assertLess(self.report["other_ms"], 3000)

    def test_kill_gives_one_exit_and_leaves_no_zombie(self):
        self.assertEqual(self.report["kill"], ["ok", None])
        self.assertEqual(self.report["exits"], {"1": 1})
        self.assertTrue(self.report["b_alive"])
        self.assertEqual(self.report["kill_again"], ["ok", None])
        self.assertEqual(self.report["write_killed"], ["err", "no such terminal"])
        self.assertIsNone(self.left_after_kill, "the killed shell is still there (state %s)" % self.left_after_kill)

    def test_several_mib_of_output_arrive_whole_and_in_order_then_the_exit(self):
        counted = self.report["counted"]
        self.assertTrue(counted["whole"], counted)
        self.assertGreater(counted["chars"], 3 << 20)
        self.assertEqual(counted["exits"], 1)
        self.assertEqual(counted["events_at_exit"], counted["events"], "pty-data came after pty-exit")

    def test_closing_the_window_ends_the_shell_and_its_sessions(self):
        self.assertEqual(self.exit_code, 0)
        self.assertIsNone(self.left_after_exit, "a session's shell outlived the shell (state %s)" % self.left_after_exit)


if __name__ == "__main__":
    SHELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
