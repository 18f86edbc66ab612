#!/usr/bin/env python3
"""Two apps sharing one sign-in: two processes of signin_peer against a real
Secret Service (gnome-keyring) and the platform's sign-in routes over TLS.

Runs itself inside a private network and mount namespace where
panel.zelvo.test is 127.0.0.1 and a throwaway CA is trusted, under its own
D-Bus session with an unlocked keyring.

usage: signin_e2e.py PATH/TO/signin_peer
"""

import http.server
import importlib.util
import json
import os
import pathlib
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[2]
HOST = "panel.zelvo.test"
PANEL = "https://panel.zelvo.test/app/games?standalone=1&sv=1.1.0.58"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
SERVICE = "test.zelvo.desktop.signin"


# ---------------------------------------------------------------- outside

def make_certificates(work):
    def run(*args):
        subprocess.run(args, check=True, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=zelvo test CA",
        "-keyout", "ca.key", "-out", "ca.pem",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + HOST, "-keyout", "server.key",
        "-out", "server.csr")
    (work / "ext.cnf").write_text("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % HOST)
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem")
    bundle = pathlib.Path(SYSTEM_BUNDLE).read_text() if os.path.exists(SYSTEM_BUNDLE) else ""
    (work / "bundle.crt").write_text(bundle + (work / "ca.pem").read_text())
    (work / "hosts").write_text("127.0.0.1 localhost %s\n" % HOST)


def outside(peer):
    work = pathlib.Path(tempfile.mkdtemp(prefix="zelvo-signin-e2e-"))
    try:
        make_certificates(work)
        inner = (
            "set -e; ip link set lo up; "
            "mount --bind %(w)s/hosts /etc/hosts; "
            "touch %(b)s 2>/dev/null || true; mount --bind %(w)s/bundle.crt %(b)s; "
            "exec dbus-run-session -- %(py)s %(me)s --inner %(peer)s %(w)s"
        ) % {"w": work, "b": SYSTEM_BUNDLE, "py": sys.executable, "me": os.path.abspath(__file__),
             "peer": os.path.abspath(peer)}
        unshare = ["unshare", "--net", "--mount"] if os.geteuid() == 0 else ["unshare", "-r", "--net", "--mount"]
        return subprocess.run(unshare + ["bash", "-c", inner]).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- server

class LocalPlatform:
    """The sign-in route module behind a bare HTTPS server, with the scripted
    answers and request log that the sandbox's platform server gives."""

    def __init__(self):
        sys.path.insert(0, str(ROOT / "tools" / "platform_server"))
        try:
            import platform_api  # noqa: F401  the server's own types, once they are in the tree
        except ImportError:
            sys.modules["platform_api"] = _platform_api_stand_in()
        spec = importlib.util.spec_from_file_location(
            "signin_routes", ROOT / "tools" / "platform_server" / "routes" / "signin.py")
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        self.routes, self.resets = {}, []
        self.state, self.lock = {}, threading.RLock()
        self.scripts, self.received = {}, []
        module.register(self)

    def route(self, method, path, handler):
        self.routes[(method, path)] = handler

    def on_reset(self, hook):
        self.resets.append(hook)

    def reset(self):
        with self.lock:
            self.state.clear()
            self.scripts.clear()
            self.received.clear()
            for hook in self.resets:
                hook(self.state)

    def handle(self, method, path, query, headers, body):
        Response = sys.modules["platform_api"].Response
        with self.lock:
            self.received.append({"path": path, "query": query, "body": body.decode("utf-8", "replace"),
                                  "headers": {k.lower(): v for k, v in headers.items()}})
            script = self.scripts.get(path)
            if script:
                return Response(script["status"], script.get("headers", {}), script.get("body", ""))
        handler = self.routes.get((method, path))
        if handler is None:
            return Response(404, {}, "not found")
        request = _Request(method, path, query, headers, body, self.state, self.lock)
        return handler(request)


class _Headers(dict):
    def get(self, name, default=None):
        for k, v in self.items():
            if k.lower() == name.lower():
                return v
        return default


class _Request:
    def __init__(self, method, path, query, headers, body, state, lock):
        self.method, self.path, self.query_string, self.body = method, path, query, body
        self.query = urllib.parse.parse_qs(query)
        self.headers = _Headers(headers)
        self.state, self.lock = state, lock

    def arg(self, name, default=None):
        values = self.query.get(name)
        return values[0] if values else default

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None


def _platform_api_stand_in():
    import types

    class Response:
        def __init__(self, status=200, headers=None, body=b""):
            self.status, self.headers = int(status), dict(headers or {})
            self.body = body.encode() if isinstance(body, str) else bytes(body)

        @classmethod
        def json(cls, value, status=200, headers=None):
            return cls(status, dict({"Content-Type": "application/json"}, **(headers or {})), json.dumps(value))

        @classmethod
        def text(cls, text, status=200, content_type="text/plain", headers=None):
            return cls(status, dict({"Content-Type": content_type}, **(headers or {})), text)

    module = types.ModuleType("platform_api")
    module.Response = Response
    return module


class Handler(http.server.BaseHTTPRequestHandler):
    platform = None
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def serve(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        reply = self.platform.handle(self.command, url.path, url.query, dict(self.headers.items()), body)
        self.send_response(reply.status)
        for name, value in reply.headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        self.wfile.write(reply.body)

    do_GET = serve
    do_POST = serve


def start_server(work):
    Handler.platform = LocalPlatform()
    Handler.platform.reset()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(work / "server.pem", work / "server.key")
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return Handler.platform


# ---------------------------------------------------------------- inside

class Peer:
    """One app: a signin_peer process with the test's environment."""

    def __init__(self, exe, env):
        self.exe, self.env = exe, env

    def run(self, *args, timeout=30):
        started = time.monotonic()
        p = subprocess.run([self.exe] + list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        p.seconds = time.monotonic() - started
        return p

    def spawn(self, *args):
        return subprocess.Popen([self.exe] + list(args), env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)


def wait_line(proc, want, timeout):
    """Reads proc's stdout until a line equal to (or starting with) want; returns (lines, time)."""
    lines = []
    box = {}

    def reader():
        for line in proc.stdout:
            lines.append(line.rstrip("\n"))
            if line.startswith(want):
                box["at"] = time.monotonic()
                return
    t = threading.Thread(target=reader, daemon=True)
    t.start()
    t.join(timeout)
    return lines, box.get("at")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok   " + name)
        else:
            self.failed += 1
            print("FAIL " + name + (": " + detail if detail else ""))


def keyring_entry():
    p = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "user", "shared"], capture_output=True,
                       text=True)
    return p.stdout if p.returncode == 0 else None


def control(platform, verb, data=None):
    if verb == "reset":
        platform.reset()
    elif verb == "seed":
        # {"user": id, "access": [...], "refresh": [...]}: tokens the platform accepts
        with platform.lock:
            for token in data.get("access", []):
                platform.state["signin.access"][token] = data["user"]
            for token in data.get("refresh", []):
                platform.state["signin.refresh"][token] = data["user"]
    elif verb == "script":
        platform.scripts[data["path"]] = data["replies"][0]
    elif verb == "received":
        return list(platform.received)


def inner(peer_exe, work):
    work = pathlib.Path(work)
    home = work / "home"
    (home / ".local" / "share" / "keyrings").mkdir(parents=True)
    runtime = work / "run"
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(runtime))
    env.pop("DISPLAY", None)  # no X11 autolaunch of another bus
    env.pop("ZELVO_SIGNIN_DIR", None)
    env.pop("ZELVO_SHARED_SIGNIN", None)
    os.environ.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime))
    # A fresh login keyring needs a non-empty password to be made without a prompt.
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"zelvo-e2e",
                   stdout=subprocess.DEVNULL, env=env, check=True)
    routes = start_server(work)
    a, b = Peer(peer_exe, env), Peer(peer_exe, env)
    c = Checks()
    stderr_seen = []

    def ran(p):
        stderr_seen.append(p.stderr)
        return p

    # A sign-in made by one app is stored in the Secret Service and seen by the other.
    control(routes, "seed", {"user": "user-7", "access": ["access-of-user-7-0001"]})
    p = ran(a.run("mint", "access-of-user-7-0001"))
    c.check("mint over TLS", p.returncode == 0 and p.stdout == "true\n", p.stdout + p.stderr)
    c.check("mint line", "[zelvo-signin] mint: shared record written\n" in p.stderr, p.stderr)
    got = control(routes, "received")
    c.check("ticket then session", [r["path"] for r in got] == ["/api/sso/ticket", "/api/sso/client-session"],
            str([r["path"] for r in got]))
    c.check("user agent", all(r["headers"].get("user-agent") == "ZelvoDesktop-Signin/0.1.0" for r in got))
    c.check("bearer header", got and got[0]["headers"].get("authorization") == "Bearer access-of-user-7-0001")
    c.check("ticket body", got and json.loads(got[0]["body"]) == {"panel": "mivo-desktop"}, got[0]["body"])
    entry = keyring_entry()
    record = json.loads(entry) if entry else {}
    c.check("record in the keyring", record.get("user_id") == "user-7" and record.get("v") == 1, str(entry))
    c.check("record member order", entry is not None and entry.startswith('{"v":1,"user_id":"user-7","refresh_token":'))
    p = ran(b.run("state"))
    c.check("other app signed in", p.stdout == "shared sign-in: signed in\n" and p.returncode == 0, p.stdout)

    # The other app's start-up renews the record and hands its window a ticket.
    control(routes, "reset", {})
    control(routes, "seed", {"user": "user-7", "refresh": [record.get("refresh_token", "")]})
    p = ran(b.run("start"))
    handoff = p.stdout.strip()
    prefix = "https://panel.zelvo.test/api/sso/session?ticket="
    suffix = "&next=%2Fapp%2Fgames%3Fstandalone%3D1%26sv%3D1.1.0.58"
    c.check("hand-off address", handoff.startswith(prefix) and handoff.endswith(suffix), handoff)
    c.check("hand-off line", "[zelvo-signin] start: shared session \u2192 ticket hand-off\n" in p.stderr, p.stderr)
    renewed = json.loads(keyring_entry() or "{}")
    c.check("record renewed", renewed.get("refresh_token") not in (None, record.get("refresh_token")))
    query = urllib.parse.urlsplit(handoff).query
    session = routes.handle("GET", "/api/sso/session", query, {}, b"")
    c.check("ticket redeems", session.status == 302 and session.headers.get("Location") ==
            "/app/games?standalone=1&sv=1.1.0.58", str(session.status))
    again = routes.handle("GET", "/api/sso/session", query, {}, b"")
    c.check("only once", again.status == 401, str(again.status))

    # A sign-out by one app signs the other's window out within 2 s.
    marker = runtime / ("zelvo-signin-%08x" % fnv1a(str(home).encode())) / "signed-out-at"
    before = int(marker.read_text()) if marker.exists() else 0
    watcher = b.spawn("watch", "10000")
    lines, at = wait_line(watcher, "watching", 20)
    c.check("watcher started", at is not None, str(lines))
    current = json.loads(keyring_entry() or "{}")  # renewed again by the watcher's own start-up
    control(routes, "reset", {})
    p = ran(a.run("signout"))
    done = time.monotonic()
    c.check("sign-out output", p.returncode == 0 and p.stdout == "shared sign-in: signed out (record removed)\n",
            p.stdout + p.stderr)
    more, at = wait_line(watcher, "signed out", 5)
    lines += more
    c.check("other window signed out within 2 s", at is not None and at - done < 2.0,
            "%s after %.2fs" % (lines, (at or 0) - done))
    c.check("window cleared, gate closed, panel shown",
            ["window: cleared", "window: gate closed", "window: navigate " + PANEL] == [
                l for l in lines if l.startswith("window:") and not l.startswith("window: open")], str(lines))
    watcher.wait(10)
    stderr_seen.append(watcher.stderr.read())
    c.check("signed out elsewhere line",
            "[zelvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n"
            in stderr_seen[-1], stderr_seen[-1])
    c.check("record removed", keyring_entry() is None)
    after = int(marker.read_text()) if marker.exists() else 0
    c.check("marker moved", after > before and marker.read_text().endswith("\n"), "%d -> %d" % (before, after))
    got = control(routes, "received")
    c.check("logout everywhere", [r["path"] for r in got] == ["/api/auth/logout"] and got[0]["body"] ==
            '{"everywhere":true,"refreshToken":"%s"}' % current.get("refresh_token"), str(got))

    # A sign-out while the other app holds the lock for the whole 3 s fails "busy".
    p = ran(a.run("store", "user-8", "refresh-of-user-8-0123"))
    stored = keyring_entry()
    holder = a.spawn("hold", "5000")
    lines, at = wait_line(holder, "held", 20)
    c.check("lock held", at is not None, str(lines))
    p = ran(b.run("signout"))
    c.check("busy exit and line", p.returncode == 2 and p.stdout == ""
            and p.stderr == "shared sign-in: sign-out failed (busy)\n", "%d %r %r" % (p.returncode, p.stdout, p.stderr))
    c.check("waited for the lock", p.seconds >= 3.0, "%.2fs" % p.seconds)
    c.check("record untouched", keyring_entry() == stored)
    holder.wait(20)
    p = ran(b.run("state"))
    c.check("still signed in", p.stdout == "shared sign-in: signed in\n", p.stdout)

    # Start-up does not follow a redirect, and a refused renewal deletes the record.
    control(routes, "reset", {})
    control(routes, "script", {"path": "/api/auth/refresh", "replies": [
        {"status": 302, "headers": {"Location": "https://panel.zelvo.test/api/auth/refresh?again=1"}}]})
    p = ran(b.run("start"))
    c.check("redirect not followed", p.stdout == PANEL + "\n" and "start: own sign-in (offline)" in p.stderr
            and [r["path"] for r in control(routes, "received")] == ["/api/auth/refresh"], p.stdout + p.stderr)
    c.check("record kept when offline", keyring_entry() == stored)
    control(routes, "script", {"path": "/api/auth/refresh", "replies": [{"status": 401, "body": "{}"}]})
    p = ran(b.run("start"))
    c.check("refused renewal", p.stdout == PANEL + "\n" and "start: own sign-in (refused)" in p.stderr, p.stderr)
    c.check("record deleted when refused", keyring_entry() is None)
    p = ran(b.run("start"))
    c.check("then no record", "start: own sign-in (no-record)" in p.stderr, p.stderr)
    p = ran(a.run("store", "user-8", "refresh-of-user-8-0123"))
    stored = keyring_entry()

    # With no Secret Service to reach, the sign-out fails "no-vault".
    lone = Peer(peer_exe, {k: v for k, v in env.items() if k != "DBUS_SESSION_BUS_ADDRESS"})
    p = ran(lone.run("signout"))
    c.check("store unreachable", p.returncode == 2 and p.stderr == "shared sign-in: sign-out failed (no-vault)\n",
            "%d %r" % (p.returncode, p.stderr))
    c.check("record kept", keyring_entry() == stored)

    secrets_used = ["access-of-user-7-0001", record.get("refresh_token", "?"), renewed.get("refresh_token", "?"),
                    current.get("refresh_token", "?"),
                    "refresh-of-user-8-0123", urllib.parse.parse_qs(query).get("ticket", ["?"])[0]]
    leaked = [s for s in secrets_used for text in stderr_seen if s and s in text]
    c.check("no secret on standard error", not leaked, str(leaked))

    print("%d passed, %d failed" % (c.passed, c.failed))
    return 0 if c.failed == 0 else 1


def fnv1a(data):
    h = 0x84222325
    for byte in data:
        h = ((h ^ byte) * 0x1B3) & 0xFFFFFFFF
    return h


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(outside(sys.argv[1]))
