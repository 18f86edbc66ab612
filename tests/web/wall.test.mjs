// Sign-in wall: session check outcomes, login, shared sign-in, sign-out watch,
// forced offline run, and the hosts on which it asks for a password.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, wallWithPrefix, bridgeWithPrefix, script, PANEL, START, PANEL_HTML, json, until, sleep } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const GAMES = `${PANEL}/app/games`;
const FORCED = (title) => `window.__ZV_GATE_FORCE_OFFLINE=true;window.__ZV_GATE_STARTED=false;window.__ZV_GATE_TITLE=${JSON.stringify(title)};\n`;
const TOKEN = 'Tok_en.~+/=-0123456789abcdef';
// Stores a token in the first document of the tab only, so reloads see what the wall left.
const seedToken = (value) => `try { if (!sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1");` +
  ` localStorage.setItem("zelvo.native.token", ${JSON.stringify(value)}); } } catch (e) {}`;

async function wallPage({ me = json(200, { user: { id: 1 } }), answers = {}, before = [], url = GAMES, routes = [], title,
                          pages = { '/app/games': PANEL_HTML }, clock = false } = {}) {
  const host = new URL(url).origin;
  const t = await open(browser, {
    answers: { zelvo_signin_state: { value: { signed_in: true } }, ...answers },
    before,
    scripts: [wallWithPrefix(title)],
    pages,
    clock,
    routes: [[`${host}/api/entitlements/me`, me], ...routes],
  });
  t.checks = () => t.requests.filter((r) => r.url().endsWith('/api/entitlements/me'));
  t.mark = () => t.page.evaluate(() => document.documentElement.getAttribute('data-zv-wall'));
  t.gates = () => t.calls.filter((c) => c.name.startsWith('zelvo_gate_')).map((c) => c.name);
  t.settled = () => until(() => t.gates().length > 0);
  await t.page.goto(url, { waitUntil: 'domcontentloaded' });
  return t;
}

test('session check outcomes', async () => {
  const cases = [
    // reply, outcome, token kept?
    [json(200, { user: { id: 7, name: 'a' } }), 'in', true],
    [json(200, { user: { id: 'u-1' } }), 'in', true],
    [json(200, { user: null }), 'signin', true],
    [json(200, { user: { id: 0 } }), 'signin', true],
    [json(200, { user: { id: '' } }), 'signin', true],
    [json(200, {}), 'signin', true],
    [json(200, 'null'), 'signin', true],
    [json(200, '<html>not json'), 'offline', true],
    [json(401, { error: 'no' }), 'signin', false],
    [json(403, ''), 'signin', false],
    [json(404, ''), 'offline', true],
    [json(500, { user: { id: 1 } }), 'offline', true],
    [(r) => r.abort('connectionrefused'), 'offline', true],
  ];
  for (const [me, want, kept] of cases) {
    const t = await wallPage({ me, before: [seedToken(TOKEN)] });
    await t.settled();
    await sleep(50);
    const label = `${cases.findIndex((c) => c[0] === me)}: ${want}`;
    assert.equal(t.checks().length, 1, label);
    const req = t.checks()[0];
    assert.equal(req.headers()['authorization'], `Bearer ${TOKEN}`, label);
    assert.equal(req.headers()['accept'], 'application/json', label);
    if (want === 'in') {
      assert.deepEqual(t.gates(), ['zelvo_gate_open'], label);
      assert.equal(await t.mark(), null, label);
      assert.equal(await t.page.evaluate(() => getComputedStyle(document.body).visibility), 'visible', label);
      assert.equal(await t.page.textContent('#panel'), 'the panel');
    } else {
      assert.deepEqual(t.gates(), ['zelvo_gate_show'], label);
      assert.equal(await t.mark(), want, label);
      assert.equal(await t.page.locator(want === 'signin' ? '#f' : '#again').count(), 1, label);
      assert.equal(await t.page.locator('#panel').count(), 0, label);
    }
    const stored = await t.page.evaluate(() => localStorage.getItem('zelvo.native.token'));
    assert.equal(stored, kept ? TOKEN : null, label);
    await t.context.close();
  }
});

