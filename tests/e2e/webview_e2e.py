#!/usr/bin/python3
"""End-to-end test of the webview layer in real WebKitGTK windows.

Inside the sandbox (ZELVO_SANDBOX=1) the panel is https://panel.zelvo.test/ from
the local platform server and the foreign frame comes from https://evil.test/;
window operations are checked against the window manager too. Elsewhere (under
xvfb-run, no window manager) two loopback HTTP servers stand in for both origins.
"""
import http.server
import json
import os
import queue
import socket
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
SLOW_SECONDS = 5
SANDBOX = os.environ.get("ZELVO_SANDBOX") == "1"


class Pages(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=PAGES, **kwargs)

    def do_GET(self):
        if self.path.startswith("/webview/slow"):
            time.sleep(SLOW_SECONDS)  # keeps the main window's navigation pending
            body = b"<!doctype html><title>slow</title><p>slow page</p>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def local_server():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def origins():
    if SANDBOX:
        control = os.environ["ZELVO_CONTROL_URL"]
        route = {"method": "GET", "path": "/webview/slow", "status": 200, "delay": SLOW_SECONDS,
                 "headers": {"Content-Type": "text/html"}, "body": "<!doctype html><p>slow page</p>"}
        request = urllib.request.Request(control + "/route", data=json.dumps(route).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=10).read()
        return "https://panel.zelvo.test", "https://evil.test", []
    panel, foreign = local_server(), local_server()
    return ("http://127.0.0.1:%d" % panel.server_port, "http://localhost:%d" % foreign.server_port,
            [panel, foreign])


def closed_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Failed(Exception):
    pass


