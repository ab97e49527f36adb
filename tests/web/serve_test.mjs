// The page server (web/serve.mjs) against a folder laid out to tempt it:
// symlinks out of the folder, dot files, escaped "..", a build tree as the
// root, a port already taken. Plain node, no browser:
//   node tests/web/serve_test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import test, { after, before } from 'node:test';
import { brotliCompressSync, gzipSync } from 'node:zlib';

const SERVE = resolve(dirname(fileURLToPath(import.meta.url)), '../../web/serve.mjs');
const work = mkdtempSync(join(tmpdir(), 'knack-serve-'));
const root = join(work, 'page');
const secret = join(work, 'secret.txt');  // beside the folder, not in it
const INDEX = '<!doctype html><title>page</title>';
const WASM = Buffer.from('\0asm-the-game'.repeat(200));

/// Starts the server with `args`; resolves with { url, child } once it
/// listens, or with { code, stdout, stderr } when it stops first.
function serve(args) {
  const child = spawn(process.execPath, [SERVE, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '', stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((ok) => {
    child.stdout.on('data', (d) => {
      stdout += d;
      const m = /at (http:\/\/localhost:(\d+)\/)/.exec(stdout);
      if (m) ok({ url: m[1], port: Number(m[2]), child });
    });
    child.on('exit', (code) => ok({ code, stdout, stderr }));
  });
}

/// One request with a raw path (no client-side normalising of "..").
function get(port, path, { method = 'GET', encoding } = {}) {
  return new Promise((ok, fail) => {
    const headers = encoding === undefined ? {} : { 'Accept-Encoding': encoding };
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end();
  });
}

let server;
before(async () => {
  mkdirSync(join(root, 'sub'), { recursive: true });
  writeFileSync(join(root, 'index.html'), INDEX);
  writeFileSync(join(root, 'game.wasm'), WASM);
  writeFileSync(join(root, 'game.wasm.br'), brotliCompressSync(WASM));
  writeFileSync(join(root, 'game.wasm.gz'), gzipSync(WASM));
  writeFileSync(join(root, 'sub', 'a.js'), 'var a = 1;');
  // A file edited after its copy was made: the copy is stale.
  writeFileSync(join(root, 'edited.js'), 'var edited = 2;');
  writeFileSync(join(root, 'edited.js.gz'), gzipSync('var edited = 1;'));
  utimesSync(join(root, 'edited.js.gz'), new Date(2000, 0, 1), new Date(2000, 0, 1));
  writeFileSync(join(root, '.ninja_log'), '/home/someone/src');
  writeFileSync(secret, 'secret');
  symlinkSync('/etc/passwd', join(root, 'passwd'));
  symlinkSync('/etc', join(root, 'system'));
  symlinkSync(secret, join(root, 'secret.txt'));
  symlinkSync(work, join(root, 'up'));
  symlinkSync('index.html', join(root, 'same.html'));  // inside the folder: served
  server = await serve(['--root', root, '--port', '0']);
  assert.ok(server.url, `the server started: ${server.stderr}`);
});
after(() => {
  server?.child?.kill();
  rmSync(work, { recursive: true, force: true });
});

test('serves the files of its folder, and nothing else', async () => {
  const rows = [
    ['/', 200, INDEX],
    ['/index.html', 200, INDEX],
    ['/sub/a.js', 200, 'var a = 1;'],
    ['/same.html', 200, INDEX],
    ['/passwd', 404],                         // a symlink to /etc/passwd
    ['/system/passwd', 404],                  // through a symlinked folder
    ['/secret.txt', 404],                     // a symlink to a file beside the folder
    ['/up/secret.txt', 404],
    ['/up/page/index.html', 200, INDEX],      // out and back in: the file is the folder's own
    ['/../secret.txt', 404],
    ['/%2e%2e/secret.txt', 404],
    ['/..%2fsecret.txt', 404],
    ['/sub/..%2f..%2fsecret.txt', 404],
    ['/%2e%2e%2f%2e%2e%2fetc%2fpasswd', 404],
    ['/..%5csecret.txt', 404],
    ['/.ninja_log', 404],                     // dot names are never served
    ['/sub/', 404],                           // a folder without index.html
    ['/missing.js', 404],
    ['/index.html%00.js', 404],
    ['/%zz', 404],                            // a malformed escape
  ];
  for (const [path, status, body] of rows) {
    const res = await get(server.port, path);
    assert.equal(res.status, status, path);
    if (body !== undefined) assert.equal(res.body.toString(), body, path);
    assert.ok(!/secret|root:/.test(res.body.toString()), `${path} leaks nothing`);
  }
});

test('sends the precompressed copy a client accepts, with the file\'s own type', async () => {
  const rows = [
    [undefined, undefined, WASM],
    ['identity', undefined, WASM],
    ['gzip, deflate', 'gzip', gzipSync(WASM)],
    ['gzip, deflate, br', 'br', brotliCompressSync(WASM)],
    ['br;q=0, gzip', 'gzip', gzipSync(WASM)],
    ['BR', 'br', brotliCompressSync(WASM)],
  ];
  for (const [accepts, encoding, body] of rows) {
    const res = await get(server.port, '/game.wasm', { encoding: accepts });
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'application/wasm', String(accepts));
    assert.equal(res.headers['content-encoding'], encoding, String(accepts));
    assert.equal(res.headers.vary, 'Accept-Encoding');
    assert.ok(res.body.equals(body), `${accepts}: the body`);
  }
  // No copy beside the file, or a stale one: the file as it is.
  const js = await get(server.port, '/sub/a.js', { encoding: 'br, gzip' });
  assert.equal(js.headers['content-encoding'], undefined);
  assert.equal(js.headers['content-type'], 'text/javascript; charset=utf-8');
  const edited = await get(server.port, '/edited.js', { encoding: 'gzip' });
  assert.equal(edited.headers['content-encoding'], undefined);
  assert.equal(edited.body.toString(), 'var edited = 2;');
});

test('answers only GET and HEAD', async () => {
  const head = await get(server.port, '/game.wasm', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(Number(head.headers['content-length']), WASM.length);
  for (const method of ['POST', 'PUT', 'DELETE']) {
    const res = await get(server.port, '/index.html', { method });
    assert.equal(res.status, 405, method);
    assert.equal(res.headers.allow, 'GET, HEAD');
  }
});

test('refuses to start on a bad root or port, in one line', async () => {
  const tree = join(work, 'tree');
  mkdirSync(tree);
  writeFileSync(join(tree, 'CMakeCache.txt'), 'CMAKE_HOME_DIRECTORY:INTERNAL=/home/someone/src');
  writeFileSync(join(tree, 'index.html'), INDEX);
  const rows = [
    [['--root', tree, '--port', '0'], 2, /is a build tree \(it holds CMakeCache\.txt\); serve the page's folder/],
    [['--root', join(work, 'nowhere'), '--port', '0'], 2, /the page folder .*nowhere does not exist/],
    [['--root', join(root, 'index.html'), '--port', '0'], 2, /is not a folder/],
    [['--root', root, '--port', '99999'], 2, /--port must be a number from 0 to 65535, not "99999"/],
    [['--root', root, '--port', '80x'], 2, /--port must be a number/],
    [['--root', root, '--port'], 2, /--port needs a value/],
    [['--root', root, '--porta', '1'], 2, /unknown option "--porta"/],
    [['--root', root, '--extra', join(work, 'nowhere'), '--port', '0'], 2, /the extra folder .*nowhere does not exist/],
  ];
  for (const [args, code, says] of rows) {
    const run = await serve(args);
    if (run.child) run.child.kill();
    assert.equal(run.code, code, `${args.join(' ')}: ${run.stderr}`);
    assert.match(run.stderr, says, args.join(' '));
    assert.equal(run.stderr.trim().split('\n').length, 1, `one line: ${run.stderr}`);
  }
});

test('a port in use is one clear line, not a stack trace', async () => {
  const taken = createServer();
  await new Promise((ok) => taken.listen(0, '127.0.0.1', ok));
  try {
    const port = taken.address().port;
    const run = await serve(['--root', root, '--port', String(port)]);
    if (run.child) run.child.kill();
    assert.equal(run.code, 1, run.stderr);
    assert.equal(run.stderr.trim(), `serve: port ${port} is in use (another server?); choose another with --port N`);
  } finally {
    taken.close();
  }
});

test('tags every answer, answers a tag it sent with 304, and keeps only hashed names long', async () => {
  const first = await get(server.port, '/game.wasm', { encoding: 'br' });
  assert.match(first.headers.etag, /^"[A-Za-z0-9_-]+-br"$/);
  assert.equal(first.headers['cache-control'], 'no-cache');
  const plain = await get(server.port, '/game.wasm');
  assert.notEqual(plain.headers.etag, first.headers.etag, 'each encoding has its own tag');
  const rows = [
    [first.headers.etag, 'br', 304],
    [`W/${first.headers.etag}`, 'br', 304],
    [`"other", ${first.headers.etag}`, 'br', 304],
    [first.headers.etag, undefined, 200],   // the tag of the brotli copy, asked for the plain file
    ['"other"', 'br', 200],
  ];
  for (const [tag, encoding, status] of rows) {
    const res = await new Promise((ok, fail) => {
      const headers = { 'If-None-Match': tag, ...(encoding ? { 'Accept-Encoding': encoding } : {}) };
      const req = request({ host: '127.0.0.1', port: server.port, path: '/game.wasm', headers }, (r) => {
        const chunks = [];
        r.on('data', (c) => chunks.push(c));
        r.on('end', () => ok({ status: r.statusCode, headers: r.headers, body: Buffer.concat(chunks) }));
      });
      req.on('error', fail);
      req.end();
    });
    assert.equal(res.status, status, `${tag} ${encoding}`);
    if (status === 304) assert.equal(res.body.length, 0);
  }
  writeFileSync(join(root, 'game.3f2a9c1d.wasm'), WASM);
  const hashed = await get(server.port, '/game.3f2a9c1d.wasm');
  assert.equal(hashed.headers['cache-control'], 'public, max-age=31536000, immutable');
  assert.equal((await get(server.port, '/index.html')).headers['cache-control'], 'no-cache');
});