test('the bearer token is offered only when well formed', async () => {
  const cases = [
    ['a'.repeat(16), true],
    ['a'.repeat(15), false],
    ['a'.repeat(4096), true],
    ['a'.repeat(4097), false],
    ['abcdefgh ijklmnopq', false],
    ['abcdefghijklmnop!', false],
    ['abcdefghijklmnopé', false],
  ];
  for (const [token, sent] of cases) {
    const t = await wallPage({ before: [seedToken(token)] });
    await t.settled();
    assert.equal(t.checks()[0].headers()['authorization'], sent ? `Bearer ${token}` : undefined, `${token.length}: ${token.slice(0, 20)}`);
    // A stored value of the wrong shape is left alone.
    assert.equal(await t.page.evaluate(() => localStorage.getItem('zelvo.native.token')), token);
    await t.context.close();
  }
});

// WebKit cuts a document's requests as soon as a navigation leaves it, before
// the new document arrives; Chromium does not. `cutBy` stands in for it: the
// first check is aborted once the request for the next address is on its way.
// The page leaves on its own right after loading.
const LEAVING_PAGE = (to) => '<!DOCTYPE html><html><head><title>panel</title></head><body><h1 id="panel">the panel</h1>' +
  `<script>addEventListener("load", () => { location.href = ${JSON.stringify(to)}; });</script></body></html>`;
const NEXT_HTML = '<!DOCTYPE html><html><head><title>next</title></head><body><h1 id="next">next page</h1></body></html>';

function cutBy(later = json(200, { user: { id: 1 } })) {
  let saw;
  const navigated = new Promise((resolve) => { saw = resolve; });
  let n = 0;
  return {
    navigated,
    saw,
    me: async (route) => {
      if (++n > 1) return later(route);
      await navigated;
      return route.abort('aborted');
    },
  };
}

test('a check cut by the page leaving draws nothing and stops nothing: the navigation goes on', async () => {
  const cut = cutBy();
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const t = await wallPage({
    me: cut.me,
    pages: { '/app/games': LEAVING_PAGE('/app/next'), '/app/next': NEXT_HTML },
    routes: [[`${PANEL}/app/next`, async (route) => { cut.saw(); await held; return route.fallback(); }]],
  });
  await cut.navigated;
  await sleep(500);
  // window.stop() here would have cancelled the navigation still on its way.
  assert.deepEqual(t.gates(), []);
  release();
  await until(() => t.page.url().endsWith('/app/next'));
  await t.settled();
  assert.deepEqual(t.gates(), ['zelvo_gate_open']);
  assert.equal(await t.page.textContent('#next'), 'next page');
  assert.equal(t.checks().length, 2);
  await t.context.close();
});

test('the launcher guard sends the window back while the check runs: the wall leaves that navigation alone', async () => {
  const cut = cutBy();
  const t = await open(browser, {
    answers: { zelvo_signin_state: { value: { signed_in: true } } },
    scripts: [bridgeWithPrefix(), wallWithPrefix()],
    pages: { '/': '<!DOCTYPE html><html><body><h1>launcher</h1></body></html>', '/app/games': PANEL_HTML },
    routes: [[`${PANEL}/api/entitlements/me`, cut.me],
      [`${PANEL}/app/games?*`, async (route) => { cut.saw(); await sleep(300); return route.fallback(); }]],
  });
  await t.page.goto(`${PANEL}/`, { waitUntil: 'commit' });
  await until(() => t.page.url() === START && t.calls.some((c) => c.name.startsWith('zelvo_gate_')));
  await sleep(300);
  assert.deepEqual(t.calls.filter((c) => c.name.startsWith('zelvo_gate_')).map((c) => [c.name, c.href]),
    [['zelvo_gate_open', START]]);
  assert.equal(await t.page.textContent('#panel'), 'the panel');
  await t.context.close();
});

