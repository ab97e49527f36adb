// The page's start, step by step, printed (never asserted):
//   node bench/web_start_profile.mjs [--dir FOLDER] [--rounds N] [--cpu 4] [--phone] [--interval US] [--top N]
// (after bash scripts/web.sh build). Loads the page on localhost with the
// CPU slowed (4x unless told) and samples the main thread with the browser's
// profiler from the navigation to the game's first frame. It prints
//   - every main-thread task of the start over 10 ms (busy time between
//     idle samples), with its length and what ran in it most;
//   - the time spent in each step the start is made of (the page's own
//     functions, Emscripten's runtime, the wasm's functions when the wasm
//     carries their names: a build linked with --profiling-funcs), summed
//     over the start;
//   - the last byte of the page's files and the first frame on the page's
//     clock.
// Medians over the rounds, each load in a fresh browser profile.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { PAGE_DIR, missingTools, openGame, startBrowser, startServer } from '../tests/web/harness.mjs';
import { flag, median, option } from './web_bench_support.mjs';

const DIR = option('--dir', PAGE_DIR);
const ROUNDS = Math.max(1, Number(option('--rounds', '3')));
const CPU = Math.max(1, Number(option('--cpu', '4')));
const TOP = Number(option('--top', '40'));
const PHONE = flag('--phone');
// Another folder than build/web-dist needs only the browser and its tools.
const missing = missingTools();
if (missing && !(DIR !== PAGE_DIR && missing.startsWith('build/web-dist'))) {
  console.log(`web_start_profile: needs ${missing}`);
  process.exit(1);
}
if (!existsSync(join(DIR, 'index.html'))) {
  console.log(`web_start_profile: ${DIR} holds no index.html`);
  process.exit(2);
}

const ms = (n) => n.toFixed(1).padStart(7) + ' ms';

// A frame's name: the function, and for JavaScript its file.
function frameName(f) {
  const name = f.functionName || '(anonymous)';
  if (!f.url) return name;
  const file = f.url.split('/').pop().split('?')[0];
  return file.endsWith('.wasm') || /wasm-function/.test(f.url) ? name : `${name} [${file}:${f.lineNumber + 1}]`;
}

async function one(url) {
  const chromium = await startBrowser();
  try {
    const { page } = await openGame(chromium.browser);
    // --phone: Lighthouse's mobile screen (412 x 823 CSS px, 1.75 pixels
    // each, touch), held upright: the page shows its turn picture and the
    // game stands still after its first frame.
    if (PHONE) await page.setViewport({ width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU });
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: Number(option('--interval', '1000')) });
    await cdp.send('Profiler.start');
    // The tasks themselves come from the browser's trace (the profiler's
    // samples cannot tell two tasks that follow each other apart).
    const events = [];
    cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
    const traced = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
    await cdp.send('Tracing.start', { categories: 'toplevel,disabled-by-default-devtools.timeline,devtools.timeline', transferMode: 'ReportEvents' });
    await page.goto(url);
    await page.waitForFunction(() => window.knackStats && window.knackStats.firstFrameMs !== null, { timeout: 120000, polling: 50 });
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.send('Tracing.end');
    await traced;
    const clock = await page.evaluate(() => {
      const first = window.knackStats.firstFrameMs;
      const ends = performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
        .filter((e) => /(index\.html|game\.(js|wasm|data)|\/)$/.test(new URL(e.name).pathname) && e.responseEnd < first)
        .map((e) => e.responseEnd);
      return { first, lastByte: Math.max(...ends), origin: performance.timeOrigin };
    });
    return { profile, clock, tasks: mainTasks(events) };
  } finally {
    await chromium.close();
  }
}

// The renderer's main-thread tasks of the trace (RunTask events of the
// thread that ran the page's script), in milliseconds on the trace's clock.
function mainTasks(events) {
  const threads = new Map();
  for (const e of events) {
    if (e.name === 'thread_name' && e.args && e.args.name === 'CrRendererMain') threads.set(`${e.pid}:${e.tid}`, true);
  }
  // The renderer that ran the page: the one with the most script.
  const script = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (threads.has(key) && (e.name === 'FunctionCall' || e.name === 'EvaluateScript')) script.set(key, (script.get(key) || 0) + (e.dur || 0));
  }
  const main = [...script.entries()].sort((a, b) => b[1] - a[1])[0];
  if (!main) return [];
  const mine = events.filter((e) => `${e.pid}:${e.tid}` === main[0] && e.ph === 'X').sort((a, b) => a.ts - b.ts);
  const tasks = mine.filter((e) => e.name === 'RunTask').map((e) => ({ ts: e.ts / 1000, ms: e.dur / 1000, inside: new Map(), end: e.ts + e.dur, start: e.ts }));
  // What each task holds: its events one level down (by name, summed).
  let at = 0;
  for (const e of mine) {
    if (e.name === 'RunTask') continue;
    while (at < tasks.length && tasks[at].end < e.ts) ++at;
    const t = tasks[at];
    if (!t || e.ts < t.start || e.ts + e.dur > t.end) continue;
    const label = e.name + (e.args && e.args.data && e.args.data.url ? ' ' + e.args.data.url.split('/').pop() : '') +
      (e.args && e.args.data && e.args.data.functionName ? ' ' + e.args.data.functionName : '');
    t.inside.set(label, Math.max(t.inside.get(label) || 0, e.dur / 1000));
  }
  return tasks;
}

