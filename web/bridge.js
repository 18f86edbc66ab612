// Bridge page script: runs before the panel page's own scripts in every
// top-level document of a panel window. The platform's domain below is
// filled in at build time from the build settings.
(function () {
  var DOMAIN = "@ZELVO_MAKER_DOMAIN@".toLowerCase();

  // Second run in the same document: the speech, store and readiness blocks
  // must not register twice.
  var again = window.__ZELVO_DESKTOP_BRIDGE_INSTALLED__ === true;

  function pageApiInvoke() {
    var api = window.__ZELVO_SHELL__;
    return api && api.core && typeof api.core.invoke === "function" ? api.core : null;
  }

  function bridgeInvoke() {
    var b = window.__ZELVO_BRIDGE__;
    return b && typeof b.invoke === "function" ? b : null;
  }

  // Block 1: desktop marker and speech bridge.
  (function () {
    try {
      if (again) return;
      window.__ZELVO_DESKTOP_BRIDGE_INSTALLED__ = true;
      window.__ZELVO_DESKTOP__ = true;

      var MAX_TEXT = 400;
      var probed = false;
      var available = false;

      function isPlatformHost(host) {
        host = String(host).toLowerCase();
        return host === DOMAIN || host.slice(-(DOMAIN.length + 1)) === "." + DOMAIN ||
               host === "localhost" || host === "127.0.0.1";
      }

      function trusted(origin) {
        if (origin === location.origin) return true;
        try {
          return isPlatformHost(new URL(origin).hostname);
        } catch (e) {
          return false;
        }
      }

      // Resolves with whether native speech exists; asks the shell once per document.
      function probe() {
        if (probed) return Promise.resolve(available);
        probed = true;
        var p;
        try {
          var core = pageApiInvoke();
          if (!core) return Promise.resolve(false);
          p = core.invoke("tts_available", {});
        } catch (e) {
          return Promise.resolve(false);
        }
        if (!p || typeof p.then !== "function") return Promise.resolve(false);
        return p.then(function (answer) {
          available = !!answer;
          return available;
        }, function () {
          return false;
        });
      }

      function send(name, args) {
        try {
          var core = pageApiInvoke();
          if (!core) return;
          var p = core.invoke(name, args);
          if (p && typeof p.then === "function") p.then(null, function () {});
        } catch (e) {}
      }

      window.addEventListener("message", function (ev) {
        try {
          var d = ev.data;
          if (d === null || typeof d !== "object" || typeof d.type !== "string" ||
              d.type.indexOf("zelvo.tts.") !== 0)
            return;
          if (!trusted(ev.origin)) return;
          if (d.type === "zelvo.tts.speak") {
            var text = typeof d.text === "string" ? d.text.slice(0, MAX_TEXT).trim() : "";
            if (!text) return;
            var lang = typeof d.lang === "string" ? d.lang : "fa-IR";
            var rate = typeof d.rate === "number" && d.rate > 0 && d.rate <= 2 ? d.rate : 1.0;
            probe().then(function (ok) {
              if (ok) send("tts_speak", { text: text, lang: lang, rate: rate });
            });
          } else if (d.type === "zelvo.tts.stop") {
            if (probed && available) send("tts_stop", {});
          } else if (d.type === "zelvo.tts.ping") {
            var source = ev.source || window;
            var target = ev.origin === "null" ? "*" : ev.origin;
            probe().then(function (ok) {
              if (!ok) return;
              try {
                source.postMessage({ type: "zelvo.tts.pong" }, target);
              } catch (e) {}
            });
          }
        } catch (e) {}
      });
    } catch (e) {}
  })();

  // Block 2: launcher scope guard.
  (function () {
    try {
      if (window.__ZV_SCOPE_GUARD__ === true) return;
      window.__ZV_SCOPE_GUARD__ = true;

      var KEEP_PARAMS = ["auth", "next", "redirect", "share", "zelvo_sso", "signin", "login", "ticket"];
      var LAUNCHER_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
      var BOUNCE_KEY = "zelvo.scope.bounce";
      var BOUNCE_WINDOW_MS = 15000;
      var BOUNCE_LIMIT = 3;
      var COUNTER_LIMIT = 2;

      // Marks the document as being left before sending it away: the
      // webview then cuts its requests, and the sign-in wall, which starts
      // after this script, must not take its cut check for an answer.
      function leave(to) {
        window.__ZV_SCOPE_LEAVING__ = true;
        location.replace(to);
      }

      function isLauncherPath(path) {
        return LAUNCHER_PATHS.indexOf(path) !== -1;
      }

      function scopeTarget(start, here, referrer) {
        var s, h;
        try {
          s = new URL(String(start));
          h = new URL(String(here));
        } catch (e) {
          return "";
        }
        if (s.origin !== h.origin) return "";
        var m = /^\/app\/([^\/]+)/.exec(s.pathname);
        if (!m) return "";
        var own = "/app/" + m[1];
        if (own === "/app/browser") return "";
        if (h.pathname === own || h.pathname.indexOf(own + "/") === 0) return "";
        for (var i = 0; i < KEEP_PARAMS.length; i++) {
          if (h.searchParams.has(KEEP_PARAMS[i])) return "";
        }
        if (isLauncherPath(h.pathname)) return s.href;
        if (referrer) {
          try {
            var r = new URL(String(referrer));
            if (r.origin === s.origin && isLauncherPath(r.pathname)) return s.href;
          } catch (e) {}
        }
        return "";
      }

      window.__zvScopeTarget = scopeTarget;

      if (window.top !== window) return;
      var start = window.__ZV_PANEL_URL;
      if (typeof start !== "string" || !start) return;

      var here = location.href;
      var referrer = "";
      try {
        referrer = document.referrer ? String(document.referrer) : "";
      } catch (e) {}
      var target = scopeTarget(start, here, referrer);
      if (!target) return;

      try {
        var now = Date.now();
        var n = 0;
        var stored = window.sessionStorage.getItem(BOUNCE_KEY);
        if (stored !== null) {
          var rec = JSON.parse(stored);
          if (rec && typeof rec.t === "number" && now - rec.t < BOUNCE_WINDOW_MS &&
              typeof rec.n === "number" && isFinite(rec.n))
            n = Math.trunc(rec.n);
        }
        if (n >= BOUNCE_LIMIT) return;
        window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
        leave(target);
      } catch (e) {
        // No usable session storage: carry the count in the address instead.
        try {
          var found = /[?&]zvb=(\d*)/.exec(here);
          var seen = found && found[1] ? parseInt(found[1], 10) : 0;
          if (seen >= COUNTER_LIMIT) return;
          var u = new URL(target);
          u.searchParams.set("zvb", String(seen + 1));
          leave(u.href);
        } catch (e2) {}
      }
    } catch (e) {}
  })();

  // Block 3: store install bridge, on the app-store page only.
  (function () {
    try {
      if (again) return;
      if (!/^\/app\/dorvan-desktop(\/|$)/.test(location.pathname)) return;
      if (!pageApiInvoke() && !bridgeInvoke()) return;

      var FLUSH_BYTES = 2097152;
      var PROGRESS_MS = 500;
      var SIZE_SLACK = 4096;
      var SLICE = 32768;
      var origin = location.origin;
      var jobs = new Map();
      var addressRe = new RegExp("^https://([a-z0-9-]+\\.)*" +
                                 DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/", "i");

      function invoke(name, args) {
        try {
          var target = pageApiInvoke() || bridgeInvoke();
          if (!target) return Promise.reject(new Error("no shell"));
          return Promise.resolve(target.invoke(name, args));
        } catch (e) {
          return Promise.reject(e);
        }
      }

      function reply(fields) {
        try {
          var msg = { zelvoDorvanReply: 1 };
          for (var k in fields) msg[k] = fields[k];
          window.postMessage(msg, origin);
        } catch (e) {}
      }

      function state(key, name, extra) {
        var fields = { op: "state", key: key, state: name };
        if (extra) for (var k in extra) fields[k] = extra[k];
        reply(fields);
      }

      function reasonOf(err) {
        if (err && typeof err === "object" && err.message) return String(err.message);
        return String(err);
      }

      function toBase64(bytes) {
        var parts = [];
        for (var i = 0; i < bytes.length; i += SLICE)
          parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE)));
        return btoa(parts.join(""));
      }

      function install(m) {
        var key = m.key;
        // A key that already runs keeps its job and that job's states: any
        // refusal under the key would end it in the page's eyes.
        if (jobs.has(key)) return;
        var address = m.url;
        try {
          address = new URL(String(m.url), location.href).href;
        } catch (e) {}
        if (!addressRe.test(String(address))) {
          state(key, "failed", { reason: "not a Zelvo address" });
          return;
        }
        // The shell keeps one download record, so a second job would mix its
        // chunks into the first one's file.
        if (jobs.size > 0) {
          state(key, "failed", { reason: "busy" });
          return;
        }
        var filename;
        try {
          var segment = String(address).split("?")[0].split("/").pop();
          filename = segment ? decodeURIComponent(segment) : String(key) + ".exe";
        } catch (e) {
          state(key, "failed", { reason: reasonOf(e) });
          return;
        }
        var job = { cancelled: false, ac: typeof AbortController === "function" ? new AbortController() : null };
        jobs.set(key, job);

        var buffer = [];
        var buffered = 0;
        var received = 0;
        var total = 0;
        var size = Number(m.size) || 0;

        function flush() {
          if (buffered === 0) return Promise.resolve();
          var bytes = new Uint8Array(buffered);
          var at = 0;
          for (var i = 0; i < buffer.length; i++) {
            bytes.set(buffer[i], at);
            at += buffer[i].length;
          }
          buffer = [];
          buffered = 0;
          return invoke("zelvo_dorvan_chunk", { data: toBase64(bytes) });
        }

        function forget() {
          if (jobs.get(key) === job) jobs.delete(key);
        }

        state(key, "downloading");
        var init = { credentials: "include" };
        if (job.ac) init.signal = job.ac.signal;
        Promise.resolve().then(function () {
          return fetch(String(address), init);
        }).then(function (res) {
          if (!res.ok || !res.body) throw new Error("download " + res.status);
          total = Number(res.headers.get("content-length")) || size || 0;
          var lastAt = Date.now();
          var lastReceived = 0;
          return invoke("zelvo_dorvan_begin", { filename: filename, total: total || null }).then(function () {
            var reader = res.body.getReader();
            function next() {
              return reader.read().then(function (r) {
                if (job.cancelled) throw new Error("cancelled");
                if (r.done) return flush();
                var piece = r.value;
                buffer.push(piece);
                buffered += piece.length;
                received += piece.length;
                var now = Date.now();
                if (now - lastAt >= PROGRESS_MS) {
                  var rate = (received - lastReceived) * 1000 / (now - lastAt);
                  reply({ op: "progress", key: key, received: received, total: total, rate: rate });
                  lastAt = now;
                  lastReceived = received;
                }
                if (buffered >= FLUSH_BYTES) return flush().then(next);
                return next();
              });
            }
            return next();
          });
        }).then(function () {
          reply({ op: "progress", key: key, received: received, total: total || received, rate: 0 });
          state(key, "verifying");
          if (size && Math.abs(received - size) > SIZE_SLACK) throw new Error("size differs from the catalogue");
          state(key, "installing");
          return invoke("zelvo_dorvan_install", { kind: m.kind !== undefined ? m.kind : null });
        }).then(function (answer) {
          forget();
          if (answer && answer.exit === 0) {
            state(key, "installed", { path: answer.path != null ? String(answer.path) : "" });
          } else {
            var code = answer && answer.exit != null ? answer.exit : "?";
            state(key, "failed", { reason: "installer exit " + code });
          }
        }).then(null, function (err) {
          var cancelled = job.cancelled;
          forget();
          invoke("zelvo_dorvan_cancel", {}).then(null, function () {});
          state(key, cancelled ? "cancelled" : "failed", { reason: reasonOf(err) });
        });
      }

      function cancel(m) {
        var job = jobs.get(m.key);
        if (!job) return;
        job.cancelled = true;
        try {
          if (job.ac) job.ac.abort();
        } catch (e) {}
      }

      window.addEventListener("message", function (ev) {
        try {
          var m = ev.data;
          if (ev.source !== window || !m || typeof m !== "object" || m.zelvoDorvan !== 1) return;
          if (m.op === "hello") {
            reply({ op: "hello", ok: true });
          } else if (m.op === "installed") {
            invoke("zelvo_dorvan_installed", {}).then(function (apps) {
              reply({ op: "installed", id: m.id, apps: apps == null ? [] : apps });
            }, function () {
              reply({ op: "installed", id: m.id, apps: [] });
            });
          } else if (m.op === "launch") {
            invoke("zelvo_dorvan_launch", { path: m.path == null ? "" : String(m.path) }).then(function () {
              reply({ op: "launched", id: m.id });
            }, function (err) {
              reply({ op: "launched", id: m.id, error: reasonOf(err) });
            });
          } else if (m.op === "cancel") {
            cancel(m);
          } else if (m.op === "install") {
            install(m);
          }
        } catch (e) {}
      });

      reply({ op: "hello", ok: true });
    } catch (e) {}
  })();

  // Block 4: readiness report, so the shell can close the splash window.
  (function () {
    try {
      if (again) return;
      var bridge = bridgeInvoke();
      if (!bridge || window.top !== window) return;

      function ready() {
        try {
          if (document.querySelector('meta[name="zelvo-splash"][content="manual"]')) return;
          requestAnimationFrame(function () {
            setTimeout(function () {
              try {
                var p = bridge.invoke("zelvo_app_ready");
                if (p && typeof p.then === "function") p.then(null, function () {});
              } catch (e) {}
            }, 120);
          });
        } catch (e) {}
      }

      var reported = false;
      function once() {
        if (reported) return;
        reported = true;
        ready();
      }
      if (document.readyState === "complete") {
        once();
      } else {
        window.addEventListener("load", once, { once: true });
        // A load cut short by window.stop() (the sign-in wall does that)
        // completes without a load event; a normal one has fired it by the
        // time this timer runs.
        document.addEventListener("readystatechange", function () {
          if (document.readyState === "complete") setTimeout(once, 0);
        });
      }
    } catch (e) {}
  })();
})();
