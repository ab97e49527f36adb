// Writes the page's folder from the web build tree: only the files the page
// loads (index.html, what it names, and the wasm and data files game.js
// fetches), each with gzip and brotli copies beside it (NAME.gz, NAME.br)
// for hosts that serve precompressed files, the type lists for the hosts
// that need them (.htaccess for Apache, web.config for IIS), and a zip of
// the page for a portal's upload.
//   node web/dist.mjs [--from build/web] [--out build/web-dist] [--zip build/web-dist.zip]
// The folder is written beside its place and renamed into it, so a server
// of the old folder never sees half a page. Every URL the page uses must be
// relative (the folder can be served from any path of any host).
import { existsSync, readdirSync, readFileSync, renameSync, rmSync, mkdirSync, writeFileSync, statSync } from 'node:fs';
import { basename, dirname, isAbsolute, join, relative, resolve } from 'node:path';
import { createHash } from 'node:crypto';
import { brotliCompressSync, constants, deflateRawSync, gzipSync } from 'node:zlib';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
function refuse(text) {
  console.error(`web-dist: ${text}`);
  process.exit(2);
}
for (let i = 0; i < args.length; i += 2) {
  if (!['--from', '--out', '--zip'].includes(args[i])) refuse(`unknown option "${args[i]}" (known: --from DIR, --out DIR, --zip FILE)`);
  if (i + 1 >= args.length || args[i + 1] === '') refuse(`${args[i]} needs a value`);
}
const from = resolve(option('--from', 'build/web'));
const out = resolve(option('--out', 'build/web-dist'));
const zipPath = resolve(option('--zip', out + '.zip'));
const within = (child, parent) => {
  const r = relative(parent, child);
  return r === '' || (!r.startsWith('..') && !isAbsolute(r));
};
if (within(from, out)) refuse(`--out ${out} is or holds the build tree ${from}; it is not replaced`);
if (existsSync(out) && existsSync(join(out, 'CMakeCache.txt'))) refuse(`--out ${out} is a build tree; it is not replaced`);

// Media types of the page's files, for the hosts that do not know them
// (.wasm must be application/wasm for the browser to compile it while it
// downloads; .data is Emscripten's own).
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};
const extOf = (name) => (name.includes('.') ? name.slice(name.lastIndexOf('.')) : '');

function readPageFile(name) {
  const path = join(from, name);
  if (!existsSync(path)) refuse(`${path} is missing (bash scripts/web.sh build makes it)`);
  return readFileSync(path);
}

