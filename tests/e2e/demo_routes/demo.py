"""Demo platform: any address with a password of 8 or more characters signs
in; the entitlements route then lets the wall through."""

import secrets

from platform_api import Response

COOKIE = "zelvo_demo"


def register(api):
    api.route("POST", "/api/auth/login", login)
    api.route("GET", "/api/entitlements/me", entitlements)


def login(request):
    body = request.json() or {}
    email, password = str(body.get("email", "")), str(body.get("password", ""))
    if "@" not in email or len(password) < 8:
        return Response.json({"error": "Use any e-mail address and a password of 8 or more characters."},
                             status=401)
    token = secrets.token_urlsafe(24)
    with request.lock:
        request.state.setdefault("demo.tokens", {})[token] = email
    return Response.json({"token": token},
                         headers={"Set-Cookie": "%s=%s; Path=/; HttpOnly; Secure; SameSite=Lax" % (COOKIE, token)})


def signed_in_as(request):
    tokens = request.state.get("demo.tokens", {})
    auth = request.headers.get("Authorization") or ""
    if auth.startswith("Bearer ") and auth[7:] in tokens:
        return tokens[auth[7:]]
    for part in (request.headers.get("Cookie") or "").split(";"):
        name, _, value = part.strip().partition("=")
        if name == COOKIE and value in tokens:
            return tokens[value]
    return None


def entitlements(request):
    with request.lock:
        who = signed_in_as(request)
    if who is None:
        return Response.json({"error": "not signed in"}, status=401)
    return Response.json({"user": {"id": who, "games": ["demo"]}})
