// The page itself, apart from any update: accessibility, layout on a phone and at 200 % zoom, time until it
// can be used, the site's weight, and working offline after the first visit.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { root } from "./firmware.mjs";
import { startServer } from "./server.mjs";
import { axeViolations, openUpdater, phone, readPage, waitForState, wide } from "./updater-page.mjs";
import { installStandIn } from "./stand-in.mjs";

export const siteDir = `${root}build-web/site`;
export const testDir = `${root}build-web/test`;

const usableWithinMs = 1000;
const siteBudgetBytes = 600 * 1024;

/** axe-core in the states a user sees before an update: idle, the help opened, the pedal found. The
    verdict states are checked by the update rows that end in them. */
export async function accessibilityRow(env) {
    const failures = [];
    const notes = [];
    const { context, page } = await openUpdater(env.browser, env.url, { axe: true });
    try {
        const check = async (state) => {
            const violations = await axeViolations(page);
            notes.push(`axe at ${state}: ${violations.length} violations`);
            violations.forEach((v) => failures.push(`axe at ${state}: ${v}`));
        };
        await check("idle");
        await page.click("#help summary");
        if (!(await page.evaluate(() => document.getElementById("help").open)))
            failures.push("the help did not open from its summary");
        await check("help opened");
        await page.click("#help summary");
        await page.click("#connect");
        await waitForState(page, ["found"], 60000);
        await check("found");
        return { failures, notes };
    } finally {
        await context.close();
    }
}

/** No horizontal scrolling and the update button within reach: on a 360 px phone, and at 200 % zoom of a
    1280x800 window (a 640x400 CSS viewport at device scale 2), with the help open too. */
export async function layoutRow(env) {
    const failures = [];
    const notes = [];
    const screens = [
        { name: "phone 360x740", viewport: phone, deviceScaleFactor: 1 },
        { name: "200 % zoom", viewport: { width: wide.width / 2, height: wide.height / 2 }, deviceScaleFactor: 2 },
    ];
    for (const screen of screens) {
        const { context, page } = await openUpdater(env.browser, env.url, screen);
        try {
            const overflow = () => page.evaluate(() => {
                const scroller = document.scrollingElement;
                return scroller.scrollWidth - scroller.clientWidth;
            });
            await page.click("#connect");
            await waitForState(page, ["found"], 60000);
            const idleOverflow = await overflow();
            // The update button must be reachable: scrolled to, visible, enabled and the one a click hits.
            await page.locator("#update").click({ trial: true, timeout: 5000 })
                .catch((error) => failures.push(`${screen.name}: update cannot be clicked: ${error.message.split("\n")[0]}`));
            const box = await page.locator("#update").boundingBox();
            if (!box || box.x < 0 || box.x + box.width > screen.viewport.width)
                failures.push(`${screen.name}: the update button lies outside the width (${JSON.stringify(box)})`);
            await page.click("#help summary");
            const helpOverflow = await overflow();
            notes.push(`${screen.name}: horizontal overflow ${idleOverflow} px, with the help open ${helpOverflow} px`);
            if (idleOverflow > 0)
                failures.push(`${screen.name}: the page scrolls sideways by ${idleOverflow} px`);
            if (helpOverflow > 0)
                failures.push(`${screen.name}: with the help open the page scrolls sideways by ${helpOverflow} px`);
        } finally {
            await context.close();
        }
    }
    return { failures, notes };
}

/** From the start of the navigation until window.orlixUpdater.ready resolves with Connect enabled, in fresh
    contexts (nothing cached). The first load of a browser just started pays for starting its renderer and
    its compilers, which a user's running browser has done long before: it is left out. Then three loads,
    the median held to the bound: one load on a busy machine can stall for reasons that are not the page's. */
export async function timeToUsableRow(env) {
    const failures = [];
    const times = [];
    for (let i = -1; i < 3; ++i) {
        const context = await env.browser.newContext({ viewport: wide });
        await installStandIn(context);
        // Takes the ready promise as the page hands it over, so the time is when it resolves, not when a
        // test gets round to asking.
        await context.addInitScript(() => {
            let kept;
            Object.defineProperty(window, "orlixUpdater", {
                configurable: true,
                get: () => kept,
                set: (value) => {
                    kept = value;
                    Promise.resolve(value?.ready).then(() => {
                        window.__usable = { at: performance.now(),
                                            connect: !document.getElementById("connect").disabled };
                    });
                },
            });
        });
        const page = await context.newPage();
        try {
            await page.goto(env.url);
            await page.waitForFunction(() => window.__usable, null, { timeout: 10000 });
            const usable = await page.evaluate(() => window.__usable);
            if (!usable.connect)
                failures.push(`load ${i + 1}: Connect is disabled when the page says it is ready`);
            if (i >= 0)
                times.push(usable.at);
        } finally {
            await context.close();
        }
    }
    const median = [...times].sort((a, b) => a - b)[1];
    if (median >= usableWithinMs)
        failures.push(`usable after ${median.toFixed(0)} ms (median), not under ${usableWithinMs} ms`);
    return { failures, notes: [`time to usable ${times.map((t) => t.toFixed(0)).join(", ")} ms (median ${median.toFixed(0)} ms)`],
             timeToUsable: median };
}

