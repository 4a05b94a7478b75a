// The Web MIDI stand-in: navigator.requestMIDIAccess replaced, before any script of the page runs, by a
// MIDIAccess whose pedal is the simulated pedal's rules compiled to WebAssembly (pedal-core), so that the
// page meets exactly as strict a pedal as the desktop tests. Every message the page sends reaches the rules
// at its arrival time, max(timestamp, now); the rules' replies reach the page as midimessage events stamped
// with the time they left the pedal; their ports come and go with statechange events.
//
// A classic script, not a module: Playwright's addInitScript evaluates it as it stands. pedal-core.js is
// pasted in front of it inside the same function (see stand-in.mjs), so createPedalCore stays private.
// The configuration is in the variable `config` that stand-in.mjs declares in that function.
//
// It never calls the browser's own requestMIDIAccess: no real MIDI port of the machine is ever opened.

/* global config, createPedalCore */

const settings = {
    scenario: "healthy",
    pedalName: "Orlix Pedal MIDI 1",
    manufacturer: "Orlix",
    // Other cards' ports, listed before the pedal's: [{ name, manufacturer }].
    devicesBefore: [],
    // Each output carries the name of the next output in the list, the last its own, as Chromium on Linux
    // lists them when a busy card comes first: the output named as the pedal is another device's.
    shiftedOutputNames: false,
    // "granted", "denied" (NotAllowedError), "sysex-refused" (NotAllowedError only when sysex is asked)
    // or "platform-failure" (InvalidStateError).
    access: "granted",
    webMidi: true,
    // The pedal's ports are held by another program: open() rejects with InvalidAccessError.
    pedalPortsHeld: false,
    // 0: each message arrives at its timestamp. Above 0: a late browser that delivers whatever is due
    // only at its next flush, every flushMs on the stand-in's clock.
    flushMs: 0,
    // Keep the record over a reload of the page in sessionStorage, for the row that reloads mid-stream.
    keepRecordOverReload: false,
    pedalWasm: "/__test__/pedal-core.wasm",
    ...config,
};

const recordKey = "midi-stand-in:record-before-unload";

// The stand-in's own timer, taken before any test wraps the page's timers (background-tab.js): the MIDI
// stack of a browser is not throttled with the page.
const later = window.setTimeout.bind(window);
const cancel = window.clearTimeout.bind(window);

if (!settings.webMidi) {
    // A browser without Web MIDI: neither the function nor its interfaces exist.
    delete Navigator.prototype.requestMIDIAccess;
    for (const name of ["MIDIAccess", "MIDIInput", "MIDIOutput", "MIDIPort", "MIDIMessageEvent",
                        "MIDIConnectionEvent", "MIDIInputMap", "MIDIOutputMap"])
        delete window[name];
    window.__midiStandIn = { record: () => ({ webMidi: false, accessRequests: [] }) };
    return;
}

//==============================================================================
// The record: everything the page asked of Web MIDI, and what each device got.

const record = {
    accessRequests: [],
    opens: [],
    // Every send() call on any output: what, when, its timestamp, and where it was routed or why refused.
    sends: [],
    // Messages that reached the pedal's rules.
    pedalMessages: 0,
    // Messages that were on their way when their device's ports vanished: they never arrived.
    undelivered: [],
    // Per device other than the pedal: what reached it.
    devices: {},
    // Messages from the pedal delivered to the page, and those the page could not get (input closed).
    toPage: 0,
    toPageDropped: 0,
    portEvents: [],
    // The stalls the test asked for (stallNextPortRead), when they happened.
    stalls: [],
};

//==============================================================================
// One clock and one queue for everything that happens later, so that the pedal's rules get every event in
// time order: messages arriving, its own wakes, its ports showing and vanishing, its replies leaving.

let origin = performance.now();
const clock = () => performance.now() - origin;

const queue = []; // { at, seq, run }, sorted by at then seq
let sequence = 0;
let armedAt = Infinity;
let armedTimer = 0;
let pumping = false;

function schedule(at, run, what) {
    const entry = { at, seq: sequence++, run, what };
    let i = queue.length;
    while (i > 0 && queue[i - 1].at > at)
        --i;
    queue.splice(i, 0, entry);
    arm();
    return entry;
}

function arm() {
    if (pumping || queue.length === 0 || queue[0].at >= armedAt)
        return;
    cancel(armedTimer);
    armedAt = queue[0].at;
    armedTimer = later(pump, Math.max(0, armedAt - clock()));
}

