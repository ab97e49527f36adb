// Serves the page's folder (scripts/web.sh build writes it to build/web-dist/)
// over HTTP, for playing on this machine or a phone on the same network. It
// serves only that folder: every path is resolved through its symlinks and
// refused when it ends outside the folder, names starting with a dot are not
// served, and a build tree (a folder holding CMakeCache.txt) is refused as a
// root. Only GET and HEAD. A file's precompressed copy beside it
// (NAME.br, NAME.gz, as the page's folder has them) is sent to a client
// that accepts its encoding. Every answer carries a tag of its bytes (ETag),
// and a browser that asks with the tag it holds gets 304; files whose name
// holds a hash of their content may be kept a year.
//   node web/serve.mjs [--root build/web-dist] [--port 8080] [--lan] [--extra DIR]
// --lan listens on every network interface (for a phone on the same
// network) instead of this machine only. --extra serves a second folder
// under /extra/, by the same rules (the browser tests' replay files).
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { open, realpath, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';

const args = process.argv.slice(2);
const known = new Set(['--root', '--port', '--extra', '--lan']);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
function refuse(text) {
  console.error(`serve: ${text}`);
  process.exit(2);
}
for (let i = 0; i < args.length; ++i) {
  if (!known.has(args[i])) refuse(`unknown option "${args[i]}" (known: --root DIR, --port N, --lan, --extra DIR)`);
  if (args[i] !== '--lan') {
    if (i + 1 >= args.length || args[i + 1] === '') refuse(`${args[i]} needs a value`);
    ++i;
  }
}
const portText = option('--port', '8080');
const port = /^\d{1,5}$/.test(portText) ? Number(portText) : NaN;
const lan = args.includes('--lan');
if (!Number.isInteger(port) || port > 65535) refuse(`--port must be a number from 0 to 65535, not "${portText}"`);

// A served folder, by its real path (symlinks resolved once, at start).
async function servedFolder(given, what) {
  let real;
  try {
    real = await realpath(resolve(given));
  } catch {
    refuse(`the ${what} folder ${given} does not exist${what === 'page' ? ' (bash scripts/web.sh build writes it)' : ''}`);
  }
  if (!(await stat(real)).isDirectory()) refuse(`${given} is not a folder`);
  // The build tree holds local paths (CMakeCache.txt, compile_commands.json,
  // build.ninja) and links to sources and system headers: never served.
  if (existsSync(join(real, 'CMakeCache.txt'))) {
    refuse(`${given} is a build tree (it holds CMakeCache.txt); serve the page's folder, build/web-dist (bash scripts/web.sh build writes it)`);
  }
  return real;
}
const root = await servedFolder(option('--root', 'build/web-dist'), 'page');
const extra = option('--extra', null) === null ? null : await servedFolder(option('--extra'), 'extra');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
  '.replay': 'text/plain; charset=utf-8', '.txt': 'text/plain; charset=utf-8',
};

// The encodings a client takes, from its Accept-Encoding ("br;q=0" refuses br).
function accepted(header) {
  const out = new Set();
  for (const part of (header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}

// The real path of the file a request names, or null when it is not one to
// serve: outside the folder (also through a symlink), a dot name, missing.
async function fileFor(urlPath) {
  let base = root;
  let rel = urlPath;
  if (extra && rel.startsWith('/extra/')) {
    base = extra;
    rel = rel.slice('/extra'.length);
  }
  const parts = rel.split('/').filter((p) => p !== '');
  // ".." and "." are dot names too, as are .htaccess, .git and .ninja_log.
  if (parts.length === 0 || parts.some((p) => p.startsWith('.') || p.includes('\0') || p.includes('\\'))) return null;
  let real;
  try {
    real = await realpath(join(base, ...parts));
  } catch {
    return null;
  }
  return real.startsWith(base + sep) ? real : null;
}

// Reads a file by its real path: { body, mtimeMs }, or null when it is not
// a plain file.
async function read(path) {
  let handle;
  try {
    handle = await open(path, 'r');
    const info = await handle.stat();
    return info.isFile() ? { body: await handle.readFile(), mtimeMs: info.mtimeMs } : null;
  } catch {
    return null;
  } finally {
    await handle?.close();
  }
}

// A name that carries its content's hash (game.3f2a9c1d.wasm) never
// changes its bytes: a browser keeps it a year without asking. Every other
// file (the page itself, its worker, its manifest) is asked about on each
// use and, unchanged, answered 304.
function cachingOf(path) {
  return /\.[0-9a-f]{8,}\.[a-z0-9]+$/i.test(path) ? 'public, max-age=31536000, immutable' : 'no-cache';
}

// A file's tag: a hash of the bytes sent, remembered by path and time so
// that a large file is hashed once per change.
const tags = new Map();
function tagOf(path, file, sent) {
  const key = `${path}\0${file.mtimeMs}\0${sent.length}\0${sent === file.body ? '' : 'copy'}`;
  let tag = tags.get(key);
  if (!tag) {
    tag = createHash('sha256').update(sent).digest('base64url').slice(0, 22);
    tags.set(key, tag);
  }
  return tag;
}

const server = createServer(async (req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  let urlPath = null;
  try {
    urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    urlPath = null;  // a malformed escape
  }
  if (urlPath !== null && urlPath.endsWith('/')) urlPath += 'index.html';
  const path = urlPath && (await fileFor(urlPath));
  const file = path && (await read(path));
  if (!file) {
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('Not found\n');
    return;
  }
  const headers = {
    'Content-Type': types[extname(path)] || 'application/octet-stream',
    'Cache-Control': cachingOf(path),
    'Vary': 'Accept-Encoding',
    'X-Content-Type-Options': 'nosniff',
  };
  let sent = file.body;
  const takes = accepted(req.headers['accept-encoding']);
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!takes.has(encoding)) continue;
    // The copy beside the file, by the same rules (its real path inside the
    // folder); one older than the file is stale (the file was edited).
    const copyPath = await fileFor(urlPath + suffix);
    const copy = copyPath && (await read(copyPath));
    if (copy && copy.mtimeMs >= file.mtimeMs) {
      sent = copy.body;
      headers['Content-Encoding'] = encoding;
      break;
    }
  }
  // A browser that holds this very body asks again with its tag and is
  // answered 304, with nothing to download.
  const tag = `"${tagOf(path, file, sent)}${headers['Content-Encoding'] ? '-' + headers['Content-Encoding'] : ''}"`;
  headers['ETag'] = tag;
  const asked = (req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, ''));
  if (asked.includes(tag) || asked.includes('*')) {
    delete headers['Content-Type'];
    res.writeHead(304, headers).end();
    return;
  }
  headers['Content-Length'] = sent.length;
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : sent);
});

server.on('error', (e) => {
  const where = `${lan ? '0.0.0.0' : '127.0.0.1'}:${port}`;
  if (e.code === 'EADDRINUSE') console.error(`serve: port ${port} is in use (another server?); choose another with --port N`);
  else if (e.code === 'EACCES') console.error(`serve: listening on ${where} is not allowed here (ports below 1024 need privileges); choose another with --port N`);
  else console.error(`serve: cannot listen on ${where}: ${e.message}`);
  process.exit(1);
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
