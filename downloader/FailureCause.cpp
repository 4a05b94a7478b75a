/*
 * Builds the one-line causes of a failed update as fresh strings, with no shared state. Callers
 * hand in the figures or reason to be quoted; only the text for an unanswered restart works out
 * its own, from the transfer constants. The image mismatch examines the bytes it is given and then
 * picks one of two other causes here.
 */
#include "downloader/FailureCause.h"

#include "downloader/TransferConstants.h"

namespace downloader::cause
{

std::string noPedal (int pairsTried)
{
    return "no pedal found (" + std::to_string (pairsTried) + " MIDI port pairs of equal name tried)";
}

std::string noMidiSystem (const std::string& why)
{
    return "no MIDI system: " + why;
}

std::string imageRule (firmware::ImageRule rule)
{
    return std::string ("the firmware image failed its check: ") + firmware::getRuleText (rule);
}

std::string emptyImage()
{
    return "the firmware image holds no messages";
}

std::string imageNotCarried()
{
    return "the firmware image to send is not the one this updater carries";
}

std::string imageOutOfOrder()
{
    return "the firmware image's messages did not arrive in order";
}

std::string pedalLeft()
{
    return "the pedal left during the transfer";
}

std::string noAnswerAfterRestart()
{
    // The product's figures, whatever pauses a test runs the downloader with.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds> (reconnectPause * reconnectAttempts);
    // The cast above drops any part of a second: a product of 2500 ms would read as 2 s.
    return "the pedal did not answer after its restart (" + std::to_string (reconnectAttempts) +
           " attempts over " + std::to_string (static_cast<int> (seconds.count())) + " s)";
}

std::string noRevision()
{
    return "the pedal did not report its firmware revision";
}

std::string wrongRevision (int running, int expected)
{
    return "the pedal runs revision " + std::to_string (running) + ", not " + std::to_string (expected);
}

std::string interrupted()
{
    return "the update was interrupted: the pedal may be left without working firmware; put it in update "
           "mode and update again";
}

// Does no hashing itself, so call it only once the digest has failed: bytes that keep every rule
// are reported as not carried, even if they are the carried image.
std::string ofImageMismatch (const std::vector<uint8_t>& joinedImage)
{
    const auto check = firmware::validateImage (joinedImage.data(), joinedImage.size());
    return check.isValid() ? imageNotCarried() : imageRule (check.rule);
}

} // namespace downloader::cause
