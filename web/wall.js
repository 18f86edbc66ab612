// Sign-in wall: keeps the panel hidden until the platform confirms a
// signed-in session, else replaces the page by a sign-in form or an offline
// notice. The platform's hosts below are filled in at build time.
(function () {
  try {
    if (window.top !== window) return;
    if (location.protocol !== "http:" && location.protocol !== "https:") return;
    if (window.__ZV_GATE_STARTED) return;
    window.__ZV_GATE_STARTED = true;

    var PANEL_HOST = "@ZELVO_PANEL_HOST@".toLowerCase();
    var GLOBE_HOST = "@ZELVO_GLOBE_PANEL_HOST@".toLowerCase();
    var DOMAIN = "@ZELVO_MAKER_DOMAIN@".toLowerCase();
    var CLIENT_PANEL = "mivo-desktop";
    var TOKEN_KEY = "zelvo.native.token";
    var CSRF_COOKIE = "zelvo_csrf";
    var LOGOUT_RE = /\/api\/auth\/logout(?:\?|$)/;
    var CHECK_LIMIT_MS = 12000;
    var TOKEN_RE = /^[A-Za-z0-9_.~+\/=-]{16,4096}$/;

    var MSG_FAILED = "ورود انجام نشد. نشانی و گذرواژه را بسنجید.";
    var MSG_NETWORK = "به کارساز نرسیدیم. اتصال را بسنجید.";

    var api = window.__ZELVO_SHELL__;
    var core = api && api.core && typeof api.core.invoke === "function" ? api.core : null;
    var invokeFn = core ? core.invoke : null;
    var forced = !!window.__ZV_GATE_FORCE_OFFLINE;
    var title = typeof window.__ZV_GATE_TITLE === "string" && window.__ZV_GATE_TITLE
      ? window.__ZV_GATE_TITLE : "پیلواش زلوو";
    // Taken before any page script runs, so a page cannot see what the wall sends.
    var nativeFetch = typeof window.fetch === "function" ? window.fetch : null;
    var curtain = null;
    // Set once a navigation starts to leave this document. The webview then
    // cuts the document's requests, the check among them: that is no answer
    // about the session, and a wall drawn now (window.stop()) would cancel
    // the very navigation. Only the browser's own events count, and the
    // launcher guard, which runs before this and before any page script.
    // Before the body exists the webview sends no beforeunload.
    var leaving = !forced && window.__ZV_SCOPE_LEAVING__ === true;
    try {
      var onLeave = function (ev) {
        if (!ev || ev.isTrusted !== false) leaving = true;
      };
      window.addEventListener("beforeunload", onLeave);
      window.addEventListener("pagehide", onLeave);
    } catch (e) {}

    // Only the platform's own https pages may ask for a password or receive
    // the stored token; elsewhere the wall shows its offline notice instead.
    function onPlatformPage() {
      if (location.protocol !== "https:") return false;
      var host = location.hostname.toLowerCase();
      return host === PANEL_HOST || host === GLOBE_HOST || host === DOMAIN ||
             host.slice(-(DOMAIN.length + 1)) === "." + DOMAIN;
    }

    function tell(command) {
      if (!invokeFn) return Promise.resolve();
      var p;
      try {
        p = invokeFn.call(core, command);
      } catch (e) {
        return Promise.resolve();
      }
      return Promise.resolve(p).then(function () {}, function () {});
    }

    function call(command, args) {
      if (!invokeFn) return Promise.resolve(null);
      try {
        return Promise.resolve(invokeFn.call(core, command, args || {}));
      } catch (e) {
        return Promise.resolve(null);
      }
    }

    function readToken() {
      try {
        var v = window.localStorage.getItem(TOKEN_KEY);
        return typeof v === "string" && TOKEN_RE.test(v) ? v : "";
      } catch (e) {
        return "";
      }
    }

    function keepToken(value) {
      try {
        if (value) window.localStorage.setItem(TOKEN_KEY, value);
        else window.localStorage.removeItem(TOKEN_KEY);
      } catch (e) {}
    }

    function csrfToken() {
      try {
        var m = /(?:^|;)\s*zelvo_csrf=([^;]*)/.exec(String(document.cookie));
        return m ? decodeURIComponent(m[1]) : "";
      } catch (e) {
        return "";
      }
    }

    function forgetHere() {
      return call("zelvo_signin_forget_here").then(function (v) { return !!v; }, function () { return false; });
    }

    function watchSignOut() {
      try {
        var f = window.fetch;
        if (typeof f === "function" && !f.__zvSignOut) {
          var wrapper = function (input, init) {
            var p = f.apply(this, arguments);
            try {
              var address = typeof input === "string" ? input : (input && input.url) || String(input);
              var method = (init && init.method) || (input && input.method) || "GET";
              if (String(method).toUpperCase() === "POST" && LOGOUT_RE.test(String(address)) &&
                  p && typeof p.then === "function") {
                p.then(function (res) {
                  if (res && res.status >= 200 && res.status <= 299) forgetHere();
                }, function () {});
              }
            } catch (e) {}
            return p;
          };
          wrapper.__zvSignOut = true;
          window.fetch = wrapper;
        }
      } catch (e) {}
      try {
        var X = window.XMLHttpRequest;
        if (X && X.prototype && !X.prototype.__zvSignOut) {
          var proto = X.prototype;
          var open = proto.open;
          var send = proto.send;
          proto.open = function (method, address) {
            try {
              this.__zvMethod = String(method).toUpperCase();
              this.__zvAddress = String(address);
            } catch (e) {}
            return open.apply(this, arguments);
          };
          proto.send = function () {
            try {
              var xhr = this;
              if (xhr.__zvMethod === "POST" && LOGOUT_RE.test(xhr.__zvAddress)) {
                xhr.addEventListener("loadend", function () {
                  if (xhr.status >= 200 && xhr.status <= 299) forgetHere();
                });
              }
            } catch (e) {}
            return send.apply(this, arguments);
          };
          proto.__zvSignOut = true;
        }
      } catch (e) {}
    }

    var curtainWatch = null;

    function putCurtain() {
      if (curtain) return;
      if (!document.documentElement) {
        // At document creation there is often no root yet: raise the curtain
        // the moment it appears, before anything can be painted.
        if (!curtainWatch && typeof MutationObserver === "function") {
          curtainWatch = new MutationObserver(function () {
            if (!document.documentElement) return;
            curtainWatch.disconnect();
            curtainWatch = null;
            putCurtain();
          });
          curtainWatch.observe(document, { childList: true });
        }
        return;
      }
      var s = document.createElement("style");
      s.textContent = "html{background:#0a1018!important}body{visibility:hidden!important}";
      document.documentElement.appendChild(s);
      curtain = s;
    }

    function dropCurtain() {
      if (curtainWatch) {
        curtainWatch.disconnect();
        curtainWatch = null;
      }
      if (!curtain) return;
      try {
        if (curtain.parentNode) curtain.parentNode.removeChild(curtain);
      } catch (e) {}
      curtain = null;
    }

    function ask() {
      if (forced) return Promise.resolve("unreachable");
      return new Promise(function (resolve) {
        var timer = null;
        var ac = null;
        try {
          if (typeof AbortController === "function") {
            ac = new AbortController();
            timer = setTimeout(function () {
              try { ac.abort(); } catch (e) {}
            }, CHECK_LIMIT_MS);
          }
          var headers = { "Accept": "application/json" };
          var token = onPlatformPage() ? readToken() : "";
          if (token) headers["Authorization"] = "Bearer " + token;
          var init = { method: "GET", headers: headers, credentials: "include", cache: "no-store" };
          if (ac) init.signal = ac.signal;
          nativeFetch.call(window, "/api/entitlements/me", init).then(function (res) {
            clearTimeout(timer);
            if (res.status === 401 || res.status === 403) {
              keepToken("");
              resolve("out");
            } else if (res.status < 200 || res.status > 299) {
              resolve("unreachable");
            } else {
              res.json().then(function (body) {
                resolve(body && body.user && body.user.id ? "in" : "out");
              }, function () {
                resolve("unreachable");
              });
            }
          }, function () {
            clearTimeout(timer);
            resolve(leaving ? "left" : "unreachable");
          });
        } catch (e) {
          clearTimeout(timer);
          resolve("unreachable");
        }
      });
    }

    function check() {
      ask().then(function (outcome) {
        if (outcome === "left") later();
        else decide(outcome);
      }).then(null, function () {});
    }

    // Nothing is decided for a document that is being left. Should it stay
    // after all (the navigation became a download, or found nothing to show),
    // it asks again once the navigation has had as long as a check may take;
    // a document that is gone never does.
    function later() {
      setTimeout(function () {
        leaving = false;
        check();
      }, CHECK_LIMIT_MS);
    }

    function escapeHtml(s) {
      return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }

    var STYLE =
      "*{box-sizing:border-box}" +
      "html,body{height:100%;margin:0}" +
      "body{background:#0a1018;color:#e8eef6;font-family:\"Vazirmatn\",\"Noto Sans Arabic\",\"Noto Naskh Arabic\",system-ui,sans-serif;" +
      "display:flex;align-items:center;justify-content:center}" +
      ".c{width:min(420px,92vw);background:#111b29;border:1px solid #223249;border-radius:14px;" +
      "padding:28px 26px;box-shadow:0 18px 60px #0008}" +
      "h1{font-size:22px;margin:0 0 6px}" +
      "p{font-size:14px;color:#9fb3c8;line-height:1.9;margin:0 0 18px}" +
      "label{display:block;font-size:13px;color:#c4d2e1;margin:12px 0 5px}" +
      "input{width:100%;padding:11px 12px;border-radius:9px;border:1px solid #2c4160;background:#0b1522;" +
      "color:#fff;font-size:15px;direction:ltr;text-align:left}" +
      "input:focus{outline:2px solid #3d8bfd;border-color:#3d8bfd}" +
      "button{width:100%;margin-top:18px;padding:12px;border:0;border-radius:9px;background:#2f7de1;" +
      "color:#fff;font-size:15px;font-family:inherit;cursor:pointer}" +
      "button:disabled{opacity:.6;cursor:wait}" +
      "#m{min-height:22px;margin-top:12px;color:#ff9b9b;font-size:13px;line-height:1.8}" +
      "body>:not([data-zvw]),html>:not(head):not(body){display:none!important}";

    function wallDocument(kind) {
      var t = escapeHtml(title);
      var inner;
      if (kind === "signin") {
        inner =
          "<p>برای دیدن و بهکار بردنِ برنامه، نخست باید وارد شوید.</p>" +
          "<form id=\"f\" autocomplete=\"on\">" +
          "<label for=\"u\">نشانیِ رایانامه یا نامِ کاربری</label>" +
          "<input type=\"text\" id=\"u\" name=\"u\" autocomplete=\"username\" inputmode=\"email\" required>" +
          "<label for=\"p\">گذرواژه</label>" +
          "<input type=\"password\" id=\"p\" name=\"p\" autocomplete=\"current-password\" required>" +
          "<div id=\"m\" role=\"alert\"></div>" +
          "<button type=\"submit\" id=\"go\">ورود</button>" +
          "</form>";
      } else {
        inner =
          "<p>بررسیِ ورود با کارساز ممکن نشد. اتصال را بسنجید و دوباره بکوشید.</p>" +
          "<div id=\"m\" role=\"alert\"></div>" +
          "<button type=\"button\" id=\"again\">بررسیِ دوباره</button>";
      }
      return "<!DOCTYPE html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">" +
        "<title>" + t + "</title>" +
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">" +
        "<style data-zvw>" + STYLE + "</style></head>" +
        "<body><main class=\"c\" data-zvw><h1>" + t + "</h1>" + inner + "</main></body></html>";
    }

    function mark(value) {
      try {
        document.documentElement.setAttribute("data-zv-wall", value);
      } catch (e) {}
    }

    // Nodes that the page's own scripts add after the wall is up are removed.
    function guard() {
      if (typeof MutationObserver !== "function") return;
      var root = document.documentElement;
      var body = document.body;
      var observer = new MutationObserver(function (records) {
        for (var i = 0; i < records.length; i++) {
          var added = records[i].addedNodes;
          for (var j = 0; j < added.length; j++) {
            var node = added[j];
            if (node.nodeType !== 1 || node.hasAttribute("data-zvw")) continue;
            var parent = records[i].target;
            if (parent === root && (node.localName === "head" || node.localName === "body")) continue;
            if (node.parentNode === parent) parent.removeChild(node);
          }
        }
      });
      if (root) observer.observe(root, { childList: true });
      if (body) observer.observe(body, { childList: true });
    }

    function mintShared(access) {
      if (typeof access !== "string" || !access) return Promise.resolve(false);
      return call("zelvo_signin_mint", { access: access }).then(function (v) { return !!v; }, function () { return false; });
    }

    function attachLogin() {
      var form = document.getElementById("f");
      var go = document.getElementById("go");
      var line = document.getElementById("m");
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        go.disabled = true;
        line.textContent = "";
        var email = String(document.getElementById("u").value).trim();
        var password = String(document.getElementById("p").value);
        function failed(text) {
          go.disabled = false;
          mark("signin");
          line.textContent = text;
        }
        if (!onPlatformPage() || !nativeFetch) {
          failed(MSG_NETWORK);
          return;
        }
        var sent;
        try {
          sent = nativeFetch.call(window, "/api/auth/login", {
            method: "POST",
            headers: { "Content-Type": "application/json", "Accept": "application/json" },
            credentials: "include",
            body: JSON.stringify({ email: email, password: password })
          });
        } catch (e) {
          sent = Promise.reject(e);
        }
        sent.then(function (res) {
          return res.text().then(function (text) {
            try {
              var body = JSON.parse(text);
              return body && typeof body === "object" ? body : {};
            } catch (e) {
              return {};
            }
          }, function () {
            return {};
          }).then(function (body) {
            if (res.status < 200 || res.status > 299) {
              failed(body.error ? String(body.error) : MSG_FAILED);
              return;
            }
            if (typeof body.token === "string") keepToken(body.token);
            mark("signed-in");
            var reload = function () {
              try { location.reload(); } catch (e) {}
            };
            mintShared(body.token).then(reload, reload);
          });
        }, function () {
          go.disabled = false;
          line.textContent = MSG_NETWORK;
        });
      });
    }

    // The root element is swapped rather than the document reopened:
    // document.open() would also drop every listener on the window, and with
    // them the page API's reply channel.
    function replaceDocument(html) {
      if (typeof DOMParser !== "function") {
        document.open();
        document.write(html);
        document.close();
        return;
      }
      var parsed = new DOMParser().parseFromString(html, "text/html");
      var root = document.importNode(parsed.documentElement, true);
      var nodes = Array.prototype.slice.call(document.childNodes);
      for (var i = 0; i < nodes.length; i++) {
        if (nodes[i].nodeType !== 10) document.removeChild(nodes[i]);
      }
      document.appendChild(root);
    }

    function wall(kind) {
      // Once the document has loaded there is nothing of it left to stop,
      // and a navigation already on its way (one that the page started
      // before its body existed sends no beforeunload) must not be cancelled.
      if (document.readyState !== "complete") {
        try { window.stop(); } catch (e) {}
      }
      dropCurtain();
      replaceDocument(wallDocument(kind));
      try { guard(); } catch (e) {}
      tell("zelvo_gate_show");
      mark(kind);
      if (kind === "signin") {
        attachLogin();
      } else {
        document.getElementById("again").addEventListener("click", function () {
          location.reload();
        });
      }
    }

    function mintTicket() {
      if (!nativeFetch) return Promise.resolve("");
      var headers = { "Content-Type": "application/json", "Accept": "application/json" };
      var csrf = csrfToken();
      if (csrf) headers["x-csrf-token"] = csrf;
      try {
        return nativeFetch.call(window, "/api/sso/ticket", {
          method: "POST",
          headers: headers,
          credentials: "include",
          cache: "no-store",
          body: JSON.stringify({ panel: CLIENT_PANEL })
        }).then(function (res) {
          if (res.status < 200 || res.status > 299) return "";
          return res.json().then(function (body) {
            return body && typeof body.ticket === "string" ? body.ticket : "";
          });
        }).then(null, function () {
          return "";
        });
      } catch (e) {
        return Promise.resolve("");
      }
    }

    function share() {
      call("zelvo_signin_state").then(function (st) {
        if (st && st.signed_in) return;
        return mintTicket().then(function (ticket) {
          if (ticket) return call("zelvo_signin_share", { ticket: ticket });
        });
      }, function () {}).then(null, function () {});
    }

    function decide(outcome) {
      if (outcome === "in") {
        dropCurtain();
        tell("zelvo_gate_open");
        share();
        return;
      }
      var kind = outcome === "out" && onPlatformPage() ? "signin" : "offline";
      var draw = function () {
        // The page may have begun to leave while this waited for its content.
        if (leaving) return later();
        try { wall(kind); } catch (e) {}
      };
      if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", draw, { once: true });
      else draw();
    }

    watchSignOut();
    putCurtain();
    check();
  } catch (e) {}
})();