function pump() {
    armedAt = Infinity;
    pumping = true;
    try {
        // What is run may schedule more at once (a reply sent at its arrival): it runs in this turn too.
        while (queue.length > 0 && queue[0].at <= clock()) {
            const entry = queue.shift();
            entry.run(entry.at);
        }
    } finally {
        pumping = false;
        arm();
    }
}

//==============================================================================
// The pedal's rules.

let pedal = null; // { call, report }
let pedalReady = null;

function loadPedal() {
    pedalReady ??= (async () => {
        const module = await createPedalCore({ locateFile: () => settings.pedalWasm });
        if (!module.ccall("pedal_create", "number", ["string"], [settings.scenario]))
            throw new Error(`pedal scenario "${settings.scenario}": ${module.ccall("pedal_error", "string")}`);
        // The pedal is made now, at time 0 of the stand-in's clock.
        origin = performance.now();
        pedal = {
            received: (at, bytes) =>
                module.ccall("pedal_received", null, ["number", "array", "number"], [at, bytes, bytes.length]),
            timeReached: (at) => module.ccall("pedal_time_reached", null, ["number"], [at]),
            next: () => module.ccall("pedal_next", "string"),
            report: () => JSON.parse(module.ccall("pedal_report", "string")),
        };
        return pedal;
    })();
    return pedalReady;
}

/** Performs the pedal's actions, oldest first, each at its time: after every event. */
function drainPedal() {
    for (let text = pedal.next(); text; text = pedal.next()) {
        const action = JSON.parse(text);
        switch (action.kind) {
            case "send":
                schedule(action.at, (at) => pedalDevice.replyToPage(at, action.bytes), "reply");
                break;
            case "portsPresent":
                schedule(action.at, (at) => pedalDevice.appear(at, action.sameIdentifiers), "ports present");
                break;
            case "portsGone":
                schedule(action.at, (at) => pedalDevice.vanish(at), "ports gone");
                break;
            case "wake":
                schedule(action.at, (at) => {
                    pedal.timeReached(at);
                    drainPedal();
                }, "wake");
                break;
            default:
                throw new Error(`pedal action of unknown kind: ${text}`);
        }
    }
}

//==============================================================================
// Messages as a browser checks them before sending: Chromium's rules, with its error types.

const channelLength = { 0x8: 3, 0x9: 3, 0xa: 3, 0xb: 3, 0xc: 2, 0xd: 2, 0xe: 3 };
const systemLength = { 0xf1: 2, 0xf2: 3, 0xf3: 2, 0xf6: 1 };
const reserved = new Set([0xf4, 0xf5, 0xf9, 0xfd]);

/** The data's messages, each whole, or a TypeError as send() throws it. */
function splitMessages(bytes) {
    const messages = [];
    let i = 0;
    while (i < bytes.length) {
        const status = bytes[i];
        if (status < 0x80)
            throw new TypeError(`Running status is not allowed at index ${i} (${status}).`);
        if (reserved.has(status))
            throw new TypeError(`Reserved status is not allowed at index ${i} (${status}).`);
        if (status === 0xf7)
            throw new TypeError(`Unexpected end of system exclusive message at index ${i} (${status}).`);
        if (status === 0xf0) {
            const message = [status];
            let j = i + 1;
            for (; j < bytes.length && bytes[j] !== 0xf7; ++j) {
                // Real-time messages may come in the middle of a SysEx; no other status byte may.
                if (bytes[j] >= 0x80 && (bytes[j] < 0xf8 || reserved.has(bytes[j])))
                    throw new TypeError(`Unexpected status byte at index ${j} (${bytes[j]}).`);
                if (bytes[j] >= 0xf8)
                    messages.push([bytes[j]]);
                else
                    message.push(bytes[j]);
            }
            if (j === bytes.length)
                throw new TypeError("Message is incomplete.");
            message.push(0xf7);
            messages.push(message);
            i = j + 1;
            continue;
        }
        const length = status >= 0xf8 ? 1 : systemLength[status] ?? channelLength[status >> 4];
        if (i + length > bytes.length)
            throw new TypeError("Message is incomplete.");
        for (let j = i + 1; j < i + length; ++j)
            if (bytes[j] >= 0x80)
                throw new TypeError(`Unexpected status byte at index ${j} (${bytes[j]}).`);
        messages.push(bytes.slice(i, i + length));
        i += length;
    }
    return messages;
}

/** sequence<octet> as WebIDL converts it: anything iterable, each value taken modulo 256. */
function toOctets(data) {
    if (data == null || typeof data[Symbol.iterator] !== "function")
        throw new TypeError("Failed to execute 'send' on 'MIDIOutput': The provided value cannot be converted to a sequence.");
    return Array.from(data, (value) => {
        const number = Math.trunc(Number(value));
        return Number.isFinite(number) ? ((number % 256) + 256) % 256 : 0;
    });
}

