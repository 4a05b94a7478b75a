// The update rows: every scenario of the pedal's table that a browser can meet, and what a browser adds
// (a pedal plugged in late, the cable pulled, the tab hidden, a late browser, shifted port names). Each row
// says how the update must end and exactly what the pedal must have received:
//   before  identify requests before the image (the search that found it; the page asks a pair that answered
//           once more, alone, before it takes it for the pedal, so a found pedal has had two),
//   packages  how much of the image, in order (all of it unless said),
//   after   identify requests after the image (one per reconnect attempt that reached its ports, and one more
//           for the attempt it answered),
//   revision  revision requests.
// long: the row waits out all eight reconnect attempts (about 65 s instead of 45 s), so it starts first.
import { newRevision, oldRevision } from "./firmware.mjs";
import { waitForVerdict } from "./update-row.mjs";
import { phone } from "./updater-page.mjs";

const causes = {
    noAnswer: "the pedal did not answer after its restart (8 attempts over 20 s)",
    noRevision: "the pedal did not report its firmware revision",
    left: "the pedal left during the transfer",
    runs: (revision) => `the pedal runs revision ${revision}, not ${newRevision}`,
    noPedal: (pairs) => `no pedal found (${pairs} MIDI port pairs of equal name tried)`,
};

/** Found at once, the image, found again at the first attempt, asked once for its revision. */
const plain = { before: 2, after: 2, revision: 1 };

const success = (pedal = plain) => ({ verdict: "success", truth: newRevision, pedal });
const failure = (cause, truth, pedal = plain) => ({ verdict: "failure", cause, truth, pedal });

export const updateRows = [
    {
        name: "healthy, by mouse",
        scenario: "healthy",
        expect: success(),
        screenshots: { found: "wide-found", updating: "wide-updating", verdict: "wide-success" },
        axeAt: ["found", "verdict"],
    },
    {
        name: "healthy, by keyboard alone (phone screen)",
        scenario: "healthy",
        how: "keyboard",
        viewport: phone,
        expect: success(),
        screenshots: { found: "phone-found", updating: "phone-updating", verdict: "phone-success" },
    },
    {
        name: "silent",
        scenario: "silent",
        expect: { found: false, cause: causes.noPedal(1), truth: oldRevision, pedal: { before: 1 } },
    },
    {
        name: "absent",
        scenario: "absent",
        expect: { found: false, cause: causes.noPedal(0), truth: oldRevision, pedal: { before: 0 } },
    },
    {
        // The pedal's ports never come back, so no attempt reaches them.
        name: "no-restart",
        scenario: "no-restart",
        long: true,
        expect: failure(causes.noAnswer, oldRevision, { before: 2, after: 0 }),
    },
    { name: "restart-at:3", scenario: "restart-at:3", expect: success({ before: 2, after: 4, revision: 1 }) },
    {
        // The pedal runs the new firmware but would answer only a ninth attempt: eight, then a failure.
        name: "restart-at:9",
        scenario: "restart-at:9",
        long: true,
        expect: failure(causes.noAnswer, newRevision, { before: 2, after: 8, revision: 0 }),
    },
    {
        name: "wrong-revision",
        scenario: "wrong-revision",
        expect: failure(causes.runs(676), 676),
        screenshots: { verdict: "wide-failure" },
        axeAt: ["verdict"],
    },
    { name: "mute-revision", scenario: "mute-revision", expect: failure(causes.noRevision, newRevision) },
    { name: "late-revision:150 (in time)", scenario: "late-revision:150", expect: success() },
    {
        name: "late-revision:400 (too late)",
        scenario: "late-revision:400",
        expect: failure(causes.noRevision, newRevision),
    },
    {
        name: "drop-package:5 (phone screen)",
        scenario: "drop-package:5",
        viewport: phone,
        expect: failure(causes.runs(oldRevision), oldRevision),
        screenshots: { verdict: "phone-failure" },
    },
    {
        // The StartPackage and 99 DataPackages count; then the ports are gone for good.
        name: "unplug-at:100",
        scenario: "unplug-at:100",
        expect: failure(causes.left, oldRevision, { before: 2, packages: 100, after: 0 }),
    },
    {
        // Two pairs end at the pedal's output and are asked in one round; the acknowledgement on its input
        // fits two pairs (its own output's and the twin's), so the pair to keep is asked once more, alone.
        // The same again after the restart.
        name: "twin-silent",
        scenario: "twin-silent",
        expect: success({ before: 3, after: 3, revision: 1 }),
    },
    {
        // Its chatter can land in the revision wait and be read as the reply: a failure then is allowed,
        // a success never unless it runs 675.
        name: "chatty",
        scenario: "chatty",
        expect: { ...success(), verdict: "either", otherCauses: [causes.noRevision, causes.runs(oldRevision)] },
    },
    { name: "short-revision", scenario: "short-revision", expect: failure(causes.noRevision, newRevision) },
    {
        // Its SvnReply reads as -1, the number for "no revision"; the pedal's truth is that number unsigned.
        name: "minus-one-revision",
        scenario: "minus-one-revision",
        expect: failure(causes.noRevision, 0xffffffff),
    },
    {
        // The pedal needs 60 ms after each package and the page leaves 50: every other one is lost.
        name: "write-ms:60 (slower than the pause)",
        scenario: "write-ms:60",
        expect: failure(causes.runs(oldRevision), oldRevision),
        lostPackages: true,
    },
    { name: "same-ids", scenario: "same-ids", expect: success() },
    {
        name: "plugged in late (plug-in-after:3000)",
        scenario: "plug-in-after:3000",
        foundWithinMs: 3000,
        expect: success(),
        afterConnect: "not found first",
    },
    {
        name: "unplugged mid-stream",
        scenario: "healthy",
        expect: failure(causes.left, oldRevision, { before: 2, packages: "prefix", after: 0 }),
        during: pullTheCable,
    },
    {
        name: "tab hidden during the stream",
        scenario: "healthy",
        backgroundTab: true,
        expect: success(),
        during: hideTheTab,
    },
    {
        // The page's thread stalls 200 ms, as on a busy machine, right as it hands the StartPackage over:
        // between reading the clock and calling send(). The StartPackage then leaves late, and the 20 s wait
        // must count from when it really left, not from the stamp it was given.
        name: "a stall as the StartPackage is handed over",
        scenario: "healthy",
        expect: success(),
        beforeUpdate: (page) => page.evaluate(() => window.__midiStandIn.stallNextPortRead(200)),
    },
    {
        // Every overdue message waits for the next flush, every 40 ms: a package can be held back up to
        // 40 ms, so gaps may shrink by that much, and no two may ever share a flush.
        name: "late browser (flush every 40 ms)",
        scenario: "healthy",
        standIn: { flushMs: 40 },
        expect: success(),
    },
    {
        // A busy card listed first shifts the outputs' names: two outputs are named as the pedal, the first
        // of them the card's. Asked first, the card's stays silent; the pedal's answers and, since its name
        // is shared, is asked once more alone. The same after the restart.
        name: "shifted port names (a busy card first)",
        scenario: "healthy",
        standIn: { devicesBefore: [{ name: "Busy Card MIDI 1", manufacturer: "Busy" }], shiftedOutputNames: true },
        expect: success({ before: 2, after: 2, revision: 1 }),
    },
];

