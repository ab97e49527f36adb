// The web page's size and speed, printed (never asserted):
//   node bench/web_page_bench.mjs [--rounds N] [--only sizes,loads,visits,frames,lighthouse]
// (after bash scripts/web.sh build). Every figure of one kind comes from one
// run, the lines interleaved round by round (median of the rounds), each
// load in a fresh browser profile unless it is the second visit.
//
// - bytes on the wire: each page file raw, and its gzip -9 and brotli 11
//   copies (what web/serve.mjs sends), with the bytes Chromium counted for
//   each file in the loads (brotli on localhost);
// - first menu frame (knackStats.firstFrameMs, on performance.now()'s clock,
//   which starts at navigation) on localhost, Fast 4G and Slow 4G (the
//   DevTools presets, as puppeteer-core's PredefinedNetworkConditions has
//   them), each with the CPU slowed 4x (CDP Emulation.setCPUThrottlingRate),
//   the time from the last byte of the page's files to that frame, and the
//   start's long tasks (over 50 ms: the part over 50 ms summed, as blocking
//   time);
// - second visit (the worker's cache, Slow 4G, 4x CPU) and offline;
// - main-thread time per frame (the animation frame callback, where the
//   game's frame runs) in the menu, level 8 and level 10, 4x CPU;
// - Lighthouse's mobile performance and accessibility scores, when
//   bench/web/node_modules holds it (bash scripts/setup.sh --bench).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { CHROMIUM, PAGE_DIR, REPO, missingTools, openGame, sleep, startBrowser, startServer } from '../tests/web/harness.mjs';

const missing = missingTools();
if (missing) {
  console.log(`web_page_bench: needs ${missing}`);
  process.exit(1);
}
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 && at + 1 < argv.length ? argv[at + 1] : fallback;
};
const ROUNDS = Math.max(1, Number(option('--rounds', '3')));
const ONLY = option('--only', 'sizes,loads,visits,frames,lighthouse').split(',');
const CPU = 4;

// puppeteer-core lives with the browser tests (tests/web/node_modules).
const { PredefinedNetworkConditions } = createRequire(join(REPO, 'tests/web/package.json'))('puppeteer-core');
const NETWORKS = {
  localhost: null,
  'Fast 4G': PredefinedNetworkConditions['Fast 4G'],
  'Slow 4G': PredefinedNetworkConditions['Slow 4G'],
};

const kb = (n) => (n < 1e6 ? (n / 1e3).toFixed(1) + ' kB' : (n / 1e6).toFixed(2) + ' MB');
const ms = (n) => (n >= 1000 ? (n / 1000).toFixed(2) + ' s' : n.toFixed(0) + ' ms');
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const spread = (xs, f = ms) => `median ${f(median(xs))} (${xs.map(f).join(', ')})`;

// ---- bytes on the wire -------------------------------------------------
const FILES = ['index.html', 'game.js', 'game.wasm', 'game.data', 'sw.js', 'manifest.webmanifest'];
function sizes() {
  console.log('bytes on the wire (the copies web/serve.mjs sends):');
  console.log(`  ${'file'.padEnd(22)}${'raw'.padStart(10)}${'gzip -9'.padStart(11)}${'brotli'.padStart(11)}`);
  const total = { raw: 0, gz: 0, br: 0 };
  for (const name of FILES) {
    const path = join(PAGE_DIR, name);
    if (!existsSync(path)) continue;
    const body = readFileSync(path);
    const copy = (ext, make) => (existsSync(path + ext) ? readFileSync(path + ext).length : make(body).length);
    const row = {
      raw: body.length,
      gz: copy('.gz', (b) => gzipSync(b, { level: 9 })),
      br: copy('.br', (b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } })),
    };
    for (const k of Object.keys(total)) total[k] += row[k];
    console.log(`  ${name.padEnd(22)}${kb(row.raw).padStart(10)}${kb(row.gz).padStart(11)}${kb(row.br).padStart(11)}`);
  }
  console.log(`  ${'total'.padEnd(22)}${kb(total.raw).padStart(10)}${kb(total.gz).padStart(11)}${kb(total.br).padStart(11)}`);
}

// ---- one load ----------------------------------------------------------
// Installed before the page's own script: the start's long tasks, and the
// time of each animation frame callback once __frames is an array.
function instrument() {
  window.__longTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask' });
  } catch {
    // No long task timing in this browser: the figures stay empty.
  }
  window.__frames = null;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => {
    const start = performance.now();
    try {
      callback(t);
    } finally {
      if (window.__frames) window.__frames.push(performance.now() - start);
    }
  });
}

