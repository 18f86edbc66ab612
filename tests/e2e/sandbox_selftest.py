#!/usr/bin/python3
"""Checks the sandbox and the platform server from inside a sandbox."""

import hashlib
import os
import subprocess
import unittest

import harness

DATA = bytes((i * 7 + 3) % 256 for i in range(1000))


def curl(*args):
    """curl with verification on; returns (exit code, status, headers text, body bytes)."""
    r = subprocess.run(["curl", "-sS", "--max-time", "20", "-D", "-", "-o", "/dev/stdout", *args],
                       capture_output=True, timeout=60)
    head, _, body = r.stdout.partition(b"\r\n\r\n")
    status = int(head.split()[1]) if head.startswith(b"HTTP/") else None
    return r.returncode, status, head.decode("latin-1"), body


class Environment(unittest.TestCase):
    def test_panel_page_over_verified_tls(self):
        for host in ("panel.zelvo.test", "b.c.zelvo.test", "evil.test"):
            with self.subTest(host=host):
                code, status, _, body = curl("https://%s/" % host)
                self.assertEqual((code, status), (0, 200))
                self.assertIn(b"Zelvo test panel", body)
        # The panel path, query ignored.
        code, status, head, body = curl("https://panel.zelvo.test/app/games?standalone=1&sv=1")
        self.assertEqual((code, status), (0, 200))
        self.assertIn("text/html", head)

    def test_names_resolve_only_to_loopback(self):
        for host in ("panel.zelvo.test", "other.test"):
            with self.subTest(host=host):
                r = harness.run(["getent", "ahostsv4", host])
                self.assertEqual({line.split()[0] for line in r.stdout.splitlines()}, {"127.0.0.1"})
        for host in ("example.com", "unknown.zelvo.test"):
            with self.subTest(host=host):
                r = harness.run(["getent", "hosts", host], check=False)
                self.assertNotEqual(r.returncode, 0, r.stdout)
        code, _, _, _ = curl("https://example.com/")
        self.assertEqual(code, 6)  # could not resolve host

    def test_bad_certificates_are_refused(self):
        # Verification is really on: a name outside the certificate, and a
        # certificate from no trusted CA, both fail.
        cases = [
            ("--resolve", "not-in-cert.example:443:127.0.0.1", "https://not-in-cert.example/"),
            ("https://untrusted.test/",),
        ]
        for args in cases:
            with self.subTest(url=args[-1]):
                self.assertEqual(curl(*args)[0], 60)
        # The same server answers there once trust is switched off by hand.
        code, status, _, _ = curl("-k", "https://untrusted.test/")
        self.assertEqual((code, status), (0, 200))

    def test_keyring_stores_and_reads_a_secret(self):
        harness.run(["secret-tool", "store", "--label=selftest", "zelvo-selftest", "one"],
                    input="s3cret")
        r = harness.run(["secret-tool", "lookup", "zelvo-selftest", "one"])
        self.assertEqual(r.stdout, "s3cret")

    def test_display_and_window_manager(self):
        harness.run(["xdpyinfo"])
        self.assertIn("Openbox", harness.run(["wmctrl", "-m"]).stdout)
        path = harness.screenshot("sandbox-selftest-root")
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_private_home(self):
        run = os.environ["ZELVO_SANDBOX_RUN"]
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            with self.subTest(name=name):
                self.assertTrue(os.environ[name].startswith(run + "/"), os.environ[name])


class Harness(unittest.TestCase):
    def test_program_lines(self):
        script = "import sys, time; print('one'); sys.stderr.write('two 42\\n'); sys.stdout.flush(); time.sleep(30)"
        with harness.Program(["/usr/bin/python3", "-c", script]) as p:
            self.assertEqual(p.wait_for_line(r"two (\d+)", stream="stderr").group(1), "42")
            p.wait_for_line(r"^one$", stream="stdout")
            with self.assertRaises(harness.HarnessError):
                p.wait_for_line(r"never", timeout=0.5)
        self.assertNotEqual(p.wait(), 0)  # stopped by SIGTERM

    def test_window_states(self):
        with harness.Program(["xmessage", "-title", "selftest window", "hello"]) as p:
            win = harness.wait_for_window(r"^selftest window$", timeout=20)
            self.assertEqual(win.state() & {"maximized", "fullscreen", "above", "hidden"}, set())
            wid = "0x%x" % win.id
            cases = [
                # (wmctrl -b action, state it sets)
                ("maximized_vert,maximized_horz", "maximized"),
                ("fullscreen", "fullscreen"),
                ("above", "above"),
            ]
            for action, state in cases:
                with self.subTest(state=state):
                    harness.run(["wmctrl", "-i", "-r", wid, "-b", "add," + action])
                    harness.wait_for_state(win, state)
                    harness.run(["wmctrl", "-i", "-r", wid, "-b", "remove," + action])
                    harness.wait_for_state(win, state, present=False)
            # Titles come back as UTF-8 whatever the caller's locale.
            harness.run(["xdotool", "set_window", "--name", "پنل آزمایشی", str(win.id)])
            self.assertEqual(harness.wait_for_window(r"^پنل آزمایشی$").id, win.id)
            self.assertEqual(win.current_title(), "پنل آزمایشی")
            shot = win.screenshot("selftest-window")
            self.assertTrue(os.path.getsize(shot) > 0)
            harness.run(["xdotool", "windowminimize", str(win.id)])
            harness.wait_for_state(win, "hidden")
            self.assertFalse(win.is_viewable())
        harness.wait_for_no_window(r"^selftest window$", timeout=20)

    def test_window_input(self):
        # xev prints the events its window gets, and exits when closed.
        with harness.Program(["xev", "-name", "selftest input", "-geometry", "300x200"]) as p:
            win = harness.wait_for_window(r"^selftest input$", timeout=20)
            cases = [
                (lambda: win.key("Return"), r"keysym 0xff0d, Return"),
                (lambda: win.type_text("q"), r"keysym 0x71, q"),
                (lambda: win.click(150, 100), r"ButtonPress event"),
            ]
            for act, line in cases:
                with self.subTest(line=line):
                    start = len(p.output())
                    act()
                    p.wait_for_line(line, stream="stdout", start=start, timeout=10)
            win.close()
            self.assertEqual(p.wait(timeout=20), 0)


