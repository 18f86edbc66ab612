#!/usr/bin/python3
"""End-to-end test of the webview layer in a real WebKitGTK window.

Inside the sandbox (ZELVO_SANDBOX=1) the panel is https://panel.zelvo.test/ from
the local platform server and the foreign frame comes from https://evil.test/.
Elsewhere (under xvfb-run) two loopback HTTP servers stand in for both origins.
"""
import http.server
import json
import os
import queue
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
SLOW_SECONDS = 5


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
    if os.environ.get("ZELVO_SANDBOX") == "1":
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


def fail(message, reports, stderr_lines):
    print("FAIL:", message)
    for key, value in sorted(reports.items()):
        print("  report", key, json.dumps(value))
    print("  host stderr (last lines):")
    for line in stderr_lines[-30:]:
        print("   ", line.rstrip())
    sys.exit(1)


def main():
    build = os.environ.get("ZELVO_BINARY_DIR") or os.path.join(HERE, "..", "..", "build")
    host = os.path.join(build, "bin", "webview_host")
    shots = os.environ.get("SCREENSHOT_DIR") or os.path.join(build, "screenshots")
    os.makedirs(shots, exist_ok=True)

    panel, foreign, servers = origins()
    url = "%s/webview/panel.html?frame=%s/webview/frame.html&slow=%s/webview/slow" % (panel, foreign, panel)
    env = dict(os.environ)
    env.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    env.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
    if "XDG_DATA_HOME" not in os.environ:
        env["XDG_DATA_HOME"] = os.path.join(build, "e2e-data")
    proc = subprocess.Popen([host, "--url", url, "--origin", panel], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)
    lines, stderr_lines = queue.Queue(), []
    threading.Thread(target=lambda: [lines.put(l) for l in proc.stdout], daemon=True).start()
    threading.Thread(target=lambda: [stderr_lines.append(l) for l in proc.stderr], daemon=True).start()

    reports = {}
    needed = {("main", "during-navigation"), ("second", "second-event"), ("main", "main-events")}
    deadline = time.time() + 90
    screenshot = os.path.join(shots, "webview_e2e.png")
    shot_taken = False
    try:
        while not needed <= reports.keys():
            if time.time() > deadline or proc.poll() is not None:
                fail("host ended or timed out before every step reported", reports, stderr_lines)
            try:
                line = lines.get(timeout=1)
            except queue.Empty:
                continue
            if not line.startswith("REPORT "):
                continue
            _, window, step, data = line.rstrip("\n").split(" ", 3)
            reports[(window, step)] = json.loads(data)
            if (window, step) == ("main", "main-events") and not shot_taken:
                subprocess.run(["import", "-window", "root", screenshot], check=False, env=env)
                shot_taken = True
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
        for server in servers:
            server.shutdown()

    def expect(condition, message):
        if not condition:
            fail(message, reports, stderr_lines)

    r = lambda w, s: reports.get((w, s))
    expect(r("main", "api") == {"first_script": True}, "page API missing at the first script")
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

    frame = r("main", "frame")["result"]
    expect(frame["api"] is True, "page API in the foreign frame")
    expect(frame["echo"] == {"ok": False, "error": "Command test_echo not allowed by ACL"},
           "foreign frame refused what the panel may do")
    expect(frame["caller"]["ok"] and frame["caller"]["value"]["origin"] == foreign and
           frame["caller"]["value"]["address"].startswith(foreign + "/webview/frame.html"),
           "foreign frame named by its own origin and address")
    expect(frame["parent_api"] == "blocked" and frame["parent_relay"] == "blocked",
           "foreign frame must not reach the panel's API or relay")

    expect(r("main", "emit") == {"ok": True, "value": None}, "emit_to answer")
    expect(r("second", "second-event") == {"n": 7}, "event reaches the named window")
    expect(r("main", "main-events") == {"test_event": 0, "final": {"last": True}},
           "event must not reach another window")

    during = r("main", "during-navigation")
    expect(during["ok"] and during["value"]["address"].startswith(panel + "/webview/panel.html"),
           "caller during a pending navigation is still the calling document")
    expect(shot_taken and os.path.getsize(screenshot) > 0, "screenshot written")
    print("webview e2e: all checks passed; pending navigation shown as %r by the webview; screenshot %s"
          % (during["value"]["webview_url"], screenshot))


if __name__ == "__main__":
    main()