async function throttle(page, network, offline = false) {
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU });
  await cdp.send('Network.enable');
  if (network || offline) {
    await cdp.send('Network.emulateNetworkConditions', {
      offline,
      latency: network ? network.latency : 0,
      downloadThroughput: network ? network.download : -1,
      uploadThroughput: network ? network.upload : -1,
    });
  }
  // Bytes Chromium counted per file (encoded, headers included).
  const wire = {};
  const urls = {};
  cdp.on('Network.responseReceived', (e) => { urls[e.requestId] = e.response.url; });
  cdp.on('Network.loadingFinished', (e) => {
    const url = urls[e.requestId];
    if (url) wire[new URL(url).pathname.split('/').pop() || 'index.html'] = e.encodedDataLength;
  });
  return { cdp, wire };
}

async function firstFrame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.knackStats && window.knackStats.firstFrameMs !== null, { timeout: 120000, polling: 50 });
  return page.evaluate(() => {
    const first = window.knackStats.firstFrameMs;
    const ends = performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
      .filter((e) => /(index\.html|game\.(js|wasm|data)|\/)$/.test(new URL(e.name).pathname) && e.responseEnd < first)
      .map((e) => e.responseEnd);
    const tasks = (window.__longTasks || []).filter((t) => t.start < first);
    return {
      first,
      lastByte: Math.max(...ends),
      blocking: tasks.reduce((sum, t) => sum + Math.max(0, t.duration - 50), 0),
      longest: tasks.reduce((m, t) => Math.max(m, t.duration), 0),
    };
  });
}

async function loads(server) {
  const rows = Object.fromEntries(Object.keys(NETWORKS).map((n) => [n, []]));
  let wire = null;
  for (let round = 0; round < ROUNDS; ++round) {
    for (const [name, network] of Object.entries(NETWORKS)) {
      const chromium = await startBrowser();
      try {
        const { page } = await openGame(chromium.browser);
        await page.evaluateOnNewDocument(instrument);
        const t = await throttle(page, network);
        rows[name].push(await firstFrame(page, server.url + '?seed=1'));
        if (!network) wire = t.wire;
      } finally {
        await chromium.close();
      }
    }
  }
  console.log(`first menu frame after navigation, CPU ${CPU}x slower (${ROUNDS} loads each, fresh profiles):`);
  for (const [name, network] of Object.entries(NETWORKS)) {
    const r = rows[name];
    const line = network ? `${(network.download * 8 / 1000).toFixed(0)} kbit/s down, ${network.latency} ms latency` : 'no network limit';
    console.log(`  ${name.padEnd(9)} ${spread(r.map((x) => x.first))}  [${line}]`);
    console.log(`  ${''.padEnd(9)} last byte to menu ${spread(r.map((x) => x.first - x.lastByte))}`);
    console.log(`  ${''.padEnd(9)} blocking time ${spread(r.map((x) => x.blocking))}, longest task ${spread(r.map((x) => x.longest))}`);
  }
  if (wire) {
    console.log('  bytes Chromium received per file on localhost (encoded, with headers): ' +
      Object.entries(wire).map(([f, n]) => `${f} ${kb(n)}`).join(', '));
  }
}

// ---- second visit and offline -----------------------------------------
async function visits(server) {
  const slow = NETWORKS['Slow 4G'];
  const rows = { first: [], second: [], offline: [] };
  for (let round = 0; round < ROUNDS; ++round) {
    const chromium = await startBrowser();
    try {
      let { page } = await openGame(chromium.browser);
      await page.evaluateOnNewDocument(instrument);
      await throttle(page, slow);
      rows.first.push((await firstFrame(page, server.url)).first);
      // The worker holds every page file before the next visit counts.
      await page.waitForFunction(async () => {
        if (!navigator.serviceWorker.controller) return false;
        const names = (await caches.keys()).filter((n) => n.startsWith('knack-page-'));
        return names.length === 1 && (await (await caches.open(names[0])).keys()).length >= 4;
      }, { timeout: 120000, polling: 200 });
      await page.close();
      ({ page } = await openGame(chromium.browser));
      await page.evaluateOnNewDocument(instrument);
      await throttle(page, slow);
      rows.second.push((await firstFrame(page, server.url)).first);
      await page.close();
      ({ page } = await openGame(chromium.browser));
      await page.evaluateOnNewDocument(instrument);
      await throttle(page, null, true);
      rows.offline.push((await firstFrame(page, server.url)).first);
    } finally {
      await chromium.close();
    }
  }
  console.log(`visits, CPU ${CPU}x slower, Slow 4G:`);
  console.log(`  first visit          ${spread(rows.first)}`);
  console.log(`  second (worker)      ${spread(rows.second)}`);
  console.log(`  offline (worker)     ${spread(rows.offline)}`);
}

