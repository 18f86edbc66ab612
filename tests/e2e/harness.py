"""Helpers for end-to-end tests that run inside tests/e2e/sandbox.sh.

    import harness
    ctl = harness.Control()
    ctl.reset()
    ctl.set_route("POST", "/api/auth/login", json={"ok": True}, status=200)
    with harness.Program([shell_binary]) as shell:
        shell.wait_for_line(r"ready", timeout=30)
        win = harness.wait_for_window(r"Zelvo", timeout=30)
        assert "maximized" in win.state()
        harness.screenshot("main-window")
    ctl.wait_for_request("/api/auth/login")

Standard library only (run with /usr/bin/python3).
"""

import base64
import hashlib
import http.client
import json
import os
import queue
import re
import signal
import ssl
import subprocess
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


class HarnessError(AssertionError):
    """A wait ran out or the sandbox answered something unexpected."""


def in_sandbox():
    return os.environ.get("ZELVO_SANDBOX") == "1"


def tls_context():
    """Trusts the system bundle, which the sandbox has overlaid with its CA."""
    return ssl.create_default_context(cafile=BUNDLE)


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None  # the 3xx itself is the answer


_opener = urllib.request.build_opener(
    urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=tls_context()))
_opener_no_redirects = urllib.request.build_opener(
    urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=tls_context()),
    _NoRedirects())


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # lower-case names
        self.body = body

    def text(self):
        return self.body.decode("utf-8", errors="replace")

    def json(self):
        return json.loads(self.body.decode("utf-8"))


def fetch(url, method="GET", body=None, headers=None, timeout=30, follow_redirects=False):
    """One HTTP(S) request with verification on; any status is returned, not raised.

    A redirect is returned as it came (status 3xx, headers["location"])
    unless follow_redirects is set."""
    data = body
    h = dict(headers or {})
    if body is not None and not isinstance(body, (bytes, bytearray)):
        data = json.dumps(body).encode("utf-8")
        h.setdefault("Content-Type", "application/json")
    req = urllib.request.Request(url, data=data, method=method, headers=h)
    try:
        opener = _opener if follow_redirects else _opener_no_redirects
        with opener.open(req, timeout=timeout) as r:
            return Reply(r.status, {k.lower(): v for k, v in r.headers.items()}, r.read())
    except urllib.error.HTTPError as e:
        return Reply(e.code, {k.lower(): v for k, v in e.headers.items()}, e.read())


# ---------------------------------------------------------------------------
# The platform server's control API.

