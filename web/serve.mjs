#!/usr/bin/env node
// Serves the browser edition's files to this computer only (127.0.0.1), for a person to try the page and
// for the browser tests. No dependencies: node's own http server.
//   node web/serve.mjs DIR [PORT] [PREFIX=DIR ...]
// DIR is served at /; PORT defaults to 8080 (0 picks a free one); each PREFIX=DIR serves another folder
// under that path (the tests: /__test__/=build-web/test). The first line printed is the address.
// Imported, it offers startServer({ root, port, mounts }) -> Promise<{ server, url }>.

import { createServer } from "node:http";
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { pipeline } from "node:stream/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";

const types = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".webmanifest": "application/manifest+json; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
    ".syx": "application/octet-stream",
};

/** The file a URL path names inside root, or null for one that would leave it. */
function fileIn(root, urlPath) {
    let decoded;
    try {
        decoded = decodeURIComponent(urlPath);
    } catch {
        return null;
    }
    if (decoded.includes("\0")) return null;
    const file = path.resolve(root, "." + path.posix.normalize("/" + decoded));
    return file === root || file.startsWith(root + path.sep) ? file : null;
}

async function respond(request, response, root, mounts) {
    if (request.method !== "GET" && request.method !== "HEAD") {
        response.writeHead(405, { Allow: "GET, HEAD" }).end();
        return;
    }
    let urlPath = new URL(request.url, "http://localhost").pathname;
    let base = root;
    for (const [prefix, dir] of mounts) {
        if (urlPath.startsWith(prefix)) {
            base = dir;
            urlPath = "/" + urlPath.slice(prefix.length);
            break;
        }
    }

    let file = fileIn(base, urlPath);
    let info = file && await stat(file).catch(() => null);
    if (info?.isDirectory()) {
        file = path.join(file, "index.html");
        info = await stat(file).catch(() => null);
    }
    if (!info?.isFile()) {
        response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" }).end("not found\n");
        return;
    }

    const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`;
    const headers = {
        "Content-Type": types[path.extname(file).toLowerCase()] ?? "application/octet-stream",
        // Always asked again, answered with 304 while unchanged: a rebuilt site shows on the next load, and
        // the service worker keeps the copy for offline use.
        "Cache-Control": "no-cache",
        ETag: etag,
        "X-Content-Type-Options": "nosniff",
    };
    if (request.headers["if-none-match"] === etag) {
        response.writeHead(304, headers).end();
        return;
    }
    headers["Content-Length"] = info.size;
    response.writeHead(200, headers);
    if (request.method === "HEAD") {
        response.end();
        return;
    }
    // pipeline closes the file however the response ends, a browser that goes away mid-file included.
    await pipeline(createReadStream(file), response).catch(() => {});
}

export function startServer({ root, port = 8080, mounts = {} }) {
    const rootDir = path.resolve(root);
    // Longest prefix first, so that a deeper mount wins over a shallower one.
    const mountList = Object.entries(mounts)
        .map(([prefix, dir]) => [prefix.endsWith("/") ? prefix : prefix + "/", path.resolve(dir)])
        .sort((a, b) => b[0].length - a[0].length);

    const server = createServer((request, response) => {
        respond(request, response, rootDir, mountList).catch((error) => {
            if (!response.headersSent) response.writeHead(500, { "Content-Type": "text/plain; charset=utf-8" });
            response.end(`error: ${error.message}\n`);
        });
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => {
            server.off("error", reject);
            resolve({ server, url: `http://localhost:${server.address().port}/` });
        });
    });
}

function usage(message) {
    console.error(`web/serve.mjs: ${message}\nusage: node web/serve.mjs DIR [PORT] [PREFIX=DIR ...]`);
    process.exit(2);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
    const [root, portText, ...mountArgs] = process.argv.slice(2);
    if (root === "-h" || root === "--help") {
        console.log("usage: node web/serve.mjs DIR [PORT] [PREFIX=DIR ...]");
        process.exit(0);
    }
    if (!root) usage("needs the folder to serve");
    const port = portText === undefined ? 8080 : Number(portText);
    if (!Number.isInteger(port) || port < 0 || port > 65535) usage(`PORT must be a number from 0 to 65535, not "${portText}"`);
    const mounts = {};
    for (const argument of mountArgs) {
        const [prefix, dir] = argument.split("=");
        if (!prefix?.startsWith("/") || !dir) usage(`a mount is /PREFIX/=DIR, not "${argument}"`);
        mounts[prefix] = dir;
    }
    const info = await stat(root).catch(() => null);
    if (!info?.isDirectory()) usage(`no folder "${root}"`);
    try {
        const { url } = await startServer({ root, port, mounts });
        console.log(`serving ${path.resolve(root)} at ${url}`);
    } catch (error) {
        console.error(`web/serve.mjs: cannot listen on 127.0.0.1:${port}: ${error.message}`);
        process.exit(1);
    }
}
