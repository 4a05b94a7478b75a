// What the owner does after each kind of failure, under its cause.

// The update-mode steps are written once, in the help (from the core, as in the window).
export const updateAgain = "Put the pedal back into its update mode (Help shows the steps, from unplugging every "
    + "cable to the green LED) and press \"update\" again.";

export const noPedal = "Check the USB cable and the pedal's power supply, check that the pedal is in its update "
    + "mode (its LED green; Help shows the steps), and quit every other program that uses MIDI. The page keeps "
    + "looking: a pedal plugged in later shows up by itself. If another program held a MIDI device while this "
    + "browser started, the browser may not hear the pedal until it starts again: quit that program, close "
    + "the browser and open this page again.";

export const noMidiSystem = "The computer's MIDI system did not start: see the message above, then reload the "
    + "page and press Connect again.";

export const damagedFirmware = "Nothing was sent to the pedal: this page's copy of the firmware is damaged. "
    + "Load the page again from where you got it.";

export function updated(revision) {
    return revision === null || revision === undefined
        ? "The pedal runs the new firmware."
        : `The pedal now runs firmware revision ${revision}.`;
}
