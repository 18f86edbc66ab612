#!/usr/bin/python3
"""Local platform server for the e2e sandbox and the demo.

HTTPS (and optionally plain HTTP) on loopback. Serves, in this order:
  /__control/...   the control API tests use to script answers and read requests
  scripted routes  answers set through the control API
  module routes    handlers registered by routes/*.py
  /downloads/...   files from the downloads folder, with Range support and faults
  everything else  static pages (pages/<host>/... first, then pages/...)
"""

import argparse
import base64
import importlib.util
import json
import mimetypes
import os
import re
import socket
import ssl
import sys
import threading
import time
import traceback
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from platform_api import Request, Response, RouteTable  # noqa: E402

CONTROL_PREFIX = "/__control/"
DOWNLOADS_PREFIX = "/downloads/"
MAX_RECORDED_BODY = 1 << 20
MAX_RECORDS = 20000

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".ico": "image/x-icon",
    ".webp": "image/webp",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
    ".wasm": "application/wasm",
    ".zip": "application/zip",
    ".exe": "application/octet-stream",
    ".bin": "application/octet-stream",
}


def content_type(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in CONTENT_TYPES:
        return CONTENT_TYPES[ext]
    guess, _ = mimetypes.guess_type(path)
    return guess or "application/octet-stream"


def parse_range(header, size):
    """Reads a Range header against a body of `size` bytes.

    Returns None to send the whole body (no header, a form we do not serve,
    several ranges), "unsatisfiable" for a 416, or (first, last) inclusive.
    """
    if header is None:
        return None
    header = header.strip()
    if not header.startswith("bytes="):
        return None
    spec = header[len("bytes="):].strip()
    if "," in spec or "-" not in spec:
        return None
    first, last = (part.strip() for part in spec.split("-", 1))
    if not first.isdigit() and first != "":
        return None
    if not last.isdigit() and last != "":
        return None
    if first == "":
        if last == "":
            return None
        suffix = int(last)
        if suffix == 0:
            return "unsatisfiable"
        return (max(0, size - suffix), size - 1) if size else "unsatisfiable"
    start = int(first)
    end = int(last) if last else size - 1
    if last and end < start:
        return None
    if start >= size:
        return "unsatisfiable"
    return (start, min(end, size - 1))


def safe_join(root, url_path):
    """The file under root that url_path names, or None if it escapes root."""
    rel = unquote(url_path).lstrip("/")
    if "\0" in rel:
        return None
    full = os.path.realpath(os.path.join(root, rel))
    root_real = os.path.realpath(root)
    if full != root_real and not full.startswith(root_real + os.sep):
        return None
    return full


class Fault:
    """One scripted misbehaviour of a path; `times` None means every request."""

    FIELDS = ("status", "body", "headers", "delay", "cut_after", "rate",
              "range_start", "ignore_range", "corrupt_at", "times")

    def __init__(self, spec):
        unknown = set(spec) - set(self.FIELDS)
        if unknown:
            raise ValueError("unknown fault fields: " + ", ".join(sorted(unknown)))
        self.spec = dict(spec)
        self.remaining = spec.get("times")
        self.hits = 0

    def describe(self):
        d = dict(self.spec)
        d["remaining"] = self.remaining
        d["hits"] = self.hits
        return d


class ServerState:
    def __init__(self, pages, downloads, routes):
        self.lock = threading.Condition()
        self.pages = pages
        self.default_downloads = downloads
        self.downloads = downloads
        self.routes = routes
        self.instance = uuid.uuid4().hex
        self.scripted = {}   # (METHOD, path) -> list of answer dicts
        self.faults = {}     # path -> list of Fault
        self.records = []
        self.seq = 0

    def reset(self):
        with self.lock:
            self.scripted.clear()
            self.faults.clear()
            self.records.clear()
            self.downloads = self.default_downloads
        self.routes.reset()

    def take_scripted(self, method, host, path):
        with self.lock:
            for key in ((method, path), ("*", path)):
                for answer in self.scripted.get(key, []):
                    if answer.get("host") and answer["host"] != host:
                        continue
                    if answer["remaining"] is not None:
                        if answer["remaining"] <= 0:
                            continue
                        answer["remaining"] -= 1
                    answer["hits"] += 1
                    return dict(answer)
        return None

    def take_fault(self, path):
        with self.lock:
            for fault in self.faults.get(path, []):
                if fault.remaining is not None:
                    if fault.remaining <= 0:
                        continue
                    fault.remaining -= 1
                fault.hits += 1
                return fault.spec
        return None

    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.records.append(entry)
            if len(self.records) > MAX_RECORDS:
                del self.records[: len(self.records) - MAX_RECORDS]
            self.lock.notify_all()
        return entry


def header_dict(message):
    out = {}
    for name, value in message.items():
        key = name.lower()
        out[key] = out[key] + ", " + value if key in out else value
    return out


def body_fields(body):
    fields = {"body_size": len(body)}
    kept = body[:MAX_RECORDED_BODY]
    if len(body) > MAX_RECORDED_BODY:
        fields["body_truncated"] = True
    try:
        fields["body"] = kept.decode("utf-8")
    except UnicodeDecodeError:
        fields["body"] = None
        fields["body_base64"] = base64.b64encode(kept).decode("ascii")
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZelvoTestServer/1"
    sys_version = ""
    # Idle keep-alive connections end after this many seconds.
    timeout = 120

    # -- plumbing ---------------------------------------------------------

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), fmt % args))

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                line = self.rfile.readline(65537)
                size = int(line.split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    # Trailers end with an empty line.
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline(65537)
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        self.dispatch()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    @property
    def state(self):
        return self.server.zelvo

    def send(self, response, fault=None, base_offset=0, stream=None):
        """Writes a full response, applying a body fault if one is given.

        stream, when given, is (open file, length): the body is read from the
        file's current position instead of response.body, base_offset being
        that position, so big files are never held in memory."""
        fault = fault or {}
        length = stream[1] if stream else len(response.body)
        self.send_response(response.status)
        headers = dict(response.headers)
        headers["Content-Length"] = str(length)
        for name, value in headers.items():
            self.send_header(name, str(value))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        self.last_status = response.status
        if self.command == "HEAD" or response.status in (204, 304):
            return

        cut = fault.get("cut_after")
        todo = min(length, int(cut)) if cut is not None else length
        corrupt = fault.get("corrupt_at")
        rate = fault.get("rate")
        step = max(1, int(rate) // 10) if rate else 256 * 1024
        done = 0
        while done < todo:
            n = min(step, todo - done)
            if stream:
                chunk = stream[0].read(n)
                if not chunk:
                    break
            else:
                chunk = response.body[done:done + n]
            if corrupt is not None:
                at = int(corrupt) - base_offset - done
                if 0 <= at < len(chunk):
                    chunk = chunk[:at] + bytes([chunk[at] ^ 0xFF]) + chunk[at + 1:]
            self.wfile.write(chunk)
            done += len(chunk)
            if rate:
                self.wfile.flush()
                time.sleep(len(chunk) / float(rate))
        if done < length:
            # Fewer bytes than Content-Length promised: end the connection.
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # -- dispatch ---------------------------------------------------------

    def dispatch(self):
        self.last_status = None
        try:
            body = self.read_body()
        except (ValueError, OSError):
            self.close_connection = True
            self.send(Response.text("bad request body\n", 400))
            return
        parts = urlsplit(self.path)
        path = parts.path or "/"
        host = (self.headers.get("Host") or "").lower()
        host = host.rsplit(":", 1)[0] if not host.startswith("[") else host.split("]")[0] + "]"
        query = parse_qs(parts.query, keep_blank_values=True)

        if path.startswith(CONTROL_PREFIX):
            self.control(path[len(CONTROL_PREFIX):], query, body)
            return

        entry = self.state.record({
            "time": time.time(),
            "method": self.command,
            "host": host,
            "path": path,
            "query": parts.query,
            "headers": header_dict(self.headers),
            "client_port": self.client_address[1],
            **body_fields(body),
        })
        try:
            self.answer(host, path, parts.query, query, body)
        finally:
            entry["status"] = self.last_status

    def answer(self, host, path, query_string, query, body):
        fault = self.state.take_fault(path)
        if fault and fault.get("delay"):
            time.sleep(float(fault["delay"]))
        if fault and fault.get("status"):
            headers = {"Content-Type": "text/plain; charset=utf-8"}
            headers.update(fault.get("headers") or {})
            self.send(Response(fault["status"], headers, fault.get("body", "scripted failure\n")))
            return

        scripted = self.state.take_scripted(self.command, host, path)
        if scripted:
            if scripted.get("delay"):
                time.sleep(float(scripted["delay"]))
            self.send(scripted_response(scripted), fault)
            return

        handler = self.state.routes.find(self.command, path)
        if handler:
            request = Request(self.command, host, path, query_string, query, self.headers,
                              body, self.client_address, self.state.routes.state,
                              self.state.routes.lock)
            try:
                response = handler(request)
                if not isinstance(response, Response):
                    raise TypeError("route handler returned %r, not a Response" % (response,))
            except Exception:
                traceback.print_exc()
                response = Response.text("route failed; see the server log\n", 500)
            self.send(response, fault)
            return

        if path.startswith(DOWNLOADS_PREFIX):
            with self.state.lock:
                root = self.state.downloads
            self.serve_file(root, path[len(DOWNLOADS_PREFIX):], fault, ranges=True)
            return
        self.serve_page(host, path, fault)

    # -- files ------------------------------------------------------------

    def serve_page(self, host, path, fault):
        roots = []
        # The Host header names a folder: only a plain host name may.
        plain = re.fullmatch(r"[a-z0-9]([a-z0-9.-]*[a-z0-9])?", host) and ".." not in host
        host_root = os.path.join(self.state.pages, host) if plain else None
        if host_root and os.path.isdir(host_root):
            roots.append(host_root)
        roots.append(self.state.pages)
        for root in roots:
            for candidate in (path, "/index.html" if path == "/app/games" else None):
                if candidate is None:
                    continue
                full = safe_join(root, candidate)
                if full and os.path.isdir(full):
                    full = os.path.join(full, "index.html")
                if full and os.path.isfile(full):
                    self.serve_file(root, os.path.relpath(full, root), fault, ranges=False)
                    return
        self.send(Response.text("not found\n", 404))

    def serve_file(self, root, rel, fault, ranges):
        if root is None:
            self.send(Response.text("no downloads folder\n", 404))
            return
        full = safe_join(root, rel)
        if not full or not os.path.isfile(full):
            self.send(Response.text("not found\n", 404))
            return
        if self.command not in ("GET", "HEAD"):
            self.send(Response.text("method not allowed\n", 405, headers={"Allow": "GET, HEAD"}))
            return
        with open(full, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            headers = {"Content-Type": content_type(full)}
            fault = fault or {}
            if ranges:
                headers["Accept-Ranges"] = "bytes"
            wanted = parse_range(self.headers.get("Range"), size) if ranges else None
            if wanted is None or fault.get("ignore_range"):
                self.send(Response(200, headers), fault, stream=(f, size))
                return
            if wanted == "unsatisfiable":
                headers["Content-Range"] = "bytes */%d" % size
                self.send(Response(416, headers, b""))
                return
            first, last = wanted
            if fault.get("range_start") is not None:
                # A server that answers from another offset than the one asked for.
                first = min(max(0, int(fault["range_start"])), max(0, size - 1))
                last = size - 1
            headers["Content-Range"] = "bytes %d-%d/%d" % (first, last, size)
            f.seek(first)
            self.send(Response(206, headers), fault, base_offset=first, stream=(f, last - first + 1))

    # -- control API ------------------------------------------------------

    def control(self, what, query, body):
        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            self.send(Response.json({"error": "body is not JSON: %s" % e}, 400))
            return
        try:
            result = self.control_call(self.command, what.strip("/"), query, payload)
        except (ValueError, TypeError, KeyError) as e:
            self.send(Response.json({"error": str(e)}, 400))
            return
        if result is None:
            self.send(Response.json({"error": "no control call %s %s" % (self.command, what)}, 404))
            return
        self.send(Response.json(result))

    def control_call(self, method, what, query, payload):
        st = self.state
        first = lambda name: query.get(name, [None])[0]  # noqa: E731
        if what == "ping":
            with st.lock:
                return {"ok": True, "instance": st.instance, "pid": os.getpid(), "seq": st.seq}
        if what == "reset" and method == "POST":
            st.reset()
            return {"ok": True}
        if what == "route" and method == "POST":
            return {"ok": True, "route": set_scripted(st, payload)}
        if what == "routes" and method == "GET":
            with st.lock:
                scripted = [dict(a) for answers in st.scripted.values() for a in answers]
            return {"scripted": scripted, "modules": st.routes.listing()}
        if what == "requests" and method == "GET":
            return {"requests": find_records(st, first)}
        if what == "requests" and method == "DELETE":
            with st.lock:
                st.records.clear()
            return {"ok": True}
        if what == "fault" and method == "POST":
            path = payload.get("path")
            if not isinstance(path, str) or not path.startswith("/"):
                raise ValueError("fault needs a path starting with /")
            specs = payload["faults"] if "faults" in payload else [
                {k: v for k, v in payload.items() if k != "path"}]
            faults = [Fault(s) for s in specs]
            with st.lock:
                if faults:
                    st.faults[path] = faults
                else:
                    st.faults.pop(path, None)
            return {"ok": True}
        if what == "faults" and method == "GET":
            with st.lock:
                return {p: [f.describe() for f in fs] for p, fs in st.faults.items()}
        if what == "downloads":
            if method == "POST":
                folder = payload.get("dir")
                if not isinstance(folder, str) or not os.path.isdir(folder):
                    raise ValueError("downloads needs an existing folder in dir")
                with st.lock:
                    st.downloads = os.path.abspath(folder)
            with st.lock:
                return {"dir": st.downloads}
        if what == "state":
            with st.routes.lock:
                if method == "POST":
                    if not isinstance(payload, dict):
                        raise ValueError("state takes a JSON object")
                    st.routes.state.update(payload)
                return {"state": json.loads(json.dumps(st.routes.state, default=repr))}
        return None


def scripted_response(answer):
    headers = dict(answer.get("headers") or {})
    if "json" in answer:
        headers.setdefault("Content-Type", "application/json")
        body = json.dumps(answer["json"]).encode("utf-8")
    elif answer.get("body_base64") is not None:
        headers.setdefault("Content-Type", "application/octet-stream")
        body = base64.b64decode(answer["body_base64"])
    else:
        headers.setdefault("Content-Type", "text/plain; charset=utf-8")
        body = (answer.get("body") or "").encode("utf-8")
    return Response(answer.get("status", 200), headers, body)


def set_scripted(st, payload):
    path = payload.get("path")
    if not isinstance(path, str) or not path.startswith("/"):
        raise ValueError("route needs a path starting with /")
    method = (payload.get("method") or "GET").upper()
    allowed = {"method", "path", "host", "status", "headers", "json", "body", "body_base64",
               "delay", "times", "append"}
    unknown = set(payload) - allowed
    if unknown:
        raise ValueError("unknown route fields: " + ", ".join(sorted(unknown)))
    answer = {k: v for k, v in payload.items() if k != "append"}
    answer["method"] = method
    answer["remaining"] = payload.get("times")
    answer["hits"] = 0
    if answer.get("host"):
        answer["host"] = answer["host"].lower()
    with st.lock:
        key = (method, path)
        if payload.get("append"):
            st.scripted.setdefault(key, []).append(answer)
        else:
            st.scripted[key] = [answer]
    return answer


def find_records(st, first):
    path, method, host = first("path"), first("method"), first("host")
    since = int(first("since") or 0)
    count = int(first("count") or 0)
    wait = float(first("wait") or 0)

    def matching():
        return [r for r in st.records
                if r["seq"] > since
                and (path is None or r["path"] == path)
                and (method is None or r["method"] == method.upper())
                and (host is None or r["host"] == host.lower())]

    deadline = time.monotonic() + wait
    with st.lock:
        found = matching()
        while len(found) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            st.lock.wait(left)
            found = matching()
        return [dict(r) for r in found]


def load_route_modules(folders, table):
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".py") or name.startswith("_"):
                continue
            path = os.path.join(folder, name)
            spec = importlib.util.spec_from_file_location("zelvo_route_" + name[:-3], path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            if not hasattr(module, "register"):
                raise RuntimeError("%s has no register(api)" % path)
            table.current_module = name
            module.register(table)
            table.current_module = None


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, context, state):
        self.tls = context
        self.zelvo = state
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so one slow
        # client never holds up accept().
        if self.tls is not None:
            request.settimeout(30)
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                request.close()
                return
            request.settimeout(None)
        super().finish_request(request, client_address)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--port", type=int, default=443)
    p.add_argument("--http-port", type=int, default=0, help="also serve plain HTTP (0: off)")
    p.add_argument("--also", action="append", default=[], metavar="ADDR:PORT:CERT:KEY",
                   help="another HTTPS listener with its own certificate (repeatable)")
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--pages", default=os.path.join(HERE, "..", "..", "tests", "e2e", "pages"))
    p.add_argument("--downloads", default=None)
    p.add_argument("--routes", action="append", default=None,
                   help="a folder of route modules (repeatable; default: routes/ beside this file)")
    args = p.parse_args(argv)

    table = RouteTable()
    load_route_modules(args.routes or [os.path.join(HERE, "routes")], table)
    state = ServerState(os.path.realpath(args.pages),
                        os.path.realpath(args.downloads) if args.downloads else None, table)

    def tls(cert, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"])
        return context

    servers = [TlsServer((args.bind, args.port), tls(args.cert, args.key), state)]
    if args.http_port:
        servers.append(TlsServer((args.bind, args.http_port), None, state))
    for extra in args.also:
        addr, port, cert, key = extra.split(":", 3)
        servers.append(TlsServer((addr, int(port)), tls(cert, key), state))
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stderr.write("platform server %s listening on %s:%d\n" % (state.instance, args.bind, args.port))
    sys.stderr.flush()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
