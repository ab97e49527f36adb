// What the browser tests and the page bench share: a server of the built
// page on a free port, a headless Chromium with its own fresh profile, and a
// page that records the game's console lines.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const CHROMIUM = process.env.KNACK_CHROMIUM || '/usr/bin/chromium';
// The page's folder (what a host serves), not the build tree beside it.
export const PAGE_DIR = join(REPO, 'build/web-dist');
const MODULES = join(REPO, 'tests/web/node_modules/puppeteer-core');

// Game view: 1280 x 720 pixels, origin lower-left; the level camera shows
// 10 world units of height around (0, 0). The viewport matches the view, so
// page pixels are game pixels.
export const VIEW = { width: 1280, height: 720 };
const PIXELS_PER_UNIT = VIEW.height / 10;

/// Page coordinates (origin top-left) of a point in game-view pixels.
export const fromView = (x, y) => ({ x, y: VIEW.height - y });
/// Page coordinates of a point in world units of a level scene.
export const fromWorld = (wx, wy) => ({ x: VIEW.width / 2 + wx * PIXELS_PER_UNIT, y: VIEW.height / 2 - wy * PIXELS_PER_UNIT });

/// Why the browser tests cannot run here, or null when they can.
export function missingTools() {
  if (!existsSync(CHROMIUM)) return `no Chromium at ${CHROMIUM} (scripts/setup.sh installs the Debian package chromium)`;
  if (!existsSync(MODULES)) return 'tests/web/node_modules is missing (scripts/setup.sh runs npm ci --prefix tests/web)';
  if (!existsSync(join(PAGE_DIR, 'index.html'))) return 'build/web-dist/index.html is missing (bash scripts/web.sh build makes it)';
  return null;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// Serves `root` (build/web-dist unless told) and tests/replays, or `extra`,
/// under /extra/ (none when `extra` is null) on a free port.
export async function startServer(extra = join(REPO, 'tests/replays'), root = PAGE_DIR) {
  const args = [join(REPO, 'web/serve.mjs'), '--root', root, '--port', '0'];
  if (extra) args.push('--extra', extra);
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, fail) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /at (http:\/\/localhost:\d+\/)/.exec(text);
      if (m) ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`the page server stopped (exit code ${code}) before it served: ${text}`)));
  });
  child.stdout.resume();
  return { url, stop: () => child.kill() };
}

/// A headless Chromium with a fresh profile of its own; `close` removes it.
export async function startBrowser() {
  const { default: puppeteer } = await import('puppeteer-core');
  const profile = await mkdtemp(join(tmpdir(), 'knack-browser-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/// A tab of the game; `lines` collects the game's console messages in order.
/// The tab has the developer switch on (its session storage says so before
/// any page runs), so that the address options apply; `developer: false`
/// opens it as a player's tab, where no link can set options.
export async function openGame(browser, { developer = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport(VIEW);
  if (developer) {
    await page.evaluateOnNewDocument(() => {
      try {
        sessionStorage.setItem('knack.developer', '1');
      } catch {
        // about:blank has no storage; the game's pages do.
      }
    });
  }
  const lines = [];
  page.on('console', (m) => {
    // Chromium's own notes (WebGL, audio deprecations) are not the game's.
    const text = m.text();
    if (m.type() === 'log' || !/^\[|deprecated/.test(text)) lines.push(text);
  });
  page.on('pageerror', (e) => lines.push(`page error: ${e.message}`));
  return { page, lines };
}

/// Loads the game with the given address options and waits for its first frame.
export async function load(page, base, query = '', { reload = false } = {}) {
  if (reload) await page.reload();
  else await page.goto(base + (query ? '?' + query : ''));
  await page.waitForFunction(() => window.knackStats && window.knackStats.firstFrameMs !== null, { timeout: 30000 });
}

/// The game's observable state (as --dump-state writes it).
export async function state(page) {
  return JSON.parse(await page.evaluate(() => Module.ccall('knack_browser_state', 'string')));
}

/// Waits until `test(state)` holds; fails with the last state's scene otherwise.
export async function waitForState(page, what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let s;
  for (;;) {
    s = await state(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (scene "${s.scene}", frame ${s.frame}, store ${JSON.stringify(s.store)})`);
    await sleep(50);
  }
}

/// Waits for the game to stop (a `frames=N` run) and returns its exit code.
export async function waitForEnd(page, timeoutMs = 60000) {
  await page.waitForFunction(() => window.knackStats.ended !== null, { timeout: timeoutMs, polling: 100 });
  return page.evaluate(() => window.knackStats.ended);
}

/// Waits for the next `n` presented frames of the page.
export async function frames(page, n = 2) {
  await page.evaluate((count) => new Promise((ok) => {
    const step = () => (--count <= 0 ? ok() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);
}

export const control = (s, id, type) => s.controls.find((c) => c.id === id && (!type || c.type === type));
export const object = (s, id) => s.objects.find((o) => o.id === id);