//==============================================================================
// Ports, maps and the access object, with the attributes and events a page relies on.

function handlerAttribute(target, type, onSet) {
    let handler = null;
    // Registered past any override of addEventListener: the attribute itself must not open a port.
    EventTarget.prototype.addEventListener.call(target, type, (event) => handler?.call(target, event));
    return {
        get: () => handler,
        set: (value) => {
            handler = typeof value === "function" ? value : null;
            onSet?.(handler);
        },
    };
}

function connectionEvent(port) {
    const event = new Event("statechange");
    Object.defineProperty(event, "port", { value: port, enumerable: true });
    return event;
}

let access = null;

class StandInPort extends EventTarget {
    #id;
    #name;
    #manufacturer;
    #type;
    #state = "disconnected";
    #connection = "closed";
    #statechange;

    constructor(type, id, name, manufacturer, device) {
        super();
        this.#type = type;
        this.#id = id;
        this.#name = name;
        this.#manufacturer = manufacturer;
        this.device = device;
        this.#statechange = handlerAttribute(this, "statechange");
        // The device behind the port is the stand-in's business, not the page's.
        Object.defineProperty(this, "device", { enumerable: false });
    }

    get id() { return this.#id; }
    get name() { this.device.stallOnRead?.(this); return this.#name; }
    get manufacturer() { return this.#manufacturer; }
    get type() { return this.#type; }
    get version() { return "0.0"; }
    get state() { this.device.stallOnRead?.(this); return this.#state; }
    get connection() { return this.#connection; }
    get onstatechange() { return this.#statechange.get(); }
    set onstatechange(value) { this.#statechange.set(value); }

    open() {
        const outcome = this.#opening();
        record.opens.push({ at: clock(), type: this.#type, id: this.#id, name: this.#name,
                            result: outcome ? "opened" : "refused: held by another program" });
        if (!outcome)
            return Promise.reject(new DOMException("Port is not available", "InvalidAccessError"));
        return Promise.resolve(this);
    }

    close() {
        if (this.#connection !== "closed")
            this.#setConnection("closed");
        return Promise.resolve(this);
    }

    /** Opens as open() and the implicit opens do; false when the port is held by another program. */
    #opening() {
        if (this.device.held)
            return false;
        if (this.#connection === "closed")
            this.#setConnection(this.#state === "connected" ? "open" : "pending");
        return true;
    }

    implicitOpen() {
        return this.#opening();
    }

    setState(state) {
        if (state === this.#state)
            return;
        this.#state = state;
        // An open port of a device that left waits for it; ports of this stand-in never come back to life
        // (a returning device gets port objects of its own), as a restarted pedal's old handles stay dead.
        if (state === "disconnected" && this.#connection === "open")
            this.#connection = "pending";
        this.#announce();
    }

    #setConnection(connection) {
        this.#connection = connection;
        this.#announce();
    }

    #announce() {
        record.portEvents.push({ at: clock(), id: this.#id, type: this.#type, state: this.#state,
                                 connection: this.#connection });
        this.dispatchEvent(connectionEvent(this));
        access?.dispatchEvent(connectionEvent(this));
    }
}

class StandInInput extends StandInPort {
    #midimessage;

    constructor(...args) {
        super("input", ...args);
        // Setting onmidimessage opens the port, as the standard says.
        this.#midimessage = handlerAttribute(this, "midimessage", (handler) => handler && this.implicitOpen());
    }

    get onmidimessage() { return this.#midimessage.get(); }
    set onmidimessage(value) { this.#midimessage.set(value); }

    addEventListener(type, listener, options) {
        super.addEventListener(type, listener, options);
        // Chromium opens an input for a midimessage listener too.
        if (type === "midimessage" && listener)
            this.implicitOpen();
    }

    /** A message from the device, stamped with the time it left it on the page's clock. */
    deliver(at, bytes) {
        if (this.state !== "connected" || this.connection !== "open") {
            ++record.toPageDropped;
            return;
        }
        ++record.toPage;
        const data = new Uint8Array(bytes);
        const event = typeof MIDIMessageEvent === "function"
            ? new MIDIMessageEvent("midimessage", { data })
            : Object.defineProperty(new Event("midimessage"), "data", { value: data });
        Object.defineProperty(event, "timeStamp", { value: origin + at });
        this.dispatchEvent(event);
    }
}

class StandInOutput extends StandInPort {
    constructor(...args) {
        super("output", ...args);
    }

    send(data, timestamp = 0) {
        const bytes = toOctets(data);
        const stamp = Number(timestamp);
        if (!Number.isFinite(stamp))
            throw new TypeError("Failed to execute 'send' on 'MIDIOutput': The provided double value is non-finite.");
        const entry = { sentAt: clock(), timestamp: stamp, id: this.id, name: this.name,
                        device: this.device.name, bytes };
        record.sends.push(entry);
        try {
            const messages = splitMessages(bytes);
            if (!access.sysexEnabled && bytes.includes(0xf0))
                throw new DOMException("System exclusive message is not allowed.", "InvalidAccessError");
            if (this.state === "disconnected")
                throw new DOMException("Port is disconnected.", "InvalidStateError");
            if (!this.implicitOpen())
                throw new DOMException("Port is not available", "InvalidAccessError");

            // A timestamp of 0, or one that has passed, means now.
            // A stamp already past when send() is called: the message leaves now, later than stamped.
            if (stamp > 0 && stamp - origin < clock())
                entry.lateBy = clock() - (stamp - origin);
            const due = Math.max(stamp - origin, clock());
            const at = settings.flushMs > 0 ? Math.ceil(due / settings.flushMs) * settings.flushMs : due;
            Object.assign(entry, { due, at });
            const port = this;
            for (const message of messages) {
                const inFlight = { at, id: this.id, device: this.device.name, bytes: message };
                schedule(at, () => this.device.receive(at, message, port, inFlight), inFlight);
            }
        } catch (error) {
            entry.refused = `${error.name}: ${error.message}`;
            throw error;
        }
    }

    clear() {}
}

/** MIDIInputMap and MIDIOutputMap: read-only maps in listing order. */
class PortMap {
    #ports = new Map();

    get size() { return this.#ports.size; }
    get(id) { return this.#ports.get(id); }
    has(id) { return this.#ports.has(id); }
    keys() { return this.#ports.keys(); }
    values() { return this.#ports.values(); }
    entries() { return this.#ports.entries(); }
    forEach(callback, thisArg) {
        for (const [id, port] of this.#ports)
            callback.call(thisArg, port, id, this);
    }
    [Symbol.iterator]() { return this.#ports.entries(); }

    // A returning port of the same id takes the old one's place in the list; a new id goes last.
    put(port) { this.#ports.set(port.id, port); }
}

class StandInAccess extends EventTarget {
    #inputs = new PortMap();
    #outputs = new PortMap();
    #sysex;
    #statechange;

    constructor(sysex) {
        super();
        this.#sysex = sysex;
        this.#statechange = handlerAttribute(this, "statechange");
    }

    get inputs() { return this.#inputs; }
    get outputs() { return this.#outputs; }
    get sysexEnabled() { return this.#sysex; }
    get onstatechange() { return this.#statechange.get(); }
    set onstatechange(value) { this.#statechange.set(value); }
}

//==============================================================================
// Devices: the pedal behind the rules, and recorders (other cards, the silent twin) that never answer.

let portNumber = 0;
const freshId = (type) => `${type}-${(++portNumber).toString(16).padStart(4, "0")}`;

class Recorder {
    /** label: the device in the record, where two devices may share a name. */
    constructor(name, manufacturer, label = name) {
        this.name = label;
        this.manufacturer = manufacturer;
        this.held = false;
        this.received = record.devices[label] ??= [];
        this.input = new StandInInput(freshId("input"), name, manufacturer, this);
        this.output = new StandInOutput(freshId("output"), name, manufacturer, this);
    }

    receive(at, bytes, port) {
        if (port.state === "connected")
            this.received.push({ at, bytes });
    }
}

class PedalDevice {
    constructor() {
        this.name = settings.pedalName;
        this.manufacturer = settings.manufacturer;
        this.held = settings.pedalPortsHeld;
        this.input = null;
        this.output = null;
        this.ids = null;
        this.unplugged = false;
    }

    /** The rules' portsPresent: new port objects, under new identifiers or those of the last appearance. */
    appear(at, sameIdentifiers) {
        if (this.unplugged)
            return;
        this.ids = sameIdentifiers && this.ids ? this.ids : { input: freshId("input"), output: freshId("output") };
        this.input = new StandInInput(this.ids.input, this.name, this.manufacturer, this);
        this.output = new StandInOutput(this.ids.output, this.name, this.manufacturer, this);
        listPorts();
        this.input.setState("connected");
        this.output.setState("connected");
    }

    vanish() {
        this.input?.setState("disconnected");
        this.output?.setState("disconnected");
    }

    /** The next read of the output's name or state blocks the page for ms: the page's thread stalled at
        the worst moment, as on a busy machine, between reading the clock and handing a message over. */
    stallNextRead(ms) {
        this.stallOnRead = (port) => {
            if (port !== this.output)
                return;
            this.stallOnRead = null;
            record.stalls.push({ at: clock(), ms });
            const until = performance.now() + ms;
            while (performance.now() < until)
                ;
        };
    }

    /** The cable pulled by the test: the ports vanish for good, whatever the rules do next. */
    unplug() {
        this.unplugged = true;
        this.vanish();
    }

    receive(at, bytes, port, inFlight) {
        // A device that left while the message was on its way never gets it.
        if (port.state !== "connected") {
            record.undelivered.push(inFlight);
            return;
        }
        pedal.received(at, bytes);
        ++record.pedalMessages;
        drainPedal();
    }

    replyToPage(at, bytes) {
        this.input?.deliver(at, bytes);
    }
}

const pedalDevice = new PedalDevice();
let devices = [];

/** Fills the maps in listing order: the other cards, the silent twin, then the pedal as far as it shows. */
function listPorts() {
    const shown = devices.filter((device) => device !== pedalDevice || device.input);
    for (const device of shown)
        access.inputs.put(device.input);
    // Outputs shifted: each output keeps its device but shows the next output's name.
    shown.forEach((device, i) => {
        if (settings.shiftedOutputNames && i + 1 < shown.length)
            relabel(device.output, shown[i + 1].output.name);
        access.outputs.put(device.output);
    });
}

function relabel(port, name) {
    if (port.name !== name)
        Object.defineProperty(port, "name", { value: name, configurable: true, enumerable: true });
}

//==============================================================================
// navigator.requestMIDIAccess, and the permission the page may query first.

async function requestMIDIAccess(options = {}) {
    const sysex = Boolean(options?.sysex);
    record.accessRequests.push({ at: clock(), options: { ...options } });

    if (settings.access === "denied" || (settings.access === "sysex-refused" && sysex))
        throw new DOMException("Permission denied.", "NotAllowedError");
    if (settings.access === "platform-failure")
        throw new DOMException("Platform dependent initialization failed.", "InvalidStateError");

    if (!access) {
        await loadPedal();
        access = new StandInAccess(sysex);
        const report = pedal.report();
        devices = [
            ...settings.devicesBefore.map((d) => new Recorder(d.name, d.manufacturer ?? "Other")),
            ...(report.silentTwin
                ? [new Recorder(settings.pedalName, settings.manufacturer, "silent twin")]
                : []),
            pedalDevice,
        ];
        for (const device of devices)
            if (device !== pedalDevice) {
                device.input.setState("connected");
                device.output.setState("connected");
            }
        listPorts();
        // Whatever the pedal does at time 0 (its ports showing) has happened before the access resolves.
        drainPedal();
        pump();
    }
    return access;
}

Object.defineProperty(Navigator.prototype, "requestMIDIAccess", {
    value: function requestMIDIAccessStandIn(options) { return requestMIDIAccess(options); },
    configurable: true,
    writable: true,
});

if (navigator.permissions?.query) {
    const query = navigator.permissions.query.bind(navigator.permissions);
    navigator.permissions.query = async (descriptor) => {
        if (descriptor?.name !== "midi")
            return query(descriptor);
        const refused = settings.access === "denied" || (settings.access === "sysex-refused" && descriptor.sysex);
        const status = new EventTarget();
        Object.assign(status, { name: "midi", state: refused ? "denied" : "granted", onchange: null });
        return status;
    };
}

//==============================================================================
// What the tests read.

function fullRecord() {
    return {
        webMidi: true,
        ...record,
        pedal: pedal ? pedal.report() : null,
        // Messages still on their way to a device.
        inFlight: queue.filter((entry) => entry.what?.bytes).map((entry) => entry.what),
        clock: clock(),
    };
}

addEventListener("pagehide", () => {
    if (settings.keepRecordOverReload)
        sessionStorage.setItem(recordKey, JSON.stringify(fullRecord()));
});

window.__midiStandIn = {
    record: fullRecord,
    recordBeforeUnload: () => JSON.parse(sessionStorage.getItem(recordKey) ?? "null"),
    pedalMessages: () => record.pedalMessages,
    unplugPedal: () => pedalDevice.unplug(),
    stallNextPortRead: (ms) => pedalDevice.stallNextRead(ms),
    clock,
};