// Walks the samples: the tasks (runs of busy samples), and the inclusive
// time of every function (each sample counted once per function on its stack).
function analyse(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const stackOf = new Map();
  const stack = (id) => {
    if (stackOf.has(id)) return stackOf.get(id);
    const names = [];
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const n = nodes.get(at);
      if (n.callFrame.functionName !== '(root)') names.push(frameName(n.callFrame));
    }
    stackOf.set(id, names);
    return names;
  };
  const idle = (id) => {
    const name = nodes.get(id).callFrame.functionName;
    return name === '(idle)' || name === '(program)' || name === '(garbage collector)' ? name : null;
  };
  const inclusive = new Map();
  const tasks = [];
  let t = profile.startTime;
  let task = null;
  for (let i = 0; i < profile.samples.length; ++i) {
    const dt = profile.timeDeltas[i + 1] !== undefined ? profile.timeDeltas[i + 1] : 0;
    t += profile.timeDeltas[i];
    const id = profile.samples[i];
    const kind = idle(id);
    if (kind === '(idle)') {
      if (task) tasks.push(task);
      task = null;
      continue;
    }
    if (!task) task = { start: t, end: t, self: new Map() };
    task.end = t + dt;
    const names = kind ? [kind] : stack(id);
    for (const name of new Set(names)) inclusive.set(name, (inclusive.get(name) || 0) + dt / 1000);
    // What the task ran: the deepest frame of the page's own (not the
    // runtime's) on the stack, else the leaf.
    const leaf = names[0] || kind;
    task.self.set(leaf, (task.self.get(leaf) || 0) + dt / 1000);
  }
  if (task) tasks.push(task);
  return {
    startUs: profile.startTime,
    tasks: tasks.map((x) => ({ start: x.start, ms: (x.end - x.start) / 1000, self: x.self })),
    inclusive,
  };
}

const server = await startServer(null, DIR);
try {
  await one(server.url + '?seed=1').catch(() => {});  // warms the server's reads
  const rounds = [];
  for (let r = 0; r < ROUNDS; ++r) rounds.push(await one(server.url + '?seed=1'));
  console.log(`the page's start, CPU ${CPU}x slower, localhost, ${DIR} (${ROUNDS} loads, medians):`);
  console.log(`  last byte ${ms(median(rounds.map((x) => x.clock.lastByte)))}, first frame ${ms(median(rounds.map((x) => x.clock.first)))}, ` +
    `last byte to first frame ${ms(median(rounds.map((x) => x.clock.first - x.clock.lastByte)))}`);
  const analysed = rounds.map((x) => ({ ...analyse(x.profile), clock: x.clock }));
  // Tasks of the last round, on the page's clock.
  const last = analysed[analysed.length - 1];
  console.log('  busy stretches over 10 ms (last round, from the profiler; tasks that follow each other merge):');
  for (const task of last.tasks.filter((x) => x.ms > 10)) {
    const top = [...task.self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 4)
      .map(([n, v]) => `${n} ${v.toFixed(0)}`).join('; ');
    console.log(`    at ${ms((task.start - last.startUs) / 1000)}  ${ms(task.ms)}   ${top}`);
  }
  // The trace's tasks up to the first frame: the first frame's own task is
  // the last one over 1 ms before the trace ends.
  const traced = rounds.map((x) => x.tasks);
  const lastTasks = traced[traced.length - 1];
  const t0 = lastTasks.length ? lastTasks[0].ts : 0;
  console.log('  the trace\'s tasks over 30 ms (last round; from the trace\'s first task; the longest events inside):');
  for (const t of lastTasks.filter((x) => x.ms > 30)) {
    const inside = [...t.inside.entries()].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([n, v]) => `${n} ${v.toFixed(0)}`).join('; ');
    console.log(`    at ${ms(t.ts - t0)}  ${ms(t.ms)}   ${inside}`);
  }
  const blocking = traced.map((t) => t.reduce((s, x) => s + Math.max(0, x.ms - 50), 0));
  console.log(`  the trace's tasks over 50 ms (last round): ${traced[traced.length - 1].filter((x) => x.ms > 50).map((x) => x.ms.toFixed(0)).join(', ')} ms`);
  console.log(`  blocking time (the trace's tasks over 50 ms, the time over 50 ms summed) median ${ms(median(blocking))}, ` +
    `longest task median ${ms(median(traced.map((t) => Math.max(0, ...t.map((x) => x.ms)))))}`);
  const names = new Set(analysed.flatMap((a) => [...a.inclusive.keys()]));
  const rows = [...names].map((n) => [n, median(analysed.map((a) => a.inclusive.get(n) || 0))])
    .sort((a, b) => b[1] - a[1]).slice(0, TOP);
  console.log(`  time per function over the start, with what it calls (median; top ${TOP}):`);
  for (const [n, v] of rows) console.log(`    ${ms(v)}  ${n}`);
} finally {
  server.stop();
}
