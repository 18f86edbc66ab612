"""Example route module: a counter that shows the shared state and reset hook."""

from platform_api import Response


def register(api):
    api.route("GET", "/api/example/echo", echo)
    api.route("POST", "/api/example/count", count)
    api.on_reset(lambda state: state.setdefault("example.count", 0))


def echo(request):
    return Response.json({
        "method": request.method,
        "host": request.host,
        "path": request.path,
        "query": request.query,
        "user_agent": request.headers.get("User-Agent"),
    })


def count(request):
    # Keys are prefixed with the module's name: the state dict is shared.
    with request.lock:
        n = request.state.get("example.count", 0) + 1
        request.state["example.count"] = n
    return Response.json({"count": n})
