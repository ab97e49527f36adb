// The web build played in headless Chromium, one case per run:
//   node tests/web/browser_test.mjs CASE --puzzle build/default/puzzle [--out DIR]
// Cases: input, replay, reload, screenshot, shake, refused, link, dist, storage, loading, install,
// offline, upright, hidden, shell. Each starts its own page
// server and browser (fresh profile), so cases run side by side. Exit code 77
// means the tools are missing here (CTest reports the case as skipped).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodePng, compareImages } from './png.mjs';
import {
  PAGE_DIR, REPO, control, fromView, fromWorld, frames, load, missingTools, object, openGame, sleep, startBrowser,
  startServer, state, waitForEnd, waitForState,
} from './harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const which = args[0];
const puzzle = option('--puzzle', join(REPO, 'build/default/puzzle'));
const outDir = option('--out', join(REPO, 'build/default/web_test_output'));

// The road from the menu to scene 3 (Play, level 1, level 2) and the frame
// after which the desktop has loaded scene 3 with it.
const MENU_TO_3 = 'menu_to_3.replay';
const MENU_TO_3_FRAMES = 860;
// The journey the menu_to_3 road leaves in the store beside "level": 1 and 2
// solved, 3 reached (docs/journey.md).
const ROAD_TO_3 = { levelState1: 3, levelState2: 3, levelState3: 1 };

/// The desktop build run headless with the same options; its log lines.
function desktop(extra) {
  const store = mkdtempSync(join(tmpdir(), 'knack-desktop-'));
  try {
    const out = execFileSync(puzzle, ['--headless', '--store', store, ...extra], { cwd: REPO, encoding: 'utf8' });
    return out.split('\n').filter((l) => l !== '');
  } finally {
    rmSync(store, { recursive: true, force: true });
  }
}

const gameLines = (lines) => lines.filter((l) => !/^The game ended/.test(l) && !/^page error/.test(l));

/// Page coordinates of the centre of a rect [x, y, w, h] in game-view pixels.
const centre = (rect) => fromView(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
const START_BUTTON = [490, 290, 300, 90];  // scenes/Menu.json
const RESTART_BUTTON = [1074, 652, 92, 52];  // scenes/prefabs/level_frame.json

// Menu -> level 1 with the mouse (a click on Play, a word dragged), then
// level 2 from "Continue" with touches: a tap, the bridge drawn with one
// finger, and the walk with a held key.
async function input(base, browser) {
  const { page, lines } = await openGame(browser);
  await load(page, base, 'seed=1');
  let s = await state(page);
  assert.equal(s.scene, 'Menu');
  assert.equal(control(s, 'startCaption').text, 'Play');
  const play = centre(START_BUTTON);
  await page.mouse.click(play.x, play.y);
  s = await waitForState(page, 'scene 1 after clicking Play', (t) => t.scene === '1');
  await waitForState(page, 'the loader noting scene 1', () => lines.includes('Added 1'));

  const love = object(s, 'wordLove').position;
  const from = fromWorld(love[0], love[1]);
  const to = fromWorld(0.8, -2.75);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await frames(page);
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await frames(page);
  await page.mouse.up();
  s = await waitForState(page, 'the dragged word to settle', (t) => Math.abs(object(t, 'wordLove').position[0] - 0.8) < 0.3);
  console.log(`word "love" dragged from (${love.map((v) => v.toFixed(2))}) to (${object(s, 'wordLove').position.map((v) => v.toFixed(2))})`);

  // Level 2 through the menu's "Continue", by touch.
  const touch = await openGame(browser);
  await load(touch.page, base, 'seed=1&set.level=2');
  s = await state(touch.page);
  assert.equal(control(s, 'startCaption').text, 'Continue');
  await touch.page.touchscreen.tap(play.x, play.y);
  await waitForState(touch.page, 'scene 2 after tapping Continue', (t) => t.scene === '2');
  await frames(touch.page, 5);
  const a = fromWorld(-4.7, -2.06);
  await touch.page.touchscreen.touchStart(a.x, a.y);
  for (let wx = -4.4; wx <= 4.71; wx += 0.3) {
    await frames(touch.page, 1);
    const p = fromWorld(wx, -2.06);
    await touch.page.touchscreen.touchMove(p.x, p.y);
  }
  await frames(touch.page, 2);
  await touch.page.touchscreen.touchEnd();
  await frames(touch.page, 3);
  await touch.page.keyboard.down('ArrowRight');
  // The loader stores the new level in the frame after scene 3 is loaded.
  s = await waitForState(touch.page, 'scene 3 (and level 3 stored) after walking over the drawn bridge',
                         (t) => t.scene === '3' && t.store.level === 3, 30000);
  await touch.page.keyboard.up('ArrowRight');
  // The loader logs the stored level at the menu, on entering 2 and on entering 3.
  assert.deepEqual(gameLines(touch.lines).filter((l) => /^\d+$/.test(l)), ['2', '2', '2']);
}

// The same replay in the page and on the desktop: the same log, scene and store.
async function replay(base, browser) {
  const { page, lines } = await openGame(browser);
  await page.goto(`${base}?seed=1&replay=/extra/${MENU_TO_3}&frames=${MENU_TO_3_FRAMES}`);
  assert.equal(await waitForEnd(page), 0);
  const s = await state(page);
  const expected = desktop(['--seed', '1', '--replay', `tests/replays/${MENU_TO_3}`, '--frames', String(MENU_TO_3_FRAMES)]);
  console.log('desktop log:', JSON.stringify(expected));
  assert.ok(expected.includes('Added 1'), 'the desktop run reached level 1');
  assert.deepEqual(gameLines(lines), expected);
  assert.equal(s.scene, '3');
  assert.deepEqual(s.store, { gameOpenCounter: 1, level: 3, ...ROAD_TO_3 });
  page.lines = lines;
  return page;
}

// A reload keeps the progress, also from the middle of a level; a damaged
// store in IndexedDB reads as empty.
async function reload(base, browser) {
  const page = await replay(base, browser);
  const { lines } = page;
  await page.waitForFunction(() => window.knackStats.persisted >= 1, { timeout: 10000 });
  await sleep(300);  // the last copy to IndexedDB may still be running

  await load(page, base, 'seed=1');
  let s = await state(page);
  assert.equal(control(s, 'startCaption').text, 'Continue');
  assert.deepEqual(s.store, { gameOpenCounter: 2, level: 3, ...ROAD_TO_3 });
  await page.mouse.click(centre(START_BUTTON).x, centre(START_BUTTON).y);
  await waitForState(page, 'scene 3 after Continue', (t) => t.scene === '3');
  await frames(page, 10);
  await load(page, base, '', { reload: true });
  s = await state(page);
  assert.equal(s.scene, 'Menu');
  assert.equal(control(s, 'startCaption').text, 'Continue');
  assert.deepEqual(s.store, { gameOpenCounter: 3, level: 3, ...ROAD_TO_3 });

  // Garbage over the stored file, as a damaged disk or an old format would
  // leave it, written from a page of the same site without the game (a
  // running game would copy its store over it).
  await page.goto(`${base}extra/level1.replay`);
  await sleep(300);  // the copy the game made as it was left
  await page.evaluate(() => new Promise((ok, fail) => {
    const open = indexedDB.open('/save');
    open.onerror = () => fail(new Error('IndexedDB "/save" did not open'));
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      const files = tx.objectStore('FILE_DATA');
      const get = files.get('/save/store.txt');
      get.onsuccess = () => {
        const entry = get.result;
        if (!entry) { tx.abort(); return; }
        entry.contents = new Uint8Array([0x00, 0xff, 0x6c, 0x65, 0x76, 0x65, 0x6c, 0x3d, 0x39, 0x1b]);
        entry.timestamp = new Date();
        files.put(entry, '/save/store.txt');
      };
      tx.oncomplete = () => { db.close(); ok(); };
      tx.onabort = () => fail(new Error('IndexedDB holds no /save/store.txt'));
    };
  }));
  lines.length = 0;
  await load(page, base, 'seed=1');
  s = await state(page);
  assert.equal(control(s, 'startCaption').text, 'Play');
  assert.equal(s.store.level, undefined);
  assert.ok(lines.some((l) => /store\.txt is damaged/.test(l)), `a line names the damaged store: ${JSON.stringify(lines)}`);
}