class Control:
    def __init__(self, base=None):
        self.base = (base or os.environ.get("ZELVO_CONTROL_URL", "")).rstrip("/")
        if not self.base:
            raise HarnessError("ZELVO_CONTROL_URL is not set: run inside tests/e2e/sandbox.sh")

    def call(self, verb, what, payload=None, **query):
        q = {k: v for k, v in query.items() if v is not None}
        url = self.base + "/" + what + ("?" + urllib.parse.urlencode(q) if q else "")
        timeout = 30 + float(q.get("wait", 0))
        r = fetch(url, method=verb, body=payload, timeout=timeout)
        if r.status != 200:
            raise HarnessError("control %s %s: %d %s" % (verb, what, r.status, r.text()))
        return r.json()

    def ping(self):
        return self.call("GET", "ping")

    def reset(self):
        """Forgets scripted routes, faults, recorded requests and the modules' state."""
        self.call("POST", "reset")

    def set_route(self, method, path, json=None, status=200, headers=None, body=None,
                  body_bytes=None, delay=None, times=None, append=False, host=None):
        """Scripts the answer to METHOD path (method "*" for any).

        json= sends a JSON value, body= a text, body_bytes= raw bytes. times=K
        answers K times and then falls through; append=True queues this answer
        after the ones already set for the same route.
        """
        p = {"method": method, "path": path, "status": status, "append": append}
        if json is not None:
            p["json"] = json
        if body is not None:
            p["body"] = body
        if body_bytes is not None:
            p["body_base64"] = base64.b64encode(body_bytes).decode("ascii")
        for k, v in (("headers", headers), ("delay", delay), ("times", times), ("host", host)):
            if v is not None:
                p[k] = v
        return self.call("POST", "route", p)["route"]

    def requests(self, path=None, method=None, host=None, since=None):
        """Recorded requests: dicts with seq, method, host, path, query,
        headers (lower-case names), body (text, or None with body_base64), status."""
        return self.call("GET", "requests", path=path, method=method, host=host,
                         since=since)["requests"]

    def wait_for_request(self, path, count=1, method=None, host=None, since=None, timeout=30):
        found = self.call("GET", "requests", path=path, method=method, host=host, since=since,
                          count=count, wait=timeout)["requests"]
        if len(found) < count:
            raise HarnessError("%d request(s) for %s within %ss, wanted %d"
                               % (len(found), path, timeout, count))
        return found

    def clear_requests(self):
        self.call("DELETE", "requests")

    def last_seq(self):
        """The newest recorded request's seq: pass it as since= to see only later ones."""
        return self.ping()["seq"]

    def set_fault(self, path, *faults, **fault):
        """Faults for one path, used in order; each has optional times=K.

        Fields: status (with body, headers), delay (seconds before answering),
        cut_after (bytes, then the connection closes), rate (bytes per second),
        range_start (a wrong Content-Range start), ignore_range (200 with the
        whole body), corrupt_at (absolute offset of a flipped byte).
        set_fault(path) with nothing clears the path's faults.
        """
        specs = list(faults) + ([fault] if fault else [])
        self.call("POST", "fault", {"path": path, "faults": specs})

    def faults(self):
        return self.call("GET", "faults")

    def set_downloads_dir(self, folder):
        return self.call("POST", "downloads", {"dir": os.path.abspath(folder)})["dir"]

    def state(self):
        return self.call("GET", "state")["state"]

    def set_state(self, values):
        return self.call("POST", "state", values)["state"]


def downloads_dir():
    return os.environ["ZELVO_DOWNLOADS_DIR"]


