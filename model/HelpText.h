#pragma once

// The help window's text: the update-mode steps. Plain C++, so that the browser edition shows the same
// steps as the window.

namespace model
{

/** Shown as it stands; the trailing blanks are part of the text. */
inline constexpr const char* helpText =
    "Firmware Update Procedure. \n"
    "The procedure requires a PC or Mac with a standard USB Interface and a 9V/100mA DC power supply. "
    "\n"
    "\n"
    "Do following steps before you start the firmware update application on your PC or Mac: \n"
    " 1. Unplug all cables from the pedal. \n"
    " 2. Remove the battery. \n"
    " 3. Connect the pedal to a PC or Mac with the USB cable. \n"
    " 4. Press and hold the footswitch on the pedal. \n"
    " 5. Insert a DC plug with 9V/100mA power supply. \n"
    " 6. Check that the LED on the pedal turns on with green light. \n"
    " 7. Release the footswitch. \n"
    "\n"
    "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: \n"
    " 8. Launch the firmware update application. \n"
    " 9. Wait for the pedal's name on the \"Device:\" line: the updater finds the pedal itself. \n"
    "10. Press the update button, which is enabled once the pedal is found. \n"
    "11. Wait for the progress bar to reach 100% and for the pedal to automatically restart. \n"
    "\n"
    "Note: There is no device to select: the updater looks for the pedal by itself.\n"
    "\n"
    "\n"
    "Trouble Shooting:\n"
    " - Please quit any MIDI related application on your PC or Mac.\n";

} // namespace model
