// Bridge script: speech bridge, launcher scope guard, readiness report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, bridgeWithPrefix, PANEL, START, PANEL_HTML, until, sleep } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const GAMES = `${PANEL}/app/games`;

async function speechPage(answers, extraPages = {}) {
  const t = await open(browser, {
    answers,
    scripts: [bridgeWithPrefix()],
    pages: { '/app/games': PANEL_HTML, ...extraPages },
  });
  await t.page.goto(GAMES);
  return t;
}

const post = (page, msg) => page.evaluate((m) => window.postMessage(m, '*'), msg);

test('speak messages: text cut and trimmed, language and rate defaults', async () => {
  const { page, context, named } = await speechPage({ tts_available: { value: true } });
  const long = '  ' + 'a'.repeat(448) + 'zz';
  const cases = [
    [{ text: long }, { text: 'a'.repeat(398), lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: 0 }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: -1 }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: 2.5 }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: '1.5' }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: NaN }, { text: 'hi', lang: 'fa-IR', rate: 1 }],
    [{ text: 'hi', rate: 2 }, { text: 'hi', lang: 'fa-IR', rate: 2 }],
    [{ text: 'hi', lang: '' }, { text: 'hi', lang: '', rate: 1 }],
    [{ text: ' hi ', lang: 'en-US', rate: 0.5 }, { text: 'hi', lang: 'en-US', rate: 0.5 }],
  ];
  for (const [msg] of cases) {
    await post(page, { type: 'zelvo.tts.speak', ...msg });
    await sleep(20);
  }
  // Nothing to say: no speech and, on a fresh page, no probe either.
  await post(page, { type: 'zelvo.tts.speak', text: '     ' });
  await post(page, { type: 'zelvo.tts.speak', text: 42 });
  await until(() => named('tts_speak').length >= cases.length);
  await sleep(100);
  assert.deepEqual(named('tts_speak').map((c) => c.args), cases.map(([, want]) => want));
  assert.equal(named('tts_available').length, 1);
  await context.close();
});

test('nothing to say makes no probe', async () => {
  const { page, context, calls } = await speechPage({ tts_available: { value: true } });
  await post(page, { type: 'zelvo.tts.speak', text: '   ' });
  await post(page, { type: 'zelvo.tts.speak' });
  await post(page, { type: 'zelvo.tts.stop' });
  await sleep(200);
  assert.deepEqual(calls.map((c) => c.name).filter((n) => n.startsWith('tts_')), []);
  await context.close();
});

test('ping: one pong when speech exists, none ever when it does not', async () => {
  for (const [available, pongs] of [[true, 1], [false, 0], [undefined, 0]]) {
    const answers = available === undefined ? { tts_available: { error: 'Command tts_available not allowed by ACL' } }
      : { tts_available: { value: available } };
    const { page, context, named } = await speechPage(answers);
    await page.evaluate(() => {
      window.__pongs = [];
      window.addEventListener('message', (e) => { if (e.data && e.data.type === 'zelvo.tts.pong') window.__pongs.push(e.origin); });
    });
    await post(page, { type: 'zelvo.tts.ping' });
    await sleep(150);
    await post(page, { type: 'zelvo.tts.speak', text: 'x' });
    await sleep(150);
    assert.deepEqual(await page.evaluate(() => window.__pongs), Array(pongs).fill(PANEL), `available ${available}`);
    assert.equal(named('tts_available').length, 1);
    assert.equal(named('tts_speak').length, available === true ? 1 : 0);
    await context.close();
  }
});

test('speech waits for the first probe: a speak during it is dropped, stop needs a probe', async () => {
  const { page, context, named } = await speechPage({ tts_available: { hold: true } });
  await post(page, { type: 'zelvo.tts.stop' });
  await post(page, { type: 'zelvo.tts.speak', text: 'first' });
  await until(() => named('tts_available').length === 1);
  await post(page, { type: 'zelvo.tts.speak', text: 'second' });
  await sleep(50);
  await page.evaluate(() => window.__mock.release('tts_available', { value: true }));
  await until(() => named('tts_speak').length === 1);
  await post(page, { type: 'zelvo.tts.stop' });
  await until(() => named('tts_stop').length === 1);
  await sleep(50);
  assert.deepEqual(named('tts_speak').map((c) => c.args.text), ['first']);
  assert.deepEqual(named('tts_stop').map((c) => c.args), [{}]);
  await context.close();
});

test('speech without a page API object stays silent and throws nothing', async () => {
  const t = await open(browser, { api: false, scripts: [bridgeWithPrefix()], pages: { '/app/games': PANEL_HTML } });
  const errors = [];
  t.page.on('pageerror', (e) => errors.push(e));
  await t.page.goto(GAMES);
  await post(t.page, { type: 'zelvo.tts.ping' });
  await post(t.page, { type: 'zelvo.tts.speak', text: 'x' });
  await sleep(100);
  assert.equal(await t.page.evaluate(() => window.__ZELVO_DESKTOP__), true);
  assert.deepEqual(errors, []);
  await t.context.close();
});

