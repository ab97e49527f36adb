// The page's worker: it keeps the page's files in the browser's cache on the
// first visit and serves them from there, so the game starts offline and a
// second visit downloads nothing. web/dist.mjs writes it into the page's
// folder with the list of the page's files and a version made from their
// contents: a new build is a new worker, which fetches the new files, takes
// over, and removes the caches of older versions.
'use strict';
var VERSION = '@KNACK_VERSION@';
var FILES = @KNACK_FILES@;
var CACHE = 'knack-page-' + VERSION;
var PREFIX = 'knack-page-';

// The page's files, by their URL under the worker's folder (the page may be
// served from any path).
var SCOPE = new URL('./', self.location.href).href;
var PAGE_URLS = FILES.map(function (name) { return new URL(name, SCOPE).href; });
var INDEX = new URL('index.html', SCOPE).href;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Revalidated with the server (an unchanged file is a 304 from the
    // browser's own cache), never taken stale from it.
    return cache.addAll(PAGE_URLS.map(function (url) { return new Request(url, { cache: 'no-cache' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf(PREFIX) === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  url.search = '';
  url.hash = '';
  var key = url.href;
  // The page opened at its folder ("./", the start address) is index.html;
  // its address options (a developer's) do not change the file.
  if (request.mode === 'navigate' && key === SCOPE) key = INDEX;
  if (PAGE_URLS.indexOf(key) < 0) return;  // not a page's file: the network's
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(key, { ignoreVary: true }).then(function (hit) {
      return hit || fetch(request).then(function (response) {
        if (response.ok) cache.put(key, response.clone());
        return response;
      });
    });
  }));
});