test('a document that stays after its navigation was cut asks again, and only a real failure shows the notice', async () => {
  const cases = [
    // second answer, gates, what the document shows
    [json(200, { user: { id: 1 } }), ['zelvo_gate_open'], null],
    [json(500, ''), ['zelvo_gate_show'], 'offline'],
  ];
  for (const [later, gates, wall] of cases) {
    const cut = cutBy(later);
    const t = await wallPage({
      me: cut.me,
      clock: true,
      pages: { '/app/games': LEAVING_PAGE('/app/nothing') },
      // No content: the navigation ends and the document stays.
      routes: [[`${PANEL}/app/nothing`, (route) => { cut.saw(); return route.fulfill({ status: 204, body: '' }); }]],
    });
    await cut.navigated;
    await sleep(300);
    await t.page.clock.runFor(11000);
    await sleep(100);
    assert.deepEqual(t.gates(), [], `${wall}`);
    assert.equal(t.checks().length, 1);
    assert.equal(await t.page.evaluate(() => getComputedStyle(document.body).visibility), 'hidden');
    await t.page.clock.runFor(1500);
    await t.settled();
    assert.equal(t.checks().length, 2);
    assert.deepEqual(t.gates(), gates, `${wall}`);
    assert.equal(await t.mark(), wall);
    assert.equal(t.page.url(), GAMES);
    await t.context.close();
  }
});

// Before its body exists a page that navigates sends no beforeunload, so the
// wall cannot tell; once loaded, though, there is nothing to stop, and a
// window.stop() then would only cancel such a navigation.
test('the page is stopped only while it still loads', async () => {
  const cases = [
    // check answered, stopped?
    ['while an image still loads', true],
    ['after the page has loaded', false],
  ];
  for (const [when, stopped] of cases) {
    let loaded;
    const done = new Promise((resolve) => { loaded = resolve; });
    const t = await wallPage({
      before: ['window.__stops = 0; const stop = window.stop.bind(window); window.stop = () => { window.__stops++; stop(); };' +
        'addEventListener("load", () => setTimeout(() => fetch("/loaded"), 0));'],
      me: async (route) => {
        if (!stopped) await done;
        return json(500, '')(route);
      },
      pages: { '/app/games': '<!DOCTYPE html><html><body><img src="/slow.png"><p id="panel">p</p></body></html>' },
      routes: [[`${PANEL}/slow.png`, async (r) => { await sleep(stopped ? 1500 : 0); await r.fulfill({ status: 200, body: 'x' }); }],
        [`${PANEL}/loaded`, (r) => { loaded(); return r.fulfill({ status: 204, body: '' }); }]],
    });
    await t.settled();
    assert.equal(await t.mark(), 'offline', when);
    assert.equal(await t.page.evaluate(() => window.__stops), stopped ? 1 : 0, when);
    await t.context.close();
  }
});

test('a leaving that the page only pretends is no leaving: a failed check shows the notice', async () => {
  const pretends = '<!DOCTYPE html><html><head><title>panel</title></head><body><h1 id="panel">the panel</h1>' +
    '<script>dispatchEvent(new Event("beforeunload")); dispatchEvent(new Event("pagehide"));</script></body></html>';
  const t = await wallPage({
    me: async (route) => { await sleep(300); return route.abort('aborted'); },
    pages: { '/app/games': pretends },
  });
  await t.settled();
  assert.deepEqual(t.gates(), ['zelvo_gate_show']);
  assert.equal(await t.mark(), 'offline');
  await t.context.close();
});

test('no status within 12 s: the offline notice', async () => {
  const t = await open(browser, {
    scripts: [wallWithPrefix()],
    pages: { '/app/games': PANEL_HTML },
    routes: [[`${PANEL}/api/entitlements/me`, () => {}]],
    clock: true,
  });
  await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
  await until(() => t.requests.some((r) => r.url().endsWith('/api/entitlements/me')));
  // The curtain is up while the check runs.
  assert.equal(await t.page.evaluate(() => getComputedStyle(document.body).visibility), 'hidden');
  assert.equal(await t.page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), 'rgb(10, 16, 24)');
  // The fake clock also moves with real time, hence the margin.
  await t.page.clock.runFor(11000);
  await sleep(100);
  assert.deepEqual(t.calls.map((c) => c.name), []);
  await t.page.clock.runFor(1100);
  await until(() => t.calls.length > 0);
  assert.deepEqual(t.calls.map((c) => c.name), ['zelvo_gate_show']);
  assert.equal(await t.page.evaluate(() => document.documentElement.getAttribute('data-zv-wall')), 'offline');
  await t.context.close();
});

