// One row of an update: the page opened against the stand-in's pedal, Connect, "update", and whatever the
// row does in the middle; then everything held against the truth: what the pedal received byte for byte and
// when, what the page says, and whether its verdict matches the revision the pedal really runs.
import { image, isPackage, newRevision } from "./firmware.mjs";
import { compareMessages, expectedMessages, handOverFaults, packageGaps, pacingFaults, statistics }
    from "./pedal-checks.mjs";
import { axeViolations, openUpdater, press, readPage, standInRecord, updateEverEnabled, verdictText, waitForState,
         watchUpdateButton, wide } from "./updater-page.mjs";

const notFoundText = "Device: Not found";

/** A whole manual update takes about 45 s, one that gives up on the restart about 65 s: a correct page ends
    well inside this on a loaded machine, a hung one never does. */
const verdictTimeoutMs = 180000;
const foundTimeoutMs = 60000;

/** Runs one update row; returns { failures, notes, gaps }. */
export async function runUpdateRow(row, env) {
    const failures = [];
    const notes = [];
    const fail = (text) => failures.push(text);
    const { context, page, consoleErrors } = await openUpdater(env.browser, env.url, {
        standIn: { scenario: row.scenario, ...row.standIn },
        viewport: row.viewport ?? wide,
        backgroundTab: row.backgroundTab,
        axe: Boolean(row.axeAt),
    });
    const shot = (what) => row.screenshots?.[what] && env.screenshot(page, row.screenshots[what]);
    const axeAt = async (state) => {
        if (!row.axeAt?.includes(state))
            return;
        const violations = await axeViolations(page);
        notes.push(`axe at ${state}: ${violations.length} violations`);
        violations.forEach((v) => fail(`axe at ${state}: ${v}`));
    };

    try {
        const keyboard = row.how === "keyboard";
        await watchUpdateButton(page);
        const idle = await readPage(page);
        if (idle.updateEnabled)
            fail("update is enabled before any pedal was found");
        if (idle.device !== notFoundText)
            fail(`before Connect the device line says "${idle.device}", not "${notFoundText}"`);
        if (idle.title !== "Firmware Updater")
            fail(`the title reads "${idle.title}", not "Firmware Updater"`);
        if (!/\b1\.1\.00\b/.test(idle.firmware) || !/\b675\b/.test(idle.firmware))
            fail(`the firmware line reads "${idle.firmware}", without version 1.1.00 and revision 675`);

        await press(page, "connect", { keyboard, key: "Enter" });
        if (row.afterConnect === "not found first")
            await notFoundFirst(page, fail, notes);
        if (row.expect.found === false) {
            await notFoundEnds(row, page, { fail, notes, consoleErrors });
            return { failures, notes };
        }

        const found = await waitForFound(page, row, fail);
        if (!found)
            return { failures, notes };
        await shot("found");
        await axeAt("found");

        await row.beforeUpdate?.(page);
        await press(page, "update", { keyboard, key: "Space" });
        await waitForState(page, ["updating"], 10000);
        await row.during?.(page, { notes, fail });
        if (row.screenshots?.updating) {
            await page.waitForFunction(() => document.getElementById("progress").value > 0.2, null,
                                       { timeout: verdictTimeoutMs, polling: 250 });
            await shot("updating");
        }

        const end = await waitForVerdict(page, verdictTimeoutMs);
        const record = await standInRecord(page);
        await shot("verdict");
        await axeAt("verdict");
        const gaps = checkVerdict(row, end, record, fail, notes);
        checkTraffic(row, record, fail, notes);
        if (consoleErrors.length > 0)
            notes.push(`page console errors: ${consoleErrors.join(" | ")}`);
        return { failures, notes, gaps };
    } finally {
        await context.close();
    }
}

/** A pedal plugged in after Connect: first the search finds nothing and says so, with no update offered. */
async function notFoundFirst(page, fail, notes) {
    const cause = "update failed: no pedal found (0 MIDI port pairs of equal name tried)";
    try {
        await page.waitForFunction((wanted) => document.getElementById("cause").textContent.trim() === wanted,
                                   cause, { timeout: foundTimeoutMs, polling: 50 });
        const shown = await readPage(page);
        if (shown.updateEnabled)
            fail("update is enabled before the pedal was plugged in");
        notes.push(`before the pedal was plugged in: "${shown.device}", "${shown.cause}"`);
    } catch {
        const shown = await readPage(page);
        fail(`before the pedal was plugged in the cause line says "${shown.cause}", not "${cause}"`);
    }
}

