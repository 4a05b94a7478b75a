#pragma once

#include <string>

// "When it fails", the text a pedal owner reads when an update does not work, made from the program's own
// tables: the failure causes with what each means and what to do, the update-mode steps, the pauses, and
// the firmware the build carries. packaging/when-it-fails.txt is this text, and its copies in the README,
// the manual page and the Windows readme are held to it word for word.
namespace tools
{

/** The build's figures that the text names. */
struct FirmwareFigures
{
    std::string version; // "1.1.00"
    int revision = 0;    // 675
    int messages = 0;    // the image's SysEx messages, the StartPackage among them
};

/** The template (packaging/when-it-fails.in) with every @NAME@ replaced. Throws std::invalid_argument
    naming the first @NAME@ it does not know, so that a misspelt one never reaches an owner.
*/
std::string whenItFailsText (const std::string& templateText, const FirmwareFigures& firmware);

/** The list of causes alone, one item each, as the template's @CAUSES@ receives it. */
std::string causeList (int expectedRevision);

} // namespace tools
