// What the page says when the browser or the computer stands in the way, and what to do about it. Each is
// a list of paragraphs for the alert area.

export const noWebMidi = [
    "This browser has no Web MIDI, so this page cannot reach the pedal.",
    "Open the page in Chrome, Edge or Opera on Windows, macOS, Linux or ChromeOS, in Chrome on Android, or in "
        + "Firefox after allowing this site's MIDI permission. Safari has no Web MIDI.",
];

export const insecureContext = [
    "This page was not opened over a secure connection, and browsers give MIDI only to secure pages.",
    "Open it over https:// or from localhost (http://localhost/ on this computer).",
];

export const permissionDenied = [
    "The browser did not allow this page to use MIDI with System Exclusive messages (SysEx).",
    "The firmware travels to the pedal as System Exclusive messages, so the page needs MIDI with SysEx. "
        + "Click the lock icon (or the site settings icon) in the address bar, allow MIDI for this site "
        + "(in Chrome: \"MIDI device control & reprogram\"), reload the page and press Connect again.",
];

export function midiSystemFailed(message) {
    return [
        `The computer's MIDI system did not start, so no MIDI device can be reached. The browser says: "${message}"${/[.!?]$/.test(message) ? "" : "."}`,
        "Plug the pedal in, quit every other program that uses MIDI, then reload the page and press Connect "
            + "again. On Linux the browser needs the ALSA sequencer (/dev/snd/seq; \"sudo modprobe snd-seq\" "
            + "loads it); on Windows, check that the Device Manager lists the pedal.",
    ];
}

export function portsHeld(names) {
    const quoted = names.map((name) => `"${name}"`).join(", ");
    const held = names.length === 1 ? `port ${quoted} is` : `ports ${quoted} are`;
    return [
        `The MIDI ${held} held by another program, so this page cannot open ${names.length === 1 ? "it" : "them"}.`,
        "Quit the other program that uses MIDI (a DAW, an editor or librarian, another copy of this page), "
            + "then press Connect again.",
    ];
}

export function moduleFailed(message) {
    return [
        `The updater could not start in this browser (${message}).`,
        "Reload the page. If it fails again, use an up-to-date Chrome, Edge, Opera or Firefox.",
    ];
}

export const updatingElsewhere = [
    "Another page of this updater is updating the pedal right now. Wait for its result there, then press "
        + "Connect here again.",
];
