// Store install bridge: the install protocol between the app-store page and
// the shell's store commands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, bridgeWithPrefix, PANEL, PANEL_HTML, until, sleep } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const STORE = `${PANEL}/app/dorvan-desktop`;
const MiB = 1024 * 1024;

// Replies are collected from the first moment, so the unasked hello is kept.
const COLLECT = 'window.__replies = []; window.addEventListener("message", (e) => {' +
  ' if (e.data && e.data.zelvoDorvanReply === 1) window.__replies.push(e.data); });';

// The routed network hands a body over in one piece; this hands it to the
// page in pieces of window.__pieces.size bytes, one every delayMs, and
// honours the abort signal, as a real download would.
const PIECES = `(() => {
  const realFetch = window.fetch;
  window.__pieces = { size: 256 * 1024, delayMs: 10 };
  window.fetch = async function (input, init) {
    const res = await realFetch.call(window, input, init);
    if (!res.ok || !/\\/dl\\//.test(res.url)) return res;
    const all = new Uint8Array(await res.arrayBuffer());
    const signal = init && init.signal;
    let at = 0;
    const body = new ReadableStream({
      async pull(c) {
        await new Promise((r) => setTimeout(r, window.__pieces.delayMs));
        if (signal && signal.aborted) { c.error(new DOMException('aborted', 'AbortError')); return; }
        if (at >= all.length) { c.close(); return; }
        c.enqueue(all.slice(at, at + window.__pieces.size));
        at += window.__pieces.size;
      },
    });
    return new Response(body, { status: res.status, headers: res.headers });
  };
})();`;

function bytes(n) {
  const b = Buffer.alloc(n);
  for (let i = 0; i < n; i++) b[i] = i % 251;
  return b;
}

// Download routes: path -> {status, body, delayMs}. Served with CORS for the panel.
function downloads(files) {
  return [[(u) => u.hostname.endsWith('zelvo.test') && u.pathname.startsWith('/dl/'), async (route) => {
    const u = new URL(route.request().url());
    const f = files[u.pathname] || { status: 404, body: Buffer.from('no') };
    if (f.delayMs) await sleep(f.delayMs);
    await route.fulfill({
      status: f.status || 200,
      headers: { 'access-control-allow-origin': PANEL, 'access-control-allow-credentials': 'true',
        'content-type': 'application/octet-stream' },
      body: f.body,
    });
  }]];
}

async function store(answers, files = {}, path = '/app/dorvan-desktop') {
  const t = await open(browser, {
    answers: { zelvo_dorvan_install: { value: { exit: 0 } }, ...answers },
    before: [COLLECT, PIECES],
    scripts: [bridgeWithPrefix()],
    pages: { [path]: PANEL_HTML, '/app/dorvan-desktop': PANEL_HTML },
    routes: downloads(files),
  });
  await t.page.goto(`${PANEL}${path}`);
  t.send = (m) => t.page.evaluate((msg) => window.postMessage(msg, '*'), { zelvoDorvan: 1, ...m });
  t.replies = () => t.page.evaluate(() => window.__replies);
  t.states = async (key) => (await t.replies()).filter((r) => r.op === 'state' && r.key === key);
  t.finalState = (key) => until(async () => {
    const s = await t.states(key);
    const last = s[s.length - 1];
    return last && ['installed', 'failed', 'cancelled'].includes(last.state) ? last : null;
  });
  return t;
}

test('hello: sent once unasked, and on request', async () => {
  const t = await store({});
  await t.send({ op: 'hello' });
  await t.send({ op: 'nonsense' });
  await until(async () => (await t.replies()).length === 2);
  await sleep(100);
  assert.deepEqual(await t.replies(), [{ zelvoDorvanReply: 1, op: 'hello', ok: true }, { zelvoDorvanReply: 1, op: 'hello', ok: true }]);
  await t.context.close();
});

test('the block works only on the store page path', async () => {
  for (const [path, active] of [['/app/dorvan-desktop', true], ['/app/dorvan-desktop/apps', true],
    ['/app/dorvan-desktop-x', false], ['/app/games', false]]) {
    const t = await store({}, {}, path);
    await sleep(100);
    assert.equal((await t.replies()).length, active ? 1 : 0, path);
    await t.context.close();
  }
});

