// Serves the web build's folder over HTTP: the page, the game and its data,
// gzip-compressed for clients that take it. Only files under the root are
// served, and only for GET and HEAD.
//   node web/serve.mjs --root build/web [--port 8080] [--lan] [--extra DIR]
// --lan listens on every network interface (for a phone on the same
// network) instead of this machine only. --extra serves a second folder
// under /extra/ (the browser test's replay files).
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const root = resolve(option('--root', 'build/web'));
const extra = option('--extra', null);
const port = Number(option('--port', '8080'));
const lan = args.includes('--lan');
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`serve: --port must be a number from 0 to 65535, not "${option('--port')}"`);
  process.exit(2);
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.png': 'image/png', '.replay': 'text/plain; charset=utf-8', '.txt': 'text/plain; charset=utf-8',
};
const compressed = new Map();  // path -> { mtimeMs, body }

// The file a request names, or null when it lies outside the served folders.
function fileFor(urlPath) {
  let base = root;
  let rel = urlPath;
  if (extra && rel.startsWith('/extra/')) {
    base = resolve(extra);
    rel = rel.slice('/extra'.length);
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const full = normalize(join(base, rel));
  return full === base || full.startsWith(base + sep) ? full : null;
}

const server = createServer(async (req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  let path;
  try {
    path = fileFor(decodeURIComponent(new URL(req.url, 'http://localhost').pathname));
  } catch {
    path = null;
  }
  if (!path) {
    res.writeHead(404).end();
    return;
  }
  try {
    const info = await stat(path);
    if (!info.isFile()) throw new Error('not a file');
    const headers = { 'Content-Type': types[extname(path)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    let body;
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '') && info.size > 1024) {
      // Compressed once per version of the file; later requests read nothing.
      let c = compressed.get(path);
      if (!c || c.mtimeMs !== info.mtimeMs) {
        c = { mtimeMs: info.mtimeMs, body: gzipSync(await readFile(path), { level: 9 }) };
        compressed.set(path, c);
      }
      body = c.body;
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = await readFile(path);
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    res.writeHead(404).end();
  }
});

server.listen(port, lan ? '0.0.0.0' : '127.0.0.1', () => {
  const actual = server.address().port;
  console.log(`Serving ${root} at http://localhost:${actual}/  (Ctrl+C stops)`);
  if (lan) {
    for (const list of Object.values(networkInterfaces())) {
      for (const a of list || []) {
        if (a.family === 'IPv4' && !a.internal) console.log(`  from a phone on this network: http://${a.address}:${actual}/`);
      }
    }
    console.log('  Phone browsers give motion and orientation only to secure pages (https or localhost):');
    console.log('  with an Android phone on USB, `adb reverse tcp:' + actual + ' tcp:' + actual + '` and open http://localhost:' + actual + '/ there.');
  } else {
    console.log('  To play from a phone on the same network, add --lan (./play.sh --web --lan).');
  }
});
