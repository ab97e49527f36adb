// The page's folder (web/dist.mjs) written from a build tree laid out like
// the real one (CMake's files with local paths, a link to system headers):
// only the page's files come out, with their compressed copies, the hosts'
// type lists and a zip; pages whose URLs are not relative are refused, and
// a wrong --out deletes nothing. Plain node, no browser:
//   node tests/web/dist_test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import test, { after } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

const DIST = resolve(dirname(fileURLToPath(import.meta.url)), '../../web/dist.mjs');
const work = mkdtempSync(join(tmpdir(), 'knack-dist-'));
after(() => rmSync(work, { recursive: true, force: true }));

const INDEX = '<!doctype html><link rel="icon" href="data:,"><canvas></canvas><script src="game.js"></script>';
const LOADER = 'var wasmBinaryFile="game.wasm";var REMOTE_PACKAGE_BASE="game.data";';
const PAGE = ['index.html', 'game.js', 'game.wasm', 'game.data'];

/// A build tree holding the page's files beside CMake's own.
function buildTree(name, { index = INDEX, loader = LOADER } = {}) {
  const tree = join(work, name);
  mkdirSync(join(tree, 'CMakeFiles'), { recursive: true });
  writeFileSync(join(tree, 'CMakeCache.txt'), 'CMAKE_HOME_DIRECTORY:INTERNAL=/home/someone/src\n');
  writeFileSync(join(tree, 'compile_commands.json'), '[{"directory": "/home/someone/src"}]');
  writeFileSync(join(tree, 'build.ninja'), 'rule cc\n');
  writeFileSync(join(tree, '.ninja_log'), '# ninja log v5\n');
  mkdirSync(join(tree, 'include_roots'));
  symlinkSync('/usr/include', join(tree, 'include_roots', 'json'));
  writeFileSync(join(tree, 'index.html'), index);
  writeFileSync(join(tree, 'game.js'), loader);
  // Bytes that compress, and bytes that do not.
  writeFileSync(join(tree, 'game.wasm'), Buffer.from('\0asm'.repeat(5000)));
  writeFileSync(join(tree, 'game.data'), Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 7919) % 251)));
  return tree;
}

/// The list of files and the version the page's worker was written with.
function workerOf(dir) {
  const text = readFileSync(join(dir, 'sw.js'), 'utf8');
  const version = /var VERSION = '([0-9a-f]{16})';/.exec(text);
  const files = /var FILES = (\[.*\]);/.exec(text);
  assert.ok(version && files, `sw.js names its version and files: ${text.slice(0, 400)}`);
  return { version: version[1], files: JSON.parse(files[1]) };
}

const run = (args) => spawnSync(process.execPath, [DIST, ...args], { encoding: 'utf8' });
const listing = (dir) => readdirSync(dir, { recursive: false }).sort();