// One replayed frame of level 1, in the page and from the desktop.
async function screenshot(base, browser) {
  const FRAMES = 90;
  const { page } = await openGame(browser);
  await page.goto(`${base}?scene=1&seed=1&replay=/extra/level1.replay&frames=${FRAMES}`);
  assert.equal(await waitForEnd(page), 0);
  mkdirSync(outDir, { recursive: true });
  const webPng = join(outDir, 'web_level1.png');
  const deskPng = join(outDir, 'desktop_level1.png');
  // The canvas's own picture (a run of N frames keeps it; web/page.js):
  // the compositor's copy that page.screenshot takes is black now and then
  // on a loaded machine.
  const dataUrl = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
  writeFileSync(webPng, Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64'));
  desktop(['--scene', '1', '--seed', '1', '--replay', 'tests/replays/level1.replay', '--frames', String(FRAMES), '--screenshot', deskPng]);
  // Both draw with FreeType, one built by Emscripten: glyph edges differ a
  // little. Frame 30 of the same replay against frame 90 differs by a mean
  // of 1.85 with 0.88 % of the pixels off by more than 160; the same frame
  // by 0.87 and 0.19 %.
  const STRONG = 160;
  const d = compareImages(decodePng(readFileSync(webPng), webPng), decodePng(readFileSync(deskPng), deskPng), STRONG);
  console.log(`frame ${FRAMES} of level 1: mean channel difference ${d.meanDiff.toFixed(3)}, ` +
              `pixels differing by more than ${STRONG}: ${(100 * d.differingShare).toFixed(3)} % (${webPng}, ${deskPng})`);
  assert.ok(d.meanDiff < 1.4, `mean channel difference ${d.meanDiff.toFixed(3)} is 1.4 or more`);
  assert.ok(d.differingShare < 0.005, `${(100 * d.differingShare).toFixed(3)} % of the pixels differ by more than ${STRONG}`);
}

// Level 9 from the phone's motion: a gentle tilt keeps him hanging, a shake frees him.
async function shake(base, browser) {
  const { page } = await openGame(browser);
  await load(page, base, 'scene=9&seed=1');
  const motion = (x, y, z) => page.evaluate((a) => {
    window.dispatchEvent(new DeviceMotionEvent('devicemotion', { accelerationIncludingGravity: a, interval: 16 }));
  }, { x, y, z });
  const hanging = object(await state(page), 'prisoner').position[1];
  for (let i = 0; i < 20; ++i) {  // 0.7 g sideways: squared length 1.5 g²
    await motion(i % 2 ? 7 : -7, 0, 9.81);
    await frames(page, 1);
  }
  await frames(page, 10);
  let s = await state(page);
  assert.equal(s.scene, '9');
  assert.ok(Math.abs(object(s, 'prisoner').position[1] - hanging) < 1e-3, 'a tilt does not free him');
  for (let i = 0; i < 6; ++i) {  // 3.6 g one way, then the other
    await motion(i % 2 ? 35 : -35, 0, 9.81);
    await frames(page, 1);
  }
  await motion(0, 0, 9.81);
  await frames(page, 20);
  s = await state(page);
  assert.ok(object(s, 'prisoner').position[1] < hanging - 0.5, 'he falls once the chains break');
  await waitForState(page, 'scene 10 three seconds after the shake', (t) => t.scene === '10', 10000);
}

// Address options the game refuses: the page says why, and the run ends
// with the refusal's exit code.
async function refused(base, browser) {
  const rows = [
    { query: 'seed=abc', says: /--seed needs a whole number/ },
    { query: 'scene=nope', says: /nope\.json: no such scene file/ },
    { query: 'replay=/extra/missing.replay', says: /The replay \/extra\/missing\.replay could not be fetched \(404/ },
    // A replay drives the whole input (it could wipe the progress): a link
    // cannot bring one in from another site.
    { query: 'replay=https://example.invalid/wipe.replay', says: /only replays from this site are read/ },
  ];
  for (const row of rows) {
    const { page } = await openGame(browser);
    await page.goto(`${base}?${row.query}`);
    assert.equal(await waitForEnd(page, 20000), 2, row.query);
    const shown = await page.evaluate(() => document.getElementById('status').textContent);
    assert.match(shown, row.says, `${row.query}: the page shows "${shown}"`);
    console.log(`${row.query}: "${shown}"`);
    await page.close();
  }
}

// A link cannot change the progress. A player's tab (no developer switch)
// opened with address options that would wipe the saved level, put it out
// of reach, add keys, start a level, change the ads or drive the game
// from a replay plays as opened without them, and the saved level stays.
async function link(base, browser) {
  // Level 12 reached, saved by a developer's tab.
  const dev = await openGame(browser);
  await load(dev.page, base, 'seed=1&set.level=12');
  // The store once the start's writes (the start count, the journey of the
  // levels below 12) are done and copied to IndexedDB.
  const settled = async (page) => {
    await page.waitForFunction(() => window.knackStats.persisted >= 1, { timeout: 10000 });
    for (let before = (await state(page)).store; ; ) {
      await frames(page, 10);
      const after = (await state(page)).store;
      if (JSON.stringify(after) === JSON.stringify(before)) break;
      before = after;
    }
    await sleep(300);  // the last copy to IndexedDB may still be running
    return (await state(page)).store;
  };
  let saved = await settled(dev.page);
  assert.equal(saved.level, 12);
  await dev.page.close();

  const rows = [
    'set.level=0',
    'set.level=99999',
    'set.isAppRated=1&set.wiped=7',
    'scene=5',
    'sdk.video.outcome=fail&sdk.video.readyAfter=0',
    `replay=/extra/${MENU_TO_3}&frames=30&seed=1`,
  ];
  for (const query of rows) {
    const { page, lines } = await openGame(browser, { developer: false });
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await load(page, base, query);
    await frames(page, 40);
    const s = await state(page);
    assert.equal(s.scene, 'Menu', `${query}: the game starts at the menu`);
    assert.equal(control(s, 'startCaption').text, 'Continue', query);
    // The rate prompt counts the start; nothing else is written.
    assert.deepEqual(s.store, { ...saved, gameOpenCounter: saved.gameOpenCounter + 1 }, query);
    assert.deepEqual(await page.evaluate(() => Module.arguments), ['--store', '/save'], `${query}: no option reaches the game`);
    assert.equal(await page.evaluate(() => window.knackStats.ended), null, `${query}: the game plays on`);
    assert.ok(!asked.some((p) => p.startsWith('/extra/')), `${query}: no replay is fetched (${asked.join(', ')})`);
    const keys = [...new URLSearchParams(query).keys()];
    assert.ok(lines.some((l) => /are for development and are ignored/.test(l) && keys.every((k) => l.includes(k))),
              `${query}: the console names the ignored options: ${JSON.stringify(lines)}`);
    saved = await settled(page);
    await page.close();
    console.log(`${query}: ignored; the menu says "Continue" and level 12 is kept`);
  }
  // A player's tab without options reads the same progress.
  const { page } = await openGame(browser, { developer: false });
  await load(page, base);
  const s = await state(page);
  assert.equal(s.store.level, 12);
  assert.equal(control(s, 'startCaption').text, 'Continue');
}

// The page's folder as a host gets it: only the page's files, each with
// gzip and brotli copies, the hosts' type lists, and a zip of the page. Served
// from a path below the site's root (as a portal does), a player's tab
// loads it to the menu, the wasm compressed and with its type.
async function dist(base, browser) {
  const page = ['index.html', 'game.js', 'game.wasm', 'game.data', 'manifest.webmanifest', 'sw.js',
    'icon-180.png', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];
  const expected = [...page.flatMap((f) => [f, f + '.gz', f + '.br']), '.htaccess', 'web.config'].sort();
  assert.deepEqual(readdirSync(PAGE_DIR).sort(), expected);
  for (const f of page) {
    const body = readFileSync(join(PAGE_DIR, f));
    assert.ok(gunzipSync(readFileSync(join(PAGE_DIR, f + '.gz'))).equals(body), `${f}.gz`);
    assert.ok(brotliDecompressSync(readFileSync(join(PAGE_DIR, f + '.br'))).equals(body), `${f}.br`);
  }
  const zipped = execFileSync('/usr/bin/python3', ['-c', `
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for n in z.namelist():
    assert z.read(n) == open(sys.argv[2] + '/' + n, 'rb').read(), n
print(' '.join(sorted(z.namelist())))`, PAGE_DIR + '.zip', PAGE_DIR], { encoding: 'utf8' }).trim().split(' ');
  assert.deepEqual(zipped, [...page, '.htaccess', 'web.config'].sort());

  const server = await startServer(PAGE_DIR);
  try {
    const { page: tab, lines } = await openGame(browser, { developer: false });
    const got = new Map();
    tab.on('response', (r) => got.set(new URL(r.url()).pathname, r.headers()));
    await load(tab, `${server.url}extra/`);
    const s = await state(tab);
    assert.equal(s.scene, 'Menu');
    assert.equal(control(s, 'startCaption').text, 'Play');
    assert.deepEqual([...got.keys()].filter((p) => !p.startsWith('/extra/')), [], 'every URL is relative to the page');
    const wasm = got.get('/extra/game.wasm');
    assert.ok(wasm, `the wasm was fetched: ${[...got.keys()].join(', ')}`);
    assert.equal(wasm['content-type'], 'application/wasm');
    assert.equal(wasm['content-encoding'], 'br');
    assert.ok(!lines.some((l) => /falling back|failed/i.test(l)), `no fallback or failure: ${JSON.stringify(lines)}`);
    console.log(`served from /extra/: ${[...got.keys()].join(', ')}; game.wasm ${wasm['content-encoding']}, ${wasm['content-type']}`);
  } finally {
    server.stop();
  }
}

// Storage the browser refuses: a page without IndexedDB, and a site whose
// quota is used up. In both the game plays from the menu into level 1 and
// says once, in the page, that the progress will not be kept.
async function storage(base, browser) {
  const NOTICE = "Progress can't be saved: ";
  const shows = (s) => JSON.stringify(s).includes(NOTICE);
  const rows = [
    {
      what: 'no IndexedDB', reason: 'the browser does not keep it',
      prepare: (page) => page.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
      }),
    },
    {
      what: 'the quota used up', reason: "the browser's storage is full",
      prepare: async (page) => {
        const cdp = await page.target().createCDPSession();
        await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(base).origin, quotaSize: 1 });
      },
    },
  ];
  for (const row of rows) {
    const { page, lines } = await openGame(browser);
    await row.prepare(page);
    await load(page, base, 'seed=1');
    let s = await state(page);
    assert.equal(s.scene, 'Menu', row.what);
    const notice = await waitForState(page, `${row.what}: the notice`, shows, 10000);
    assert.ok(JSON.stringify(notice).includes(NOTICE + row.reason), `${row.what}: ${JSON.stringify(notice.controls)}`);
    // The game plays on, and its saves go on being refused without a second notice.
    await page.mouse.click(centre(START_BUTTON).x, centre(START_BUTTON).y);
    s = await waitForState(page, `${row.what}: scene 1 after Play`, (t) => t.scene === '1');
    await waitForState(page, `${row.what}: level 1 noted in the store`, (t) => t.store.levelState1 === 1);
    await frames(page, 20);
    await sleep(300);
    const told = lines.filter((l) => /^Could not keep the saved data in the browser/.test(l));
    assert.equal(told.length, 1, `${row.what}: one line for the refused copies: ${JSON.stringify(lines)}`);
    assert.ok(told[0].includes(row.reason), told[0]);
    assert.ok(!lines.some((l) => /page error|abort/i.test(l)), `${row.what}: ${JSON.stringify(lines)}`);
    assert.equal(await page.evaluate(() => window.knackStats.persisted || 0), 0, `${row.what}: no copy counted as kept`);
    console.log(`${row.what}: plays, told once: "${told[0]}"`);
    await page.close();
  }
}