/** The cable pulled 60 messages into the stream (the StartPackage's wait is over by then). */
async function pullTheCable(page, { notes }) {
    await page.waitForFunction(() => window.__midiStandIn.pedalMessages() >= 60, null,
                               { timeout: 60000, polling: 50 });
    await page.evaluate(() => window.__midiStandIn.unplugPedal());
    notes.push("the pedal's cable pulled after 60 messages");
}

/** Hidden from the StartPackage's wait to the verdict; proves the emulated throttling held meanwhile. */
async function hideTheTab(page, { notes, fail }) {
    await page.waitForFunction(() => window.__midiStandIn.pedalMessages() >= 2, null, { timeout: 30000, polling: 50 });
    await page.evaluate(() => window.__backgroundTab.hide());
    // A page timer of 10 ms, repeated for 2 s: a hidden page gets a wake-up per second, not 200.
    const ticks = await page.evaluate(() => new Promise((resolve) => {
        let count = 0;
        const started = performance.now();
        const timer = setInterval(() => {
            ++count;
            if (performance.now() - started >= 2000) {
                clearInterval(timer);
                resolve(count);
            }
        }, 10);
    }));
    notes.push(`hidden after the StartPackage (visibilityState "${await page.evaluate(() => document.visibilityState)}"; ` +
               `a 10 ms page interval ran ${ticks} times in 2 s)`);
    if (ticks > 5)
        fail(`the hidden page's timers were not throttled (${ticks} runs of a 10 ms interval in 2 s)`);
    try {
        await waitForVerdict(page, 180000);
    } finally {
        await page.evaluate(() => window.__backgroundTab.show());
    }
}
