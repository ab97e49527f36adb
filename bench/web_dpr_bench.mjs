// The game loop's frame rate on a phone-shaped page at 1, 2 and 3 device
// pixels per CSS pixel, printed (never asserted):
//   node bench/web_dpr_bench.mjs [--url URL] [--rounds N] [--seconds S] [--scenes Menu,8] [--dprs 1,2,3] [--ratios 2,1.85]
// Each sample is a fresh tab of a 844 x 390 CSS px touch viewport (a phone held
// landscape) at the given device pixel ratio, on the page as built ("page":
// its backing store capped by web/page.js) and with the device's whole ratio
// ("full": the page's cap kept from applying, as before the cap). `--ratios`
// adds samples at DPR 3 whose canvas reads the given ratio instead, to weigh
// other caps. A sample waits 1.5 s, then counts over S seconds the engine's
// frames (the dump's frame counter) and the page's animation frames; the
// figures line is the game's own (presents per second, the frame's cost).
// Rounds go through every case in turn, so a busy machine weighs on all of
// them alike; the table gives the median of the rounds. `--url` measures a
// page served elsewhere (an older build, say); otherwise the built page's
// folder is served.
import { load, missingTools, openGame, sleep, startBrowser, startServer, state } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const list = (text) => text.split(',').filter((t) => t !== '');
const rounds = Number(option('--rounds', '3'));
const seconds = Number(option('--seconds', '3'));
const scenes = list(option('--scenes', 'Menu,8'));
const dprs = list(option('--dprs', '1,2,3')).map(Number);
const ratios = list(option('--ratios', '')).map(Number);
const PHONE = { width: 844, height: 390 };

const missing = missingTools();
if (missing && !args.includes('--url')) {
  console.log(`web_dpr_bench: needs ${missing}`);
  process.exit(1);
}

/// Keeps the page from changing window.devicePixelRatio, and reports
/// `ratio` (or the device's own when null) to everything that reads it.
function lockRatio(ratio) {
  const own = Object.getOwnPropertyDescriptor(window, 'devicePixelRatio');
  Object.defineProperty(window, 'devicePixelRatio', {
    configurable: false,
    get: ratio === null ? own.get : () => ratio,
  });
}

async function sample(browser, base, { scene, dpr, mode, ratio }) {
  const { page } = await openGame(browser);
  await page.setViewport({ ...PHONE, deviceScaleFactor: dpr, isMobile: true, hasTouch: true });
  if (mode !== 'page') await page.evaluateOnNewDocument(lockRatio, ratio ?? null);
  await load(page, base, scene === 'Menu' ? 'seed=1' : `seed=1&scene=${scene}`);
  await sleep(1500);
  await page.evaluate(() => {
    window.benchFrames = 0;
    const step = () => { ++window.benchFrames; requestAnimationFrame(step); };
    requestAnimationFrame(step);
  });
  const t0 = Date.now();
  const f0 = (await state(page)).frame;
  const a0 = await page.evaluate(() => window.benchFrames);
  await sleep(seconds * 1000);
  const f1 = (await state(page)).frame;
  const a1 = await page.evaluate(() => window.benchFrames);
  const dt = (Date.now() - t0) / 1000;
  const facts = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { backing: `${c.width}x${c.height}`, css: `${c.clientWidth}x${c.clientHeight}`, figures: window.knackStats.figures };
  });
  await page.close();
  return { game: (f1 - f0) / dt, page: (a1 - a0) / dt, ...facts };
}

const cases = [];
for (const scene of scenes) {
  for (const dpr of dprs) {
    cases.push({ scene, dpr, mode: 'page' });
    if (dpr > 1) cases.push({ scene, dpr, mode: 'full' });
  }
  for (const ratio of ratios) cases.push({ scene, dpr: 3, mode: `ratio ${ratio}`, ratio });
}

const server = args.includes('--url') ? { url: option('--url'), stop() {} } : await startServer();
const chromium = await startBrowser();
const results = cases.map(() => []);
try {
  for (let r = 0; r < rounds; ++r) {
    for (let i = 0; i < cases.length; ++i) {
      const got = await sample(chromium.browser, server.url, cases[i]);
      results[i].push(got);
      const c = cases[i];
      console.log(`round ${r + 1}: ${c.scene} DPR ${c.dpr} ${c.mode}: game ${got.game.toFixed(1)} fps, page ${got.page.toFixed(1)} fps, ` +
                  `backing ${got.backing} (CSS ${got.css}); ${got.figures}`);
    }
  }
} finally {
  await chromium.close();
  server.stop();
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`\nmedian of ${rounds} rounds, ${seconds} s each, ${PHONE.width}x${PHONE.height} CSS px, headless Chromium (software WebGL):`);
console.log('scene  DPR  mode          backing     game fps  page fps');
cases.forEach((c, i) => {
  const rs = results[i];
  console.log(`${c.scene.padEnd(6)} ${String(c.dpr).padEnd(4)} ${c.mode.padEnd(13)} ${rs[0].backing.padEnd(11)} ` +
              `${median(rs.map((x) => x.game)).toFixed(1).padStart(8)}  ${median(rs.map((x) => x.page)).toFixed(1).padStart(8)}`);
});