test('requests without zelvoDorvan 1, or from another frame, are ignored', async () => {
  const t = await store({});
  await t.page.evaluate(async () => {
    window.postMessage({ zelvoDorvan: '1', op: 'hello' }, '*');
    window.postMessage({ zelvoDorvan: true, op: 'hello' }, '*');
    window.postMessage({ op: 'hello' }, '*');
    const f = document.createElement('iframe');
    f.srcdoc = '<script>parent.postMessage({ zelvoDorvan: 1, op: "hello" }, "*")</script>';
    document.body.appendChild(f);
    await new Promise((r) => { f.onload = r; });
  });
  await sleep(200);
  assert.equal((await t.replies()).length, 1);
  await t.context.close();
});

test('download address check', async () => {
  const cases = [
    ['https://cdn.zelvo.test/dl/a.exe', true],
    ['https://zelvo.test/dl/a.exe', true],
    ['https://a-b.c1.zelvo.test/dl/a.exe', true],
    ['HTTPS://CDN.ZELVO.TEST/dl/a.exe', true],
    ['https://cdn.zelvo.test:443/dl/a.exe', true],
    ['/dl/a.exe', true],
    ['http://cdn.zelvo.test/dl/a.exe', false],
    ['https://cdn.zelvo.test:8443/dl/a.exe', false],
    ['https://evilzelvo.test/dl/a.exe', false],
    ['https://zelvo.test.evil.test/dl/a.exe', false],
    ['https://user@cdn.zelvo.test/dl/a.exe', false],
    ['https://other.test/?https://zelvo.test/', false],
  ];
  const t = await store({ zelvo_dorvan_begin: { hold: true } }, { '/dl/a.exe': { body: bytes(10) } });
  for (const [url, ok] of cases) {
    const key = `k${cases.findIndex((c) => c[0] === url)}`;
    await t.send({ op: 'install', key, url });
    const first = await until(async () => (await t.states(key))[0]);
    if (ok) {
      assert.equal(first.state, 'downloading', url);
      await until(() => t.named('zelvo_dorvan_begin').length === 1);
      // End this job before the next one: the bridge runs one at a time.
      await t.send({ op: 'cancel', key });
      await t.page.evaluate(() => window.__mock.release('zelvo_dorvan_begin', { value: '/tmp/x' }));
      assert.equal((await t.finalState(key)).state, 'cancelled', url);
      t.calls.length = 0;
    } else {
      await sleep(50);
      assert.deepEqual(await t.states(key), [{ zelvoDorvanReply: 1, op: 'state', key, state: 'failed', reason: 'not a Zelvo address' }], url);
      assert.deepEqual(t.calls, [], url);
    }
  }
  await t.context.close();
});

test('a 5 MiB download goes in ordered chunks of at least 2 MiB, then installs', async () => {
  const body = bytes(5 * MiB);
  // A slow chunk answer leaves time for a progress report between reads.
  const t = await store({ zelvo_dorvan_chunk: { value: 1, delay: 600 }, zelvo_dorvan_install: { value: { exit: 0, path: 'C:\\x' } } },
    { '/dl/Zelvo%20Setup.exe': { body } });
  await t.send({ op: 'install', key: 'app', url: 'https://cdn.zelvo.test/dl/Zelvo%20Setup.exe?v=2', size: 5 * MiB, kind: 'nsis' });
  const last = await t.finalState('app');
  assert.deepEqual(last, { zelvoDorvanReply: 1, op: 'state', key: 'app', state: 'installed', path: 'C:\\x' });
  assert.deepEqual((await t.states('app')).map((s) => s.state), ['downloading', 'verifying', 'installing', 'installed']);

  assert.deepEqual(t.named('zelvo_dorvan_begin').map((c) => c.args), [{ filename: 'Zelvo Setup.exe', total: 5 * MiB }]);
  const sent = await t.page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'zelvo_dorvan_chunk').map((c) => {
    const s = atob(c.args.data);
    return { n: s.length, first: s.charCodeAt(0), last: s.charCodeAt(s.length - 1) };
  }));
  assert.deepEqual(sent.map((c) => c.n), [2 * MiB, 2 * MiB, MiB]);
  let at = 0;
  sent.forEach((c, i) => {
    if (i < sent.length - 1) assert.ok(c.n >= 2 * MiB, `chunk ${i} has ${c.n} bytes`);
    assert.equal(c.first, at % 251, `chunk ${i} starts where the last one ended`);
    assert.equal(c.last, (at + c.n - 1) % 251);
    at += c.n;
  });
  assert.equal(at, 5 * MiB);
  assert.deepEqual(t.named('zelvo_dorvan_install').map((c) => c.args), [{ kind: 'nsis' }]);
  assert.equal(t.named('zelvo_dorvan_cancel').length, 0);

  const progress = (await t.replies()).filter((r) => r.op === 'progress');
  const final = progress[progress.length - 1];
  assert.deepEqual(final, { zelvoDorvanReply: 1, op: 'progress', key: 'app', received: 5 * MiB, total: 5 * MiB, rate: 0 });
  const live = progress.slice(0, -1);
  assert.ok(live.length >= 1, 'a live progress report');
  for (const p of live) {
    assert.equal(p.total, 5 * MiB);
    assert.ok(p.received > 0 && p.received <= 5 * MiB && p.rate > 0);
  }
  await t.context.close();
});