// The loading screen on a slow line (about 1.4 MB at 300 kB/s): the title
// and a bar that fills with the download, "Starting…" once both files are
// in, and the bar full only as the menu shows; no Emscripten status text.
// A file that cannot be fetched is told in a player's words.
async function loading(base, browser) {
  const { page } = await openGame(browser, { developer: false });
  // What the game asks of WebGL and what it gets, and the game's state as a
  // bug report would ask for it between the start's steps.
  await page.evaluateOnNewDocument(() => {
    window.drawing = [];
    window.betweenSteps = [];
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, attributes) {
      const context = getContext.call(this, kind, attributes);
      if (/webgl/.test(kind)) window.drawing.push({ asked: { ...attributes }, got: context && context.getContextAttributes() });
      return context;
    };
    let soon = null;
    window.Module = {};
    Object.defineProperty(window.Module, 'knackSoon', {
      configurable: true,
      get: () => soon,
      set: (schedule) => {
        soon = (step) => schedule(() => {
          window.betweenSteps.push(Module.ccall('knack_browser_state', 'string'));
          step();
        });
      },
    });
  });
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
                 { offline: false, latency: 40, downloadThroughput: 300 * 1024, uploadThroughput: 300 * 1024 });
  await page.goto(base);
  await page.waitForFunction(() => window.knackStats && knackStats.loading && knackStats.loading.percent >= 40,
                             { timeout: 30000, polling: 20 });
  const middle = await page.evaluate(() => ({
    title: document.getElementById('loading-title').textContent,
    text: document.getElementById('status').textContent,
    percent: knackStats.loading.percent,
    width: document.getElementById('loading-fill').getBoundingClientRect().width /
           document.getElementById('loading-bar').getBoundingClientRect().width,
  }));
  mkdirSync(outDir, { recursive: true });
  await page.screenshot({ path: join(outDir, 'web_loading.png') });
  assert.equal(middle.title, 'Twenty Tricks');
  assert.ok(middle.percent < 100 && middle.width < 0.99, `the bar is not full while loading: ${JSON.stringify(middle)}`);
  await page.waitForFunction(() => knackStats.firstFrameMs !== null, { timeout: 60000, polling: 50 });
  await frames(page, 3);
  const { steps, gone } = await page.evaluate(() => ({
    steps: knackStats.loading.steps,
    gone: getComputedStyle(document.getElementById('loading')).display === 'none',
  }));
  const s = await state(page);
  assert.equal(s.scene, 'Menu');
  assert.ok(gone, 'the loading screen goes once the menu shows');
  const percents = steps.map((t) => t.percent);
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), `the bar never goes back: ${percents.join(' ')}`);
  const downloading = steps.filter((t) => /^Loading… \d+ %$/.test(t.text));
  assert.ok(new Set(downloading.map((t) => t.percent)).size >= 10, `the bar moves with the download: ${percents.join(' ')}`);
  const starting = steps.findIndex((t) => t.text === 'Starting…');
  assert.ok(starting > 0 && steps.slice(starting + 1).every((t) => t.text === 'Starting…' || t.percent === 100),
            `"Starting…" follows the download: ${JSON.stringify(steps.map((t) => t.text))}`);
  const full = steps.filter((t) => t.percent === 100);
  assert.equal(full.length, 1, 'the bar fills once');
  assert.equal(full[0], steps[steps.length - 1]);
  assert.ok(full[0].menu && steps.slice(0, -1).every((t) => !t.menu), 'the bar is full only when the menu shows');
  assert.ok(!steps.some((t) => /Downloading|Running|\.\.\.|\(\d+\/\d+\)/.test(t.text)), JSON.stringify(steps.map((t) => t.text)));
  // The start ran in tasks of its own, and a state asked for between them
  // is the empty one while there is no world yet, then the menu before its
  // first frame: never a fault.
  const start = await page.evaluate(() => ({ tasks: knackStats.startTasks, between: window.betweenSteps, drawing: window.drawing }));
  assert.ok(start.tasks > 1 && start.between.length === start.tasks, `the start in tasks: ${JSON.stringify(start)}`);
  const between = start.between.map((t) => JSON.parse(t)).map((t) => (t.scene ? `${t.scene} at frame ${t.frame}` : 'empty'));
  assert.equal(between[0], 'empty');
  assert.ok(between.every((t) => t === 'empty' || t === 'Menu at frame 0'), between.join(', '));
  // The page makes the game's WebGL context ahead of it: every request
  // (the page's and the game's) gets what it asked for.
  assert.ok(start.drawing.length >= 1 && start.drawing.every((d) => d.got), JSON.stringify(start.drawing));
  for (const { asked, got } of start.drawing) {
    for (const key of Object.keys(asked).filter((k) => k in got)) {
      assert.equal(got[key], asked[key], `WebGL "${key}": asked ${asked[key]}, got ${got[key]} (${JSON.stringify(start.drawing)})`);
    }
  }
  console.log(`loading: ${downloading.length} steps of the download, "Starting…" at ${steps[starting].ms.toFixed(0)} ms, ` +
              `the menu at ${full[0].ms.toFixed(0)} ms; the bar at ${(100 * middle.width).toFixed(0)} % showed "${middle.text}"`);
  await page.close();

  for (const file of ['game.wasm', 'game.data']) {
    const { page: tab, lines } = await openGame(browser, { developer: false });
    // The first visit above left the page's worker in place, which would
    // answer from its cache: this visit asks the network, as a first one does.
    await tab.setBypassServiceWorker(true);
    await tab.setRequestInterception(true);
    tab.on('request', (r) => (new URL(r.url()).pathname.endsWith('/' + file) ? r.abort('connectionfailed') : r.continue()));
    await tab.goto(base);
    await tab.waitForFunction(() => document.getElementById('loading').classList.contains('refused'), { timeout: 20000 });
    const shown = await tab.evaluate(() => document.getElementById('status').textContent);
    assert.equal(shown, 'The game could not be loaded. Check the connection and reload the page.', `${file}: ${JSON.stringify(lines)}`);
    console.log(`${file} refused: "${shown}"`);
    await tab.close();
  }
}

