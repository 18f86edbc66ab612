"""The platform routes that the sign-in wall uses: the session check and the
password login.

The wall's other two requests, the ticket ("/api/sso/ticket" with its
"x-csrf-token" header) and the watched sign-out ("/api/auth/logout"), are
answered by signin.py; this module shares its tables, so a login here opens
a web session that those routes know.

Accounts live under "wall.accounts" ({e-mail: {"password", "id"}}); one is
seeded: player@zelvo.test / zelvo-pass, user "user-7". Tests add their own
through the control API's state call, and script any other answer with its
route call.
"""

import secrets

from platform_api import Response

DEFAULT_ACCOUNTS = {"player@zelvo.test": {"password": "zelvo-pass", "id": "user-7"}}
SIGNIN_KEYS = ("signin.access", "signin.sessions")


def register(api):
    api.route("GET", "/api/entitlements/me", me)
    api.route("POST", "/api/auth/login", login)
    api.on_reset(seed)


def seed(state):
    state.setdefault("wall.accounts", {k: dict(v) for k, v in DEFAULT_ACCOUNTS.items()})
    for key in SIGNIN_KEYS:
        state.setdefault(key, {})


def cookies(request):
    found = {}
    for part in (request.headers.get("Cookie") or "").split(";"):
        name, _, value = part.strip().partition("=")
        found.setdefault(name, value)
    return found


def me(request):
    """200 with the user of the session or bearer token; 200 with no user when
    neither was sent; 401 for a bearer token or session that is not known."""
    with request.lock:
        seed(request.state)
        access = request.state["signin.access"]
        sessions = request.state["signin.sessions"]
        auth = request.headers.get("Authorization") or ""
        session = cookies(request).get("zelvo_session", "")
        user = None
        if auth.startswith("Bearer "):
            user = access.get(auth[len("Bearer "):])
        if user is None and session:
            found = sessions.get(session)
            user = found[0] if found else None
    if user is not None:
        return Response.json({"user": {"id": user}})
    if auth or session:
        return Response.json({"error": "not signed in"}, status=401)
    return Response.json({"user": None})


def login(request):
    data = request.json()
    if not isinstance(data, dict) or not isinstance(data.get("email"), str) \
            or not isinstance(data.get("password"), str):
        return Response.json({"error": "bad request"}, status=400)
    with request.lock:
        seed(request.state)
        account = request.state["wall.accounts"].get(data["email"].strip().lower())
        # Compared in constant time; the password is never logged or echoed.
        if account is None or not secrets.compare_digest(
                account.get("password", "").encode("utf-8"), data["password"].encode("utf-8")):
            return Response.json({"error": "wrong e-mail or password"}, status=400)
        user = account["id"]
        token = "acc-" + secrets.token_urlsafe(18)
        session, csrf = "ses-" + secrets.token_urlsafe(18), "csrf-" + secrets.token_urlsafe(18)
        request.state["signin.access"][token] = user
        request.state["signin.sessions"][session] = [user, csrf]
    # Headers are a dict; two spellings of the name give two Set-Cookie lines.
    return Response.json({"token": token, "user": {"id": user}}, headers={
        "Set-Cookie": "zelvo_session=%s; Path=/; HttpOnly; Secure; SameSite=Lax" % session,
        "set-cookie": "zelvo_csrf=%s; Path=/; Secure; SameSite=Lax" % csrf,
    })