test('catalogue size: 4096 bytes off passes, 4097 fails and cancels', async () => {
  for (const [size, ok] of [[10000 + 4096, true], [10000 - 4096, true], [10000 + 4097, false], [10000 - 4097, false]]) {
    const t = await store({}, { '/dl/a.exe': { body: bytes(10000) } });
    await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe', size });
    const last = await t.finalState('a');
    if (ok) {
      assert.equal(last.state, 'installed', String(size));
      assert.equal(last.path, '');
    } else {
      assert.deepEqual(last, { zelvoDorvanReply: 1, op: 'state', key: 'a', state: 'failed', reason: 'size differs from the catalogue' });
      await until(() => t.named('zelvo_dorvan_cancel').length === 1);
      assert.equal(t.named('zelvo_dorvan_install').length, 0);
    }
    await t.context.close();
  }
});

test('job failures end in one failed state and one cancel command', async () => {
  const cases = [
    // answers, file, expected reason, cancel command sent?
    [{}, { status: 500, body: Buffer.from('x') }, 'download 500', true],
    [{ zelvo_dorvan_begin: { error: 'installer name refused' } }, { body: bytes(10) }, 'installer name refused', true],
    [{ zelvo_dorvan_chunk: { error: 'bad base64' } }, { body: bytes(10) }, 'bad base64', true],
    [{ zelvo_dorvan_install: { error: 'incomplete download' } }, { body: bytes(10) }, 'incomplete download', true],
    [{ zelvo_dorvan_install: { value: { exit: 1 } } }, { body: bytes(10) }, 'installer exit 1', false],
    [{ zelvo_dorvan_install: { value: null } }, { body: bytes(10) }, 'installer exit ?', false],
    [{ zelvo_dorvan_cancel: { error: 'state poisoned' }, zelvo_dorvan_chunk: { error: 'disk full' } }, { body: bytes(10) }, 'disk full', true],
  ];
  for (const [answers, file, reason, cancels] of cases) {
    const t = await store(answers, { '/dl/a.exe': file });
    await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe' });
    const last = await t.finalState('a');
    await sleep(100);
    assert.deepEqual(last, { zelvoDorvanReply: 1, op: 'state', key: 'a', state: 'failed', reason }, reason);
    assert.equal((await t.states('a')).filter((s) => s.state === 'failed').length, 1);
    assert.equal(t.named('zelvo_dorvan_cancel').length, cancels ? 1 : 0, reason);
    await t.context.close();
  }
});

test('file names: an address ending in "/" uses the key; an undecodable name fails the job', async () => {
  const t = await store({}, { '/dl/': { body: bytes(10) }, '/dl/bad%E0%A4%A.exe': { body: bytes(10) } });
  await t.send({ op: 'install', key: 'tool', url: 'https://cdn.zelvo.test/dl/' });
  assert.equal((await t.finalState('tool')).state, 'installed');
  assert.deepEqual(t.named('zelvo_dorvan_begin').map((c) => c.args.filename), ['tool.exe']);
  await t.send({ op: 'install', key: 'bad', url: 'https://cdn.zelvo.test/dl/bad%E0%A4%A.exe' });
  const last = await t.finalState('bad');
  assert.equal(last.state, 'failed');
  assert.ok(last.reason.length > 0);
  // The bridge is free again afterwards.
  await t.send({ op: 'install', key: 'again', url: 'https://cdn.zelvo.test/dl/' });
  assert.equal((await t.finalState('again')).state, 'installed');
  await t.context.close();
});

