// Keeps the site on the device so that the updater opens without a network, and installs as an app.
// Cache first: the files of one version never change, and a page that runs an update must never wait on
// the network. scripts/build-web writes the site's version and its list of files below; a new version gets
// a cache of its own, and the old ones go once it takes over.

const version = "__SITE_VERSION__";
const files = [/* __SITE_FILES__ */];
const cacheName = `orlix-updater-${version}`;

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(cacheName);
        await cache.addAll(["./", ...files]);
        // The page loads everything it needs at start, so the new files can serve the next load at once.
        await self.skipWaiting();
    })());
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys())
            if (name.startsWith("orlix-updater-") && name !== cacheName) await caches.delete(name);
        await self.clients.claim();
    })());
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith((async () => {
        const cache = await caches.open(cacheName);
        const cached = await cache.match(request, { ignoreSearch: request.mode === "navigate" });
        return cached ?? fetch(request);
    })());
});
