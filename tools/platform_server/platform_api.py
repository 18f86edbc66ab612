"""Types shared by the local platform server and its route modules.

A route module (routes/*.py) defines `register(api)` and calls
`api.route(method, path, handler)`; a handler takes a Request and returns a
Response. See tests/e2e/README.md for the whole interface.
"""

import json
import threading


class Request:
    """One HTTP request as a route handler sees it."""

    def __init__(self, method, host, path, query_string, query, headers, body,
                 client, state, lock):
        self.method = method              # "GET", "POST", ...
        self.host = host                  # lower-case, without port
        self.path = path                  # as sent, without the query
        self.query_string = query_string  # raw, without "?"
        self.query = query                # dict: name -> list of values
        self.headers = headers            # case-insensitive: headers.get("Cookie")
        self.body = body                  # bytes
        self.client = client              # (address, port)
        self.state = state                # dict shared by every module and request
        self.lock = lock                  # guards state

    def arg(self, name, default=None):
        """First value of a query parameter."""
        values = self.query.get(name)
        return values[0] if values else default

    def text(self):
        return self.body.decode("utf-8", errors="replace")

    def json(self):
        """The body as JSON, or None when it is not JSON."""
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            return None


class Response:
    """What a handler answers. Content-Length is always set by the server."""

    def __init__(self, status=200, headers=None, body=b""):
        self.status = int(status)
        self.headers = dict(headers or {})
        self.body = body.encode("utf-8") if isinstance(body, str) else bytes(body)

    @classmethod
    def json(cls, value, status=200, headers=None):
        h = {"Content-Type": "application/json"}
        h.update(headers or {})
        return cls(status, h, json.dumps(value).encode("utf-8"))

    @classmethod
    def text(cls, text, status=200, content_type="text/plain; charset=utf-8", headers=None):
        h = {"Content-Type": content_type}
        h.update(headers or {})
        return cls(status, h, text)


class RouteTable:
    """Handlers by (method, path). A path ending in "*" matches by prefix."""

    def __init__(self):
        self._exact = {}
        self._prefix = []
        self.state = {}
        self.lock = threading.RLock()
        self._reset_hooks = []
        self.current_module = None

    # The interface route modules use.
    def route(self, method, path, handler):
        method = method.upper()
        key = (method, path)
        owner = self.current_module or "?"
        if path.endswith("*"):
            for m, p, _, o in self._prefix:
                if (m, p) == key:
                    raise ValueError(f"{method} {path} registered by both {o} and {owner}")
            self._prefix.append((method, path, handler, owner))
            # Longest prefix first.
            self._prefix.sort(key=lambda r: -len(r[1]))
            return
        if key in self._exact:
            raise ValueError(f"{method} {path} registered by both {self._exact[key][1]} and {owner}")
        self._exact[key] = (handler, owner)

    def on_reset(self, hook):
        """hook(state) runs after the control API's reset has emptied state."""
        self._reset_hooks.append(hook)

    Response = Response

    # Used by the server.
    def find(self, method, path):
        # HEAD is answered as GET; the server drops the body.
        methods = (method, "GET", "*") if method == "HEAD" else (method, "*")
        for m in methods:
            hit = self._exact.get((m, path))
            if hit:
                return hit[0]
        for m, p, handler, _ in self._prefix:
            if m in methods and path.startswith(p[:-1]):
                return handler
        return None

    def reset(self):
        with self.lock:
            self.state.clear()
            for hook in self._reset_hooks:
                hook(self.state)

    def listing(self):
        rows = [{"method": m, "path": p, "module": o} for (m, p), (_, o) in self._exact.items()]
        rows += [{"method": m, "path": p, "module": o} for m, p, _, o in self._prefix]
        return sorted(rows, key=lambda r: (r["path"], r["method"]))
