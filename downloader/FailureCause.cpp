#include "downloader/FailureCause.h"

#include "downloader/TransferConstants.h"

namespace downloader::cause
{

juce::String noPedal (int pairsTried)
{
    return "no pedal found (" + juce::String (pairsTried) + " MIDI port pairs of equal name tried)";
}

juce::String imageRule (firmware::ImageRule rule)
{
    return juce::String ("the firmware image failed its check: ") + firmware::getRuleText (rule);
}

juce::String emptyImage()
{
    return "the firmware image holds no messages";
}

juce::String imageNotCarried()
{
    return "the firmware image to send is not the one this updater carries";
}

juce::String imageOutOfOrder()
{
    return "the firmware image's messages did not arrive in order";
}

juce::String pedalLeft()
{
    return "the pedal left during the transfer";
}

juce::String noAnswerAfterRestart()
{
    // The product's figures, whatever pauses a test runs the downloader with.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds> (reconnectPause * reconnectAttempts);
    return "the pedal did not answer after its restart (" + juce::String (reconnectAttempts) +
           " attempts over " + juce::String (static_cast<int> (seconds.count())) + " s)";
}

juce::String noRevision()
{
    return "the pedal did not report its firmware revision";
}

juce::String wrongRevision (int running, int expected)
{
    return "the pedal runs revision " + juce::String (running) + ", not " + juce::String (expected);
}

juce::String ofImageMismatch (const std::vector<juce::uint8>& joinedImage)
{
    const auto check = firmware::validateImage (joinedImage.data(), joinedImage.size());
    return check.isValid() ? imageNotCarried() : imageRule (check.rule);
}

} // namespace downloader::cause