/// Waits until the page's worker controls the tab and holds every file it
/// lists in its cache; returns the cache's name and the files.
async function workerReady(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    for (let i = 0; i < 200 && !navigator.serviceWorker.controller; ++i) await new Promise((r) => setTimeout(r, 50));
    if (!navigator.serviceWorker.controller) throw new Error('the worker does not control the page');
    const names = (await caches.keys()).filter((n) => n.startsWith('knack-page-'));
    const held = names.length === 1 ? (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname) : [];
    return { names, held };
  });
}

// Installable: the manifest, its icons and the worker meet Chromium's
// criteria (no installability errors), and the page names them for phones.
async function install(base, browser) {
  const { page, lines } = await openGame(browser, { developer: false });
  await load(page, base);
  const { names, held } = await workerReady(page);
  assert.equal(names.length, 1, `one cache of the page: ${names}`);
  const client = await page.createCDPSession();
  const manifest = await client.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest parses without errors');
  const parsed = JSON.parse(manifest.data);
  assert.equal(parsed.display, 'fullscreen');
  assert.equal(parsed.orientation, 'landscape');
  for (const icon of parsed.icons) {
    const res = await page.evaluate(async (src) => {
      const r = await fetch(src);
      const img = await createImageBitmap(await r.blob());
      return { type: r.headers.get('content-type'), size: `${img.width}x${img.height}` };
    }, icon.src);
    assert.equal(res.type, 'image/png', icon.src);
    assert.equal(res.size, icon.sizes, `${icon.src} is as large as it says`);
  }
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'Chromium finds nothing that stops an install');
  const head = await page.evaluate(() => ({
    theme: document.querySelector('meta[name="theme-color"]')?.content,
    capable: document.querySelector('meta[name="apple-mobile-web-app-capable"]')?.content,
    touchIcon: document.querySelector('link[rel="apple-touch-icon"]')?.getAttribute('href'),
  }));
  assert.deepEqual(head, { theme: parsed.theme_color, capable: 'yes', touchIcon: 'icon-180.png' });
  assert.ok(held.includes('/game.wasm') && held.includes('/index.html') && held.includes('/icon-512.png'), `the cache holds the page: ${held}`);
  assert.ok(!lines.some((l) => /cannot be kept for playing offline/.test(l)), JSON.stringify(lines));
  console.log(`installable: no installability errors; manifest ${parsed.name}, ${parsed.icons.length} icons; cache ${names[0]} holds ${held.join(', ')}`);
}

