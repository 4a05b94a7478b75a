// Runs inside the test machine of scripts/test-real-stack (started by guest-run): the browser edition in
// Debian's Chromium, headless, over the real Web MIDI of the machine's ALSA sequencer, updating the USB-MIDI
// pedal. A person's steps: open the page, press Connect (MIDI with SysEx granted), wait for the pedal on the
// device line, press update, wait for the verdict. Leaves in OUT what the judge reads:
//   page.json   the page's texts and state at the end, the times of each step
//   verdict.png the page at the end
// Its exit status is 0 when the page said "Firmware upgrade successfull", 1 when it said the update failed,
// 3 when it was allowed to find no pedal and did not, and 2 when the page never got that far. Not for running
// by hand.
//   node web-row.mjs OUT SITE SERVE PLAYWRIGHT [--wait-for-plug] [--may-find-nothing]
// With --wait-for-plug the page is opened and connected before the pedal is on the bus: OUT/page-waiting
// tells guest-run to plug it in, and the page must find it through statechange. With --may-find-nothing a
// page that says "Not found" and stays so for 20 s ends the row (status 3); page.json then says how many
// messages longer than a request the page sent, and to which port: none may have gone anywhere.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [out, site, serve, playwrightPath, ...options] = process.argv.slice(2);
const waitForPlug = options.includes('--wait-for-plug');
const mayFindNothing = options.includes('--may-find-nothing');
/** How long a page that found nothing is watched before the row ends. */
const nothingFoundWatchMs = 20000;
const { chromium } = createRequire(import.meta.url)(playwrightPath);
const port = 8391;
// 127.0.0.1, a secure context like localhost, without a name to resolve.
const origin = `http://127.0.0.1:${port}`;
const began = Date.now();
const times = {};
const mark = (what) => { times[what] = Date.now() - began; };
let status = 2;
const result = { times };

/** The page found no pedal, which the row allows. */
class NothingFound extends Error {}

