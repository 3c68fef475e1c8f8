// Keeps the page, the program and the pictures, so that after one visit the game starts and
// plays with no network. The build stamps VERSION from what it keeps: a new build is a new
// worker, which the browser fetches in the background and the page takes at its next start,
// never in the middle of a game. The top ten and the saves are in the page's own storage,
// which no version of this touches.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'delvorix-' + VERSION;
const FILES = [
  'index.html', 'page.js', 'page.css', 'delvorix.js', 'delvorix.wasm', 'delvorix.data',
  'delvorix.webmanifest', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Asked of the server: the files of this version, not older copies (what the browser holds
    // already and is unchanged costs a "not modified").
    await cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'})));
    // The first worker of a page has no game to wait for.
    if (!self.registration.active) self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('delvorix-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page asks for the waiting version at its start, before any game.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // A kept file whatever its query (a replay, a canvas size); the folder is its page.
    const url = new URL(request.url);
    const kept = url.pathname.endsWith('/') && request.mode === 'navigate'
        ? await cache.match('index.html')
        : await cache.match(request, {ignoreSearch: true});
    return kept || fetch(request);
  })());
});