// A URL the page uses, checked: relative, inside the folder, a known type.
function pageUrl(url, where) {
  if (/^data:/.test(url)) return null;
  if (/^[a-z][a-z0-9+.-]*:|^\/|^\\/i.test(url)) refuse(`${where} names "${url}": the page's URLs must be relative (it may be served from any path)`);
  const name = url.split(/[?#]/)[0];
  if (name === '' || name.split('/').some((p) => p === '..' || p === '.' || p === '' || p.startsWith('.'))) {
    refuse(`${where} names "${url}", which is not a file inside the page's folder`);
  }
  if (!TYPES[extOf(name)]) refuse(`${where} names "${url}", whose type the page's folder does not list`);
  return name;
}

// The page's files: index.html, every src= and href= it holds, and the files
// game.js fetches (Emscripten names them in its loader).
const files = new Map();
const index = readPageFile('index.html');
files.set('index.html', index);
for (const m of index.toString('utf8').matchAll(/\b(?:src|href)\s*=\s*["']([^"']*)["']/gi)) {
  const name = pageUrl(m[1], 'index.html');
  if (name && !files.has(name)) files.set(name, readPageFile(name));
}
if (!files.has('game.js')) refuse('index.html does not load game.js');
const loader = files.get('game.js').toString('utf8');
for (const [what, pattern] of [['wasm', /\bwasmBinaryFile\s*=\s*["']([^"']+)["']/], ['data', /\bREMOTE_PACKAGE_BASE\s*=\s*["']([^"']+)["']/]]) {
  const m = pattern.exec(loader);
  if (!m) refuse(`game.js names no ${what} file that this tool recognises (a new Emscripten?); the page's files are unknown`);
  const name = pageUrl(m[1], 'game.js');
  if (!files.has(name)) files.set(name, readPageFile(name));
}

// The manifest (a phone's home screen reads it) names the icons; its start
// address and scope must be relative too.
for (const [name, body] of [...files]) {
  if (extOf(name) !== '.webmanifest') continue;
  let manifest;
  try {
    manifest = JSON.parse(body.toString('utf8'));
  } catch (e) {
    refuse(`${name} is not JSON (${e.message})`);
  }
  for (const key of ['start_url', 'scope']) {
    if (typeof manifest[key] === 'string' && /^[a-z][a-z0-9+.-]*:|^\/|^\\/i.test(manifest[key])) {
      refuse(`${name} names "${manifest[key]}" as its ${key}: the page's URLs must be relative (it may be served from any path)`);
    }
  }
  for (const icon of manifest.icons || []) {
    const file = pageUrl(String(icon.src), name);
    if (file && !files.has(file)) files.set(file, readPageFile(file));
  }
}

// The page's worker (web/sw.js beside this tool) keeps the files above in
// the browser's cache; its version is a hash of their names and contents, so
// a build that changes any file is a new worker, which replaces the cached
// files on the player's next visit and removes the old cache.
const WORKER = 'sw.js';
if (files.has(WORKER)) refuse(`index.html names ${WORKER}, which is the page's worker that this tool writes`);
const cached = [...files.keys()].sort((a, b) => (a === 'index.html' ? -1 : b === 'index.html' ? 1 : a < b ? -1 : a > b ? 1 : 0));
const hash = createHash('sha256');
for (const name of cached) hash.update(name + '\0').update(files.get(name)).update('\0');
const version = hash.digest('hex').slice(0, 16);
const workerTemplate = readFileSync(new URL('sw.js', import.meta.url), 'utf8');
if (!workerTemplate.includes('@KNACK_VERSION@') || !workerTemplate.includes('@KNACK_FILES@')) refuse('web/sw.js lacks @KNACK_VERSION@ or @KNACK_FILES@');
files.set(WORKER, Buffer.from(workerTemplate.replace('@KNACK_VERSION@', version).replace('@KNACK_FILES@', JSON.stringify(cached))));

// Hosts that read these get the types; the others (nginx, Caddy, Netlify,
// Cloudflare Pages, GitHub Pages) know them already (docs/web.md).
const listed = [...new Set([...files.keys()].map(extOf))].sort();
const htaccess = ['# Apache: the types of the page\'s files (written by web/dist.mjs).',
  ...listed.map((e) => `AddType ${TYPES[e].replace('; charset=utf-8', '')} ${e}`),
  'AddCharset utf-8 .html .js', ''].join('\n');
const webConfig = ['<?xml version="1.0" encoding="utf-8"?>',
  '<!-- IIS: the types of the page\'s files (written by web/dist.mjs). -->',
  '<configuration>', '  <system.webServer>', '    <staticContent>',
  ...listed.flatMap((e) => [`      <remove fileExtension="${e}" />`, `      <mimeMap fileExtension="${e}" mimeType="${TYPES[e]}" />`]),
  '    </staticContent>', '  </system.webServer>', '</configuration>', ''].join('\n');

// The folder replaced must be a page's folder: a wrong --out never deletes
// anything else.
if (existsSync(out)) {
  const ours = (n) => n === '.htaccess' || n === 'web.config' || /^[^.].*\.[a-z0-9]+(\.gz|\.br)?$/i.test(n) && !!TYPES[extOf(n.replace(/\.(gz|br)$/, ''))];
  // The first file that is not a page's ends the search.
  const foreign = (dir) => {
    for (const d of readdirSync(dir, { withFileTypes: true })) {
      const found = d.isDirectory() ? foreign(join(dir, d.name)) : ours(d.name) ? null : d.name;
      if (found) return found;
    }
    return null;
  };
  let found;
  try {
    found = foreign(out);
  } catch (e) {
    refuse(`--out ${out} cannot be read (${e.message}); it is not replaced`);
  }
  if (found) refuse(`--out ${out} holds files that are not a page's (${found}); it is not replaced`);
}

// Compression takes seconds for the wasm: the copies of a file that did
// not change are taken from the folder this one replaces.
function compressed(name, body, suffix, make) {
  const old = join(out, name);
  const oldCopy = old + suffix;
  try {
    if (existsSync(oldCopy) && readFileSync(old).equals(body)) return readFileSync(oldCopy);
  } catch { /* an unreadable old folder: compress afresh */ }
  return make(body);
}
const brotli = (name) => (body) => brotliCompressSync(body, {
  params: {
    [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
    [constants.BROTLI_PARAM_MODE]: /\.(html|js)$/.test(name) ? constants.BROTLI_MODE_TEXT : constants.BROTLI_MODE_GENERIC,
    [constants.BROTLI_PARAM_SIZE_HINT]: body.length,
  },
});

const temp = join(dirname(out), `.${basename(out)}.${process.pid}.tmp`);
rmSync(temp, { recursive: true, force: true });
mkdirSync(temp, { recursive: true });
let raw = 0, gz = 0, br = 0;
try {
  for (const [name, body] of files) {
    mkdirSync(dirname(join(temp, name)), { recursive: true });
    const g = compressed(name, body, '.gz', (b) => gzipSync(b, { level: 9 }));
    const b = compressed(name, body, '.br', brotli(name));
    writeFileSync(join(temp, name), body);
    writeFileSync(join(temp, name + '.gz'), g);
    writeFileSync(join(temp, name + '.br'), b);
    raw += body.length;
    gz += g.length;
    br += b.length;
  }
  writeFileSync(join(temp, '.htaccess'), htaccess);
  writeFileSync(join(temp, 'web.config'), webConfig);
  // The zip holds the page's files and the type lists, at its top, without
  // the compressed copies: a portal compresses what it serves itself and
  // counts every byte of an upload against its limit.
  const now = new Date();
  const zipped = [...files].map(([name, body]) => ({ name, body, mtime: existsSync(join(from, name)) ? statSync(join(from, name)).mtime : now }));
  zipped.push({ name: '.htaccess', body: Buffer.from(htaccess), mtime: now }, { name: 'web.config', body: Buffer.from(webConfig), mtime: now });
  const zipTemp = zipPath + `.${process.pid}.tmp`;
  writeFileSync(zipTemp, zip(zipped));
  rmSync(out, { recursive: true, force: true });
  renameSync(temp, out);
  renameSync(zipTemp, zipPath);
} catch (e) {
  rmSync(temp, { recursive: true, force: true });
  refuse(`writing ${out} failed: ${e.message}`);
}
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
console.log(`web-dist: ${out}: ${[...files.keys()].join(', ')} (${mb(raw)}; gzip ${mb(gz)}, brotli ${mb(br)}; worker's cache ${version}), ` +
            `with .gz and .br copies, .htaccess and web.config; zip ${zipPath} (${mb(statSync(zipPath).size)})`);

// A zip archive (deflated entries, Unix permissions 0644), as every
// unzip tool and portal upload reads it. Node has no zip writer of its own.
function zip(entries) {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  const crc32 = (buf) => {
    let c = -1;
    for (let i = 0; i < buf.length; ++i) c = table[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  };
  const dos = (d) => ({
    time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    date: ((Math.max(d.getFullYear(), 1980) - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  });
  const locals = [], centrals = [];
  let offset = 0;
  for (const { name, body, mtime } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = deflateRawSync(body, { level: 9 });
    const crc = crc32(body);
    const { time, date } = dos(mtime);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);        // version needed: deflate
    local.writeUInt16LE(0x0800, 6);    // names are UTF-8
    local.writeUInt16LE(8, 8);         // deflated
    local.writeUInt16LE(time, 10);
    local.writeUInt16LE(date, 12);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(body.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(0, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4);  // made by Unix
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(8, 10);
    central.writeUInt16LE(time, 12);
    central.writeUInt16LE(date, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(body.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE((0o100644 << 16) >>> 0, 38);  // a plain file, rw-r--r--
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}