// A frame on another origin posts a ping to its parent; the pong must go back
// to that frame, and only to trusted origins.
test('trusted origins', async () => {
  const frameHtml = '<script>window.addEventListener("message", (e) => { if (e.data && e.data.type === "zelvo.tts.pong") ' +
    'parent.postMessage({ got: location.origin }, "*"); }); parent.postMessage({ type: "zelvo.tts.ping" }, "*");</script>';
  const origins = [
    ['https://localhost:8443', true],
    ['http://localhost:3000', true],
    ['http://127.0.0.1:9', true],
    ['https://zelvo.test', true],
    ['https://games.cdn.zelvo.test', true],
    ['https://evilzelvo.test', false],
    ['https://zelvo.test.evil.test', false],
    ['https://example.test', false],
  ];
  const routes = origins.map(([o]) => [`${o}/frame`, (r) => r.fulfill({ contentType: 'text/html', body: frameHtml })]);
  const t = await open(browser, { answers: { tts_available: { value: true } }, scripts: [bridgeWithPrefix()], routes,
    pages: { '/app/games': PANEL_HTML } });
  await t.page.goto(GAMES);
  await t.page.evaluate(() => {
    window.addEventListener('message', (e) => { if (e.data && e.data.got) window.__got.push(e.data.got); });
  });
  for (const [origin, trusted] of origins) {
    await t.page.evaluate(async (o) => {
      window.__got = [];
      const f = document.createElement('iframe');
      f.src = `${o}/frame`;
      document.body.appendChild(f);
      await new Promise((r) => { f.onload = r; });
    }, origin);
    await sleep(150);
    assert.deepEqual(await t.page.evaluate(() => window.__got), trusted ? [origin] : [], origin);
  }
  await t.context.close();
});

test('scopeTarget decisions', async () => {
  const t = await open(browser, { scripts: [bridgeWithPrefix()], pages: { '/app/games': PANEL_HTML } });
  await t.page.goto(GAMES);
  const cases = [
    // here, referrer, back to the start?
    [`${PANEL}/`, '', true],
    [`${PANEL}`, '', true],
    [`${PANEL}/index.htm`, '', true],
    [`${PANEL}/index.html`, '', true],
    [`${PANEL}/home`, '', true],
    [`${PANEL}/home/`, '', false],
    [`${PANEL}/?next=/app/x`, '', false],
    [`${PANEL}/?ticket`, '', false],
    [`${PANEL}/app/games`, '', false],
    [`${PANEL}/app/games/play`, '', false],
    [`${PANEL}/app/gamesx`, '', false],
    [`${PANEL}/app/other`, `${PANEL}/home`, true],
    [`${PANEL}/app/other`, `${PANEL}/`, true],
    [`${PANEL}/app/other`, '', false],
    [`${PANEL}/app/other`, 'https://other.test/', false],
    [`${PANEL}/app/other`, 'not an address', false],
    ['https://other.test/', '', false],
    [`http://panel.zelvo.test/`, '', false],
    [`${PANEL}:8443/`, '', false],
  ];
  const got = await t.page.evaluate(([c, start]) => c.map(([h, r]) => window.__zvScopeTarget(start, h, r)), [cases, START]);
  cases.forEach(([here, referrer, back], i) => {
    assert.equal(got[i], back ? START : '', `${here} from "${referrer}"`);
  });
  const starts = [
    [`${PANEL}/dashboard`, `${PANEL}/`],
    [`${PANEL}/app/`, `${PANEL}/`],
    [`${PANEL}/app/browser?x=1`, `${PANEL}/`],
    [`${PANEL}/app/browser/`, `${PANEL}/home`],
    ['not an address', `${PANEL}/`],
  ];
  const moved = await t.page.evaluate((c) => c.map(([s, h]) => window.__zvScopeTarget(s, h, '')), starts);
  assert.deepEqual(moved, starts.map(() => ''));
  // The start address is handed back as the parser writes it.
  assert.equal(await t.page.evaluate((p) => window.__zvScopeTarget(`${p}/app/games?a=b c`, `${p}/`, ''), PANEL),
    `${PANEL}/app/games?a=b%20c`);
  await t.context.close();
});

test('launcher page bounces back, at most three times within 15 s', async () => {
  // A start address that itself lands on the launcher page.
  const t = await open(browser, {
    scripts: [bridgeWithPrefix(START)],
    pages: { '/': PANEL_HTML, '/app/games': '<!DOCTYPE html><script>location.replace("/")</script>' },
  });
  await t.page.goto(`${PANEL}/`);
  await until(async () => t.requests.filter((r) => r.url() === `${PANEL}/`).length === 4);
  await sleep(300);
  const loads = (u) => t.requests.filter((r) => r.url() === u).length;
  assert.equal(loads(`${PANEL}/`), 4);
  assert.equal(loads(START), 3);
  assert.equal(t.page.url(), `${PANEL}/`);
  const rec = JSON.parse(await t.page.evaluate(() => sessionStorage.getItem('zelvo.scope.bounce')));
  assert.equal(rec.n, 3);
  await t.context.close();
});

