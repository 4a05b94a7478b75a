// The update procedure compiled to WebAssembly (updater-core.js, loaded by the page as a classic script),
// as plain functions. The procedure makes every decision; this file only carries values across.

/** Longest message handed to the procedure. It keeps at most 64 KiB of replies anyway, and the bytes travel
    on the module's stack: a device that sends a huge SysEx must not be able to overflow it. */
const maxMessageBytes = 64 * 1024;

export async function loadCore() {
    if (typeof createUpdaterCore !== "function") throw new Error("updater-core.js did not load");
    const module = await createUpdaterCore();
    const call = (name, types = [], args = []) => module.ccall(name, "string", types, args);
    const run = (name, types = [], args = []) => module.ccall(name, null, types, args);
    // The module's procedure exists once made; before that there is nothing to ask it.
    let made = false;

    return {
        firmware: () => JSON.parse(call("updater_firmware")),
        texts: () => JSON.parse(call("updater_texts")),
        create(automatic) {
            run("updater_create", ["number"], [automatic ? 1 : 0]);
            made = true;
        },

        search: (now) => run("updater_search", ["number"], [now]),
        watch: (now) => run("updater_watch", ["number"], [now]),
        start: (now) => run("updater_start", ["number"], [now]),
        interrupt: (now) => run("updater_interrupt", ["number"], [now]),
        port: (isOutput, name, identifier) =>
            run("updater_port", ["number", "string", "string"], [isOutput ? 1 : 0, name, identifier]),
        portsListed: (now) => run("updater_ports_listed", ["number"], [now]),
        midiUnavailable: (now, why) => run("updater_midi_unavailable", ["number", "string"], [now, why]),
        openFailed: (now, input, output) =>
            run("updater_open_failed", ["number", "string", "string"], [now, input, output]),
        portInUse: (now, input, output) =>
            run("updater_port_in_use", ["number", "string", "string"], [now, input, output]),
        received(now, input, bytes) {
            const data = bytes.length > maxMessageBytes ? bytes.subarray(0, maxMessageBytes) : bytes;
            run("updater_received", ["number", "string", "array", "number"], [now, input, data, data.length]);
        },
        sent: (completedAt) => run("updater_sent", ["number"], [completedAt]),
        timeReached: (due) => run("updater_time_reached", ["number"], [due]),

        /** The next action, or null when there is none. */
        next() {
            if (!made) return null;
            const text = call("updater_next");
            return text ? JSON.parse(text) : null;
        },
        isUpdating: () => made && module.ccall("updater_is_updating", "number", [], []) !== 0,
        isSearching: () => made && module.ccall("updater_is_searching", "number", [], []) !== 0,
    };
}
