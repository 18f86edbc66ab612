"""The platform's sign-in exchanges: a small in-memory account service.

Access and refresh tokens, one-time tickets and web sessions live in the
shared state under "signin.*" keys. Tests seed tokens through the control
API's state call, for example
    {"signin.access": {"acc-1": "user-7"}, "signin.refresh": {"ref-1": "user-7"}}
and script other answers or read what came in through its route and
requests calls.
"""

import secrets

from platform_api import Response

KEYS = ("signin.access", "signin.refresh", "signin.tickets", "signin.sessions")


def register(api):
    api.route("POST", "/api/sso/ticket", ticket)
    api.route("POST", "/api/sso/client-session", client_session)
    api.route("GET", "/api/sso/session", session)
    api.route("POST", "/api/auth/refresh", refresh)
    api.route("POST", "/api/auth/logout", logout)
    api.on_reset(seed)


def seed(state):
    for key in KEYS:
        state.setdefault(key, {})


def tables(request):
    seed(request.state)
    return [request.state[k] for k in KEYS]


def new_token(prefix):
    return prefix + secrets.token_urlsafe(18)


def new_pair(request, user):
    access, refresh_tokens, _, _ = tables(request)
    a, r = new_token("acc-"), new_token("ref-")
    access[a] = user
    refresh_tokens[r] = user
    return a, r


def body_object(request):
    data = request.json()
    return data if isinstance(data, dict) else None


def caller(request):
    """The account of a bearer token, or of a web session with its CSRF header."""
    access, _, _, sessions = tables(request)
    auth = request.headers.get("Authorization") or ""
    if auth.startswith("Bearer "):
        return access.get(auth[len("Bearer "):])
    cookies = {}
    for part in (request.headers.get("Cookie") or "").split(";"):
        name, _, value = part.strip().partition("=")
        cookies[name] = value
    found = sessions.get(cookies.get("zelvo_session", ""))
    if found and request.headers.get("x-csrf-token") == found[1]:
        return found[0]
    return None


def unauthorized(why):
    return Response.json({"error": why}, status=401)


def ticket(request):
    data = body_object(request)
    if data is None or not isinstance(data.get("panel"), str):
        return Response.json({"error": "bad request"}, status=400)
    with request.lock:
        user = caller(request)
        if user is None:
            return unauthorized("not signed in")
        t = new_token("tkt-")
        tables(request)[2][t] = user
    return Response.json({"ticket": t})


def client_session(request):
    data = body_object(request) or {}
    with request.lock:
        tickets = tables(request)[2]
        t = data.get("ticket")
        user = tickets.pop(t, None) if isinstance(t, str) else None
        if user is None:
            return unauthorized("bad ticket")
        a, r = new_pair(request, user)
    return Response.json({"user": {"id": user}, "token": a, "refreshToken": r})


def session(request):
    t = request.arg("ticket", "")
    nxt = request.arg("next", "/")
    # Back to a path on this host only, never to another site.
    if not nxt.startswith("/") or nxt.startswith("//") or "\\" in nxt:
        return Response.text("bad next", status=400)
    with request.lock:
        user = tables(request)[2].pop(t, None)
        if user is None:
            return Response.text("bad ticket", status=401)
        cookie, csrf = new_token("ses-"), new_token("csrf-")
        tables(request)[3][cookie] = [user, csrf]
    # Headers are a dict; two spellings of the name give two Set-Cookie lines.
    return Response(302, {
        "Location": nxt,
        "Set-Cookie": "zelvo_session=%s; Path=/; HttpOnly; Secure; SameSite=Lax" % cookie,
        "set-cookie": "zelvo_csrf=%s; Path=/; Secure; SameSite=Lax" % csrf,
    })


def refresh(request):
    data = body_object(request) or {}
    with request.lock:
        r = data.get("refreshToken")
        user = tables(request)[1].pop(r, None) if isinstance(r, str) else None
        if user is None:
            return unauthorized("bad refresh token")
        a, r2 = new_pair(request, user)
    return Response.json({"token": a, "refreshToken": r2})


def logout(request):
    data = body_object(request) or {}
    with request.lock:
        access, refresh_tokens, tickets, sessions = tables(request)
        r = data.get("refreshToken")
        user = refresh_tokens.get(r) if isinstance(r, str) else None
        if user is None:
            user = caller(request)
        if user is not None and data.get("everywhere") is True:
            for table in (access, refresh_tokens, tickets):
                for key in [k for k, v in table.items() if v == user]:
                    del table[key]
            for key in [k for k, v in sessions.items() if v[0] == user]:
                del sessions[key]
        elif isinstance(r, str):
            refresh_tokens.pop(r, None)
    return Response.json({"ok": True}, headers={"Set-Cookie": "zelvo_session=; Path=/; Max-Age=0; Secure"})