test('bounce record: an old or unreadable record counts from zero', async () => {
  const cases = [
    // stored text (AGE is replaced by the record's age in ms), bounced?
    ['{"n":3,"t":AGE13000}', false],
    ['{"n":3,"t":AGE15000}', true],
    ['{"n":2.7,"t":AGE1000}', true],
    ['{"n":"9","t":AGE1000}', true],
    ['not json', 'counter'],
  ];
  for (const [stored, bounced] of cases) {
    const t = await open(browser, { scripts: [bridgeWithPrefix(START)], pages: { '/': PANEL_HTML, '/app/games': PANEL_HTML } });
    await t.page.goto(START);
    await t.page.evaluate((v) => {
      sessionStorage.setItem('zelvo.scope.bounce', v.replace(/AGE(\d+)/, (_, age) => String(Date.now() - Number(age))));
    }, stored);
    await t.page.goto(`${PANEL}/`);
    await sleep(300);
    const want = bounced === 'counter' ? `${START}&zvb=1` : bounced ? START : `${PANEL}/`;
    assert.equal(t.page.url(), want, stored);
    await t.context.close();
  }
});

test('without session storage the count rides in the address', async () => {
  const noStorage = 'Object.defineProperty(window, "sessionStorage", { get() { throw new Error("denied"); } });';
  const cases = [
    [`${PANEL}/`, `${PANEL}/app/games?standalone=1&sv=1.1.0.58&zvb=1`],
    [`${PANEL}/?zvb=1`, `${PANEL}/app/games?standalone=1&sv=1.1.0.58&zvb=2`],
    [`${PANEL}/?zvb=2`, `${PANEL}/?zvb=2`],
    [`${PANEL}/?a=1&zvb=7`, `${PANEL}/?a=1&zvb=7`],
  ];
  for (const [from, to] of cases) {
    const t = await open(browser, { before: [noStorage], scripts: [bridgeWithPrefix(START)],
      pages: { '/': PANEL_HTML, '/app/games': PANEL_HTML } });
    await t.page.goto(from);
    await sleep(300);
    assert.equal(t.page.url(), to, from);
    await t.context.close();
  }
});

test('readiness: one ready call after load, none with the manual splash meta', async () => {
  const manual = '<!DOCTYPE html><html><head><meta name="zelvo-splash" content="manual"></head><body>x</body></html>';
  const lateManual = '<!DOCTYPE html><html><head></head><body><script>const m = document.createElement("meta");' +
    'm.name = "zelvo-splash"; m.content = "manual"; document.head.appendChild(m);</script></body></html>';
  const other = '<!DOCTYPE html><html><head><meta name="zelvo-splash" content="auto"></head><body>x</body></html>';
  const cases = [['/app/games', 1], ['/manual', 0], ['/late', 0], ['/other', 1]];
  for (const [path, want] of cases) {
    const t = await open(browser, { answers: { zelvo_app_ready: { error: 'ready: not the application\'s own page' } },
      scripts: [bridgeWithPrefix()],
      pages: { '/app/games': PANEL_HTML, '/manual': manual, '/late': lateManual, '/other': other } });
    const errors = [];
    t.page.on('pageerror', (e) => errors.push(e));
    await t.page.goto(`${PANEL}${path}`);
    await sleep(400);
    assert.equal(t.named('zelvo_app_ready').length, want, path);
    assert.deepEqual(errors, []);
    if (want) assert.equal(t.named('zelvo_app_ready')[0].args, null);
    await t.context.close();
  }
});

test('in a frame neither the guard nor the readiness report acts', async () => {
  const t = await open(browser, {
    frames: true,
    scripts: [bridgeWithPrefix(START)],
    pages: { '/app/games': '<!DOCTYPE html><body><iframe src="/"></iframe></body>', '/': PANEL_HTML },
  });
  await t.page.goto(GAMES);
  await sleep(500);
  const frame = t.page.frames().find((f) => f !== t.page.mainFrame());
  assert.equal(frame.url(), `${PANEL}/`);
  assert.equal(t.named('zelvo_app_ready').filter((c) => c.href === `${PANEL}/`).length, 0);
  assert.equal(t.named('zelvo_app_ready').length, 1);
  await t.context.close();
});

test('a second run in the same document installs nothing twice', async () => {
  const t = await open(browser, { answers: { tts_available: { value: true } }, scripts: [bridgeWithPrefix(), bridgeWithPrefix()],
    pages: { '/app/games': PANEL_HTML } });
  await t.page.goto(GAMES);
  await post(t.page, { type: 'zelvo.tts.speak', text: 'once' });
  await sleep(400);
  assert.equal(t.named('tts_speak').length, 1);
  assert.equal(t.named('zelvo_app_ready').length, 1);
  await t.context.close();
});