test('the wall document: texts, title, language, and no foreign nodes', async () => {
  for (const [title, want] of [['بازی‌ها', 'بازی‌ها'], [undefined, 'پیلواش زلوو'], ['', 'پیلواش زلوو'], ['<b>&', '<b>&']]) {
    const before = title === undefined ? [] : [];
    const t = await open(browser, {
      before,
      scripts: [title === undefined ? script('wall') : wallWithPrefix(title)],
      pages: { '/app/games': PANEL_HTML },
      routes: [[`${PANEL}/api/entitlements/me`, json(200, { user: null })]],
    });
    await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
    await until(() => t.calls.length > 0);
    const doc = await t.page.evaluate(() => ({
      title: document.title,
      h1: document.querySelector('main.c[data-zvw] > h1').textContent,
      lang: document.documentElement.lang,
      dir: document.documentElement.dir,
      style: !!document.querySelector('head > style[data-zvw]'),
      p: document.querySelector('main p').textContent,
      labels: [...document.querySelectorAll('label')].map((l) => [l.htmlFor, l.textContent]),
      u: ['id', 'name', 'type', 'autocomplete', 'inputmode'].map((a) => document.getElementById('u').getAttribute(a)),
      p2: ['id', 'name', 'type', 'autocomplete'].map((a) => document.getElementById('p').getAttribute(a)),
      required: document.getElementById('u').required && document.getElementById('p').required,
      m: document.getElementById('m').getAttribute('role'),
      go: document.getElementById('go').textContent,
      card: getComputedStyle(document.querySelector('.c')).backgroundColor,
    }));
    assert.equal(doc.title, want);
    assert.equal(doc.h1, want);
    assert.deepEqual([doc.lang, doc.dir, doc.style], ['fa', 'rtl', true]);
    assert.equal(doc.p, 'برای دیدن و بهکار بردنِ برنامه، نخست باید وارد شوید.');
    assert.deepEqual(doc.labels, [['u', 'نشانیِ رایانامه یا نامِ کاربری'], ['p', 'گذرواژه']]);
    assert.deepEqual(doc.u, ['u', 'u', 'text', 'username', 'email']);
    assert.deepEqual(doc.p2, ['p', 'p', 'password', 'current-password']);
    assert.equal(doc.required, true);
    assert.equal(doc.m, 'alert');
    assert.equal(doc.go, 'ورود');
    assert.equal(doc.card, 'rgb(17, 27, 41)');
    // Nodes the page adds later, under the body or the root, are removed.
    await t.page.evaluate(() => {
      const a = document.createElement('div'); a.id = 'x1'; document.body.appendChild(a);
      const b = document.createElement('div'); b.id = 'x2'; document.documentElement.appendChild(b);
      const c = document.createElement('p'); c.id = 'x3'; document.querySelector('main').appendChild(c);
    });
    await sleep(50);
    assert.deepEqual(await t.page.evaluate(() => ['x1', 'x2', 'x3'].map((id) => !!document.getElementById(id))), [false, false, true]);
    await t.context.close();
  }
});

test('drawing the wall keeps the window\'s listeners, which the page API replies through', async () => {
  const t = await wallPage({
    me: json(200, { user: null }),
    before: ['window.__heard = 0; window.addEventListener("zv-reply", () => { window.__heard++; });'],
  });
  await t.settled();
  assert.equal(await t.mark(), 'signin');
  assert.equal(await t.page.evaluate(() => { window.dispatchEvent(new CustomEvent('zv-reply')); return window.__heard; }), 1);
  await t.page.evaluate(FORCED('Games') + script('wall'));
  await until(() => t.gates().length === 2);
  assert.equal(await t.mark(), 'offline');
  assert.equal(await t.page.evaluate(() => { window.dispatchEvent(new CustomEvent('zv-reply')); return window.__heard; }), 2);
  assert.equal(await t.page.evaluate(() => document.querySelectorAll('html').length + document.querySelectorAll('body').length), 2);
  await t.context.close();
});