test('one install at a time: a second request while one runs fails "busy"', async () => {
  const t = await store({ zelvo_dorvan_begin: { hold: true } }, { '/dl/a.exe': { body: bytes(10) }, '/dl/b.exe': { body: bytes(10) } });
  await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe' });
  await until(() => t.named('zelvo_dorvan_begin').length === 1);
  await t.send({ op: 'install', key: 'b', url: 'https://cdn.zelvo.test/dl/b.exe' });
  assert.deepEqual(await t.finalState('b'), { zelvoDorvanReply: 1, op: 'state', key: 'b', state: 'failed', reason: 'busy' });
  // The running job's own key sent again, with its address or a refused one:
  // the job is not reported failed while it still runs.
  await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe' });
  await t.send({ op: 'install', key: 'a', url: 'https://elsewhere.test/a.exe' });
  await sleep(200);
  assert.deepEqual((await t.states('a')).map((s) => s.state), ['downloading']);
  await t.page.evaluate(() => window.__mock.release('zelvo_dorvan_begin', { value: '/tmp/a.exe' }));
  assert.equal((await t.finalState('a')).state, 'installed');
  assert.equal(t.named('zelvo_dorvan_begin').length, 1);
  assert.equal(t.named('zelvo_dorvan_cancel').length, 0);
  await t.context.close();
});

test('cancel: during the download, for an unknown key, after the body was read', async () => {
  const body = bytes(3 * MiB);
  {
    const t = await store({ zelvo_dorvan_chunk: { hold: true } }, { '/dl/a.exe': { body } });
    await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe' });
    await until(() => t.named('zelvo_dorvan_chunk').length === 1);
    await t.send({ op: 'cancel', key: 'nobody' });
    await t.send({ op: 'cancel', key: 'a' });
    await t.page.evaluate(() => window.__mock.release('zelvo_dorvan_chunk', { value: 2 * 1024 * 1024 }));
    const last = await t.finalState('a');
    assert.equal(last.state, 'cancelled');
    await until(() => t.named('zelvo_dorvan_cancel').length === 1);
    assert.equal(t.named('zelvo_dorvan_install').length, 0);
    await t.context.close();
  }
  {
    const t = await store({ zelvo_dorvan_install: { hold: true } }, { '/dl/a.exe': { body: bytes(10) } });
    await t.send({ op: 'install', key: 'a', url: 'https://cdn.zelvo.test/dl/a.exe' });
    await until(() => t.named('zelvo_dorvan_install').length === 1);
    await t.send({ op: 'cancel', key: 'a' });
    await t.page.evaluate(() => window.__mock.release('zelvo_dorvan_install', { value: { exit: 0 } }));
    assert.equal((await t.finalState('a')).state, 'installed');
    assert.equal(t.named('zelvo_dorvan_cancel').length, 0);
    await t.context.close();
  }
});

test('installed and launch requests are always answered', async () => {
  const apps = [{ key: 'k', name: 'Zelvo Tool', version: '1.0', location: 'C:\\Zelvo', icon: '' }];
  const cases = [
    [{ zelvo_dorvan_installed: { value: apps }, zelvo_dorvan_launch: { value: null } }, apps, undefined],
    [{ zelvo_dorvan_installed: { value: null }, zelvo_dorvan_launch: { error: 'not installed' } }, [], 'not installed'],
    [{ zelvo_dorvan_installed: { error: 'Command zelvo_dorvan_installed not allowed by ACL' } }, [], undefined],
  ];
  for (const [answers, wantApps, launchError] of cases) {
    const t = await store(answers);
    await t.send({ op: 'installed', id: 7 });
    await t.send({ op: 'launch', id: 8, path: 'C:\\Zelvo\\tool.exe' });
    await t.send({ op: 'launch', id: 9 });
    await until(async () => (await t.replies()).length === 4);
    const r = await t.replies();
    assert.deepEqual(r.find((x) => x.op === 'installed'), { zelvoDorvanReply: 1, op: 'installed', id: 7, apps: wantApps });
    const launched = r.filter((x) => x.op === 'launched');
    const want = (id) => ({ zelvoDorvanReply: 1, op: 'launched', id, ...(launchError ? { error: launchError } : {}) });
    assert.deepEqual(launched, [want(8), want(9)]);
    assert.deepEqual(t.named('zelvo_dorvan_launch').map((c) => c.args), [{ path: 'C:\\Zelvo\\tool.exe' }, { path: '' }]);
    await t.context.close();
  }
});

test('without any page API the block stays silent', async () => {
  const t = await open(browser, { api: false, before: [COLLECT], scripts: [bridgeWithPrefix()], pages: { '/app/dorvan-desktop': PANEL_HTML } });
  await t.page.goto(STORE);
  await t.page.evaluate(() => window.postMessage({ zelvoDorvan: 1, op: 'hello' }, '*'));
  await sleep(100);
  assert.deepEqual(await t.page.evaluate(() => window.__replies), []);
  await t.context.close();
});
