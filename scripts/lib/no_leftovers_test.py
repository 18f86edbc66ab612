"""no_leftovers.py: a command's processes that outlive it are named, killed
and fail the run; a clean command keeps its own exit code."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WRAPPER = os.path.join(HERE, "no_leftovers.py")


def run(script, grace="1"):
    return subprocess.run([sys.executable, WRAPPER, "--grace", grace, "sh", "-c", script],
                          capture_output=True, text=True, timeout=60)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class NoLeftovers(unittest.TestCase):
    def test_exit_codes_and_what_is_named(self):
        cases = [
            # (what, script, exit code, words the report names)
            ("nothing left", "exit 0", 0, []),
            ("a failure passes through", "exit 3", 3, []),
            ("a child that ends within the grace", "(sleep 0.3) & exit 0", 0, []),
            ("a detached sleeper", "setsid sleep 127 & exit 0", 1, ["sleep 127"]),
            ("a failure keeps its code", "sleep 126 & exit 4", 4, ["sleep 126"]),
            ("a leftover and its child", "sh -c 'sleep 125 & exec sleep 124' & exit 0", 1,
             ["sleep 125", "sleep 124"]),
        ]
        for what, script, code, named in cases:
            with self.subTest(what):
                done = run(script)
                self.assertEqual(done.returncode, code, done.stderr)
                for word in named:
                    self.assertIn(word, done.stderr)
                if not named:
                    self.assertEqual(done.stderr, "")

    def test_what_it_names_is_gone_when_it_ends(self):
        with tempfile.TemporaryDirectory() as tmp:
            pid_file = os.path.join(tmp, "pid")
            done = run(f"setsid sh -c 'echo $$ > {pid_file}; exec sleep 123' & "
                       f"while [ ! -s {pid_file} ]; do sleep 0.01; done")
            with open(pid_file) as f:
                pid = int(f.read())
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn(f"pid {pid} ", done.stderr)
            deadline = time.monotonic() + 10
            while alive(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(alive(pid))

    def test_a_command_that_cannot_start(self):
        done = subprocess.run([sys.executable, WRAPPER, "/no/such/program"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 127)
        self.assertIn("cannot start /no/such/program", done.stderr)


if __name__ == "__main__":
    unittest.main()