test('with the bridge beside it, the wall page still reports ready once', async () => {
  for (const me of [json(200, { user: null }), json(200, { user: { id: 1 } })]) {
    const t = await open(browser, {
      scripts: [bridgeWithPrefix(), wallWithPrefix()],
      pages: { '/app/games': '<!DOCTYPE html><html><body><img src="/slow.png"><p id="panel">p</p></body></html>' },
      routes: [[`${PANEL}/api/entitlements/me`, me],
        [`${PANEL}/slow.png`, async (r) => { await sleep(300); await r.fulfill({ status: 200, body: 'x' }); }]],
    });
    await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
    await until(() => t.named('zelvo_app_ready').length === 1);
    await sleep(500);
    assert.equal(t.named('zelvo_app_ready').length, 1);
    assert.equal(t.calls.filter((c) => c.name.startsWith('zelvo_gate_')).length, 1);
    await t.context.close();
  }
});

test('offline notice: texts, and its button checks again', async () => {
  const t = await wallPage({ me: json(500, '') });
  await t.settled();
  assert.equal(await t.page.textContent('main p'), 'بررسیِ ورود با کارساز ممکن نشد. اتصال را بسنجید و دوباره بکوشید.');
  assert.equal(await t.page.textContent('#again'), 'بررسیِ دوباره');
  assert.equal(await t.page.textContent('#m'), '');
  await t.page.click('#again');
  await until(() => t.checks().length === 2);
  await t.context.close();
});

async function signinPage(loginReply, extra = {}) {
  let signedIn = false;
  const logins = [];
  const t = await wallPage({
    me: (r) => json(200, { user: signedIn ? { id: 3 } : null })(r),
    routes: [[`${PANEL}/api/auth/login`, (r) => {
      logins.push({ body: r.request().postDataJSON(), headers: r.request().headers(), method: r.request().method() });
      if (loginReply.signsIn) signedIn = true;
      return loginReply.handler(r);
    }]],
    ...extra,
  });
  t.logins = logins;
  await t.settled();
  return t;
}

test('login outcomes', async () => {
  const cases = [
    // reply, message shown (null: the page reloads), stored token after, mint argument
    [{ handler: json(400, { error: 'گذرواژه نادرست است' }) }, 'گذرواژه نادرست است'],
    [{ handler: json(400, '<h1>bad</h1>') }, 'ورود انجام نشد. نشانی و گذرواژه را بسنجید.'],
    [{ handler: json(500, { error: '' }) }, 'ورود انجام نشد. نشانی و گذرواژه را بسنجید.'],
    [{ handler: json(429, { error: 42 }) }, '42'],
    [{ handler: (r) => r.abort('connectionreset') }, 'به کارساز نرسیدیم. اتصال را بسنجید.'],
    [{ handler: json(200, { token: TOKEN }), signsIn: true }, null, TOKEN, TOKEN],
    [{ handler: json(200, { ok: true }), signsIn: true }, null, 'old-token-value-xyz', undefined],
    [{ handler: json(200, { token: '' }), signsIn: true }, null, null, undefined],
    [{ handler: json(200, 'not json'), signsIn: true }, null, 'old-token-value-xyz', undefined],
  ];
  for (const [reply, message, stored, minted] of cases) {
    const t = await signinPage(reply, { before: [seedToken('old-token-value-xyz')],
      answers: { zelvo_signin_mint: { error: 'no' }, zelvo_signin_state: { value: { signed_in: true } } } });
    const label = JSON.stringify(message);
    await t.page.fill('#u', '  player@zelvo.test ');
    await t.page.fill('#p', ' pass word ');
    await t.page.click('#go');
    if (message !== null) {
      await until(async () => (await t.page.textContent('#m')) !== '');
      assert.equal(await t.page.textContent('#m'), message, label);
      assert.equal(await t.page.isEnabled('#go'), true, label);
      assert.equal(await t.mark(), 'signin', label);
      assert.equal(t.checks().length, 1, label);
    } else {
      // The page reloads, checks again and is let through.
      await until(() => t.gates().includes('zelvo_gate_open'));
      assert.equal(t.checks().length, 2, label);
      assert.equal(await t.page.evaluate(() => localStorage.getItem('zelvo.native.token')), stored, label);
      assert.deepEqual(t.named('zelvo_signin_mint').map((c) => c.args), minted ? [{ access: minted }] : [], label);
    }
    assert.equal(t.logins.length, 1, label);
    assert.deepEqual(t.logins[0].body, { email: 'player@zelvo.test', password: ' pass word ' }, label);
    assert.equal(t.logins[0].headers['content-type'], 'application/json', label);
    assert.equal(t.logins[0].headers['accept'], 'application/json', label);
    await t.context.close();
  }
});