def put_download(name, data):
    """Writes a file under /downloads/ and returns its https address."""
    path = os.path.join(downloads_dir(), name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return "https://downloads.zelvo.test/downloads/" + name


# ---------------------------------------------------------------------------
# Waiting.

def wait_until(predicate, timeout=30, interval=0.05, what=None):
    """Calls predicate until it returns something truthy and returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as e:  # noqa: BLE001 - retried until the deadline
            last_error = e
        if time.monotonic() >= deadline:
            detail = " (last error: %r)" % (last_error,) if last_error else ""
            raise HarnessError("timed out after %ss waiting for %s%s"
                               % (timeout, what or getattr(predicate, "__name__", "condition"), detail))
        time.sleep(interval)


# ---------------------------------------------------------------------------
# Programs.

class Program:
    """A child process whose stdout and stderr lines are collected as they come."""

    def __init__(self, argv, env=None, cwd=None, extra_env=None, stdin=subprocess.DEVNULL):
        e = dict(os.environ if env is None else env)
        e.update(extra_env or {})
        self.argv = list(argv)
        self.proc = subprocess.Popen(self.argv, env=e, cwd=cwd, stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        self.lines = {"stdout": [], "stderr": []}
        self._cond = threading.Condition()
        self._readers = [threading.Thread(target=self._read, args=(name, stream), daemon=True)
                         for name, stream in (("stdout", self.proc.stdout), ("stderr", self.proc.stderr))]
        for t in self._readers:
            t.start()

    def _read(self, name, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", errors="replace").rstrip("\r\n")
            with self._cond:
                self.lines[name].append(line)
                self._cond.notify_all()
        stream.close()

    @property
    def pid(self):
        return self.proc.pid

    def output(self, stream="stdout"):
        with self._cond:
            return list(self.lines[stream])

    def wait_for_line(self, pattern, stream="any", timeout=30, start=0):
        """First line (of stdout, stderr or either) matching a regex; returns the match.

        start skips that many lines of the chosen stream (for "any": of each)."""
        rx = re.compile(pattern)
        names = ["stdout", "stderr"] if stream == "any" else [stream]
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for name in names:
                    for line in self.lines[name][start:]:
                        m = rx.search(line)
                        if m:
                            return m
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not any(t.is_alive() for t in self._readers)):
                    break
                self._cond.wait(min(left, 0.2))
        raise HarnessError("no line matching %r within %ss from %s; exit %s\nstdout:\n%s\nstderr:\n%s"
                           % (pattern, timeout, self.argv[0], self.proc.poll(),
                              "\n".join(self.lines["stdout"][-30:]), "\n".join(self.lines["stderr"][-30:])))

    def wait(self, timeout=30):
        """The exit code; raises if the program is still running after timeout."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s still running after %ss" % (self.argv[0], timeout)) from None
        for t in self._readers:
            t.join(5)
        return code

    def signal(self, sig):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, sig)

    def stop(self, grace=5):
        """SIGTERM, then SIGKILL to the whole process group after grace seconds."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.proc.wait()
        for t in self._readers:
            t.join(5)
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def run(argv, timeout=60, check=True, input=None, env=None):
    """Runs a command to its end; returns CompletedProcess with text output."""
    r = subprocess.run(argv, input=input, capture_output=True, timeout=timeout, env=env,
                       encoding="utf-8", errors="replace")
    if check and r.returncode != 0:
        raise HarnessError("%s exited %d\nstdout:\n%s\nstderr:\n%s"
                           % (" ".join(argv), r.returncode, r.stdout, r.stderr))
    return r


# ---------------------------------------------------------------------------
# Screen and windows.

# The X tools print titles in the locale's charset: make it UTF-8.
_X_ENV = dict(os.environ, LC_ALL="C.UTF-8")


def _xrun(argv, check=False):
    return run(argv, check=check, timeout=10, env=_X_ENV)

def screenshot_dir():
    folder = os.environ.get("SCREENSHOT_DIR") or os.path.join(os.getcwd(), "screenshots")
    os.makedirs(folder, exist_ok=True)
    return folder


def screenshot(name, window="root"):
    """Saves the screen (or one window, by X id) as SCREENSHOT_DIR/<name>.png."""
    safe = re.sub(r"[^A-Za-z0-9._-]+", "_", name)
    path = os.path.join(screenshot_dir(), safe + ".png")
    target = window if isinstance(window, str) else hex(window)
    run(["import", "-window", target, path], timeout=30)
    return path


class Window:
    """A top-level X window managed by openbox."""

    STATES = {
        "_NET_WM_STATE_MAXIMIZED_VERT": "maximized_vert",
        "_NET_WM_STATE_MAXIMIZED_HORZ": "maximized_horz",
        "_NET_WM_STATE_FULLSCREEN": "fullscreen",
        "_NET_WM_STATE_ABOVE": "above",
        "_NET_WM_STATE_BELOW": "below",
        "_NET_WM_STATE_HIDDEN": "hidden",
        "_NET_WM_STATE_SHADED": "shaded",
        "_NET_WM_STATE_SKIP_TASKBAR": "skip_taskbar",
        "_NET_WM_STATE_MODAL": "modal",
        "_NET_WM_STATE_DEMANDS_ATTENTION": "demands_attention",
    }

    def __init__(self, wid, title="", pid=None):
        self.id = wid
        self.title = title
        self.pid = pid

    def __repr__(self):
        return "Window(0x%08x, %r)" % (self.id, self.title)

    def prop(self, name):
        r = _xrun(["xprop", "-id", hex(self.id), name])
        return r.stdout.strip() if r.returncode == 0 else None

    def state(self):
        """Set of state names; "maximized" when both axes are."""
        text = self.prop("_NET_WM_STATE") or ""
        atoms = re.findall(r"_NET_WM_STATE_[A-Z_]+", text)
        out = {self.STATES.get(a, a) for a in atoms}
        if {"maximized_vert", "maximized_horz"} <= out:
            out.add("maximized")
        return out

    def geometry(self):
        """(x, y, width, height) of the client area, from xwininfo."""
        r = _xrun(["xwininfo", "-id", hex(self.id)], check=True)
        v = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(label), r.stdout, re.M)
            v[key] = int(m.group(1)) if m else None
        return v["x"], v["y"], v["width"], v["height"]

    def is_viewable(self):
        r = _xrun(["xwininfo", "-id", hex(self.id)])
        return "IsViewable" in r.stdout

    def has_decorations(self):
        """False when the client asked for none through _MOTIF_WM_HINTS."""
        text = self.prop("_MOTIF_WM_HINTS") or ""
        nums = re.findall(r"0x[0-9a-fA-F]+|\d+", text.split("=", 1)[-1])
        if len(nums) >= 3 and int(nums[0], 0) & 2:
            return int(nums[2], 0) != 0
        return True

    def current_title(self):
        r = _xrun(["xdotool", "getwindowname", str(self.id)])
        return r.stdout.rstrip("\n") if r.returncode == 0 else None

    def exists(self):
        return any(w.id == self.id for w in windows())

    def screenshot(self, name):
        """The window alone; it must be viewable (not minimized)."""
        return screenshot(name, window=self.id)

    # Input, as a user would give it.
    def activate(self):
        _xrun(["xdotool", "windowactivate", "--sync", str(self.id)], check=True)

    def key(self, *keys):
        """Key presses to the focused window, e.g. key("ctrl+r"), key("Return")."""
        self.activate()
        _xrun(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def type_text(self, text):
        self.activate()
        _xrun(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)

    def click(self, x, y, button=1):
        """A click at (x, y) inside the window."""
        self.activate()
        _xrun(["xdotool", "mousemove", "--window", str(self.id), str(x), str(y),
               "click", str(button)], check=True)

    def close(self):
        """Asks the window to close, as its title bar's close button would."""
        _xrun(["wmctrl", "-i", "-c", hex(self.id)], check=True)