/** The page's texts at its verdict; a hung update is described by how far it got. */
export async function waitForVerdict(page, timeoutMs) {
    try {
        return await waitForState(page, ["success", "failure"], timeoutMs);
    } catch {
        const shown = await readPage(page);
        const messages = await page.evaluate(() => window.__midiStandIn.pedalMessages());
        throw new Error(`no verdict within ${timeoutMs / 1000} s: state "${shown.state}", "${shown.status}", ` +
                        `the pedal had received ${messages} messages`);
    }
}

async function waitForFound(page, row, fail) {
    const timeoutMs = (row.foundWithinMs ?? 0) + foundTimeoutMs;
    try {
        await page.waitForFunction(() => document.body.dataset.state === "found" &&
                                         !document.getElementById("update").disabled, null,
                                   { timeout: timeoutMs, polling: 100 });
    } catch {
        const shown = await readPage(page);
        fail(`the pedal was never found: state ${shown.state}, "${shown.device}", "${shown.status}", ` +
             `cause "${shown.cause}", problem "${shown.problem}"`);
        return null;
    }
    const shown = await readPage(page);
    const name = row.standIn?.pedalName ?? "Orlix Pedal MIDI 1";
    if (shown.device !== `Device: ${name}`)
        fail(`found: the device line says "${shown.device}", not "Device: ${name}"`);
    if (shown.updateCaption !== "update")
        fail(`the update button says "${shown.updateCaption}", not "update"`);
    return shown;
}

/** A search that finds nothing: the cause on the page, update never offered, only identify requests out. */
async function notFoundEnds(row, page, { fail, notes, consoleErrors }) {
    const cause = `update failed: ${row.expect.cause}`;
    await page.waitForFunction((wanted) => document.getElementById("cause").textContent.trim() === wanted, cause,
                               { timeout: foundTimeoutMs, polling: 100 })
        .catch(() => {});
    // A little longer, so that an update button enabled late, or a stray message, is seen too.
    await page.waitForTimeout(1000);
    const shown = await readPage(page);
    const record = await standInRecord(page);
    if (shown.cause !== cause)
        fail(`the cause line says "${shown.cause}", not "${cause}"`);
    if (shown.device !== notFoundText)
        fail(`the device line says "${shown.device}", not "${notFoundText}"`);
    if (await updateEverEnabled(page))
        fail("update was enabled although no pedal answered");
    if (["found", "updating", "success"].includes(shown.state))
        fail(`the page's state is "${shown.state}"`);
    if (!shown.nextStep)
        fail("no next step is shown under the cause");
    const difference = compareMessages(record.pedal.received.map((m) => m.bytes),
                                       expectedMessages({ identifiesBefore: row.expect.pedal.before, packages: 0 }));
    if (difference)
        fail(`the pedal received other than expected: ${difference}`);
    if (record.pedal.runningRevision !== row.expect.truth)
        fail(`the pedal runs ${record.pedal.runningRevision}, expected ${row.expect.truth}`);
    checkAccessRequest(record, fail);
    notes.push(`cause: ${shown.cause}`);
    if (consoleErrors.length > 0)
        notes.push(`page console errors: ${consoleErrors.join(" | ")}`);
}

/** The verdict against the truth: the texts, and success exactly when the pedal runs the new revision. */
function checkVerdict(row, shown, record, fail, notes) {
    const truth = record.pedal.runningRevision;
    const said = shown.state;
    notes.push(`verdict ${said}, pedal runs ${truth}${shown.cause ? `, ${shown.cause}` : ""}`);

    if (said === "success" && truth !== newRevision)
        fail(`the page says success but the pedal runs ${truth}`);
    const expected = row.expect.verdict;
    if (expected !== "either" && said !== expected)
        fail(`the verdict is ${said}, expected ${expected}`);
    if (shown.status !== verdictText[said])
        fail(`the status line says "${shown.status}", not "${verdictText[said]}"`);
    if (truth !== row.expect.truth)
        fail(`the pedal runs revision ${truth}, expected ${row.expect.truth} for this scenario`);

    if (said === "success") {
        if (shown.cause.startsWith("update failed"))
            fail(`a success with a cause: "${shown.cause}"`);
        if (shown.progress !== 1)
            fail(`the progress bar stands at ${shown.progress} after a success`);
    } else {
        const causes = [row.expect.cause, ...(row.expect.otherCauses ?? [])].filter(Boolean)
            .map((cause) => `update failed: ${cause}`);
        if (!causes.includes(shown.cause))
            fail(`the cause line says "${shown.cause}", expected "${causes.join('" or "')}"`);
        if (!shown.nextStep)
            fail("no next step is shown under the cause");
    }
    return packageGaps(record.pedal.received);
}