test('the folder holds only the page\'s files, their copies and the hosts\' type lists', () => {
  const tree = buildTree('tree');
  const out = join(work, 'out');
  const r = run(['--from', tree, '--out', out]);
  assert.equal(r.status, 0, r.stderr);
  const expected = [...[...PAGE, 'sw.js'].flatMap((f) => [f, f + '.gz', f + '.br']), '.htaccess', 'web.config'].sort();
  assert.deepEqual(listing(out), expected);
  for (const f of PAGE) {
    const body = readFileSync(join(tree, f));
    assert.ok(readFileSync(join(out, f)).equals(body), f);
    assert.ok(gunzipSync(readFileSync(join(out, f + '.gz'))).equals(body), `${f}.gz`);
    assert.ok(brotliDecompressSync(readFileSync(join(out, f + '.br'))).equals(body), `${f}.br`);
  }
  const htaccess = readFileSync(join(out, '.htaccess'), 'utf8');
  assert.match(htaccess, /^AddType application\/wasm \.wasm$/m);
  assert.match(htaccess, /^AddType application\/octet-stream \.data$/m);
  assert.match(readFileSync(join(out, 'web.config'), 'utf8'), /<mimeMap fileExtension="\.wasm" mimeType="application\/wasm" \/>/);

  // The zip: the page's files and the type lists at its top, byte for byte
  // (read by Debian's Python, as an independent reader).
  const zip = out + '.zip';
  const names = JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
d = sys.argv[2]
for n in z.namelist():
    assert z.read(n) == open(d + '/' + n, 'rb').read(), n
print(json.dumps(z.namelist()))`, zip, out], { encoding: 'utf8' }));
  assert.deepEqual(names.sort(), [...PAGE, 'sw.js', '.htaccess', 'web.config'].sort());
  const worker = workerOf(out);
  assert.deepEqual(worker.files, ['index.html', 'game.data', 'game.js', 'game.wasm']);

  // Written again over itself: the same folder, nothing left from before.
  writeFileSync(join(tree, 'game.js'), LOADER + '// a new build');
  const again = run(['--from', tree, '--out', out]);
  assert.equal(again.status, 0, again.stderr);
  assert.deepEqual(listing(out), expected);
  assert.equal(gunzipSync(readFileSync(join(out, 'game.js.gz'))).toString(), LOADER + '// a new build');
  // A changed file is a new worker: its cache has a new version.
  const changed = workerOf(out).version;
  assert.notEqual(changed, worker.version);
  assert.equal(run(['--from', tree, '--out', out]).status, 0);
  assert.equal(workerOf(out).version, changed, 'the same files give the same version');
  assert.ok(!readdirSync(work).some((n) => n.includes('.tmp')), 'no temporary folder is left');
});

test('a page whose URLs are not relative, or name files outside it, is refused', () => {
  const rows = [
    [{ index: INDEX.replace('src="game.js"', 'src="/game.js"') }, /index\.html names "\/game\.js": the page's URLs must be relative/],
    [{ index: INDEX.replace('src="game.js"', 'src="https://cdn.example/game.js"') }, /must be relative/],
    [{ index: INDEX + '<link href="//cdn.example/x.css">' }, /must be relative/],
    [{ index: INDEX + '<a href="../CMakeCache.txt">' }, /names "\.\.\/CMakeCache\.txt", which is not a file inside the page's folder/],
    [{ index: INDEX + '<img src="include_roots/json/x.png">' }, /include_roots\/json\/x\.png is missing/],
    [{ index: INDEX + '<a href="build.ninja">' }, /whose type the page's folder does not list/],
    [{ index: '<p>no game</p>' }, /index\.html does not load game\.js/],
    [{ loader: 'var wasmBinaryFile="/abs/game.wasm";var REMOTE_PACKAGE_BASE="game.data";' }, /game\.js names "\/abs\/game\.wasm": the page's URLs must be relative/],
    [{ loader: 'var REMOTE_PACKAGE_BASE="game.data";' }, /game\.js names no wasm file/],
  ];
  rows.forEach(([page, says], i) => {
    const tree = buildTree(`bad${i}`, page);
    const out = join(work, `bad-out${i}`);
    const r = run(['--from', tree, '--out', out]);
    assert.equal(r.status, 2, `${JSON.stringify(page)}: ${r.stderr}`);
    assert.match(r.stderr, says, JSON.stringify(page));
    assert.equal(r.stderr.trim().split('\n').length, 1, r.stderr);
    assert.ok(!existsSync(out), 'nothing is written');
  });
});

test('an --out that is not a page\'s folder is left as it was', () => {
  const tree = buildTree('tree2');
  const notes = join(work, 'notes');
  mkdirSync(notes);
  writeFileSync(join(notes, 'todo.md'), 'keep me');
  writeFileSync(join(notes, 'index.html'), 'mine');
  const rows = [
    [['--from', tree, '--out', notes], /holds files that are not a page's \(todo\.md\); it is not replaced/, notes],
    [['--from', tree, '--out', tree], /is or holds the build tree/, tree],
    [['--from', tree, '--out', work], /is or holds the build tree/, work],
    [['--from', tree, '--out', '/'], /--out \/ is or holds the build tree/, null],
    [['--from', join(work, 'nowhere'), '--out', join(work, 'o')], /nowhere\/index\.html is missing/, null],
    [['--from', tree, '--out'], /--out needs a value/, null],
    [['--from', tree, '--to', 'x'], /unknown option "--to"/, null],
  ];
  for (const [args, says, kept] of rows) {
    const before = kept && listing(kept);
    const r = run(args);
    assert.equal(r.status, 2, `${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, says, args.join(' '));
    if (kept) assert.deepEqual(listing(kept), before, `${kept} is untouched`);
  }
  assert.equal(readFileSync(join(notes, 'index.html'), 'utf8'), 'mine');
});

test('the manifest\'s icons join the page, and its addresses must be relative', () => {
  const MANIFEST = { name: 'Game', start_url: './', scope: './', icons: [{ src: 'icon-192.png', sizes: '192x192' }, { src: 'icon-512.png', sizes: '512x512' }] };
  const withManifest = (name, manifest) => {
    const tree = buildTree(name, { index: INDEX + '<link rel="manifest" href="app.webmanifest"><link rel="apple-touch-icon" href="icon-180.png">' });
    writeFileSync(join(tree, 'app.webmanifest'), typeof manifest === 'string' ? manifest : JSON.stringify(manifest));
    for (const icon of ['icon-180.png', 'icon-192.png', 'icon-512.png']) writeFileSync(join(tree, icon), Buffer.from('\x89PNG' + icon));
    return tree;
  };
  const out = join(work, 'installable');
  const r = run(['--from', withManifest('installable-tree', MANIFEST), '--out', out]);
  assert.equal(r.status, 0, r.stderr);
  const files = [...PAGE, 'app.webmanifest', 'icon-180.png', 'icon-192.png', 'icon-512.png'];
  assert.deepEqual(listing(out), [...[...files, 'sw.js'].flatMap((f) => [f, f + '.gz', f + '.br']), '.htaccess', 'web.config'].sort());
  assert.deepEqual(workerOf(out).files, ['index.html', ...files.filter((f) => f !== 'index.html').sort()]);
  assert.match(readFileSync(join(out, '.htaccess'), 'utf8'), /^AddType application\/manifest\+json \.webmanifest$/m);

  const rows = [
    [{ ...MANIFEST, start_url: '/' }, /app\.webmanifest names "\/" as its start_url: the page's URLs must be relative/],
    [{ ...MANIFEST, scope: 'https://example.com/' }, /as its scope: the page's URLs must be relative/],
    [{ ...MANIFEST, icons: [{ src: '/icon.png' }] }, /app\.webmanifest names "\/icon\.png": the page's URLs must be relative/],
    [{ ...MANIFEST, icons: [{ src: 'missing.png' }] }, /missing\.png is missing/],
    ['{ "name": ', /app\.webmanifest is not JSON/],
  ];
  rows.forEach(([manifest, says], i) => {
    const bad = join(work, `bad-manifest-out${i}`);
    const r2 = run(['--from', withManifest(`bad-manifest${i}`, manifest), '--out', bad]);
    assert.equal(r2.status, 2, `${JSON.stringify(manifest)}: ${r2.stderr}`);
    assert.match(r2.stderr, says, JSON.stringify(manifest));
    assert.ok(!existsSync(bad), 'nothing is written');
  });
});