def windows():
    """Every window the window manager manages, as wmctrl lists them."""
    r = _xrun(["wmctrl", "-l", "-p"])
    found = []
    for line in r.stdout.splitlines():
        parts = line.split(None, 4)
        if len(parts) < 4:
            continue
        wid, _desktop, pid, _host = parts[:4]
        title = parts[4] if len(parts) > 4 else ""
        found.append(Window(int(wid, 16), title, int(pid) if pid.isdigit() and pid != "0" else None))
    return found


def find_windows(title=None, pid=None):
    rx = re.compile(title) if title else None
    return [w for w in windows()
            if (rx is None or rx.search(w.title)) and (pid is None or w.pid == pid)]


def wait_for_window(title=None, pid=None, timeout=30):
    """The first managed window whose title matches the regex (and pid, if given)."""
    return wait_until(lambda: (find_windows(title, pid) or [None])[0], timeout=timeout,
                      what="a window titled %r" % (title,))


def wait_for_no_window(title=None, pid=None, timeout=30):
    wait_until(lambda: not find_windows(title, pid), timeout=timeout,
               what="no window titled %r" % (title,))


def wait_for_state(window, wanted, present=True, timeout=15):
    """Waits until the state name is (or, with present=False, is not) set."""
    return wait_until(lambda: (wanted in window.state()) == present, timeout=timeout,
                      what="%r %s %s" % (window, "to be" if present else "to stop being", wanted))


def keep_alive_pair(host, path, port=443):
    """Two GETs on one connection; returns both Replies and whether the socket was kept."""
    conn = http.client.HTTPSConnection(host, port, context=tls_context(), timeout=30)
    try:
        conn.request("GET", path)
        r1 = conn.getresponse()
        b1 = r1.read()
        sock1 = conn.sock
        conn.request("GET", path)
        r2 = conn.getresponse()
        b2 = r2.read()
        same = sock1 is not None and conn.sock is sock1
        return (Reply(r1.status, dict((k.lower(), v) for k, v in r1.getheaders()), b1),
                Reply(r2.status, dict((k.lower(), v) for k, v in r2.getheaders()), b2), same)
    finally:
        conn.close()


# Game content for the install tests: deterministic bytes and their digest.
def sha(data):
    return hashlib.sha256(data).hexdigest()


def blob(size, seed):
    out = bytearray()
    block = hashlib.sha256(seed.encode()).digest()
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out += block
    return bytes(out[:size])