// Offline: after a first visit online the page reloads with the network
// off (and its server stopped) from the worker's cache, to the menu, with
// the progress that was saved.
async function offline(base, browser) {
  const server = await startServer(PAGE_DIR);  // a server of its own, to be stopped
  const { page } = await openGame(browser);
  await load(page, server.url, 'seed=1&set.level=5');
  await page.waitForFunction(() => window.knackStats.persisted >= 1, { timeout: 10000 });
  // The start's writes (the start count, the journey below level 5) done.
  for (let before = (await state(page)).store; ; ) {
    await frames(page, 10);
    const after = (await state(page)).store;
    if (JSON.stringify(after) === JSON.stringify(before)) break;
    before = after;
  }
  await sleep(300);  // the last copy to IndexedDB may still be running
  const online = (await state(page)).store;
  assert.equal(online.level, 5);
  await workerReady(page);

  server.stop();
  await page.setOfflineMode(true);
  const answered = [];
  page.on('response', (r) => answered.push({ path: new URL(r.url()).pathname, worker: r.fromServiceWorker(), status: r.status() }));
  const started = Date.now();
  await page.goto(server.url);  // a player's start address: no options
  await page.waitForFunction(() => window.knackStats && window.knackStats.firstFrameMs !== null, { timeout: 30000 });
  const s = await state(page);
  assert.equal(s.scene, 'Menu');
  assert.equal(control(s, 'startCaption').text, 'Continue');
  assert.deepEqual(s.store, { ...online, gameOpenCounter: online.gameOpenCounter + 1 });
  for (const file of ['/', '/game.js', '/game.wasm', '/game.data']) {
    const r = answered.find((a) => a.path === file);
    assert.ok(r && r.worker && r.status === 200, `${file} came from the worker's cache: ${JSON.stringify(answered)}`);
  }
  console.log(`offline: the menu in ${Date.now() - started} ms from the worker's cache, "Continue", level ${s.store.level}`);
  await page.setOfflineMode(false);
}

