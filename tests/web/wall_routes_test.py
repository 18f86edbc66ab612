"""The wall's platform routes, called in process together with the sign-in
module whose tables they share."""

import importlib.util
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tools", "platform_server")
sys.path.insert(0, SERVER)

from platform_api import Request, RouteTable  # noqa: E402


def load(name):
    found = importlib.util.spec_from_file_location("routes_" + name, os.path.join(SERVER, "routes", name + ".py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Headers(dict):
    def get(self, name, default=None):
        for k, v in self.items():
            if k.lower() == name.lower():
                return v
        return default


class WallRoutes(unittest.TestCase):
    def setUp(self):
        self.table = RouteTable()
        for name in ("signin", "wall"):
            self.table.current_module = name
            load(name).register(self.table)
        self.table.reset()

    def call(self, method, path, body=None, **headers):
        raw = json.dumps(body).encode() if body is not None else b""
        req = Request(method, "panel.zelvo.test", path, "", {}, Headers(headers), raw,
                      ("127.0.0.1", 1), self.table.state, self.table.lock)
        res = self.table.find(method, path)(req)
        return res.status, json.loads(res.body or b"null"), res.headers

    def login(self):
        status, body, headers = self.call("POST", "/api/auth/login",
                                          {"email": " Player@zelvo.test ", "password": "zelvo-pass"})
        self.assertEqual(status, 200)
        cookies = [v.split(";")[0] for k, v in headers.items() if k.lower() == "set-cookie"]
        return body, "; ".join(cookies), dict(c.split("=", 1) for c in cookies)["zelvo_csrf"]

    def test_session_check(self):
        body, cookie, _ = self.login()
        cases = [
            ({}, 200, {"user": None}),
            ({"Authorization": "Bearer " + body["token"]}, 200, {"user": {"id": "user-7"}}),
            ({"Cookie": cookie}, 200, {"user": {"id": "user-7"}}),
            ({"Authorization": "Bearer acc-unknown"}, 401, None),
            ({"Cookie": "zelvo_session=ses-unknown"}, 401, None),
        ]
        for headers, status, want in cases:
            with self.subTest(headers=headers):
                got_status, got, _ = self.call("GET", "/api/entitlements/me", **headers)
                self.assertEqual(got_status, status)
                if want is not None:
                    self.assertEqual(got, want)

    def test_login_refusals(self):
        cases = [
            {"email": "player@zelvo.test", "password": "wrong"},
            {"email": "player@zelvo.test", "password": " zelvo-pass"},
            {"email": "nobody@zelvo.test", "password": "zelvo-pass"},
            {"email": "player@zelvo.test"},
            ["not", "an", "object"],
        ]
        for body in cases:
            with self.subTest(body=body):
                status, got, headers = self.call("POST", "/api/auth/login", body)
                self.assertEqual(status, 400)
                self.assertIsInstance(got["error"], str)
                self.assertNotIn("zelvo-pass", json.dumps(got))
                self.assertNotIn("Set-Cookie", headers)

    def test_login_session_mints_a_ticket_only_with_its_csrf_header(self):
        _, cookie, csrf = self.login()
        status, _, _ = self.call("POST", "/api/sso/ticket", {"panel": "mivo-desktop"}, Cookie=cookie)
        self.assertEqual(status, 401)
        status, got, _ = self.call("POST", "/api/sso/ticket", {"panel": "mivo-desktop"},
                                   Cookie=cookie, **{"x-csrf-token": csrf})
        self.assertEqual(status, 200)
        self.assertTrue(got["ticket"])


if __name__ == "__main__":
    unittest.main()
