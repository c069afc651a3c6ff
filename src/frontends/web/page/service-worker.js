// Keeps the page's files, so that the page opens without the network after
// its first visit: each file from the server while it answers, else as the
// server last gave it.
'use strict';

const cacheName = 'kaldren';
const pageFiles = ['./', 'page.js', 'picture_fit.js', 'page.css', 'kaldren.js', 'kaldren.wasm',
                   'kaldren-data.js', 'manifest.webmanifest', 'icons/32x32.png',
                   'icons/64x64.png', 'icons/128x128.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(pageFiles))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The same file whatever the address asks of it (?keys=).
function fileOf(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

async function fromServerOrKept(request) {
  const cache = await caches.open(cacheName);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(fileOf(request), response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(fileOf(request));
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromServerOrKept(request));
});