// A phone: 390 x 844 CSS px held upright, 844 x 390 turned, 3 device pixels
// per CSS pixel, touch.
const UPRIGHT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const TURNED = { ...UPRIGHT, width: 844, height: 390 };
// Level 2's countdown ("Restart in: 60") in whole seconds, from the dump.
const countdown = (s) => Number(/(\d+)\s*$/.exec(control(s, 'countdown').text)[1]);

/// The turn picture as a player sees it: shown, and its words.
const turnPicture = (page) => page.evaluate(() => {
  const turn = document.getElementById('turn');
  return { shown: getComputedStyle(turn).display !== 'none', words: turn.textContent.trim(), paused: knackStats.paused };
});

// Held upright, the phone shows the turn picture over the game and the game
// stands still (no frame runs, the countdown keeps its second, a tap on the
// picture reaches nothing of the game); the first tap asks for full screen
// and landscape, and a browser that refuses both leaves the page playing.
// Turned, the picture goes and the countdown goes on from where it stood.
async function upright(base, browser) {
  const { page, lines } = await openGame(browser);
  // This browser refuses full screen and a fixed orientation (as iOS does);
  // the page records what it asked for.
  await page.evaluateOnNewDocument(() => {
    window.asked = [];
    Element.prototype.requestFullscreen = function () {
      // A real browser grants it only during the player's activation: a
      // finger lifted, not one put down.
      const e = window.event;
      const lifted = e && (e.type === 'touchend' || (e.type === 'pointerup' && e.pointerType !== 'mouse'));
      window.asked.push(lifted ? 'fullscreen' : `fullscreen during ${e ? e.type : 'no event'}`);
      return Promise.reject(new TypeError('fullscreen is not allowed here'));
    };
    if (screen.orientation) {
      screen.orientation.lock = function (kind) {
        window.asked.push('lock ' + kind);
        return Promise.reject(new DOMException('lock is not allowed here', 'NotSupportedError'));
      };
    }
  });
  // Before the page's script has run (here: never, its file refused), a
  // touch screen held upright shows the picture already; held landscape,
  // or a tall desktop window, does not.
  const early = await openGame(browser);
  await early.page.setRequestInterception(true);
  early.page.on('request', (r) => (new URL(r.url()).pathname.endsWith('/game.js') ? r.abort('connectionfailed') : r.continue()));
  for (const [view, shown] of [[UPRIGHT, true], [TURNED, false], [{ width: 600, height: 900 }, false]]) {
    await early.page.setViewport(view);
    await early.page.goto(base);
    const display = await early.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
    assert.equal(display !== 'none', shown, `before the script, ${JSON.stringify(view)}: the picture's display is ${display}`);
  }
  await early.page.close();

  await page.setViewport(UPRIGHT);
  await load(page, base, 'seed=1&scene=2');
  let picture = await turnPicture(page);
  assert.deepEqual(picture, { shown: true, words: 'turn your phone', paused: true });
  mkdirSync(outDir, { recursive: true });
  await page.screenshot({ path: join(outDir, 'web_portrait.png') });  // docs/web_portrait.png
  const before = await state(page);
  await sleep(1500);
  const centre = { x: UPRIGHT.width / 2, y: UPRIGHT.height / 2 };
  await page.touchscreen.tap(centre.x, centre.y);
  await sleep(1500);
  let s = await state(page);
  assert.equal(s.frame, before.frame, 'no frame runs while the phone is upright');
  assert.equal(countdown(s), countdown(before));
  assert.deepEqual(await page.evaluate(() => window.asked), ['fullscreen'], 'the tap asked for full screen once');
  const sound = () => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  assert.notEqual(await sound(), 'running', 'the tap on the picture starts no sound under it');
  assert.ok(!lines.some((l) => /^page error/.test(l)), JSON.stringify(lines));
  // Refused full screen asks for no lock; the refusal is one console line.
  assert.equal(lines.filter((l) => /Full screen or a fixed landscape was not granted/.test(l)).length, 1, JSON.stringify(lines));

  await page.setViewport(TURNED);
  const turnedAt = Date.now();
  s = await waitForState(page, 'frames after turning the phone', (t) => t.frame > before.frame + 30);
  const played = s.gameTime - before.gameTime;
  assert.ok(played <= (Date.now() - turnedAt) / 1000 + 0.1, `${played.toFixed(2)} s of game time ran, most of them upright`);
  picture = await turnPicture(page);
  assert.deepEqual(picture, { shown: false, words: 'turn your phone', paused: false });
  await page.waitForFunction(() => !Module.SDL2 || !Module.SDL2.audioContext || Module.SDL2.audioContext.state === 'running',
                             { timeout: 5000 });
  // The three seconds upright did not count: the countdown stands where it
  // stood, give or take the second it was in.
  assert.ok(countdown(before) - countdown(s) <= 1, `countdown ${countdown(before)} before, ${countdown(s)} after turning`);
  assert.equal(s.scene, '2', 'the level goes on (no restart)');
  // Turned, the canvas backs the landscape picture with the game's own
  // pixels across it (the cap follows the new size), not the upright backing.
  const backing = await page.evaluate(() => document.getElementById('canvas').width);
  assert.ok(Math.abs(backing * ((TURNED.height * 16 / 9) / TURNED.width) - 1280) < 2, `backing ${backing} px wide once turned`);

  // Upright again in the middle of the level, and turned back.
  await page.setViewport(UPRIGHT);
  await sleep(200);
  const again = await state(page);
  await sleep(1200);
  assert.equal((await state(page)).frame, again.frame);
  await page.setViewport(TURNED);
  const back = await waitForState(page, 'frames after turning back', (t) => t.frame > again.frame + 10);
  // A near-square screen (a folding phone opened, 832 x 884) plays on, letterboxed.
  await page.setViewport({ ...UPRIGHT, width: 832, height: 884 });
  await waitForState(page, 'frames on a near-square screen', (t) => t.frame > back.frame + 10);
  assert.equal((await turnPicture(page)).shown, false);
  console.log(`upright: stood at frame ${before.frame} ("${control(before, 'countdown').text}") for 3 s, ` +
              `turned: "${control(s, 'countdown').text}" at frame ${s.frame}; asked for ${await page.evaluate(() => window.asked.join(', '))}`);
}

