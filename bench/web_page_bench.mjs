// The web page's size and start time, printed (never asserted):
//   node bench/web_page_bench.mjs        (after bash scripts/web.sh build)
// Size: index.html, game.js, game.wasm and game.data of the page's folder,
// raw and gzip -9 (its .gz copies; browsers that take brotli get the
// smaller .br copies). Start: from navigation to the first presented
// menu frame (knackStats.firstFrameMs, on performance.now()'s clock, which
// starts at navigation), median of three loads, each in a fresh profile.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PAGE_DIR, load, missingTools, openGame, startBrowser, startServer } from '../tests/web/harness.mjs';

const missing = missingTools();
if (missing) {
  console.log(`web_page_bench: needs ${missing}`);
  process.exit(1);
}

const mb = (n) => (n < 1e6 ? (n / 1e3).toFixed(1) + ' kB' : (n / 1e6).toFixed(2) + ' MB');
let raw = 0, packed = 0;
for (const name of ['index.html', 'game.js', 'game.wasm', 'game.data']) {
  const body = readFileSync(join(PAGE_DIR, name));
  const gz = gzipSync(body, { level: 9 }).length;
  raw += body.length;
  packed += gz;
  console.log(`${name.padEnd(11)} ${mb(body.length).padStart(10)} raw ${mb(gz).padStart(10)} gzip -9`);
}
console.log(`${'page'.padEnd(11)} ${mb(raw).padStart(10)} raw ${mb(packed).padStart(10)} gzip -9`);

const server = await startServer();
// The server compresses each file on its first request; this load warms it.
const times = [];
try {
  for (let i = 0; i < 4; ++i) {
    const chromium = await startBrowser();
    try {
      const { page } = await openGame(chromium.browser);
      await load(page, server.url, 'seed=1');
      const first = await page.evaluate(() => window.knackStats.firstFrameMs);
      if (i > 0) times.push(first);
      console.log(`load ${i === 0 ? '(warm-up)' : i}: first menu frame ${first.toFixed(0)} ms after navigation`);
    } finally {
      await chromium.close();
    }
  }
} finally {
  server.stop();
}
times.sort((a, b) => a - b);
console.log(`first menu frame: median ${times[1].toFixed(0)} ms of ${times.map((t) => t.toFixed(0)).join(', ')} ms (headless Chromium, localhost)`);