test('login: the button stays disabled while signed in and waiting', async () => {
  const t = await signinPage({ handler: json(200, { token: TOKEN }) }, { answers: { zelvo_signin_mint: { hold: true } } });
  await t.page.fill('#u', 'a');
  await t.page.fill('#p', 'b');
  await t.page.click('#go');
  await until(() => t.named('zelvo_signin_mint').length === 1);
  assert.equal(await t.mark(), 'signed-in');
  assert.equal(await t.page.isDisabled('#go'), true);
  assert.equal(t.checks().length, 1);
  await t.page.evaluate(() => window.__mock.release('zelvo_signin_mint', { value: true }));
  await until(() => t.checks().length === 2);
  await t.context.close();
});

test('login: blank identifier is sent empty, an empty field sends nothing', async () => {
  const t = await signinPage({ handler: json(400, {}) });
  await t.page.fill('#u', '   ');
  await t.page.click('#go');
  await sleep(100);
  assert.equal(t.logins.length, 0);
  await t.page.fill('#p', 'x');
  await t.page.click('#go');
  await until(() => t.logins.length === 1);
  assert.deepEqual(t.logins[0].body, { email: '', password: 'x' });
  await t.context.close();
});

test('shared sign-in: a ticket is minted and shared only when the shell has no record', async () => {
  const cases = [
    // state answer, csrf cookie, ticket reply, ticket request made, csrf header, shared
    [{ value: { signed_in: true } }, 'abc', json(200, { ticket: 'T1' }), false],
    [{ error: 'no' }, 'abc', json(200, { ticket: 'T1' }), false],
    [{ value: { signed_in: false } }, 'a%20b%3D', json(200, { ticket: 'T1' }), true, 'a b=', 'T1'],
    [{ value: null }, null, json(200, { ticket: 'T2' }), true, undefined, 'T2'],
    [{ value: {} }, '%E0%A4%A', json(200, { ticket: 'T3' }), true, undefined, 'T3'],
    [{ value: null }, 'x', json(403, { ticket: 'T4' }), true, 'x', undefined],
    [{ value: null }, 'x', json(200, { ticket: 5 }), true, 'x', undefined],
    [{ value: null }, 'x', json(200, { ticket: '' }), true, 'x', undefined],
    [{ value: null }, 'x', json(200, 'oops'), true, 'x', undefined],
  ];
  for (const [state, cookie, reply, asked, header, shared] of cases) {
    const tickets = [];
    const t = await open(browser, {
      answers: { zelvo_signin_state: state, zelvo_signin_share: { error: 'refused' } },
      scripts: [wallWithPrefix()],
      pages: { '/app/games': PANEL_HTML },
      routes: [[`${PANEL}/api/entitlements/me`, json(200, { user: { id: 1 } })],
        [`${PANEL}/api/sso/ticket`, (r) => { tickets.push(r.request()); return reply(r); }]],
    });
    if (cookie !== null) await t.context.addCookies([{ name: 'zelvo_csrf', value: cookie, url: PANEL }]);
    const errors = [];
    t.page.on('pageerror', (e) => errors.push(e));
    await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
    await until(() => t.named('zelvo_signin_state').length === 1);
    await sleep(200);
    const label = JSON.stringify(state) + ' ' + cookie;
    assert.equal(tickets.length, asked ? 1 : 0, label);
    if (asked) {
      const h = tickets[0].headers();
      assert.equal(tickets[0].method(), 'POST');
      assert.deepEqual(tickets[0].postDataJSON(), { panel: 'mivo-desktop' });
      assert.equal(h['x-csrf-token'], header, label);
      assert.equal(h['content-type'], 'application/json');
    }
    assert.deepEqual(t.named('zelvo_signin_share').map((c) => c.args), shared ? [{ ticket: shared }] : [], label);
    assert.deepEqual(errors, [], label);
    await t.context.close();
  }
});

