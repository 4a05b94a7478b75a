// The browser rows: Debian's Chromium, headless, drives the built page (build-web/site) against the Web MIDI
// stand-in, several rows at a time in contexts of their own. One line per row with its time and result, then
// a summary; the exit status is 1 when any row failed.
//   node web/tests/run.mjs [--jobs N] [--only TEXT]... [--site DIR]
// --jobs: rows at a time (default 10); most rows are a whole update of about 45 s that mostly waits, so
// even two busy cores carry ten (the pauses at the pedal are bounds the page keeps however late it runs).
// --only: just the rows whose name contains TEXT (repeatable).
// --site: the site to test instead of build-web/site (a changed copy, to see that a row catches a fault).
import { existsSync, mkdirSync } from "node:fs";
import { chromium } from "playwright-core";
import { root } from "./firmware.mjs";
import { statistics } from "./pedal-checks.mjs";
import { accessibilityRow, layoutRow, offlineRow, siteDir, siteWeightRow, testDir, timeToUsableRow }
    from "./page-rows.mjs";
import { platformRows, runPlatformRow } from "./platform-rows.mjs";
import { runReloadRow } from "./reload-row.mjs";
import { startServer } from "./server.mjs";
import { runUpdateRow } from "./update-row.mjs";
import { updateRows } from "./update-rows.mjs";

const chromiumPath = "/usr/bin/chromium";
const screenshotDir = `${root}build-web/screenshots`;
/** Longer than any row of a correct page takes on a loaded machine: a row past it has hung. */
const rowTimeoutMs = 300000;

function parseArguments(args) {
    const options = { jobs: 10, only: [], site: siteDir };
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === "--jobs" && /^[1-9]\d*$/.test(args[i + 1] ?? ""))
            options.jobs = Number(args[++i]);
        else if (args[i] === "--only" && args[i + 1])
            options.only.push(args[++i]);
        else if (args[i] === "--site" && args[i + 1])
            options.site = args[++i];
        else {
            console.error(`web/tests/run.mjs: takes --jobs N, --only TEXT and --site DIR, not "${args[i]}"`);
            process.exit(2);
        }
    }
    return options;
}

/** Every row, in the order they start: the one that measures the page's start first and alone, before
    the machine is busy; then the longest updates, so that the quick rows fill the pool at its end. */
function allRows() {
    const updates = updateRows.map((row) => ({ name: row.name, kind: gapKind(row), long: row.long,
                                               run: (env) => runUpdateRow(row, env) }));
    return [
        { name: "time to usable", kind: "page", alone: true, run: timeToUsableRow },
        ...updates.filter((row) => row.long),
        ...updates.filter((row) => !row.long),
        { name: "reload during the stream", kind: "update", run: runReloadRow },
        ...platformRows.map((row) => ({ name: row.name, kind: "platform", run: (env) => runPlatformRow(row, env) })),
        { name: "site weight", kind: "page", run: siteWeightRow },
        { name: "accessibility (idle, help, found)", kind: "page", run: accessibilityRow },
        { name: "phone width and 200 % zoom", kind: "page", run: layoutRow },
        { name: "offline after the first visit", kind: "page", run: offlineRow },
    ];
}

/** Rows whose gaps are reported together: the late browser's and the hidden tab's apart from the rest. */
function gapKind(row) {
    if (row.standIn?.flushMs)
        return "late browser";
    if (row.backgroundTab)
        return "hidden tab";
    return "update";
}

function withTimeout(promise, ms) {
    let timer;
    return Promise.race([
        promise.finally(() => clearTimeout(timer)),
        new Promise((_, reject) => {
            timer = setTimeout(() => reject(new Error(`did not end within ${ms / 1000} s`)), ms);
        }),
    ]);
}

async function runRow(row, env) {
    const started = performance.now();
    let result;
    try {
        result = await withTimeout(Promise.resolve().then(() => row.run(env)), rowTimeoutMs);
    } catch (error) {
        result = { failures: [`${error.message.split("\n").slice(0, 3).join(" ")}`], notes: [] };
    }
    const seconds = (performance.now() - started) / 1000;
    const passed = result.failures.length === 0;
    const lines = [`${passed ? "PASS" : "FAIL"} ${seconds.toFixed(1).padStart(6)} s  ${row.name}`,
                   ...result.notes.map((note) => `         ${note}`),
                   ...result.failures.map((failure) => `    !!   ${failure}`)];
    console.log(lines.join("\n"));
    return { row, passed, seconds, result };
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    if (!existsSync(`${options.site}/index.html`) || !existsSync(`${testDir}/pedal-core.js`)) {
        console.error("web/tests/run.mjs: build-web/site or build-web/test is missing: run scripts/build-web first");
        process.exit(2);
    }
    // Another site's pictures must not take the place of this build's.
    const shots = options.site === siteDir ? screenshotDir : `${options.site.replace(/\/+$/, "")}-screenshots`;
    mkdirSync(shots, { recursive: true });
    const rows = allRows().filter((row) => options.only.length === 0 ||
                                           options.only.some((text) => row.name.includes(text)));

    const started = performance.now();
    const server = await startServer({ siteDir: options.site, testDir });
    const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
    const env = {
        browser,
        siteDir: options.site,
        url: server.url,
        screenshot: (page, name) => page.screenshot({ path: `${shots}/${name}.png`, fullPage: true }),
    };
    console.log(`${rows.length} rows, ${options.jobs} at a time, Chromium ${browser.version()}, site at ${server.url}`);

    const outcomes = [];
    try {
        // A row that measures runs alone; the rest share the pool.
        for (const row of rows.filter((r) => r.alone))
            outcomes.push(await runRow(row, env));
        const waiting = rows.filter((r) => !r.alone);
        await Promise.all(Array.from({ length: Math.min(options.jobs, waiting.length) }, async () => {
            while (waiting.length > 0)
                outcomes.push(await runRow(waiting.shift(), env));
        }));
    } finally {
        await browser.close();
        await server.close();
    }

    summarise(outcomes, (performance.now() - started) / 1000);
    process.exit(outcomes.every((o) => o.passed) ? 0 : 1);
}

function summarise(outcomes, seconds) {
    const failed = outcomes.filter((o) => !o.passed);
    console.log("");
    const byKind = {};
    for (const { row, result } of outcomes)
        if (result.gaps?.between.length > 0)
            (byKind[row.kind] ??= []).push(...result.gaps.between);
    for (const [kind, gaps] of Object.entries(byKind)) {
        const s = statistics(gaps);
        console.log(`gaps between packages at the pedal, ${kind} rows: min ${s.min.toFixed(1)} ms, ` +
                    `median ${s.median.toFixed(1)} ms, max ${s.max.toFixed(1)} ms over ${s.count}`);
    }
    console.log(`${outcomes.length} rows: ${outcomes.length - failed.length} passed, ${failed.length} failed, ` +
                `in ${seconds.toFixed(1)} s`);
    for (const { row } of failed)
        console.log(`FAILED: ${row.name}`);
}

await main();
