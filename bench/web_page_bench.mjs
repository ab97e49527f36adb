// The web page's size and speed, printed (never asserted):
//   node bench/web_page_bench.mjs [--rounds N] [--only sizes,loads,visits,frames,lighthouse] [--against DIR]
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
//   start's long tasks (over 50 ms: the time over 50 ms summed, as blocking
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
import { median, option } from './web_bench_support.mjs';

const missing = missingTools();
if (missing) {
  console.log(`web_page_bench: needs ${missing}`);
  process.exit(1);
}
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
const spread = (xs, f = ms) => `median ${f(median(xs))} (${xs.map(f).join(', ')})`;

// ---- bytes on the wire -------------------------------------------------
const FILES = ['index.html', 'game.js', 'game.wasm', 'game.data', 'sw.js', 'manifest.webmanifest'];
function sizes(dir) {
  console.log(`bytes on the wire (the copies web/serve.mjs sends), ${dir}:`);
  console.log(`  ${'file'.padEnd(22)}${'raw'.padStart(10)}${'gzip -9'.padStart(11)}${'brotli'.padStart(11)}`);
  const total = { raw: 0, gz: 0, br: 0 };
  for (const name of FILES) {
    const path = join(dir, name);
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

async function loads(pages) {
  const rows = {};
  let wire = null;
  for (let round = 0; round < ROUNDS; ++round) {
    for (const [name, network] of Object.entries(NETWORKS)) {
      for (const p of pages) {
        const chromium = await startBrowser();
        try {
          const { page } = await openGame(chromium.browser);
          await page.evaluateOnNewDocument(instrument);
          const t = await throttle(page, network);
          (rows[p.name + name] ||= []).push(await firstFrame(page, p.url + '?seed=1'));
          if (!network && p === pages[0]) wire = t.wire;
        } finally {
          await chromium.close();
        }
      }
    }
  }
  console.log(`first menu frame after navigation, CPU ${CPU}x slower (${ROUNDS} loads each, fresh profiles):`);
  for (const [name, network] of Object.entries(NETWORKS)) {
    const line = network ? `${(network.download * 8 / 1000).toFixed(0)} kbit/s down, ${network.latency} ms latency` : 'no network limit';
    console.log(`  ${name} [${line}]`);
    for (const p of pages) {
      const r = rows[p.name + name];
      console.log(`    ${p.label}menu ${spread(r.map((x) => x.first))}`);
      console.log(`    ${p.label}last byte to menu ${spread(r.map((x) => x.first - x.lastByte))}`);
      console.log(`    ${p.label}blocking time ${spread(r.map((x) => x.blocking))}, longest task ${spread(r.map((x) => x.longest))}`);
    }
  }
  if (wire) {
    console.log(`  bytes Chromium received per file on localhost${pages.length > 1 ? ', this build' : ''} (encoded, with headers): ` +
      Object.entries(wire).map(([f, n]) => `${f} ${kb(n)}`).join(', '));
  }
}

// ---- second visit and offline -----------------------------------------
async function visit(p) {
  const slow = NETWORKS['Slow 4G'];
  const chromium = await startBrowser();
  try {
    let { page } = await openGame(chromium.browser);
    await page.evaluateOnNewDocument(instrument);
    await throttle(page, slow);
    const first = (await firstFrame(page, p.url)).first;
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
    const second = (await firstFrame(page, p.url)).first;
    await page.close();
    ({ page } = await openGame(chromium.browser));
    await page.evaluateOnNewDocument(instrument);
    await throttle(page, null, true);
    const offline = (await firstFrame(page, p.url)).first;
    return { first, second, offline };
  } finally {
    await chromium.close();
  }
}

async function visits(pages) {
  const rows = {};
  for (let round = 0; round < ROUNDS; ++round) {
    for (const p of pages) (rows[p.name] ||= []).push(await visit(p));
  }
  console.log(`visits, CPU ${CPU}x slower, Slow 4G:`);
  for (const p of pages) {
    const r = rows[p.name];
    console.log(`  ${p.label}first visit          ${spread(r.map((x) => x.first))}`);
    console.log(`  ${p.label}second (worker)      ${spread(r.map((x) => x.second))}`);
    console.log(`  ${p.label}offline (worker)     ${spread(r.map((x) => x.offline))}`);
  }
}

// ---- main-thread time per frame ---------------------------------------
async function frames(pages) {
  const scenes = { menu: '', 'level 8': '&scene=8', 'level 10': '&scene=10' };
  const rows = {};
  for (let round = 0; round < ROUNDS; ++round) {
    for (const [name, query] of Object.entries(scenes)) {
      for (const p of pages) {
        const chromium = await startBrowser();
        try {
          const { page } = await openGame(chromium.browser);
          await page.evaluateOnNewDocument(instrument);
          await throttle(page, null);
          await firstFrame(page, p.url + '?seed=1' + query);
          await sleep(1500);
          await page.evaluate(() => { window.__frames = []; });
          await sleep(3000);
          const times = await page.evaluate(() => window.__frames.slice());
          const sorted = [...times].sort((a, b) => a - b);
          const r = (rows[p.name + name] ||= { median: [], p95: [], rate: [] });
          r.median.push(median(times));
          r.p95.push(sorted[Math.floor(0.95 * (sorted.length - 1))]);
          r.rate.push(times.length / 3);
        } finally {
          await chromium.close();
        }
      }
    }
  }
  const f = (n) => n.toFixed(2) + ' ms';
  console.log(`main-thread time per animation frame, CPU ${CPU}x slower (3 s from 1.5 s after the first frame):`);
  for (const name of Object.keys(scenes)) {
    for (const p of pages) {
      const r = rows[p.name + name];
      console.log(`  ${p.label}${name.padEnd(9)} ${spread(r.median, f)}, 95th percentile ${f(median(r.p95))}, ${median(r.rate).toFixed(0)} frames a second`);
    }
  }
}

// ---- Lighthouse ---------------------------------------------------------
function lighthouseRun(url) {
  const cli = join(REPO, 'bench/web/node_modules/lighthouse/cli/index.js');
  const dir = mkdtempSync(join(tmpdir(), 'knack-lighthouse-'));
  try {
    const out = join(dir, 'report.json');
    const run = spawnSync(process.execPath, [cli, url, '--only-categories=performance,accessibility',
      '--output=json', `--output-path=${out}`, '--quiet',
      `--chrome-flags=--headless=new --no-sandbox --enable-unsafe-swiftshader --user-data-dir=${join(dir, 'profile')}`],
    { env: { ...process.env, CHROME_PATH: CHROMIUM }, encoding: 'utf8', timeout: 300000 });
    if (run.status !== 0 || !existsSync(out)) {
      throw new Error(`lighthouse failed (exit code ${run.status}): ${(run.stderr || '').trim().split('\n').slice(-3).join(' / ')}`);
    }
    const report = JSON.parse(readFileSync(out, 'utf8'));
    const a = report.audits;
    return {
      performance: report.categories.performance.score,
      accessibility: report.categories.accessibility.score,
      tbt: a['total-blocking-time'].numericValue,
      tti: a.interactive ? a.interactive.numericValue : NaN,
      fcp: a['first-contentful-paint'].numericValue,
      lcp: a['largest-contentful-paint'].numericValue,
      si: a['speed-index'].numericValue,
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function lighthouse(pages) {
  if (!existsSync(join(REPO, 'bench/web/node_modules/lighthouse/cli/index.js'))) {
    console.log('lighthouse: not installed (bash scripts/setup.sh --bench puts it into bench/web/node_modules)');
    return;
  }
  const rows = {};
  try {
    for (let round = 0; round < ROUNDS; ++round) {
      for (const p of pages) (rows[p.name] ||= []).push(lighthouseRun(p.url));
    }
  } catch (e) {
    console.log(`lighthouse: ${e.message}`);
    return;
  }
  const f2 = (n) => n.toFixed(2);
  console.log('lighthouse (mobile, its simulated Slow 4G and 4x CPU):');
  for (const p of pages) {
    const r = rows[p.name];
    const of = (k, f = ms) => spread(r.map((x) => x[k]), f);
    console.log(`  ${p.label}performance ${of('performance', f2)}, accessibility ${of('accessibility', f2)}`);
    console.log(`  ${p.label}total blocking time ${of('tbt')}, time to interactive ${of('tti')}`);
    console.log(`  ${p.label}first contentful paint ${of('fcp')}, largest ${of('lcp')}, speed index ${of('si')}`);
  }
}

if (ONLY.includes('sizes')) sizes(PAGE_DIR);
// --against DIR: a second page folder (an older build, say), loaded in
// turn with this one in every round, so both are measured on the same
// machine at the same time.
const against = option('--against', null);
const folders = [{ name: 'page', dir: PAGE_DIR }];
if (against) {
  if (!existsSync(join(against, 'index.html'))) {
    console.log(`web_page_bench: --against ${against} holds no index.html`);
    process.exit(2);
  }
  sizes(against);
  folders.push({ name: 'against', dir: against });
}
const servers = [];
try {
  const pages = [];
  for (const f of folders) {
    const server = await startServer(null, f.dir);
    servers.push(server);
    pages.push({ name: f.name, url: server.url, label: against ? `${f.name === 'page' ? 'this build' : 'against'}: ` : '' });
  }
  // The server reads each file on its first request; this load warms it.
  for (const p of pages) {
    const chromium = await startBrowser();
    try {
      const { page } = await openGame(chromium.browser);
      await firstFrame(page, p.url + '?seed=1').catch(() => {});
    } finally {
      await chromium.close();
    }
  }
  if (ONLY.includes('loads')) await loads(pages);
  if (ONLY.includes('visits')) await visits(pages);
  if (ONLY.includes('frames')) await frames(pages);
  if (ONLY.includes('lighthouse')) lighthouse(pages);
} finally {
  for (const server of servers) server.stop();
}