const server = spawn(process.execPath, [serve, site, String(port)], { stdio: ['ignore', 'ignore', 'inherit'] });
let browser;
try {
    // The server answers once it listens.
    for (let tries = 0; ; ++tries) {
        try { await fetch(origin + '/'); break; }
        catch (error) { if (tries > 300) throw error; await new Promise((r) => setTimeout(r, 100)); }
    }
    // The machine has no GPU, and Chromium's GPU process crashes here (SIGSEGV about a second after each
    // start, its watchdog off or on): the page is composited in software, in the browser itself, without
    // SwiftShader, and the browser is told to go on whatever its GPU process does. Chromium's own log goes
    // to the row's stderr.
    browser = await chromium.launch({
        executablePath: '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-gpu-compositing', '--disable-gpu-process-crash-limit',
               '--enable-logging=stderr'],
        ignoreDefaultArgs: ['--enable-unsafe-swiftshader'],
        logger: {
            isEnabled: (name) => name === 'browser',
            log: (name, severity, message) => console.error(`${name}: ${message}`),
        },
    });
    mark('browser');
    // Should the browser or the page end on its own, the times say when, beside the pedal's restart.
    browser.on('disconnected', () => mark('browser ended'));
    const context = await browser.newContext({ viewport: { width: 1024, height: 700 } });
    // What an owner grants when the browser asks: MIDI, with SysEx.
    await context.grantPermissions(['midi', 'midi-sysex'], { origin });
    const page = await context.newPage();
    page.on('console', (message) => console.log(`page: ${message.text()}`));
    page.on('pageerror', (error) => console.log(`page error: ${error}`));
    page.on('crash', () => mark('page crashed'));
    page.on('close', () => mark('page closed'));
    // What the browser tells the page, for a row that goes wrong: each statechange of every MIDI access the
    // page is given, and the first bytes of each send with its port, on the page's console (the row's
    // stdout), stamped with the page's clock.
    await page.addInitScript(() => {
        const original = navigator.requestMIDIAccess?.bind(navigator);
        if (!original) return;
        const at = () => performance.now().toFixed(0);
        const describe = (port) => `${port.type} "${port.name}" ${port.id.slice(0, 8)} ${port.state}/${port.connection}`;
        navigator.requestMIDIAccess = async (options) => {
            const access = await original(options);
            const ports = [...access.inputs.values(), ...access.outputs.values()];
            console.log(`midi ${at()}: access with ${ports.length} ports: ${ports.map(describe).join('; ')}`);
            access.addEventListener('statechange', (change) => console.log(`midi ${at()}: statechange ${describe(change.port)}`));
            access.outputs.forEach((port) => wrapSend(port));
            access.addEventListener('statechange', (change) => { if (change.port.type === 'output') wrapSend(change.port); });
            return access;
        };
        // What reaches the page's own listeners (a listener of ours would open the port and change the row).
        const loggers = new WeakMap();
        const listen = MIDIInput.prototype.addEventListener;
        MIDIInput.prototype.addEventListener = function (type, listener, ...rest) {
            if (type !== 'midimessage') return listen.call(this, type, listener, ...rest);
            const port = this;
            const logged = (message) => {
                if (message.data.length < 40)
                    console.log(`midi ${at()}: received ${[...message.data].map((b) => b.toString(16)).join(' ')} on ${describe(port)}`);
                return listener.call(port, message);
            };
            loggers.set(listener, logged);
            return listen.call(this, type, logged, ...rest);
        };
        const unlisten = MIDIInput.prototype.removeEventListener;
        MIDIInput.prototype.removeEventListener = function (type, listener, ...rest) {
            return unlisten.call(this, type, (type === 'midimessage' && loggers.get(listener)) || listener, ...rest);
        };
        const wrapped = new WeakSet();
        let sends = 0;
        // Every message longer than a request (a package), counted by the port it went to.
        window.orlixRowLongSends = {};
        function wrapSend(port) {
            if (wrapped.has(port)) return;
            wrapped.add(port);
            const send = port.send.bind(port);
            port.send = (data, stamp) => {
                if (data.length >= 40) {
                    const key = `${port.name} ${port.id.slice(0, 8)}`;
                    window.orlixRowLongSends[key] = (window.orlixRowLongSends[key] ?? 0) + 1;
                }
                if (++sends <= 4 || data.length < 40)
                    console.log(`midi ${at()}: send ${data.length} bytes ${[...data.slice(0, 6)].map((b) => b.toString(16)).join(' ')} to ${describe(port)}`);
                return send(data, stamp);
            };
        }
    });
    await page.goto(origin + '/');
    await page.evaluate(() => window.orlixUpdater.ready);
    mark('usable');
    await page.click('#connect');
    if (waitForPlug) {
        await page.waitForFunction(() => ['idle', 'failure'].includes(document.body.dataset.state) &&
                                         document.querySelector('#device').textContent.includes('Not found'),
                                   null, { timeout: 120000 });
        mark('not-found');
        writeFileSync(join(out, 'page-waiting'), '');
    }
    const found = () => document.body.dataset.state === 'found';
    const nothingFound = () => ['idle', 'failure'].includes(document.body.dataset.state) &&
                               document.querySelector('#device').textContent.includes('Not found');
    if (mayFindNothing) {
        // Found, or "Not found" for the whole watch.
        await page.waitForFunction(() => ['found', 'idle', 'failure'].includes(document.body.dataset.state), null,
                                   { timeout: 120000 });
        const until = Date.now() + nothingFoundWatchMs;
        while (!(await page.evaluate(found)) && Date.now() < until) {
            if (!(await page.evaluate(nothingFound))) await page.waitForFunction(nothingFound, null, { timeout: 120000 });
            await new Promise((r) => setTimeout(r, 200));
        }
    }
    if (mayFindNothing && !(await page.evaluate(found))) {
        mark('nothing found');
        status = 3;
        throw new NothingFound();
    }
    await page.waitForFunction(found, null, { timeout: 120000 });
    mark('found');
    result.device = await page.textContent('#device');
    await page.click('#update');
    mark('update');
    await page.waitForFunction(() => ['success', 'failure'].includes(document.body.dataset.state), null,
                               { timeout: 150000 });
    mark('verdict');
    result.state = await page.evaluate(() => document.body.dataset.state);
    for (const id of ['device', 'status', 'cause', 'problem']) {
        result[id] = (await page.textContent('#' + id).catch(() => null))?.trim() ?? null;
    }
    status = result.state === 'success' ? 0 : 1;
    await page.screenshot({ path: join(out, 'verdict.png'), fullPage: true });
} catch (error) {
    if (!(error instanceof NothingFound)) {
        result.error = String(error?.stack ?? error);
        console.error(result.error);
    }
    // What the page showed and which ports the browser offered when it went wrong.
    const page = browser?.contexts()[0]?.pages()[0];
    if (page) {
        result.shown = await page.evaluate(() => ({
            state: document.body.dataset.state,
            texts: ['device', 'status', 'cause', 'problem'].map((id) => document.getElementById(id)?.textContent),
        })).catch((e) => String(e));
        result.ports = await page.evaluate(async () => {
            const access = await navigator.requestMIDIAccess({ sysex: true });
            const list = (map) => [...map.values()].map((p) => `${p.id} "${p.name}" ${p.state}/${p.connection}`);
            return { inputs: list(access.inputs), outputs: list(access.outputs) };
        }).catch((e) => String(e));
    }
} finally {
    const page = browser?.contexts()[0]?.pages()[0];
    result.longSends = await page?.evaluate(() => window.orlixRowLongSends).catch((e) => String(e)) ?? null;
    if (status === 3 && page) {
        for (const id of ['device', 'status', 'cause', 'problem']) {
            result[id] = (await page.textContent('#' + id).catch(() => null))?.trim() ?? null;
        }
        result.state = await page.evaluate(() => document.body.dataset.state).catch(() => null);
    }
    writeFileSync(join(out, 'page.json'), JSON.stringify(result, null, 2) + '\n');
    await browser?.close().catch(() => {});
    server.kill();
}
process.exit(status);
