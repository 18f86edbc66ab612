"""Routes the sandbox self-test uses to check route matching."""

from platform_api import Response


def register(api):
    api.route("GET", "/selftest/files/*", lambda r: Response.text("short " + r.path))
    api.route("GET", "/selftest/files/deep/*", lambda r: Response.text("long " + r.path))
    api.route("*", "/selftest/any", lambda r: Response.json({"method": r.method, "body": r.text()}))
    api.route("GET", "/selftest/raises", raises)
    api.route("GET", "/selftest/wrong-type", lambda r: {"not": "a Response"})


def raises(request):
    raise RuntimeError("route failure on purpose")
