#pragma once

#include "firmware/ImageValidator.h"

#include <cstdint>
#include <string>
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
/** No equal-named port pair acknowledged the identify request; pairsTried counts the pairs probed. */
std::string noPedal (int pairsTried);

/** The computer's MIDI system itself could not be opened, so no port could be listed at all; why is the
    system's own reason ("the ALSA sequencer could not be opened (...)").
*/
std::string noMidiSystem (const std::string& why);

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
