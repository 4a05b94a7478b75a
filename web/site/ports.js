// How the page names MIDI ports to the update procedure. A port is its id and its name together: a port
// that keeps its id but shows another name (the browser shifted the names, or another device took the
// place) is another port to the procedure, so nothing meant for the pedal goes to it.

export function portIdentifier(port) {
    return JSON.stringify([port.id, port.name ?? ""]);
}

/** The browser's id of the port an identifier names. */
export function portIdOf(identifier) {
    try {
        const [id] = JSON.parse(identifier);
        return String(id);
    } catch {
        return "";
    }
}

export function pairKey(input, output) {
    return JSON.stringify([input.id, output.id]);
}
