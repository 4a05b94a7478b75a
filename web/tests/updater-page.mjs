// The page as a user meets it: opened in a context of its own with the stand-in in place, its texts read
// through the ids the page keeps, its buttons pressed by mouse or keyboard.
import { readFileSync } from "node:fs";
import { installStandIn } from "./stand-in.mjs";

const axeSource = readFileSync(new URL("./node_modules/axe-core/axe.min.js", import.meta.url), "utf8");

export const wide = { width: 1280, height: 800 };
export const phone = { width: 360, height: 740 };

export const verdictText = {
    success: "Status: Firmware upgrade successfull",
    failure: "Status: Firmware upgrade failed. Please try again",
};

/** A fresh context (nothing cached, nothing stored) with the stand-in installed, and the page loaded and
    usable. The page's console errors are kept for the row's report. */
export async function openUpdater(browser, url, { standIn = {}, viewport = wide, deviceScaleFactor = 1,
                                                  backgroundTab = false, axe = false } = {}) {
    const context = await browser.newContext({ viewport, deviceScaleFactor });
    await installStandIn(context, standIn, { backgroundTab });
    // As an init script, since the page's Content-Security-Policy refuses any script it does not serve.
    if (axe)
        await context.addInitScript({ content: axeSource });
    const page = await context.newPage();
    const consoleErrors = [];
    page.on("console", (message) => {
        if (message.type() === "error")
            consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(`uncaught: ${error.message}`));
    await page.goto(url);
    await whenReady(page);
    return { context, page, consoleErrors };
}

export async function whenReady(page) {
    await page.waitForFunction(() => window.orlixUpdater?.ready);
    await page.evaluate(() => window.orlixUpdater.ready);
    // A row that passes with the browser's own Web MIDI would prove nothing and might open a real port.
    const seen = await page.evaluate(() => navigator.requestMIDIAccess?.name ?? "none");
    if (seen !== "requestMIDIAccessStandIn" && seen !== "none")
        throw new Error(`the page sees navigator.requestMIDIAccess "${seen}", not the stand-in`);
}

/** What the page shows, by its ids. */
export function readPage(page) {
    return page.evaluate(() => {
        const text = (id) => document.getElementById(id)?.textContent.trim() ?? null;
        const progress = document.getElementById("progress");
        return {
            state: document.body.dataset.state,
            title: text("title"),
            firmware: text("firmware"),
            device: text("device"),
            status: text("status"),
            cause: text("cause"),
            nextStep: text("next-step"),
            // As the user reads it: paragraphs apart, hidden parts left out.
            problem: document.getElementById("problem")?.innerText.replace(/\s+/g, " ").trim() ?? null,
            progress: progress ? Number(progress.value) : null,
            connectEnabled: !document.getElementById("connect")?.disabled,
            updateEnabled: !document.getElementById("update")?.disabled,
            updateCaption: text("update"),
        };
    });
}

/** Waits until the page's data-state is one of states; the page's texts when it is. */
export async function waitForState(page, states, timeoutMs) {
    await page.waitForFunction((wanted) => wanted.includes(document.body.dataset.state), states,
                               { timeout: timeoutMs, polling: 100 });
    return readPage(page);
}

/** Keeps a flag in the page that is set if #update is ever enabled, for rows where it never may be. */
export function watchUpdateButton(page) {
    return page.evaluate(() => {
        const button = document.getElementById("update");
        window.__updateEverEnabled = !button.disabled;
        new MutationObserver(() => { window.__updateEverEnabled ||= !button.disabled; })
            .observe(button, { attributes: true, attributeFilter: ["disabled"] });
    });
}

export const updateEverEnabled = (page) => page.evaluate(() => window.__updateEverEnabled);

/** Tab until the element has the focus, as a keyboard user does; an error if it never gets it. */
export async function tabTo(page, id, maxPresses = 20) {
    for (let i = 0; i < maxPresses; ++i) {
        await page.keyboard.press("Tab");
        if (await page.evaluate((wanted) => document.activeElement?.id === wanted, id))
            return i + 1;
    }
    throw new Error(`#${id} never had the focus after ${maxPresses} presses of Tab`);
}

/** Presses the button by mouse, or by keyboard alone: Tab until it has the focus, then key. By keyboard,
    the focus must show: the focused button's outline or shadow, as drawn. */
export async function press(page, id, { keyboard = false, key = "Enter" } = {}) {
    if (!keyboard)
        return page.click(`#${id}`);
    await tabTo(page, id);
    const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
        return outline || style.boxShadow !== "none" ? null : "neither an outline nor a shadow";
    });
    if (ring)
        throw new Error(`#${id} has the focus but shows no focus ring (${ring})`);
    await page.keyboard.press(key);
}

/** The stand-in's record (the pedal's report and every send); the heavy read, for the end of a row. */
export const standInRecord = (page) => page.evaluate(() => window.__midiStandIn.record());

/** How many messages reached the pedal so far, cheaply, for rows that act in the middle of a stream. */
export const pedalMessageCount = (page) => page.evaluate(() => window.__midiStandIn.pedalMessages());

export async function waitForPedalMessages(page, count, timeoutMs) {
    await page.waitForFunction((wanted) => window.__midiStandIn.pedalMessages() >= wanted, count,
                               { timeout: timeoutMs, polling: 50 });
}

/** axe-core's violations on the page as it stands, one line each; the page must have been opened with
    axe: true. */
export function axeViolations(page) {
    return page.evaluate(async () => {
        const result = await window.axe.run(document);
        return result.violations.map((v) =>
            `${v.id} (${v.impact}): ${v.help}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    });
}