class Server(unittest.TestCase):
    def setUp(self):
        self.ctl = harness.Control()
        self.ctl.reset()
        self.url = harness.put_download("pkg/data.bin", DATA)

    def test_ranges(self):
        size = len(DATA)
        cases = [
            # (Range header, status, Content-Range, body)
            (None, 200, None, DATA),
            ("bytes=10-19", 206, "bytes 10-19/%d" % size, DATA[10:20]),
            ("bytes=990-", 206, "bytes 990-999/%d" % size, DATA[990:]),
            ("bytes=995-5000", 206, "bytes 995-999/%d" % size, DATA[995:]),
            ("bytes=-4", 206, "bytes 996-999/%d" % size, DATA[996:]),
            ("bytes=1000-", 416, "bytes */%d" % size, b""),
            ("bytes=20-10", 200, None, DATA),  # invalid: ignored
        ]
        for rng, status, content_range, body in cases:
            with self.subTest(range=rng):
                args = ["-H", "Range: " + rng] if rng else []
                code, got, head, data = curl(*args, self.url)
                self.assertEqual((code, got), (0, status))
                self.assertIn("Accept-Ranges: bytes", head)
                if content_range:
                    self.assertIn("Content-Range: " + content_range, head)
                else:
                    self.assertNotIn("Content-Range", head)
                self.assertEqual(data, body)

    def test_faults(self):
        path = "/downloads/pkg/data.bin"

        def get(rng=None):
            return curl(*(["-H", "Range: " + rng] if rng else []), self.url)

        # Fail twice, then serve normally.
        self.ctl.set_fault(path, status=503, times=2)
        self.assertEqual([get()[1] for _ in range(3)], [503, 503, 200])
        self.assertEqual(self.ctl.faults()[path][0]["hits"], 2)

        cases = [
            # (fault, Range, check)
            ({"cut_after": 100}, None,
             lambda r: self.assertEqual((r[0], r[3]), (18, DATA[:100]))),  # partial file
            ({"rate": 4000}, None, lambda r: self.assertEqual((r[1], r[3]), (200, DATA))),
            ({"range_start": 0}, "bytes=500-", lambda r: (
                self.assertEqual(r[1], 206), self.assertIn("Content-Range: bytes 0-999/1000", r[2]),
                self.assertEqual(r[3], DATA))),
            ({"ignore_range": True}, "bytes=500-", lambda r: (
                self.assertEqual(r[1], 200), self.assertEqual(r[3], DATA))),
            ({"corrupt_at": 600}, "bytes=500-", lambda r: (
                self.assertEqual(r[1], 206), self.assertEqual(len(r[3]), 500),
                self.assertEqual(r[3][100], DATA[600] ^ 0xFF), self.assertEqual(r[3][:100], DATA[500:600]),
                self.assertEqual(r[3][101:], DATA[601:]))),
        ]
        for fault, rng, check in cases:
            with self.subTest(fault=fault):
                self.ctl.set_fault(path, dict(fault, times=1))
                check(get(rng))
                # Used up: the next request is clean.
                self.assertEqual(get()[3], DATA)

    def test_scripted_route_and_recorded_requests(self):
        self.ctl.set_route("POST", "/api/test/thing", json={"ok": 1}, status=201,
                           headers={"X-Test": "yes"}, times=1)
        self.ctl.set_route("POST", "/api/test/thing", json={"ok": 2}, append=True)
        r1 = harness.fetch("https://api.zelvo.test/api/test/thing", "POST", body={"n": 1})
        r2 = harness.fetch("https://api.zelvo.test/api/test/thing?x=1", "POST", body=b"raw")
        self.assertEqual((r1.status, r1.json(), r1.headers.get("x-test")), (201, {"ok": 1}, "yes"))
        self.assertEqual((r2.status, r2.json()), (200, {"ok": 2}))
        got = self.ctl.wait_for_request("/api/test/thing", count=2, timeout=5)
        self.assertEqual([(g["method"], g["host"], g["query"], g["body"], g["status"]) for g in got],
                         [("POST", "api.zelvo.test", "", '{"n": 1}', 201),
                          ("POST", "api.zelvo.test", "x=1", "raw", 200)])
        self.assertEqual(got[0]["headers"]["content-type"], "application/json")
        # A redirect comes back as it is, unless asked to follow it.
        self.ctl.set_route("GET", "/api/test/moved", status=302,
                           headers={"Location": "https://panel.zelvo.test/"})
        r = harness.fetch("https://api.zelvo.test/api/test/moved")
        self.assertEqual((r.status, r.headers["location"]), (302, "https://panel.zelvo.test/"))
        r = harness.fetch("https://api.zelvo.test/api/test/moved", follow_redirects=True)
        self.assertEqual(r.status, 200)
        self.assertIn(b"Zelvo test panel", r.body)
        # GET is another route: not scripted, so not found.
        self.assertEqual(harness.fetch("https://api.zelvo.test/api/test/thing").status, 404)
        self.ctl.reset()
        self.assertEqual(harness.fetch("https://api.zelvo.test/api/test/thing", "POST", body={}).status, 404)
        self.assertEqual(len(self.ctl.requests(path="/api/test/thing")), 1)
        since = self.ctl.last_seq()
        harness.fetch("https://api.zelvo.test/api/test/thing", "POST", body={"late": 1})
        self.assertEqual([r["body"] for r in self.ctl.requests(since=since)], ['{"late": 1}'])

    def test_route_module_and_shared_state(self):
        r = harness.fetch("https://zelvo.test/api/example/echo?a=1&a=2")
        self.assertEqual(r.json()["query"], {"a": ["1", "2"]})
        counts = [harness.fetch("https://zelvo.test/api/example/count", "POST", body={}).json()["count"]
                  for _ in range(2)]
        self.assertEqual(counts, [1, 2])
        self.assertEqual(self.ctl.state()["example.count"], 2)
        self.ctl.reset()
        self.assertEqual(self.ctl.state()["example.count"], 0)

    @unittest.skipUnless("selftest_routes" in os.environ.get("ZELVO_SANDBOX_ROUTES", ""),
                         "needs ZELVO_SANDBOX_ROUTES=tests/e2e/selftest_routes")
    def test_route_matching(self):
        base = "https://zelvo.test"
        cases = [
            # (method, path, status, body)
            ("GET", "/selftest/files/a/b", 200, b"short /selftest/files/a/b"),
            ("GET", "/selftest/files/deep/x?q=1", 200, b"long /selftest/files/deep/x"),
            ("POST", "/selftest/files/a", 404, None),  # only GET registered; no page either
            ("PUT", "/selftest/any", 200, b'{"method": "PUT", "body": "{}"}'),
            ("GET", "/selftest/raises", 500, None),
            ("GET", "/selftest/wrong-type", 500, None),
        ]
        for method, path, status, body in cases:
            with self.subTest(method=method, path=path):
                r = harness.fetch(base + path, method, body={} if method in ("POST", "PUT") else None)
                self.assertEqual(r.status, status)
                if body is not None:
                    self.assertEqual(r.body, body)
        # HEAD: the headers of the GET answer, no body.
        r = harness.fetch(base + "/selftest/files/a", "HEAD")
        self.assertEqual((r.status, r.body), (200, b""))
        self.assertEqual(r.headers["content-length"], str(len("short /selftest/files/a")))

    def test_keep_alive(self):
        first, second, same_socket = harness.keep_alive_pair("downloads.zelvo.test",
                                                             "/downloads/pkg/data.bin")
        self.assertEqual((first.body, second.body), (DATA, DATA))
        self.assertTrue(same_socket)
        ports = {r["client_port"] for r in self.ctl.requests(path="/downloads/pkg/data.bin")}
        self.assertEqual(len(ports), 1)

    def test_paths_stay_inside_their_folders(self):
        for path in ("/downloads/../../../etc/passwd", "/downloads/%2e%2e/%2e%2e/etc/passwd",
                     "/%2e%2e/%2e%2e/%2e%2e/etc/passwd"):
            with self.subTest(path=path):
                code, status, _, body = curl("--path-as-is", "https://panel.zelvo.test" + path)
                self.assertEqual(status, 404)
                self.assertNotIn(b"root:", body)
        # The Host header picks a pages folder; it must not climb out either.
        code, status, _, body = curl("-H", "Host: ../../../../../../../../etc", "https://panel.zelvo.test/passwd")
        self.assertEqual(status, 404)
        self.assertNotIn(b"root:", body)

    def test_plain_http_and_large_file(self):
        big = hashlib.sha256(b"seed").digest() * 40000  # 1.28 MB
        url = harness.put_download("big.bin", big).replace("https://", "http://")
        code, status, _, body = curl(url)
        self.assertEqual((code, status), (0, 200))
        self.assertEqual(hashlib.sha256(body).digest(), hashlib.sha256(big).digest())


if __name__ == "__main__":
    if not harness.in_sandbox():
        raise SystemExit("run through tests/e2e/sandbox.sh")
    unittest.main(verbosity=2)