export function siteWeightRow(env) {
    const total = (dir) => readdirSync(dir, { withFileTypes: true }).reduce((sum, entry) => {
        const path = join(dir, entry.name);
        return sum + (entry.isDirectory() ? total(path) : statSync(path).size);
    }, 0);
    const bytes = total(env.siteDir);
    const failures = bytes < siteBudgetBytes ? [] : [`the site weighs ${bytes} bytes, not under ${siteBudgetBytes}`];
    return { failures, notes: [`site weight ${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB) of ${siteBudgetBytes}`],
             siteBytes: bytes };
}

/** A first visit installs the service worker; then, with the site's server gone and the browser offline, a
    reload still gives a working page. The manifest is linked and holds what installing needs. */
export async function offlineRow(env) {
    const failures = [];
    const notes = [];
    const fail = (text) => failures.push(text);
    // A server of its own, since this row stops it.
    const server = await startServer({ siteDir: env.siteDir, testDir });
    const context = await env.browser.newContext({ viewport: wide });
    await installStandIn(context);
    try {
        const page = await context.newPage();
        await page.goto(server.url);
        await page.evaluate(() => window.orlixUpdater.ready);

        const manifest = await page.evaluate(async () => {
            const link = document.querySelector('link[rel="manifest"]');
            if (!link)
                return { error: "no link rel=manifest" };
            const response = await fetch(link.href);
            const text = await response.text();
            try {
                const json = JSON.parse(text);
                const icons = await Promise.all((json.icons ?? []).map(async (icon) => ({
                    ...icon, status: (await fetch(new URL(icon.src, link.href))).status })));
                return { json, icons, type: response.headers.get("content-type") };
            } catch (error) {
                return { error: `does not parse: ${error.message}` };
            }
        });
        if (manifest.error) {
            fail(`manifest: ${manifest.error}`);
        } else {
            const { json } = manifest;
            notes.push(`manifest: "${json.name}", start_url "${json.start_url}", display "${json.display}", ` +
                       `${manifest.icons.length} icons`);
            if (json.name !== "Orlix Firmware Updater")
                fail(`manifest name "${json.name}"`);
            if (json.display !== "standalone")
                fail(`manifest display "${json.display}"`);
            if (json.start_url !== ".")
                fail(`manifest start_url "${json.start_url}"`);
            if (manifest.icons.length === 0)
                fail("the manifest names no icon");
            for (const icon of manifest.icons)
                if (icon.status !== 200)
                    fail(`manifest icon ${icon.src}: HTTP ${icon.status}`);
        }

        // The worker must have taken the page over before the network goes.
        await page.evaluate(() => navigator.serviceWorker.ready);
        if (!(await page.evaluate(() => Boolean(navigator.serviceWorker.controller)))) {
            await page.reload();
            await page.evaluate(() => window.orlixUpdater.ready);
        }
        if (!(await page.evaluate(() => Boolean(navigator.serviceWorker.controller))))
            fail("the service worker does not control the page after a reload");

        await server.close();
        await context.setOffline(true);
        await page.reload();
        await page.waitForFunction(() => window.orlixUpdater?.ready, null, { timeout: 10000 });
        await page.evaluate(() => window.orlixUpdater.ready);
        const shown = await readPage(page);
        notes.push(`offline: "${shown.title}", Connect ${shown.connectEnabled ? "enabled" : "disabled"}`);
        if (shown.title !== "Firmware Updater")
            fail(`offline the title reads "${shown.title}"`);
        if (!shown.connectEnabled)
            fail("offline Connect is disabled");
        const firmware = await page.textContent("#firmware");
        if (!/1\.1\.00/.test(firmware) || !/675/.test(firmware))
            fail(`offline the firmware line reads "${firmware}"`);
        return { failures, notes };
    } catch (error) {
        fail(`offline: ${error.message.split("\n")[0]}`);
        return { failures, notes };
    } finally {
        await context.close();
        await server.close();
    }
}
