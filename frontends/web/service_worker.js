// The page's service worker: after the first visit the page plays without a
// network. Each of the page's own files is fetched from the network while
// there is one (so a new build is seen at once, and a server's no-cache
// stays true) and kept; without a network the kept copy answers. The
// query string does not matter: ?speed=max is the same page.

const kCache = 'quorl-page';
const kFiles = ['./', 'index.html', 'quorl.js', 'quorl.wasm', 'BIOSTEXT.DAT', 'manifest.webmanifest',
                'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(new URL(request.url).pathname, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(new URL(request.url).pathname, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
