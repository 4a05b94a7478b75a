// The page's behaviour: what Connect and "update" do, what the page shows as the procedure reports, and how
// it keeps watching for the pedal. The procedure decides; this file shows and asks.

import { createDriver } from "./driver.js";
import * as problem from "./problems.js";
import * as next from "./next-steps.js";

/** Devices come and go in bursts (an input and an output, several statechanges each): one look per burst. */
const portChangeSettleMs = 250;

export function createApp({ core, clock, view, texts, firmware, guard }) {
    const canUpdate = firmware.digestMatches;
    let procedureMade = false;
    /** The pedal the procedure holds: {input, output, name}, or null. */
    let pedal = null;
    /** The running search is one the user waits for (Connect): its "not found" is shown with its cause. */
    let usersSearch = false;
    /** What the cause line holds: "notFound" (cleared once the pedal shows up), "verdict", or null. */
    let causeShown = null;
    let noMidiSystem = false;
    const heldPorts = new Set();
    let packagesSent = 0;
    let reportedRevision = null;
    /** The page is being left (pagehide): an update's verdict now is the interruption's. */
    let leaving = false;
    let lookAgain = false;
    /** Connect was pressed while a watch turn ran: the user's search follows it. */
    let searchWaiting = false;
    let portCheck = 0;

    const driver = createDriver({
        core,
        clock,
        report: { found, notFound, progress, revision, verdict, portHeld, packageSent, portsChanged, settled },
    });

    // What the procedure reports ----------------------------------------------------------------------

    function found(action) {
        pedal = { input: action.input, output: action.output, name: action.text };
        usersSearch = false;
        searchWaiting = false;
        view.device(action.text);
        heldPorts.clear();
        view.problem("held", null);
        if (causeShown === "notFound") showCause(null);
        if (!afterVerdict()) {
            view.state("found");
            view.status(canUpdate ? "ready to update" : "the pedal is there, but this page's firmware is damaged");
        }
        refreshButtons();
    }

    function notFound(action) {
        pedal = null;
        view.device(null);
        if (usersSearch) {
            showCause(action.text, noMidiSystem ? next.noMidiSystem : next.noPedal, "notFound");
            view.status("no pedal found yet; the page keeps looking");
        } else if (!afterVerdict()) {
            view.status("waiting for the pedal");
        }
        usersSearch = false;
        if (!afterVerdict()) view.state("idle");
        refreshButtons();
    }

    function progress(value) {
        view.progress(value);
    }

    function revision(value) {
        reportedRevision = value;
    }

    function packageSent() {
        packagesSent++;
        if (packagesSent === 1) view.status("updating: the pedal gets ready for the firmware (20 s)");
        else if (packagesSent === 2) view.status("updating: sending the firmware");
        else if (packagesSent === firmware.messages) view.status("updating: waiting for the pedal to restart");
    }

    function verdict(action) {
        guard.end({ keepMark: leaving });
        view.state(action.success ? "success" : "failure");
        view.verdict(action.success);
        if (action.success) {
            showCause(null, next.updated(action.revision ?? reportedRevision));
            heldPorts.clear();
            view.problem("held", null);
        } else {
            showCause(action.text, nextStepAfter(action.text), "verdict");
        }

        // Whatever answered the procedure last is what it holds now: the restarted pedal, or nothing.
        const held = driver.heldPair();
        pedal = held && driver.isPresent(held) ? { ...held, name: held.input.name } : null;
        view.device(pedal ? pedal.name : null);
        if (!pedal) lookAgain = true;
        refreshButtons();
    }

    function nextStepAfter(cause) {
        if (cause === texts.interrupted || packagesSent > 0) return next.updateAgain;
        // Nothing went out: the pedal was never reached, or the firmware was refused before it.
        if (!canUpdate) return next.damagedFirmware;
        return noMidiSystem ? next.noMidiSystem : next.noPedal;
    }

    function portHeld(name) {
        heldPorts.add(name);
        view.problem("held", problem.portsHeld([...heldPorts]));
    }

    // Watching the ports ----------------------------------------------------------------------------

    function portsChanged() {
        const check = ++portCheck;
        clock.until(clock.now() + portChangeSettleMs).then(() => {
            if (check === portCheck) lookAtPorts();
        });
    }

    function settled() {
        if (searchWaiting) {
            searchWaiting = false;
            lookAgain = false;
            driver.search();
            return;
        }
        if (lookAgain) {
            lookAgain = false;
            lookAtPorts();
        }
    }

    async function lookAtPorts() {
        if (!procedureMade || !driver.hasAccess() || leaving) return;
        // A search or an update has the ports now; the look comes once it is over.
        if (driver.isBusy()) {
            lookAgain = true;
            return;
        }
        if (await guard.elsewhere()) return;

        if (pedal === null) {
            driver.watch();
            return;
        }
        if (!driver.isPresent(pedal)) {
            // The pedal left while nothing ran: the procedure lets it go and looks again, quietly.
            pedal = null;
            view.device(null);
            if (!afterVerdict()) {
                view.state("idle");
                view.status("waiting for the pedal");
            }
            refreshButtons();
            driver.search();
        }
    }

    // What the user does ----------------------------------------------------------------------------

    function connect() {
        if (!window.isSecureContext) {
            view.problem("platform", problem.insecureContext);
            return;
        }
        if (typeof navigator.requestMIDIAccess !== "function") {
            view.problem("platform", problem.noWebMidi);
            return;
        }
        if (driver.hasAccess()) {
            search();
            return;
        }

        // Asked for inside the click: browsers grant MIDI with SysEx only to a user's gesture.
        const request = navigator.requestMIDIAccess({ sysex: true });
        view.status("asking the browser for MIDI");
        request.then(
            (access) => {
                // A browser that grants MIDI without SysEx could never send the firmware.
                if (access.sysexEnabled === false) {
                    view.problem("platform", problem.permissionDenied);
                    view.status("MIDI with SysEx is not allowed");
                    return;
                }
                view.problem("platform", null);
                noMidiSystem = false;
                driver.useAccess(access);
                search();
            },
            (error) => {
                if (error?.name === "NotAllowedError" || error?.name === "SecurityError") {
                    view.problem("platform", problem.permissionDenied);
                    view.status("MIDI with SysEx is not allowed");
                    return;
                }
                // The MIDI system itself failed: the procedure hears it when it lists the ports.
                const message = error?.message || error?.name || String(error);
                view.problem("platform", problem.midiSystemFailed(message));
                noMidiSystem = true;
                driver.useAccess(null, message);
                search();
            });
    }

    async function search() {
        if (driver.isUpdating()) return;
        if (await guard.elsewhere()) {
            view.problem("elsewhere", problem.updatingElsewhere);
            return;
        }
        view.problem("elsewhere", null);
        if (!procedureMade) {
            core.create(false);
            procedureMade = true;
        }
        usersSearch = true;
        pedal = null;
        heldPorts.clear();
        view.problem("held", null);
        if (causeShown === "notFound") showCause(null);
        view.device(null);
        view.state("searching");
        view.status("looking for the pedal");
        refreshButtons();
        // The procedure ignores a search while another runs, and would never answer this one.
        if (driver.isBusy()) searchWaiting = true;
        else driver.search();
    }

    async function update() {
        if (await guard.elsewhere()) {
            view.problem("elsewhere", problem.updatingElsewhere);
            return;
        }
        // Checked after the wait above: a device may have come or gone meanwhile.
        if (!canUpdate || pedal === null || driver.isBusy()) return;
        packagesSent = 0;
        reportedRevision = null;
        showCause(null);
        view.progress(0);
        view.state("updating");
        view.status("updating: do not unplug the pedal or close this page");
        guard.begin();
        driver.start();
        refreshButtons();
    }

    // Shown state -------------------------------------------------------------------------------------

    function afterVerdict() {
        return view.stateIs("success") || view.stateIs("failure");
    }

    function showCause(cause, nextStep = null, kind = null) {
        view.failure(cause, nextStep);
        causeShown = cause === null ? null : kind;
    }

    function refreshButtons() {
        const updating = driver.isUpdating();
        view.buttons({
            connect: !updating,
            update: canUpdate && pedal !== null && !updating && !core.isSearching(),
        });
    }

    async function showInterruptedUpdate() {
        if (!(await guard.takeInterrupted())) return;
        if (driver.isUpdating()) return;
        view.state("failure");
        view.verdict(false);
        showCause(texts.interrupted, next.updateAgain, "verdict");
    }

    // Wiring ----------------------------------------------------------------------------------------

    view.firmware(firmware);
    view.device(null);
    view.progress(0);
    view.status("press Connect to look for the pedal");
    if (!window.isSecureContext) view.problem("platform", problem.insecureContext);
    else if (typeof navigator.requestMIDIAccess !== "function") view.problem("platform", problem.noWebMidi);

    view.element.connect.addEventListener("click", connect);
    view.element.update.addEventListener("click", update);

    window.addEventListener("pagehide", () => {
        // Nothing more goes to the pedal once the page is on its way out; an update ends here, and its mark
        // stays for the page that comes next.
        driver.setLeaving(true);
        if (driver.isUpdating()) {
            leaving = true;
            driver.interrupt();
        }
    });
    window.addEventListener("pageshow", (event) => {
        if (!event.persisted) return;
        leaving = false;
        driver.setLeaving(false);
        showInterruptedUpdate();
    });

    refreshButtons();
    return { showInterruptedUpdate };
}
