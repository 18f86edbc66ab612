"""Platform routes of the shared sign-in exchanges, for tests and the demo.

A small stand-in for the platform's account service: access and refresh
tokens, one-time tickets and web sessions, kept in memory. Tests seed
accounts, script replies per path (status, body, delay) and read back every
request that came in through the control paths under /__test/signin/.
"""

import json
import secrets
import threading
import time
import urllib.parse

PATHS = (
    "/api/sso/ticket",
    "/api/sso/client-session",
    "/api/sso/session",
    "/api/auth/refresh",
    "/api/auth/logout",
)
CONTROL = "/__test/signin/"


class Reply:
    def __init__(self, status, body=b"", headers=None, delay=0.0):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode()
        self.headers = list(headers or [])
        self.delay = delay


def json_reply(status, value, headers=None):
    return Reply(status, json.dumps(value), [("Content-Type", "application/json")] + list(headers or []))


class Platform:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.access = {}    # access token -> user id
        self.refresh = {}   # refresh token -> user id
        self.tickets = {}   # one-time ticket -> user id
        self.sessions = {}  # web session cookie -> (user id, csrf token)
        self.scripts = {}   # path -> list of scripted replies, used in order; the last one stays
        self.received = []

    # -- tokens --

    def _new(self, prefix):
        return prefix + secrets.token_urlsafe(18)

    def _pair(self, user):
        access, refresh = self._new("acc-"), self._new("ref-")
        self.access[access] = user
        self.refresh[refresh] = user
        return access, refresh

    def _revoke_user(self, user):
        for table in (self.access, self.refresh, self.tickets):
            for key in [k for k, v in table.items() if v == user]:
                del table[key]
        for key in [k for k, v in self.sessions.items() if v[0] == user]:
            del self.sessions[key]

    # -- requests --

    def handle(self, method, path, query, headers, body):
        """Answers a request of these routes, or None when the path is not one of them."""
        if path.startswith(CONTROL):
            return self._control(method, path[len(CONTROL):], body)
        if path not in PATHS:
            return None
        with self.lock:
            self.received.append({
                "method": method,
                "path": path,
                "query": query,
                "headers": {k.lower(): v for k, v in headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
            script = self.scripts.get(path)
            if script:
                step = script.pop(0) if len(script) > 1 else script[0]
                headers = [("Content-Type", "application/json")] + [tuple(h) for h in step.get("headers", [])]
                return Reply(step.get("status", 200), step.get("body", ""), headers, step.get("delay", 0.0))
            return self._answer(method, path, query, {k.lower(): v for k, v in headers.items()}, body)

    def _answer(self, method, path, query, headers, body):
        if path == "/api/sso/session":
            return self._session(method, query)
        if method != "POST":
            return Reply(405)
        try:
            data = json.loads(body or b"{}")
        except ValueError:
            return json_reply(400, {"error": "bad json"})
        if not isinstance(data, dict):
            return json_reply(400, {"error": "bad json"})

        if path == "/api/sso/ticket":
            user = self._caller(headers)
            if user is None:
                return json_reply(401, {"error": "unauthorized"})
            ticket = self._new("tkt-")
            self.tickets[ticket] = user
            return json_reply(200, {"ticket": ticket})
        if path == "/api/sso/client-session":
            user = self.tickets.pop(data.get("ticket"), None) if isinstance(data.get("ticket"), str) else None
            if user is None:
                return json_reply(401, {"error": "bad ticket"})
            access, refresh = self._pair(user)
            return json_reply(200, {"user": {"id": user}, "token": access, "refreshToken": refresh})
        if path == "/api/auth/refresh":
            token = data.get("refreshToken")
            user = self.refresh.pop(token, None) if isinstance(token, str) else None
            if user is None:
                return json_reply(401, {"error": "bad refresh token"})
            access, refresh = self._pair(user)
            return json_reply(200, {"token": access, "refreshToken": refresh})
        if path == "/api/auth/logout":
            token = data.get("refreshToken")
            user = self.refresh.get(token) if isinstance(token, str) else None
            if user is None:
                user = self._caller(headers)
            if user is not None and data.get("everywhere") is True:
                self._revoke_user(user)
            elif isinstance(token, str):
                self.refresh.pop(token, None)
            return json_reply(200, {"ok": True}, [("Set-Cookie", "zelvo_session=; Path=/; Max-Age=0; Secure")])
        return None

    def _caller(self, headers):
        auth = headers.get("authorization", "")
        if auth.startswith("Bearer "):
            return self.access.get(auth[len("Bearer "):])
        cookies = {}
        for part in headers.get("cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            cookies[name] = value
        session = self.sessions.get(cookies.get("zelvo_session", ""))
        if session and headers.get("x-csrf-token") == session[1]:
            return session[0]
        return None

    def _session(self, method, query):
        if method != "GET":
            return Reply(405)
        params = urllib.parse.parse_qs(query)
        ticket = params.get("ticket", [""])[0]
        nxt = params.get("next", ["/"])[0]
        # Only a path on this host: never a redirect elsewhere.
        if not nxt.startswith("/") or nxt.startswith("//") or "\\" in nxt:
            return Reply(400, "bad next")
        user = self.tickets.pop(ticket, None)
        if user is None:
            return Reply(401, "bad ticket")
        cookie, csrf = self._new("ses-"), self._new("csrf-")
        self.sessions[cookie] = (user, csrf)
        return Reply(302, b"", [
            ("Location", nxt),
            ("Set-Cookie", "zelvo_session=%s; Path=/; HttpOnly; Secure; SameSite=Lax" % cookie),
            ("Set-Cookie", "zelvo_csrf=%s; Path=/; Secure; SameSite=Lax" % csrf),
        ])

    # -- test control --

    def _control(self, method, verb, body):
        data = json.loads(body or b"{}") if method == "POST" else {}
        with self.lock:
            if verb == "reset" and method == "POST":
                self.reset()
                return json_reply(200, {})
            if verb == "seed" and method == "POST":
                # {"user": id, "access": [...], "refresh": [...]}: tokens the platform accepts
                for token in data.get("access", []):
                    self.access[token] = data["user"]
                for token in data.get("refresh", []):
                    self.refresh[token] = data["user"]
                return json_reply(200, {})
            if verb == "script" and method == "POST":
                # {"path": p, "replies": [{"status": s, "body": text, "headers": [[name, value]],
                #  "delay": seconds}, ...]}; [] clears
                self.scripts[data["path"]] = list(data.get("replies", []))
                if not self.scripts[data["path"]]:
                    del self.scripts[data["path"]]
                return json_reply(200, {})
            if verb == "received" and method == "GET":
                return json_reply(200, self.received)
            if verb == "tokens" and method == "GET":
                return json_reply(200, {"refresh": sorted(self.refresh), "access": sorted(self.access)})
        return Reply(404)


PLATFORM = Platform()


def handle(method, path, query, headers, body):
    """The module's entry: a Reply for these routes, else None."""
    reply = PLATFORM.handle(method, path, query, headers, body)
    if reply is not None and reply.delay:
        time.sleep(reply.delay)
    return reply