// ---- main-thread time per frame ---------------------------------------
async function frames(server) {
  const scenes = { menu: '', 'level 8': '&scene=8', 'level 10': '&scene=10' };
  const rows = Object.fromEntries(Object.keys(scenes).map((n) => [n, { median: [], p95: [], rate: [] }]));
  for (let round = 0; round < ROUNDS; ++round) {
    for (const [name, query] of Object.entries(scenes)) {
      const chromium = await startBrowser();
      try {
        const { page } = await openGame(chromium.browser);
        await page.evaluateOnNewDocument(instrument);
        await throttle(page, null);
        await firstFrame(page, server.url + '?seed=1' + query);
        await sleep(1500);
        await page.evaluate(() => { window.__frames = []; });
        await sleep(3000);
        const times = await page.evaluate(() => window.__frames.slice());
        const sorted = [...times].sort((a, b) => a - b);
        rows[name].median.push(median(times));
        rows[name].p95.push(sorted[Math.floor(0.95 * (sorted.length - 1))]);
        rows[name].rate.push(times.length / 3);
      } finally {
        await chromium.close();
      }
    }
  }
  const f = (n) => n.toFixed(2) + ' ms';
  console.log(`main-thread time per animation frame, CPU ${CPU}x slower (3 s from 1.5 s after the first frame):`);
  for (const [name, r] of Object.entries(rows)) {
    console.log(`  ${name.padEnd(9)} ${spread(r.median, f)}, 95th percentile ${f(median(r.p95))}, ${median(r.rate).toFixed(0)} frames a second`);
  }
}

// ---- Lighthouse ---------------------------------------------------------
function lighthouse(server) {
  const cli = join(REPO, 'bench/web/node_modules/lighthouse/cli/index.js');
  if (!existsSync(cli)) {
    console.log('lighthouse: not installed (bash scripts/setup.sh --bench puts it into bench/web/node_modules)');
    return;
  }
  const scores = { performance: [], accessibility: [], tbt: [], tti: [], fcp: [], lcp: [], si: [] };
  for (let round = 0; round < ROUNDS; ++round) {
    const dir = mkdtempSync(join(tmpdir(), 'knack-lighthouse-'));
    try {
      const out = join(dir, 'report.json');
      const run = spawnSync(process.execPath, [cli, server.url, '--only-categories=performance,accessibility',
        '--output=json', `--output-path=${out}`, '--quiet',
        `--chrome-flags=--headless=new --no-sandbox --enable-unsafe-swiftshader --user-data-dir=${join(dir, 'profile')}`],
      { env: { ...process.env, CHROME_PATH: CHROMIUM }, encoding: 'utf8', timeout: 300000 });
      if (run.status !== 0 || !existsSync(out)) {
        console.log(`lighthouse: failed (exit code ${run.status}): ${(run.stderr || '').trim().split('\n').slice(-3).join(' / ')}`);
        return;
      }
      const report = JSON.parse(readFileSync(out, 'utf8'));
      const a = report.audits;
      scores.performance.push(report.categories.performance.score);
      scores.accessibility.push(report.categories.accessibility.score);
      scores.tbt.push(a['total-blocking-time'].numericValue);
      scores.tti.push(a.interactive ? a.interactive.numericValue : NaN);
      scores.fcp.push(a['first-contentful-paint'].numericValue);
      scores.lcp.push(a['largest-contentful-paint'].numericValue);
      scores.si.push(a['speed-index'].numericValue);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  const f2 = (n) => n.toFixed(2);
  console.log('lighthouse (mobile, its simulated Slow 4G and 4x CPU):');
  console.log(`  performance ${spread(scores.performance, f2)}, accessibility ${spread(scores.accessibility, f2)}`);
  console.log(`  total blocking time ${spread(scores.tbt)}, time to interactive ${spread(scores.tti)}`);
  console.log(`  first contentful paint ${spread(scores.fcp)}, largest ${spread(scores.lcp)}, speed index ${spread(scores.si)}`);
}

if (ONLY.includes('sizes')) sizes();
const server = await startServer();
try {
  // The server reads each file on its first request; this load warms it.
  {
    const chromium = await startBrowser();
    try {
      const { page } = await openGame(chromium.browser);
      await firstFrame(page, server.url + '?seed=1').catch(() => {});
    } finally {
      await chromium.close();
    }
  }
  if (ONLY.includes('loads')) await loads(server);
  if (ONLY.includes('visits')) await visits(server);
  if (ONLY.includes('frames')) await frames(server);
  if (ONLY.includes('lighthouse')) lighthouse(server);
} finally {
  server.stop();
}