test('sign-out watch: the page\'s own successful sign-out forgets the shared record', async () => {
  const t = await wallPage({
    routes: [[(u) => u.pathname.startsWith('/api/auth/logout'), (r) => {
      const s = Number(new URL(r.request().url()).searchParams.get('s') || 200);
      return s === 0 ? r.abort('connectionreset') : r.fulfill({ status: s, body: '' });
    }]],
  });
  await t.settled();
  const cases = [
    ['fetch("/api/auth/logout?s=204", { method: "post" })', true],
    ['fetch("/api/auth/logout?s=401", { method: "POST" })', false],
    ['fetch("/api/auth/logout", { method: "POST" })', true],
    ['fetch(new Request("/api/auth/logout?s=200", { method: "POST" }))', true],
    ['fetch(new URL("/api/auth/logout", location.href), { method: "POST" })', true],
    ['fetch("/api/auth/logout")', false],
    ['fetch("/api/auth/logout/more", { method: "POST" })', false],
    ['fetch("/api/auth/logoutx", { method: "POST" })', false],
    ['fetch("/api/auth/logout?s=0", { method: "POST" }).catch(() => "failed")', false],
    ['xhr("POST", "/api/auth/logout")', true],
    ['xhr("post", "/api/auth/logout?s=500")', false],
    ['xhr("POST", "/api/auth/logout?s=0")', false],
    ['xhr("GET", "/api/auth/logout")', false],
  ];
  for (const [code, forgets] of cases) {
    const before = t.named('zelvo_signin_forget_here').length;
    const status = await t.page.evaluate(async (c) => {
      const xhr = (m, u) => new Promise((resolve) => {
        const x = new XMLHttpRequest();
        x.open(m, u);
        x.onloadend = () => resolve(x.status);
        x.send();
      });
      const r = await eval(c);
      return typeof r === 'object' ? r.status : r;
    }, code);
    await sleep(100);
    assert.equal(t.named('zelvo_signin_forget_here').length - before, forgets ? 1 : 0, `${code} -> ${status}`);
  }
  assert.equal(await t.page.evaluate(() => window.fetch.__zvSignOut && XMLHttpRequest.prototype.__zvSignOut), true);
  await t.context.close();
});

test('forced offline run: no check, the offline notice, gate shown', async () => {
  const t = await open(browser, {
    before: ['window.__ZV_GATE_FORCE_OFFLINE = true;'],
    scripts: [wallWithPrefix()],
    pages: { '/app/games': PANEL_HTML },
  });
  await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
  await until(() => t.calls.length > 0);
  assert.equal(t.requests.filter((r) => r.url().includes('/api/')).length, 0);
  assert.deepEqual(t.calls.map((c) => c.name), ['zelvo_gate_show']);
  assert.equal(await t.page.evaluate(() => document.documentElement.getAttribute('data-zv-wall')), 'offline');
  await t.context.close();
});