// A hidden tab (its window minimised: document.visibilityState "hidden")
// stands still: no frame runs, the countdown keeps its second, the sound is
// suspended, and the main thread does next to no work; shown again, the
// level goes on from where it stood.
async function hidden(base, browser) {
  const { page } = await openGame(browser);
  await load(page, base, 'seed=1&scene=2');
  await waitForState(page, 'the level running', (t) => t.frame > 30);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const work = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { task: get('TaskDuration'), script: get('ScriptDuration'), at: Date.now() };
  };
  const spent = (a, b) => ({ task: b.task - a.task, script: b.script - a.script, wall: (b.at - a.at) / 1000 });
  let w0 = await work();
  await sleep(2000);
  const shown = spent(w0, await work());
  const soundShown = await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none');

  const { windowId } = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
  await page.waitForFunction(() => document.visibilityState === 'hidden' && knackStats.paused, { timeout: 5000 });
  const before = await state(page);
  const sound = await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none');
  w0 = await work();
  await sleep(3000);
  const away = spent(w0, await work());
  const after = await state(page);
  assert.equal(after.frame, before.frame, 'no frame runs in a hidden tab');
  assert.equal(countdown(after), countdown(before));
  assert.notEqual(sound, 'running', 'the sound stops in a hidden tab');
  // Stopped, the tab's main thread answers only this test's own calls: a
  // small share of the work a shown tab does, and a few milliseconds a second.
  console.log(`main thread: shown ${(1000 * shown.task / shown.wall).toFixed(1)} ms/s of tasks ` +
              `(${(1000 * shown.script / shown.wall).toFixed(1)} ms/s script), hidden ${(1000 * away.task / away.wall).toFixed(1)} ms/s ` +
              `(${(1000 * away.script / away.wall).toFixed(1)} ms/s script); sound ${sound} while hidden`);
  assert.ok(away.task / away.wall < 0.02, `hidden, the main thread worked ${(1000 * away.task / away.wall).toFixed(1)} ms a second`);
  assert.ok(away.task / away.wall < (shown.task / shown.wall) / 4, 'hidden costs a small share of shown');

  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
  const shownAt = Date.now();
  const s = await waitForState(page, 'frames once shown again', (t) => t.frame > before.frame + 30);
  // The game time since the tab was hidden is what ran after it showed: the
  // three hidden seconds are not played.
  const played = s.gameTime - before.gameTime;
  assert.ok(played <= (Date.now() - shownAt) / 1000 + 0.1, `${played.toFixed(2)} s of game time ran, most of them hidden`);
  assert.ok(countdown(before) - countdown(s) <= 1, `countdown ${countdown(before)} hidden, ${countdown(s)} shown`);
  assert.equal(s.scene, '2');
  assert.deepEqual(await page.evaluate(() => [knackStats.paused, Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none']),
                   [false, soundShown], 'shown again, the sound is as it was');

  // Hidden under the restart's 5 s ad (shown 2 s after the level starts): the
  // ad's own time stands still too, so shown again it covers the level for
  // the rest of its time instead of having run out behind the other tab.
  await sleep(2500);
  await page.mouse.click(centre(RESTART_BUTTON).x, centre(RESTART_BUTTON).y);
  const covered = await waitForState(page, 'the restart under its ad', (t) => t.frame > s.frame && countdown(t) === 60);
  await sleep(1000);
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
  await page.waitForFunction(() => document.visibilityState === 'hidden' && knackStats.paused, { timeout: 5000 });
  await sleep(6000);
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
  const back = await waitForState(page, 'frames once shown again', (t) => t.frame > covered.frame + 90);
  assert.equal(back.gameTime, covered.gameTime, 'the ad still covers the level once shown');
  const resumed = await waitForState(page, 'the level after the ad', (t) => t.gameTime > covered.gameTime);
  console.log(`hidden under the ad for 6 s: covered until frame ${resumed.frame} (from ${covered.frame})`);
}

// The page's own facts for assistive technology and phones: its language
// and title, a canvas that says what it is, a label on the keyboard's box, a
// viewport that leaves zoom to the reader (the game keeps pinches off its
// canvas by touch-action), and on a phone at 3 device pixels per CSS pixel a
// backing store held to the game's own pixels across the picture while the
// canvas still covers the screen.
async function shell(base, browser) {
  const { page, lines } = await openGame(browser, { developer: false });
  await page.setViewport(TURNED);
  await load(page, base);
  const facts = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const box = document.getElementById('keyboard');
    return {
      lang: document.documentElement.lang,
      title: document.title,
      role: canvas.getAttribute('role'),
      label: canvas.getAttribute('aria-label') || '',
      boxLabel: box.getAttribute('aria-label') || '',
      viewport: document.querySelector('meta[name="viewport"]').content,
      touch: getComputedStyle(canvas).touchAction,
      backing: [canvas.width, canvas.height],
      css: [canvas.clientWidth, canvas.clientHeight],
      turn: getComputedStyle(document.getElementById('turn')).display,
    };
  });
  assert.equal(facts.lang, 'en');
  assert.equal(facts.title, 'Twenty Tricks');
  assert.equal(facts.role, 'img');
  assert.match(facts.label, /Twenty Tricks/);
  assert.ok(facts.boxLabel.length > 0, 'the keyboard box has a label');
  assert.match(facts.viewport, /width=device-width/);
  assert.doesNotMatch(facts.viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);
  assert.equal(facts.touch, 'none');
  assert.equal(facts.turn, 'none', 'no turn picture on a phone held landscape');
  assert.deepEqual(facts.css, [TURNED.width, TURNED.height]);
  // The picture is the widest 16:9 inside the canvas: 693 of its 844 CSS px.
  const pictureShare = Math.min(1, (TURNED.height * 16 / 9) / TURNED.width);
  assert.ok(facts.backing[0] * pictureShare <= 1281, `backing ${facts.backing.join('x')} holds more than 1280 pixels across the picture`);
  assert.ok(facts.backing[0] * pictureShare >= 1270, `backing ${facts.backing.join('x')} is below the game's own pixels`);
  assert.ok(Math.abs(facts.backing[0] / facts.backing[1] - TURNED.width / TURNED.height) < 0.01, 'the backing keeps the canvas shape');
  // The first tap (on the letterbox bar beside the picture, where it
  // presses nothing) shows the game full screen, as a game kept on the home
  // screen shows it; this browser has no orientation lock, and says so once.
  await page.touchscreen.tap(20, TURNED.height / 2);
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
  await frames(page, 10);
  assert.equal((await state(page)).scene, 'Menu');
  assert.ok(lines.filter((l) => /Full screen or a fixed landscape was not granted/.test(l)).length <= 1, JSON.stringify(lines));
  mkdirSync(outDir, { recursive: true });
  await page.screenshot({ path: join(outDir, 'web_fullscreen_menu.png') });  // docs/web_fullscreen_menu.png
  console.log(`shell: ${JSON.stringify(facts)}`);
}

const CASES = { input, replay, reload, screenshot, shake, refused, link, dist, storage, loading, install, offline, upright, hidden, shell };

async function main() {
  if (!CASES[which]) {
    console.error(`usage: node tests/web/browser_test.mjs ${Object.keys(CASES).join('|')} [--puzzle FILE] [--out DIR]`);
    return 2;
  }
  const missing = missingTools();
  if (missing) {
    console.log(`SKIPPED: the browser test needs ${missing}`);
    return 77;
  }
  const server = await startServer();
  const chromium = await startBrowser();
  try {
    const started = Date.now();
    await CASES[which](server.url, chromium.browser);
    console.log(`${which}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    return 0;
  } finally {
    await chromium.close();
    server.stop();
  }
}

process.exitCode = await main().catch((e) => {
  console.error(e.stack || String(e));
  return 1;
});
