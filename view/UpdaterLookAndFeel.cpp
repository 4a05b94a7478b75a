#include "view/UpdaterLookAndFeel.h"

#include <cmath>

namespace view
{

void UpdaterLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    // The largest value below 1.0 fills every pixel of the bar but is still a known amount of progress.
    const double shown = progress >= 1.0 ? std::nextafter (1.0, 0.0) : progress;
    juce::LookAndFeel_V3::drawProgressBar (g, bar, width, height, shown, textToShow);
}

} // namespace view
