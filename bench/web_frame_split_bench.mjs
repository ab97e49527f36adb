// Where a scene's frame goes in the web page, printed (never asserted):
//   node bench/web_frame_split_bench.mjs [--scene 8] [--rounds N] [--against DIR]
// (after bash scripts/web.sh build). Main-thread time per animation frame
// at 4x CPU, as bench/web_page_bench.mjs times it, over a bare DevTools
// session that never enables the console (Runtime), as a player's browser
// runs, and over one that does, as puppeteer does; each with the game's
// console lines written and silenced (console.log a no-op before the page
// loads), so the lines' cost shows beside the rest. Then the WebGL calls
// and draw calls per frame. `--against DIR` runs another page folder beside
// this one, round by round.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM, PAGE_DIR, REPO, missingTools, sleep, startServer } from '../tests/web/harness.mjs';
import { median, option } from './web_bench_support.mjs';

const missing = missingTools();
if (missing) {
  console.log(`web_frame_split_bench: needs ${missing}`);
  process.exit(1);
}
const ROUNDS = Math.max(1, Number(option('--rounds', '3')));
const SCENE = option('--scene', '8');
const AGAINST = option('--against', null);
const WebSocket = createRequire(join(REPO, 'tests/web/package.json'))('ws');

// Installed before the page's scripts: the developer switch (so that the
// address options apply), the frame timing, the WebGL call counts.
const instrument = (silenced) => `
  ${silenced ? 'console.log = function () {};' : ''}
  try { sessionStorage.setItem('knack.developer', '1'); } catch (e) {}
  window.__frames = null; window.__gl = null;
  (function () {
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => {
      const start = performance.now();
      try { cb(t); } finally { if (window.__frames) window.__frames.push(performance.now() - start); }
    });
    for (const P of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
      for (const k of Object.getOwnPropertyNames(P)) {
        const d = Object.getOwnPropertyDescriptor(P, k);
        if (typeof d.value !== 'function') continue;
        const f = d.value;
        P[k] = function (...a) { if (window.__gl) window.__gl[k] = (window.__gl[k] || 0) + 1; return f.apply(this, a); };
      }
    }
  })();`;

// One load of `url` in a fresh headless Chromium driven over a bare CDP
// connection; `runtime` enables the console's domain as puppeteer does.
async function once(url, { runtime, silenced, countGl }) {
  const profile = mkdtempSync(join(tmpdir(), 'knack-split-'));
  const child = spawn(CHROMIUM, ['--headless', '--no-sandbox', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--remote-debugging-port=0', '--user-data-dir=' + profile, 'about:blank'],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    const wsUrl = await new Promise((ok, fail) => {
      let text = '';
      child.stderr.on('data', (d) => {
        text += d;
        const m = /DevTools listening on (ws:\S+)/.exec(text);
        if (m) ok(m[1]);
      });
      child.on('exit', (code) => fail(new Error(`chromium stopped (exit code ${code}): ${text}`)));
    });
    const ws = new WebSocket(wsUrl);
    await new Promise((ok) => ws.on('open', ok));
    let id = 0;
    const waiting = new Map();
    ws.on('message', (m) => {
      const j = JSON.parse(m);
      if (j.id && waiting.has(j.id)) {
        waiting.get(j.id)(j);
        waiting.delete(j.id);
      }
    });
    const send = (method, params = {}, sessionId) => new Promise((ok) => {
      const n = ++id;
      waiting.set(n, ok);
      ws.send(JSON.stringify({ id: n, method, params, sessionId }));
    });
    const { result: { targetId } } = await send('Target.createTarget', { url: 'about:blank' });
    const { result: { sessionId } } = await send('Target.attachToTarget', { targetId, flatten: true });
    const s = (m, p) => send(m, p, sessionId);
    await s('Page.enable');
    await s('Page.addScriptToEvaluateOnNewDocument', { source: instrument(silenced) });
    await s('Emulation.setDeviceMetricsOverride', { width: 1280, height: 720, deviceScaleFactor: 1, mobile: false });
    await s('Emulation.setCPUThrottlingRate', { rate: 4 });
    if (runtime) await s('Runtime.enable');
    await s('Page.navigate', { url });
    const value = async (expression) => (await s('Runtime.evaluate', { expression, returnByValue: true })).result?.result?.value;
    for (let i = 0; i < 2400 && !(await value('!!(window.knackStats && window.knackStats.firstFrameMs !== null)')); ++i) await sleep(50);
    await sleep(1500);
    await value(countGl ? 'window.__gl = {}; window.__frames = []' : 'window.__frames = []');
    await sleep(3000);
    const r = await value('({ frames: window.__frames.slice(), gl: window.__gl })');
    ws.close();
    return r;
  } finally {
    child.kill();
    await sleep(300);
    rmSync(profile, { recursive: true, force: true });
  }
}

const folders = [{ name: 'this build', dir: PAGE_DIR }];
if (AGAINST) folders.push({ name: 'against', dir: AGAINST });
const servers = [];
try {
  for (const f of folders) {
    const server = await startServer(null, f.dir);
    servers.push(server);
    f.url = server.url + '?seed=1' + (SCENE === 'menu' ? '' : '&scene=' + SCENE);
  }
  const modes = [
    { label: 'player (no Runtime), console written', runtime: false, silenced: false },
    { label: 'player (no Runtime), console silenced', runtime: false, silenced: true },
    { label: 'DevTools (Runtime on), console written', runtime: true, silenced: false },
    { label: 'DevTools (Runtime on), console silenced', runtime: true, silenced: true },
  ];
  const rows = {};
  for (let round = 0; round < ROUNDS; ++round) {
    for (const m of modes) {
      for (const f of folders) {
        const r = await once(f.url, m);
        (rows[m.label + f.name] ||= []).push(median(r.frames));
      }
    }
  }
  const ms = (n) => n.toFixed(2) + ' ms';
  console.log(`main-thread time per animation frame, scene ${SCENE}, CPU 4x slower, median of ${ROUNDS} rounds (each round's median):`);
  for (const m of modes) {
    for (const f of folders) {
      const xs = rows[m.label + f.name];
      console.log(`  ${(f.name + ': ').padEnd(12)}${m.label.padEnd(40)} ${ms(median(xs))} (${xs.map(ms).join(', ')})`);
    }
  }
  console.log(`WebGL calls per frame, scene ${SCENE} (one load):`);
  for (const f of folders) {
    const r = await once(f.url, { runtime: false, silenced: false, countGl: true });
    const n = Math.max(1, r.frames.length);
    const all = Object.values(r.gl).reduce((a, b) => a + b, 0);
    const top = Object.entries(r.gl).sort((a, b) => b[1] - a[1]).slice(0, 5).map(([k, v]) => `${k} ${(v / n).toFixed(1)}`).join(', ');
    console.log(`  ${(f.name + ': ').padEnd(12)}${(all / n).toFixed(1)} calls, ${((r.gl.drawArrays || 0) / n).toFixed(1)} draw calls (${top})`);
  }
} finally {
  for (const server of servers) server.stop();
}