/** What went over MIDI: the pedal's messages byte for byte, the pauses between packages, nothing of the
    firmware to any other device, no send refused by the browser. */
function checkTraffic(row, record, fail, notes) {
    const received = record.pedal.received;
    const expectPedal = row.expect.pedal;
    // "prefix": however much of the image arrived before the pedal left, as long as it is not all of it.
    let packages = expectPedal.packages ?? image.length;
    if (packages === "prefix") {
        packages = received.filter((m) => isPackage(m.bytes)).length;
        notes.push(`the pedal got the first ${packages} of the image's ${image.length} messages`);
        if (packages >= image.length)
            fail("the pedal got the whole image although it left in the middle");
    }
    const difference = compareMessages(received.map((m) => m.bytes), expectedMessages({
        identifiesBefore: expectPedal.before,
        packages,
        identifiesAfter: expectPedal.after ?? 0,
        revisionRequests: expectPedal.revision ?? 0,
    }));
    if (difference)
        fail(`the pedal received other than expected: ${difference}`);

    if (row.lostPackages) {
        notes.push(`the pedal lost ${record.pedal.lostPackages} packages`);
        if (record.pedal.lostPackages === 0)
            fail("the pedal lost no package: this row tests nothing");
    } else if (record.pedal.lostPackages > 0) {
        fail(`the pedal lost ${record.pedal.lostPackages} packages that came inside its write time`);
    }

    // The rows that exercise the stand-in's odd modes prove that the mode was in effect.
    const flushMs = row.standIn?.flushMs;
    if (flushMs && received.some((m) => isPackage(m.bytes) && m.at % flushMs !== 0))
        fail(`packages arrived off the ${flushMs} ms flushes: the late browser was not in effect`);
    if (row.standIn?.shiftedOutputNames && !Object.values(record.devices).some((got) => got.length > 0))
        fail("no other device got the identify request sent to its output named as the pedal: the names were not shifted");

    const gaps = packageGaps(received);
    pacingFaults(gaps, { slackMs: row.standIn?.flushMs ?? 0 }).forEach((fault) => fail(`pacing: ${fault}`));
    handOverFaults(record.sends).forEach((fault) => fail(`hand-over: ${fault}`));
    const between = statistics(gaps.between);
    if (between)
        notes.push(`gaps min ${between.min.toFixed(1)} median ${between.median.toFixed(1)} ms over ${between.count}` +
                   (gaps.afterStart !== undefined ? `, after the StartPackage ${(gaps.afterStart / 1000).toFixed(2)} s` : ""));

    for (const [device, got] of Object.entries(record.devices)) {
        const firmware = got.filter((m) => isPackage(m.bytes)).length;
        notes.push(`${device} got ${got.length} messages, ${firmware} of the firmware`);
        if (firmware > 0)
            fail(`${firmware} firmware messages reached ${device}, not the pedal`);
    }
    const late = record.sends.filter((send) => send.lateBy > 0 && isPackage(send.bytes));
    if (late.length > 0)
        notes.push(`${late.length} packages were handed over with their stamp already past, by up to ` +
                   `${Math.max(...late.map((send) => send.lateBy)).toFixed(1)} ms`);
    for (const stall of record.stalls)
        notes.push(`the page stalled ${stall.ms} ms at ${(stall.at / 1000).toFixed(3)} s`);
    const refused = record.sends.filter((send) => send.refused);
    if (refused.length > 0)
        fail(`${refused.length} sends refused by the browser, e.g. to ${refused[0].name}: ${refused[0].refused}`);
    if (record.undelivered.length > 0)
        notes.push(`${record.undelivered.length} messages were on their way when the pedal's ports vanished`);
    checkAccessRequest(record, fail);
}

function checkAccessRequest(record, fail) {
    const asked = record.accessRequests.map((request) => request.options);
    if (asked.length !== 1 || asked[0].sysex !== true)
        fail(`the page asked for MIDI access ${JSON.stringify(asked)}, not once with SysEx`);
}
