// The page reloaded in the middle of the stream: the page asks first (beforeunload), stops sending, and the
// page that comes next shows the interrupted update's failure; the pedal got part of the image only.
import { image, isPackage, oldRevision } from "./firmware.mjs";
import { compareMessages, expectedMessages } from "./pedal-checks.mjs";
import { openUpdater, press, readPage, verdictText, waitForState, whenReady } from "./updater-page.mjs";

const interrupted = "update failed: the update was interrupted: the pedal may be left without working firmware; " +
    "put it in update mode and update again";

export async function runReloadRow(env) {
    const failures = [];
    const notes = [];
    const fail = (text) => failures.push(text);
    const { context, page } = await openUpdater(env.browser, env.url, {
        standIn: { scenario: "healthy", keepRecordOverReload: true },
    });
    try {
        await press(page, "connect");
        await waitForState(page, ["found"], 60000);
        await press(page, "update");
        await page.waitForFunction(() => window.__midiStandIn.pedalMessages() >= 60, null,
                                   { timeout: 60000, polling: 50 });

        const dialogs = [];
        page.on("dialog", (dialog) => {
            dialogs.push(dialog.type());
            dialog.accept();
        });
        await page.reload();
        await whenReady(page);
        if (!dialogs.includes("beforeunload"))
            fail(`the reload was not asked about first (dialogs: ${JSON.stringify(dialogs)})`);
        notes.push(`dialogs on reload: ${dialogs.join(", ") || "none"}`);

        const shown = await readPage(page);
        if (shown.state !== "failure")
            fail(`after the reload the page's state is "${shown.state}", not "failure"`);
        if (shown.status !== verdictText.failure)
            fail(`after the reload the status line says "${shown.status}"`);
        if (shown.cause !== interrupted)
            fail(`after the reload the cause line says "${shown.cause}", not "${interrupted}"`);
        if (!shown.nextStep)
            fail("no next step under the interrupted cause");

        // The pedal as the first page left it, with what was still on its way then.
        const before = await page.evaluate(() => window.__midiStandIn.recordBeforeUnload());
        if (!before) {
            fail("the stand-in kept no record over the reload");
            return { failures, notes };
        }
        const received = before.pedal.received.map((m) => m.bytes);
        const packages = received.filter(isPackage).length;
        const onTheWay = before.inFlight.filter((m) => isPackage(m.bytes)).length;
        notes.push(`the pedal had ${packages} of the image's ${image.length} messages, ${onTheWay} more on the way`);
        const difference = compareMessages(received, expectedMessages({ identifiesBefore: 2, packages }));
        if (difference)
            fail(`the pedal received other than a part of the image: ${difference}`);
        if (packages + onTheWay >= image.length)
            fail("the whole image went out although the page was reloaded in the middle");
        if (before.pedal.runningRevision !== oldRevision)
            fail(`the pedal runs ${before.pedal.runningRevision} after a broken-off update`);

        // The new page reports; it does not reach for MIDI by itself.
        const after = await page.evaluate(() => window.__midiStandIn.record());
        if (after.accessRequests.length > 0)
            fail("after the reload the page asked for MIDI access without a click");
        return { failures, notes };
    } finally {
        await context.close();
    }
}
