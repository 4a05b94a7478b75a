// What the browser or the computer refuses before any pedal is reached: the page says what is wrong and what
// to do in #problem, never offers the update, and sends nothing to any port.
import { openUpdater, readPage, updateEverEnabled, watchUpdateButton } from "./updater-page.mjs";

export const platformRows = [
    {
        name: "permission denied",
        standIn: { access: "denied" },
        // How to allow MIDI with SysEx, and why SysEx.
        problem: [/SysEx|System Exclusive/i, /allow/i, /site settings|lock/i],
    },
    {
        // Granted without SysEx, refused with it: the page must ask with SysEx, and then say how to allow it.
        name: "SysEx refused",
        standIn: { access: "sysex-refused" },
        problem: [/SysEx|System Exclusive/i, /allow/i],
    },
    {
        name: "no Web MIDI",
        standIn: { webMidi: false },
        problem: [/Chrome/, /Edge/, /Opera/, /Firefox/, /Safari/],
        asksForAccess: false,
    },
    {
        name: "MIDI system failing to start",
        standIn: { access: "platform-failure" },
        problem: [/Platform dependent initialization failed/],
        cause: /^update failed: no MIDI system: Platform dependent initialization failed/,
    },
    {
        name: "port held by another program",
        standIn: { pedalPortsHeld: true },
        problem: [/Orlix Pedal MIDI 1/, /quit|close/i, /Connect/],
        cause: /^update failed: the pedal's MIDI port is in use by another program: close it and try again$/,
    },
];

export async function runPlatformRow(row, env) {
    const failures = [];
    const notes = [];
    const fail = (text) => failures.push(text);
    const { context, page, consoleErrors } = await openUpdater(env.browser, env.url, { standIn: row.standIn });
    try {
        await watchUpdateButton(page);
        const before = await readPage(page);
        if (before.connectEnabled)
            await page.click("#connect");
        else
            notes.push("Connect is disabled");
        await page.waitForFunction(() => document.getElementById("problem").textContent.trim() !== "", null,
                                   { timeout: 10000, polling: 100 }).catch(() => {});
        // Long enough for a search the page might start despite the problem to show itself.
        await page.waitForTimeout(1500);
        const shown = await readPage(page);
        const record = await page.evaluate(() => window.__midiStandIn.record());

        notes.push(`problem: ${shown.problem.replace(/\s+/g, " ")}`);
        if (!shown.problem)
            fail("#problem is empty");
        for (const pattern of row.problem)
            if (!pattern.test(shown.problem))
                fail(`#problem does not mention ${pattern}`);
        if (row.cause && !row.cause.test(shown.cause))
            fail(`the cause line says "${shown.cause}", expected ${row.cause}`);
        const role = await page.getAttribute("#problem", "role");
        if (role !== "alert")
            fail(`#problem has role "${role}", not "alert"`);
        if (await updateEverEnabled(page))
            fail("update was enabled");
        if (record.sends?.length > 0)
            fail(`${record.sends.length} messages were sent, e.g. to ${record.sends[0].name}`);
        if (row.asksForAccess !== false) {
            const asked = record.accessRequests.map((request) => request.options);
            if (asked.length === 0 || asked.some((options) => options.sysex !== true))
                fail(`the page asked for MIDI access ${JSON.stringify(asked)}, not with SysEx`);
        }
        if (consoleErrors.length > 0)
            notes.push(`page console errors: ${consoleErrors.join(" | ")}`);
        return { failures, notes };
    } finally {
        await context.close();
    }
}
