// Shared set-up of the page-script suites: Debian's Chromium through
// playwright-core, a mock page API injected before the scripts, and pages
// served from the test through page.route so the scripts see https origins.
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export const PANEL = 'https://panel.zelvo.test';
export const START = `${PANEL}/app/games?standalone=1&sv=1.1.0.58`;

// The build's filled-in scripts when CTest names their folder; else the
// sources with the default build settings filled in.
export function script(name) {
  const dir = process.env.ZELVO_PAGE_SCRIPTS_DIR;
  if (dir) return readFileSync(join(dir, `${name}.js`), 'utf8');
  return readFileSync(join(here, '..', '..', 'web', `${name}.js`), 'utf8')
    .replaceAll('@ZELVO_PANEL_HOST@', 'panel.zelvo.test')
    .replaceAll('@ZELVO_GLOBE_PANEL_HOST@', 'globe.zelvo.test')
    .replaceAll('@ZELVO_MAKER_DOMAIN@', 'zelvo.test');
}

export function bridgeWithPrefix(panelUrl = START) {
  return `window.__ZV_PANEL_URL=${JSON.stringify(panelUrl)};\n` +
    'window.__ZV_BOOT_LANG="fa";\nwindow.__ZV_SHELL_GATE=true;\n' + script('bridge');
}

export function wallWithPrefix(title = 'Games') {
  return `window.__ZV_GATE_TITLE=${JSON.stringify(title)};\n` + script('wall');
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Every request is answered by the test; nothing may leave the machine.
    args: ['--host-resolver-rules=MAP * ~NOTFOUND', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'],
  });
}

// The mock page API. Each command answers from window.__mock.answers:
// {value} resolves, {error} rejects with that text, {hold: true} waits until
// the test calls window.__mock.release(name, {value}|{error}). Every call is
// kept in window.__mock.calls and also reported to the test through the
// binding __zvRecord, so calls survive navigations.
function mockApi(answers, topOnly) {
  return `(() => {
    if (${topOnly} && window.top !== window) return;
    const mock = { answers: ${JSON.stringify(answers)}, calls: [], held: {} };
    mock.release = (name, outcome) => {
      const list = mock.held[name] || [];
      const h = list.shift();
      if (!h) return false;
      if ('error' in outcome) h.reject(outcome.error); else h.resolve(outcome.value);
      return true;
    };
    function invoke(name, args) {
      mock.calls.push({ name, args });
      try { window.__zvRecord && window.__zvRecord(name, args === undefined ? null : args, location.href); } catch (e) {}
      const a = mock.answers[name] || { value: null };
      return new Promise((resolve, reject) => {
        if (a.hold) (mock.held[name] = mock.held[name] || []).push({ resolve, reject });
        else if ('error' in a) reject(a.error);
        else if (a.delay) setTimeout(() => resolve(a.value), a.delay);
        else resolve(a.value);
      });
    }
    window.__mock = mock;
    window.__ZELVO_SHELL__ = { core: { invoke }, event: { listen() { return Promise.resolve(() => {}); } } };
    window.__ZELVO_BRIDGE__ = { invoke };
  })();`;
}

// A fresh context and page. opts:
//   answers   command answers for the mock (above)
//   scripts   init script texts run after the mock, in order
//   before    init script texts run before the mock
//   api       false: no page API objects at all
//   frames    true: mock and scripts run in frames too (the shell injects top frame only)
//   routes    [[pattern, handler]] registered before the catch-all
//   pages     {path: html} served on the panel host; other paths answer 404
//   clock     true: the page's timers run on page.clock
export async function open(browser, opts = {}) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  const page = await context.newPage();
  const calls = [];
  await page.exposeFunction('__zvRecord', (name, args, href) => { calls.push({ name, args, href }); });
  // Before the scripts, so that their timers are the fake ones.
  if (opts.clock) await page.clock.install();
  const topOnly = !opts.frames;
  const wrap = (text) => topOnly ? `if (window.top === window) {\n${text}\n}` : text;
  for (const s of opts.before || []) await page.addInitScript({ content: s });
  if (opts.api !== false) await page.addInitScript({ content: mockApi(opts.answers || {}, topOnly) });
  for (const s of opts.scripts || []) await page.addInitScript({ content: wrap(s) });

  const requests = [];
  page.on('request', (r) => requests.push(r));
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    const html = (opts.pages || {})[url.pathname];
    if (html !== undefined) return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    return route.fulfill({ status: 404, contentType: 'text/plain', body: 'not here' });
  });
  for (const [pattern, handler] of opts.routes || []) await context.route(pattern, handler);
  return { context, page, calls, requests, named: (name) => calls.filter((c) => c.name === name) };
}

export const PANEL_HTML = '<!DOCTYPE html><html><head><title>panel</title></head>' +
  '<body><h1 id="panel">the panel</h1></body></html>';

export function json(status, body, headers = {}) {
  return (route) => route.fulfill({
    status,
    contentType: 'application/json',
    headers,
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

export async function until(fn, { timeout = 5000, step = 20 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, step));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
