// Drives the update procedure over Web MIDI: performs each action it gives, in order and one at a time, and
// feeds it back what happened, every event stamped on performance.now(). The procedure decides everything
// (which ports to ask, when to send, the verdict); this file decides nothing but how a send is handed to the
// browser so that the pedal gets its pauses.

import { pairKey, portIdOf, portIdentifier } from "./ports.js";

/** A message stamped by the browser further ahead than this is taken as stamped on another clock. */
const futureStampSlack = 1000;

/**
 * core: the procedure (core.js); clock: clock.js; report: what the page shows, called with the actions
 * found, notFound, progress, revision, verdict and with portHeld(name, error), packageSent(), portsChanged()
 * (a device came or went) and settled() (no search or update runs and every action is done).
 */
export function createDriver({ core, clock, report }) {
    let access = null;
    let unavailableWhy = "";

    /** Every port of the last listing by the identifier the procedure knows it by. */
    const listed = new Map();
    /** The ports this page holds open, with how many open pairs use each. */
    const openCount = new Map();
    /** The open pairs by key, with their input's message listener. */
    const openPairs = new Map();
    /** Each port's last known state, to tell a device that came or went from our own open and close. */
    const knownStates = new Map();

    let performing = false;
    let wakeGeneration = 0;
    /** When the last package handed to the browser leaves it. */
    let lastPackageLeaves = -Infinity;
    /** Bumped by an interrupt: a send still waiting for its time belongs to an update that is over. */
    let sendEpoch = 0;
    /** The page is going away: nothing more goes to any port. */
    let leaving = false;

    // Events -------------------------------------------------------------------------------------------

    /** Feeds one event; its actions are performed after those before it. They are taken from the
        procedure one at a time, as each is due, so that an event can still change the ones behind: an open
        that fails takes back its pair's request, an interruption drops everything. */
    function event(feed) {
        feed(clock.now());
        if (!performing) performActions();
    }

    async function performActions() {
        performing = true;
        try {
            for (let action = core.next(); action; action = core.next()) {
                try {
                    await perform(action);
                } catch (error) {
                    // A browser that throws where it should not must not stop the procedure for good.
                    console.error("orlix updater: action", action.kind, "failed:", error);
                }
            }
        } finally {
            performing = false;
        }
        // Nothing left to do and nothing running: the page may look at the ports again.
        if (!core.isSearching() && !core.isUpdating()) report.settled();
    }

    function perform(action) {
        switch (action.kind) {
            case "listPorts": return listPorts();
            case "open": return openPair(action.input, action.output);
            case "close": return closePair(action.input, action.output);
            case "send": return send(action);
            case "wakeAt": return wakeAt(action.at);
            case "found": return report.found(action);
            case "notFound": return report.notFound(action);
            case "progress": return report.progress(action.progress);
            case "revision": return report.revision(action.revision);
            case "verdict": return report.verdict(action);
            default: console.warn("orlix updater: unknown action", action);
        }
    }

    // Ports --------------------------------------------------------------------------------------------

    function listPorts() {
        if (!access) {
            event((now) => core.midiUnavailable(now, unavailableWhy || "no MIDI access"));
            return;
        }
        listed.clear();
        event((now) => {
            for (const [isOutput, ports] of [[false, access.inputs], [true, access.outputs]]) {
                ports.forEach((port) => {
                    if (port.state !== "connected") return;
                    const identifier = portIdentifier(port);
                    listed.set(identifier, port);
                    core.port(isOutput, port.name ?? "", identifier);
                });
            }
            core.portsListed(now);
        });
    }

    async function openPort(port) {
        const count = openCount.get(port) ?? 0;
        if (count === 0) await port.open();
        openCount.set(port, count + 1);
    }

    async function closePort(port) {
        const count = openCount.get(port) ?? 0;
        if (count > 1) {
            openCount.set(port, count - 1);
            return;
        }
        openCount.delete(port);
        try {
            await port.close();
        } catch (error) {
            console.warn("orlix updater: closing", port.name, "failed:", error);
        }
    }

    async function openPair(input, output) {
        const inputPort = listed.get(input.id);
        const outputPort = listed.get(output.id);
        const opened = [];
        let failure = null;
        for (const [port, shown] of [[inputPort, input], [outputPort, output]]) {
            if (!port) {
                failure = { name: shown.name, error: new Error("the port is gone") };
                break;
            }
            try {
                await openPort(port);
                opened.push(port);
            } catch (error) {
                failure = { name: shown.name, error, listed: true };
                break;
            }
        }

        if (failure) {
            // Both or neither: the half that opened is let go again.
            for (const port of opened) await closePort(port);
            // A port that is listed but will not open is, in practice, held by another program: the procedure
            // hears it so, and its cause says so, as the program's does on Windows.
            if (failure.listed) {
                report.portHeld(failure.name, failure.error);
                event((now) => core.portInUse(now, input.id, output.id));
            } else {
                event((now) => core.openFailed(now, input.id, output.id));
            }
            return;
        }

        const listener = (message) => received(input.id, message);
        inputPort.addEventListener("midimessage", listener);
        openPairs.set(pairKey(input, output), { input, output, inputPort, outputPort, listener });
    }

    async function closePair(input, output) {
        const key = pairKey(input, output);
        const pair = openPairs.get(key);
        if (!pair) return;
        openPairs.delete(key);
        pair.inputPort.removeEventListener("midimessage", pair.listener);
        await closePort(pair.inputPort);
        await closePort(pair.outputPort);
    }

    function received(inputIdentifier, message) {
        if (leaving || !message.data) return;
        // The browser stamps a message with the moment it arrived, on the page's clock; a stamp that cannot
        // be one (none, or far ahead) is replaced by the moment it is seen.
        const now = clock.now();
        const stamp = message.timeStamp > 0 && message.timeStamp <= now + futureStampSlack ? message.timeStamp : now;
        const bytes = message.data instanceof Uint8Array ? message.data : Uint8Array.from(message.data);
        event(() => core.received(stamp, inputIdentifier, bytes));
    }

    /** The output the action names, as the browser has it now, or null when it is not the port that
        answered any more: gone, disconnected, or renamed (a port whose name moved to another device). */
    function outputFor(output) {
        if (!access) return null;
        const port = access.outputs.get(portIdOf(output.id));
        if (!port || port.state !== "connected" || port.name !== output.name) return null;
        return port;
    }

    // Sends ----------------------------------------------------------------------------------------------

    /** Hands a message to the browser. A package is handed over only once the time the package before it
        was stamped with has passed, and is stamped a whole pause after that moment (never before its own
        time): the browser never holds more than one package, and two packages are never stamped closer
        together than the pause, however late the browser or this page runs. Requests go unstamped, once
        their time has come. */
    async function send(action) {
        const epoch = sendEpoch;
        await clock.until(action.package ? Math.max(lastPackageLeaves, action.at - action.pause) : action.at);
        if (epoch !== sendEpoch) return;

        const now = clock.now();
        const output = leaving ? null : outputFor(action.output);
        if (!output) {
            // Nothing goes to a port that is not the pedal's; the procedure finds out when it lists the ports.
            event(() => core.sent(now));
            return;
        }

        const bytes = Uint8Array.from(action.bytes);
        let completedAt = now;
        try {
            if (action.package) {
                const stamp = Math.max(action.at, now + action.pause);
                output.send(bytes, stamp);
                // A stamp already past when send() returns (the page stalled between reading the clock and
                // sending) leaves now: the pauses count from when the package really left, so that the
                // pedal never gets less than its wait.
                const leaves = Math.max(stamp, clock.now());
                lastPackageLeaves = leaves;
                completedAt = leaves;
                report.packageSent();
            } else {
                output.send(bytes);
            }
        } catch (error) {
            console.warn("orlix updater: sending to", output.name, "failed:", error);
            completedAt = clock.now();
        }
        event(() => core.sent(completedAt));
    }

    function wakeAt(at) {
        const generation = ++wakeGeneration;
        clock.until(at).then(() => {
            // A later wakeAt replaced this one.
            if (generation === wakeGeneration) event(() => core.timeReached(at));
        });
    }

    // Platform changes -------------------------------------------------------------------------------------

    function noteStates() {
        knownStates.clear();
        for (const ports of [access.inputs, access.outputs]) ports.forEach((port) => knownStates.set(port.id, port.state));
    }

    function stateChanged(change) {
        // Opening and closing a port fires this too: only a device that came or went counts.
        const port = change.port;
        if (port && knownStates.get(port.id) === port.state) return;
        if (port) knownStates.set(port.id, port.state);
        report.portsChanged();
    }

    return {
        /** The MIDI access to work with, or null with why there is none (its listing then says so). */
        useAccess(midiAccess, why = "") {
            unavailableWhy = why;
            if (access === midiAccess) return;
            if (access) access.removeEventListener("statechange", stateChanged);
            access = midiAccess;
            if (access) {
                noteStates();
                access.addEventListener("statechange", stateChanged);
            }
        },
        hasAccess: () => access !== null,

        search: () => event((now) => core.search(now)),
        watch: () => event((now) => core.watch(now)),
        start: () => event((now) => core.start(now)),

        /** The update ends before its verdict. Sends that wait for their time are dropped with it. */
        interrupt() {
            if (!core.isUpdating()) return;
            sendEpoch++;
            wakeGeneration++;
            event((now) => core.interrupt(now));
        },

        /** While the page is hidden for good, nothing is sent; it may come back (the back button). */
        setLeaving(value) {
            leaving = value;
        },

        isUpdating: () => core.isUpdating(),
        /** Busy: a search or an update runs, or an action is being performed. */
        isBusy: () => core.isUpdating() || core.isSearching() || performing,

        /** The pair held open once no search runs: the pedal the procedure holds, or null. */
        heldPair() {
            const pairs = [...openPairs.values()];
            return pairs.length === 1 ? { input: pairs[0].input, output: pairs[0].output } : null;
        },

        /** Whether both ports of pair are still there under the name they answered with. */
        isPresent(pair) {
            if (!access) return false;
            const input = access.inputs.get(portIdOf(pair.input.id));
            return !!input && input.state === "connected" && input.name === pair.input.name
                && outputFor(pair.output) !== null;
        },
    };
}
