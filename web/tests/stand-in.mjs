// Assembles the init scripts a row's page gets before any of its own scripts run: the MIDI stand-in with
// the pedal's module pasted in front of it, and, for the row that needs it, the background tab.
import { readFileSync } from "node:fs";
import { root } from "./firmware.mjs";

const here = new URL("./stand-in/", import.meta.url);
const standInSource = readFileSync(new URL("midi-stand-in.js", here), "utf8");
const backgroundTabSource = readFileSync(new URL("background-tab.js", here), "utf8");

/** The stand-in configured for one row (see the settings at the top of stand-in/midi-stand-in.js). */
export function standInScript(config = {}) {
    // Read at each call: a rebuild of the pedal between two runs is picked up.
    const pedalCore = readFileSync(`${root}build-web/test/pedal-core.js`, "utf8");
    // One function holds both, so that neither createPedalCore nor the stand-in's state is the page's.
    return `(function () {\nconst config = ${JSON.stringify(config)};\n${pedalCore}\n;\n${standInSource}\n})();\n`;
}

/** Installs the stand-in, then (when asked) the background tab, in every document the context opens. */
export async function installStandIn(context, config = {}, { backgroundTab = false } = {}) {
    await context.addInitScript({ content: standInScript(config) });
    if (backgroundTab)
        await context.addInitScript({ content: backgroundTabSource });
}