test('forced run over a let-through page, and a second plain run that does nothing', async () => {
  const t = await wallPage({ routes: [[`${PANEL}/api/auth/logout`, (r) => r.fulfill({ status: 200, body: '' })]] });
  await t.settled();
  await t.page.evaluate(script('wall'));
  await sleep(100);
  assert.deepEqual(t.gates(), ['zelvo_gate_open']);
  await t.page.evaluate(FORCED('بازی‌ها') + script('wall'));
  await until(() => t.gates().length === 2);
  assert.deepEqual(t.gates(), ['zelvo_gate_open', 'zelvo_gate_show']);
  assert.equal(await t.mark(), 'offline');
  assert.equal(await t.page.textContent('h1'), 'بازی‌ها');
  assert.equal(t.checks().length, 1);
  // The sign-out watch stays single.
  await t.page.evaluate(() => fetch('/api/auth/logout', { method: 'POST' }));
  await sleep(100);
  assert.equal(t.named('zelvo_signin_forget_here').length, 1);
  await t.context.close();
});

test('a password is asked for only on the platform\'s own https hosts', async () => {
  const cases = [
    // page, wall drawn for a signed-out answer, token offered
    [`${PANEL}/app/games`, 'signin', true],
    ['https://globe.zelvo.test/app/games', 'signin', true],
    ['https://zelvo.test/app/games', 'signin', true],
    ['https://shop.zelvo.test/app/games', 'signin', true],
    ['https://evilzelvo.test/app/games', 'offline', false],
    ['https://panel.zelvo.test.evil.test/app/games', 'offline', false],
    ['http://panel.zelvo.test/app/games', 'offline', false],
  ];
  for (const [url, want, offered] of cases) {
    const t = await wallPage({ url, me: json(200, { user: null }), before: [seedToken(TOKEN)] });
    await t.settled();
    assert.equal(await t.mark(), want, url);
    assert.equal(await t.page.locator('#p').count(), want === 'signin' ? 1 : 0, url);
    assert.equal(t.checks()[0].headers()['authorization'], offered ? `Bearer ${TOKEN}` : undefined, url);
    await t.context.close();
  }
});

test('frames and pages that are not http(s) are left alone', async () => {
  const t = await open(browser, {
    frames: true,
    scripts: [wallWithPrefix()],
    pages: { '/app/games': '<!DOCTYPE html><body><iframe src="/frame"></iframe></body>', '/frame': PANEL_HTML },
    routes: [[`${PANEL}/api/entitlements/me`, json(200, { user: { id: 1 } })]],
  });
  await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
  await until(() => t.calls.length > 0);
  await sleep(200);
  const frame = t.page.frames().find((f) => f !== t.page.mainFrame());
  assert.equal(await frame.evaluate(() => window.__ZV_GATE_STARTED), undefined);
  assert.equal(await frame.evaluate(() => document.querySelectorAll('style').length), 0);
  assert.equal(t.requests.filter((r) => r.url().endsWith('/api/entitlements/me')).length, 1);
  await t.page.goto('data:text/html,<p id="x">plain</p>', { waitUntil: 'domcontentloaded' });
  await sleep(200);
  assert.equal(await t.page.evaluate(() => window.__ZV_GATE_STARTED), undefined);
  assert.equal(t.requests.filter((r) => r.url().endsWith('/api/entitlements/me')).length, 1);
  await t.context.close();
});

test('without the page API the wall is still drawn and nothing throws', async () => {
  const t = await open(browser, {
    api: false,
    scripts: [wallWithPrefix()],
    pages: { '/app/games': PANEL_HTML },
    routes: [[`${PANEL}/api/entitlements/me`, json(200, { user: null })]],
  });
  const errors = [];
  t.page.on('pageerror', (e) => errors.push(e));
  await t.page.goto(GAMES, { waitUntil: 'domcontentloaded' });
  await until(() => t.page.evaluate(() => document.documentElement.getAttribute('data-zv-wall')));
  assert.equal(await t.page.evaluate(() => document.documentElement.getAttribute('data-zv-wall')), 'signin');
  assert.deepEqual(errors, []);
  await t.context.close();
});
