#include "view/UpdaterLookAndFeel.h"

#include "view/Colours.h"

#include <cmath>

namespace view
{

void UpdaterLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    if (progress < 1.0)
    {
        juce::LookAndFeel_V3::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    // The largest value below 1.0 fills every pixel of the bar but is still a known amount of progress.
    // The bar itself writes no percentage past 1.0, and a failed search for the restarted pedal ends at
    // 1.0000000000000002 by repeated addition: a full bar says "100%" however it got there.
    const auto text = textToShow.isEmpty() ? juce::String ("100%") : textToShow;
    juce::LookAndFeel_V3::drawProgressBar (g, bar, width, height, std::nextafter (1.0, 0.0), text);
}

void UpdaterLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                shouldDrawButtonAsDown);

    if (! button.hasKeyboardFocus (false))
        return;

    const auto ring = button.getLocalBounds().toFloat().reduced (focusRingInset);
    if (ring.isEmpty())
        return;

    g.setColour (focusRing);
    g.drawRoundedRectangle (ring, 2.0f, focusRingThickness);
}

} // namespace view
