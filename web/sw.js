// The page's service worker: a second visit downloads nothing but the page, and a visit with no
// network still plays. The page names each of its files with a hash of its contents (?v=...), so
// a file under such a name never changes: it is kept once fetched and served from the cache from
// then on, and the copies of other versions are dropped when a new one is stored. The page itself
// always comes from the network (a new build is picked up on the first visit after it is
// published, and only the files that changed are downloaded), from the cache only when the
// network fails. The worker is named with the build's version key, so each build installs anew.
const CACHE = 'skychain';
// What the page loads, stored as this worker installs (from the browser's HTTP cache, which the
// first visit just filled) so that the next visit finds them all. Filled in by the build.
const FILES = [/* @SKY_FILES@ */];

const pageKey = new URL('./', self.location.href).href;
// Navigations to the page itself (the folder or its index.html); any other page in the folder
// (a document the game links to) is neither kept nor served in its place.
const isPage = (url) => url.origin + url.pathname === pageKey || url.origin + url.pathname === pageKey + 'index.html';
const wanted = new Set(FILES.map((f) => new URL(f, self.location.href).href));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES);
    await self.skipWaiting();
  })());
});

// The files of earlier builds go.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const key of await cache.keys())
      if (key.url !== pageKey && !wanted.has(key.url)) await cache.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    if (isPage(url)) event.respondWith(page(request));
  } else if (url.searchParams.has('v')) event.respondWith(versioned(request, url));
});

async function page(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(pageKey, response.clone());
    return response;
  } catch (err) {
    const kept = await cache.match(pageKey);
    if (kept) return kept;
    throw err;
  }
}

async function versioned(request, url) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) {
    await cache.put(request, response.clone());
    for (const key of await cache.keys()) {
      const u = new URL(key.url);
      if (u.pathname === url.pathname && u.search !== url.search) await cache.delete(key);
    }
  }
  return response;
}