class Host:
    """The host program, its report lines and its operation answers."""

    def __init__(self, binary, url, origin, env):
        self.proc = subprocess.Popen([binary, "--url", url, "--origin", origin], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.lines, self.stderr = queue.Queue(), []
        self.reports, self.seen = {}, []
        threading.Thread(target=lambda: [self.lines.put(l) for l in self.proc.stdout], daemon=True).start()
        threading.Thread(target=lambda: [self.stderr.append(l) for l in self.proc.stderr], daemon=True).start()

    def pump(self, until, timeout, what):
        deadline = time.time() + timeout
        while True:
            found = until()
            if found:
                return found
            if time.time() > deadline or self.proc.poll() is not None:
                raise Failed("timed out or host ended waiting for " + what)
            try:
                line = self.lines.get(timeout=0.5).rstrip("\n")
            except queue.Empty:
                continue
            self.seen.append(line)
            if line.startswith("REPORT "):
                _, window, step, data = line.split(" ", 3)
                self.reports[(window, step)] = json.loads(data)

    def report(self, window, step, timeout=60):
        return self.pump(lambda: self.reports.get((window, step)), timeout, "%s %s" % (window, step))

    def line(self, prefix, timeout=30, start=None):
        # `start`: look from there, for a line that may come before the answer that caused it.
        start = len(self.seen) if start is None else start
        def find():
            for line in self.seen[start:]:
                if line.startswith(prefix):
                    return line[len(prefix):]
        return self.pump(find, timeout, prefix)

    def op(self, text, timeout=30):
        op, label = text.split(" ")[:2]
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return json.loads(self.line("DONE %s %s " % (label, op), timeout))

    def state_until(self, label, predicate, what, timeout=15):
        """Window state settles asynchronously (the window manager answers later)."""
        deadline = time.time() + timeout
        while True:
            state = self.op("state " + label)["state"]
            if predicate(state):
                return state
            if time.time() > deadline:
                raise Failed("window %s never became %s: %s" % (label, what, state))
            time.sleep(0.2)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("exit main\n")
                self.proc.stdin.flush()
                return self.proc.wait(timeout=15)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
        return self.proc.wait()


def expect(condition, message):
    if not condition:
        raise Failed(message)


def check_bridge(host, panel, foreign, screenshot, env):
    r = host.report
    expect(r("main", "api") == {"first_script": True, "handler_hidden": True, "init_script": True},
           "page API at the first script, native handler hidden from the page, init script run")
    asset = r("local", "asset")
    expect(asset == {"caller": {"origin": "zelvo://localhost", "address": "zelvo://localhost/asset.html",
                                "window": "local", "webview_url": "zelvo://localhost/asset.html"},
                     "secure": True, "opener": "zelvo://localhost/asset.html"},
           "page on the program's own scheme: %r" % asset)
    expect(r("main", "storage") == {"stored": None, "cookie": ""}, "fresh data folder")
    expect(r("main", "echo") == {"ok": True, "value": {"echo": {"n": 1, "s": "zelvo \u0632"}}}, "echo answer")
    expect(r("main", "bridge") == {"ok": True, "value": {"echo": {"via": "bridge"}}}, "bridge object answer")
    expect(r("main", "error") == {"ok": False, "error": "test_fail: deliberate failure", "type": "string"},
           "error must arrive as the bare string")
    expect(r("main", "unknown") == {"ok": False, "error": "Command no_such_command not found", "type": "string"},
           "unknown command")
    expect(r("main", "name") == {"ok": True, "value": "Zelvo-games"}, "framework command core:app|name")
    caller = r("main", "caller")["value"]
    expect(caller["origin"] == panel and caller["address"].startswith(panel + "/webview/panel.html"),
           "caller identity after a redefinition attempt")
    expect(r("main", "spy") == {"spied": 0}, "a send function swapped in by the page sees no call")

    frame = r("main", "frame")["result"]
    expect(frame["api"] is True, "page API in the foreign frame")
    expect(frame["echo"] == {"ok": False, "error": "Command test_echo not allowed by ACL"},
           "foreign frame refused what the panel may do")
    expect(frame["caller"]["ok"] and frame["caller"]["value"]["origin"] == foreign and
           frame["caller"]["value"]["address"].startswith(foreign + "/webview/frame.html"),
           "foreign frame named by its own origin and address")
    expect(frame["parent_api"] == "blocked" and frame["parent_send"] == "blocked",
           "foreign frame must not reach the panel's API or its native send")

    stale = r("main", "stale")
    expect(stale["before"]["ok"] and stale["before"]["value"]["address"].startswith(panel + "/webview/panel.html?role=idle"),
           "a same-origin frame calls as itself: %r" % stale["before"])
    gone = "the calling document is no longer shown"
    expect(stale["invoke"] == {"ok": False, "error": gone, "type": "string"} and stale["send"] == "threw: " + gone,
           "calls kept from a document its frame no longer shows are refused: %r" % stale)
    early = r("main", "early")
    expect(early["call"]["ok"] and early["call"]["value"]["address"].endswith("role=idle&early=1"),
           "a frame whose blank first document was touched calls as its page: %r" % early)

    expect(r("main", "emit") == {"ok": True, "value": None}, "emit_to answer")
    expect(r("second", "second-event") == {"n": 7}, "event reaches the named window")
    expect(r("main", "main-events") == {"test_event": 0, "final": {"last": True}},
           "event must not reach another window")
    subprocess.run(["import", "-window", "root", screenshot], check=False, env=env)
    expect(os.path.getsize(screenshot) > 0, "screenshot written")

    during = r("main", "during-navigation")
    expect(during["ok"] and during["value"]["address"].startswith(panel + "/webview/panel.html"),
           "caller during a pending navigation is still the calling document")


def check_window_operations(host):
    label = "second"
    done = host.op("eval second __ZELVO_SHELL__.core.invoke('test_report', {step: 'evaluated', data: 1})")
    expect(done["ok"], "eval accepted")
    expect(host.report(label, "evaluated") == 1, "eval runs in the current document")
    expect(host.op("size second 640 480")["ok"], "set_inner_size")
    host.state_until(label, lambda s: (s["width"], s["height"]) == (640, 480), "640x480")
    expect(host.op("title second renamed")["state"]["title"] == "renamed", "set_title")
    expect(host.op("center second")["ok"], "center")

    if SANDBOX:  # these need a window manager
        import harness
        win = harness.wait_for_window(r"^renamed$", pid=host.proc.pid, timeout=15)
        for op, flag, wm in [("maximize second", "maximized", "maximized"),
                             ("fullscreen second on", "fullscreen", "fullscreen"),
                             ("ontop second on", "on_top", "above")]:
            expect(host.op(op)["ok"], op)
            host.state_until(label, lambda s: s[flag], flag)
            harness.wait_for_state(win, wm)
        host.op("fullscreen second off")
        host.op("unmaximize second")
        host.state_until(label, lambda s: not s["maximized"] and not s["fullscreen"], "restored")
        expect(host.op("decorations second off")["state"]["decorated"] is False, "decorations off")
        harness.wait_until(lambda: not win.has_decorations(), timeout=10, what="frame removed")
        expect(host.op("minimize second")["ok"], "minimize")
        host.state_until(label, lambda s: s["minimized"], "minimized")
        harness.wait_for_state(win, "hidden")
        host.op("show second")
        host.op("focus second")

    # In the sandbox nothing resolves that is not in its hosts file; elsewhere a
    # closed loopback port fails without leaving the machine.
    unreachable = "https://nowhere.zelvo.test/" if SANDBOX else "http://127.0.0.1:%d/" % closed_port()
    mark = len(host.seen)
    expect(host.op("navigate second " + unreachable)["ok"], "navigate")
    failure = json.loads(host.line("NAVFAIL second ", start=mark))
    expect(failure["address"] == unreachable and failure["domain"], "navigation failure: %r" % failure)
    host.state_until(label, lambda s: s["url"] == "about:blank", "showing the page of its own")
    expect(host.op("close second")["ok"], "close")
    expect("CLOSED second" in host.seen, "closed handler ran")
    expect(host.op("state second") == {"ok": False, "error": "no window"}, "closed window forgotten by label")


def check_missing_extension(binary, env, scratch):
    """Without its web extension no page could call the program: it says so and ends."""
    bin_dir = os.path.join(scratch, "bin")
    subprocess.run(["rm", "-rf", scratch], check=True)
    os.makedirs(bin_dir)
    alone = os.path.join(bin_dir, os.path.basename(binary))
    subprocess.run(["cp", binary, alone], check=True)
    try:
        done = subprocess.run([alone, "--url", "about:blank", "--origin", "about:blank"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, env=env, timeout=60)
    except subprocess.TimeoutExpired:
        raise Failed("a program without its web extension must end, not hang")
    missing = os.path.join(scratch, "lib", "zelvo-web-extensions", "libzelvo-bridge-extension.so")
    expect(done.returncode == 101 and "the bridge's web extension is missing: " + missing in done.stderr,
           "missing web extension: %d %r" % (done.returncode, done.stderr[-300:]))


def main():
    build = os.environ.get("ZELVO_BINARY_DIR") or os.path.join(HERE, "..", "..", "build")
    binary = os.path.join(build, "bin", "webview_host")
    shots = os.environ.get("SCREENSHOT_DIR") or os.path.join(build, "screenshots")
    os.makedirs(shots, exist_ok=True)
    screenshot = os.path.join(shots, "webview_e2e.png")

    panel, foreign, servers = origins()
    url = "%s/webview/panel.html?frame=%s/webview/frame.html&slow=%s/webview/slow" % (panel, foreign, panel)
    env = dict(os.environ)
    env.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    env.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
    if not SANDBOX:
        data = os.path.join(build, "e2e-data", "webview")
        subprocess.run(["rm", "-rf", data], check=True)
        env["XDG_DATA_HOME"] = data
    data_dir = os.path.join(env.get("XDG_DATA_HOME") or os.path.join(env["HOME"], ".local", "share"),
                            "test.zelvo.games")

    host = None
    try:
        host = Host(binary, url, panel, env)
        check_bridge(host, panel, foreign, screenshot, env)
        check_window_operations(host)
        expect(host.stop() == 0, "clean exit")

        # A second start finds the first one's local storage and cookie.
        host = Host(binary, url, panel, env)
        again = host.report("main", "storage")
        expect(again["stored"] == "kept" and "zelvo_e2e=kept" in again["cookie"],
               "storage and cookies survive a restart: %r" % again)
        expect(os.path.isdir(data_dir), "data folder named by the identifier")
        host.report("main", "main-events")  # the page has long since stored both again
        expect(host.op("clear main")["ok"], "clear_browsing_data completes")
        # The next document sees what clearing left (the live one may cache cookies).
        del host.reports[("main", "storage")]
        del host.reports[("main", "api")]
        host.op("navigate main " + url + "&role=main")
        cleared = host.report("main", "storage")
        expect(host.report("main", "api")["first_script"], "page API again after a navigation")
        expect(cleared == {"stored": None, "cookie": ""}, "cookies and local storage cleared: %r" % cleared)
        host.stop()
        check_missing_extension(binary, env, os.path.join(build, "e2e-data", "webview-alone"))
    except Failed as failure:
        print("FAIL:", failure)
        if host:
            for line in host.seen[-40:]:
                print("  out:", line[:300])
            for line in host.stderr[-20:]:
                print("  err:", line.rstrip()[:300])
            if host.proc.poll() is None:
                host.proc.kill()
        sys.exit(1)
    finally:
        for server in servers:
            server.shutdown()
    print("webview e2e: all checks passed; screenshot " + screenshot)


if __name__ == "__main__":
    main()
