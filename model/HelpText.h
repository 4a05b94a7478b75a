#pragma once

// The update-mode steps and the help window's text made from them. Plain C++, so that the browser edition
// and the owner's texts ("When it fails", the README, the manual page) show the same steps as the window.

#include <array>
#include <string>

namespace model
{

/** How the owner puts the pedal into its update mode, the one place these steps are written. */
inline constexpr std::array<const char*, 7> updateModeSteps {
    "Unplug all cables from the pedal.",
    "Remove the battery.",
    "Connect the pedal to a PC or Mac with the USB cable.",
    "Press and hold the footswitch on the pedal.",
    "Insert a DC plug with 9V/100mA power supply.",
    "Check that the LED on the pedal turns on with green light.",
    "Release the footswitch.",
};

/** A step's number as the help numbers it: right-aligned in two columns, a full stop and a blank. */
inline std::string helpStepNumber (size_t number)
{
    return (number < 10 ? " " : "") + std::to_string (number) + ". ";
}

/** The help window's text, shown as it stands; the trailing blanks are part of the text. The update-mode
    steps come first, then the update itself; step 11 sends the owner to the Status line, since the
    progress bar also reaches 100% when the update fails.
*/
inline std::string helpText()
{
    std::string text =
        "Firmware Update Procedure. \n"
        "The procedure requires a PC or Mac with a standard USB Interface and a 9V/100mA DC power "
        "supply. \n"
        "\n"
        "Do following steps before you start the firmware update application on your PC or Mac: \n";
    for (size_t i = 0; i < updateModeSteps.size(); ++i)
        text += helpStepNumber (i + 1) + updateModeSteps[i] + " \n";

    text +=
        "\n"
        "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: \n"
        " 8. Launch the firmware update application. \n"
        " 9. Wait for the pedal's name on the \"Device:\" line: the updater finds the pedal itself. \n"
        "10. Press the update button, which is enabled once the pedal is found. \n"
        "11. Wait for the verdict on the \"Status:\" line while the pedal restarts: \"Firmware upgrade "
        "successfull\", or \"Firmware upgrade failed. Please try again\" with its cause under the pointer "
        "held over that line. The progress bar reaches 100% either way. \n"
        "\n"
        "Note: There is no device to select: the updater looks for the pedal by itself.\n"
        "\n"
        "\n"
        "Trouble Shooting:\n"
        " - Please quit any MIDI related application on your PC or Mac.\n";
    return text;
}

} // namespace model
