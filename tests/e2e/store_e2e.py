#!/usr/bin/python3
"""The store bridge in the real shell: a 3 MiB installer streamed from the
panel host into the shell, run, and its exit code back on the page; a cancel
mid-stream leaves no partial file."""
import hashlib
import json
import os
import sys
import unittest
import urllib.parse

import harness

SHELL = sys.argv.pop(1) if len(sys.argv) > 1 else None
STORE = "https://panel.zelvo.test/app/dorvan-desktop"


def installer(mark, code):
    # A script that records the SHA-256 of the file it runs from, then exits;
    # the padding after "exit" is never read by the shell interpreter.
    head = ("#!/bin/sh\nsha256sum \"$0\" | cut -d' ' -f1 > '%s'\nexit %d\n" % (mark, code)).encode()
    return head + os.urandom(3 * 1024 * 1024 - len(head))


class StoreInstall(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        # Signed in, so the sign-in wall opens the gate instead of replacing the page.
        self.ctl.set_route("GET", "/api/entitlements/me", json={"user": {"id": "u1"}})
        self.run_dir = os.environ["ZELVO_SANDBOX_RUN"]
        self.folder = os.path.join(os.environ["XDG_RUNTIME_DIR"], "zelvo-dorvan")

    def partial_size(self):
        try:
            return max((os.path.getsize(os.path.join(self.folder, n)) for n in os.listdir(self.folder)), default=0)
        except OSError:
            return 0

    def run_job(self, query):
        since = self.ctl.last_seq()
        with harness.Program([SHELL, STORE + "?" + urllib.parse.urlencode(query)]):
            if "cancel_at" in query:
                # The first 2 MiB chunk is on disk before the page cancels.
                harness.wait_until(lambda: self.partial_size() >= 2 * 1024 * 1024, timeout=60,
                                   what="a partial file of the first chunk")
            reqs = self.ctl.wait_for_request("/store-result", since=since, timeout=90)
            replies = json.loads(reqs[0]["body"])
            print(json.dumps([r for r in replies if r.get("op") != "progress"]), file=sys.stderr)
            if "cancel_at" in query:
                harness.wait_until(lambda: not os.path.isdir(self.folder) or not os.listdir(self.folder),
                                   timeout=20, what="the partial file deleted")
        return replies

    def test_installer_runs_and_its_exit_code_reaches_the_page(self):
        mark = os.path.join(self.run_dir, "installer-sha256")
        data = installer(mark, 7)
        harness.put_download("tool.AppImage", data)
        replies = self.run_job({"url": "https://panel.zelvo.test/downloads/tool.AppImage", "size": len(data)})
        states = [r["state"] for r in replies if r.get("op") == "state"]
        self.assertEqual(states, ["downloading", "verifying", "installing", "failed"])
        self.assertEqual(replies[-1]["reason"], "installer exit 7")
        with open(mark) as f:
            self.assertEqual(f.read().strip(), hashlib.sha256(data).hexdigest())
        self.assertEqual(os.listdir(self.folder), [])

    def test_cancel_mid_stream_deletes_the_partial_file(self):
        data = installer(os.path.join(self.run_dir, "never"), 0)
        harness.put_download("slow.AppImage", data)
        self.ctl.set_fault("/downloads/slow.AppImage", {"rate": 512 * 1024})
        replies = self.run_job({"url": "https://panel.zelvo.test/downloads/slow.AppImage",
                                "cancel_at": 5 * 1024 * 1024 // 2})
        self.assertEqual(replies[-1]["state"], "cancelled")
        self.assertFalse(os.path.exists(os.path.join(self.run_dir, "never")))


if __name__ == "__main__":
    if not SHELL:
        sys.exit("usage: store_e2e.py SHELL")
    unittest.main()
