#pragma once

#include "firmware/ImageValidator.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace downloader
{

/** Why an update failed, one line each, in the words the program prints after "update failed: " and shows
    as the status line's tooltip. Every failure of the program takes its text from here, so that the line a
    script greps for and the tip a user reads never drift apart.
*/
namespace cause
{
/** No equal-named port pair acknowledged the identify request; pairsTried counts the pairs probed. */
juce::String noPedal (int pairsTried);

/** The image to send breaks one of the container rules. */
juce::String imageRule (firmware::ImageRule rule);

/** The image ended before its first message. */
juce::String emptyImage();

/** The image keeps the container rules but is not the one the build embedded (by its digest). */
juce::String imageNotCarried();

/** The image's messages did not reach the downloader one after another, in order. */
juce::String imageOutOfOrder();

/** The pedal's ports were gone before the stream had ended. */
juce::String pedalLeft();

/** Every search for the restarted pedal went unanswered. */
juce::String noAnswerAfterRestart();

/** The revision request got no reply in time, or one that holds no revision. */
juce::String noRevision();

/** The pedal came back running another revision than the image's. */
juce::String wrongRevision (int running, int expected);

/** The cause for an image that failed the digest check: the first container rule it breaks, or, when it
    keeps them all, that it is another image than the carried one.
*/
juce::String ofImageMismatch (const std::vector<juce::uint8>& joinedImage);
} // namespace cause

} // namespace downloader
