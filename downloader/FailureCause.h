#pragma once

#include "firmware/ImageValidator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace downloader
{

/** Why an update failed, one line each, in the words the program prints after "update failed: " and shows
    as the status line's tooltip. Every failure of the program takes its text from here, so that the line a
    script greps for and the tip a user reads never drift apart. Plain strings: the browser edition shows
    the same lines.
*/
namespace cause
{
/** Every cause the program can give. The table below explains each of them. */
enum class Kind
{
    noPedal,
    noMidiSystem,
    imageRule,
    emptyImage,
    imageNotCarried,
    imageOutOfOrder,
    interrupted,
    pedalLeft,
    noAnswerAfterRestart,
    noRevision,
    wrongRevision,
    heldByAnotherCopy,
    portInUse,
};

/** How many kinds there are: one more than the last. */
constexpr std::size_t kindCount = static_cast<std::size_t> (Kind::portInUse) + 1;

/** One cause as the pedal owner reads of it in "When it fails".

    line is the printed line with its variable parts written {name}: a single capital ({N}, {R}) stands for
    a number the owner reads as that letter, a longer lower-case name ({reason}, {rule}) for a text; the
    product's own figures ({attempts}, {seconds}, {expected}) are filled in wherever the line is shown.
*/
struct Explanation
{
    Kind kind;
    const char* line;
    const char* means; // what happened, in the owner's terms
    const char* next;  // what the owner does about it
};

/** The table, in the order "When it fails" lists the causes. Its text is made from this table and
    packaging/when-it-fails.txt is held to it, so a cause added here without its words fails the build's
    tests.
*/
const std::vector<Explanation>& explanations();

/** The table's entry for kind; an empty entry (all texts empty) when the table lacks it. */
Explanation explanationOf (Kind kind);

/** line with each {name} of values replaced by its value; other parts stay as they are. */
std::string fill (const std::string& line, const std::vector<std::pair<std::string, std::string>>& values);

/** line with the product's own figures filled in ({attempts}, {seconds}), the rest as it stands. */
std::string withProductFigures (const std::string& line);

/** No equal-named port pair acknowledged the identify request; pairsTried counts the pairs probed. */
std::string noPedal (int pairsTried);

/** The computer's MIDI system itself could not be opened, so no port could be listed at all; why is the
    system's own reason ("the ALSA sequencer could not be opened (...)").
*/
std::string noMidiSystem (const std::string& why);

/** The pedal's ports are connected to another copy of this updater, which may be streaming to it; holder
    names that copy as the system knows it ("sequencer client 130, \"...\""), or is empty.
*/
std::string heldByAnotherCopy (const std::string& holder);

/** A port of the pedal would not open because another program has it open (Windows gives a port to one
    program at a time).
*/
std::string portInUse();

/** The image to send breaks one of the container rules. */
std::string imageRule (firmware::ImageRule rule);

/** The image ended before its first message. */
std::string emptyImage();

/** The image keeps the container rules but is not the one the build embedded (by its digest). */
std::string imageNotCarried();

/** The image's messages did not reach the downloader one after another, in order. */
std::string imageOutOfOrder();

/** The pedal's ports were gone before the stream had ended. */
std::string pedalLeft();

/** Every search for the restarted pedal went unanswered. */
std::string noAnswerAfterRestart();

/** The revision request got no reply in time, or one that holds no revision. */
std::string noRevision();

/** The pedal came back running another revision than the image's. */
std::string wrongRevision (int running, int expected);

/** The update was stopped (a signal, the window closed) after it had begun and before its verdict. */
std::string interrupted();

/** The cause for an image that failed the digest check: the first container rule it breaks, or, when it
    keeps them all, that it is another image than the carried one.
*/
std::string ofImageMismatch (const std::vector<uint8_t>& joinedImage);
} // namespace cause

} // namespace downloader
