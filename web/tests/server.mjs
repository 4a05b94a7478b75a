// The tests' own static server: the built site at / and the test-only modules (the simulated pedal) at
// /__test__/, on one origin, so that the stand-in the page runs with can load the pedal beside the site.
// Loopback only. Files are read on each request, so a rebuild needs no restart.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
};

/** The file under root that urlPath names, or null when it climbs out of root. */
function fileUnder(root, urlPath) {
    const path = normalize(join(root, decodeURIComponent(urlPath)));
    return path === root || path.startsWith(root + sep) ? path : null;
}

/** Serves siteDir at / and testDir at /__test__/ on 127.0.0.1; port 0 picks a free one.
    Resolves with { url, close() }. */
export async function startServer({ siteDir, testDir, port = 0 }) {
    const server = createServer(async (request, response) => {
        const { pathname } = new URL(request.url, "http://127.0.0.1");
        const [root, rest] = pathname.startsWith("/__test__/")
            ? [testDir, pathname.slice("/__test__".length)]
            : [siteDir, pathname];
        let file = fileUnder(root, rest.endsWith("/") ? rest + "index.html" : rest);
        try {
            if (file && (await stat(file)).isDirectory())
                file = join(file, "index.html");
            const body = file && (await readFile(file));
            if (!body)
                throw new Error("outside the served folder");
            // No caching by the HTTP cache: each test context must see this build, and the service
            // worker's own cache is what the offline row tests.
            response.writeHead(200, {
                "Content-Type": types[extname(file)] ?? "application/octet-stream",
                "Cache-Control": "no-store",
            });
            response.end(request.method === "HEAD" ? undefined : body);
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found\n");
        }
    });
    await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", resolve);
    });
    const url = `http://127.0.0.1:${server.address().port}`;
    return {
        url,
        close: () =>
            new Promise((resolve) => {
                server.closeAllConnections();
                server.close(() => resolve());
            }),
    };
}
