#include "view/PushedProgressBar.h"

#include "view/AccessibilityEvents.h"

#include <cmath>

namespace view
{

PushedProgressBar::PushedProgressBar (double& valueToShow)
    : juce::ProgressBar (valueToShow)
    , value (valueToShow)
    , painted (valueToShow)
    , announcedTenth (tenthOf (valueToShow))
{
}

int PushedProgressBar::tenthOf (double value)
{
    // Past 1.0 (a search for the restarted pedal can end at 1.0000000000000002) the bar is full; below 0
    // (JUCE's "unknown") it is empty. Tested this way round, a NaN never reaches the conversion.
    if (value >= 1.0)
        return 10;
    if (! (value > 0.0))
        return 0;
    return static_cast<int> (std::floor (value * 10.0));
}

void PushedProgressBar::refresh()
{
    if (value != painted)
        repaint();

    const auto tenth = tenthOf (value);
    if (tenth != announcedTenth)
    {
        announcedTenth = tenth;
        notifyAccessibility (*this, juce::AccessibilityEvent::valueChanged);
    }
}

void PushedProgressBar::paint (juce::Graphics& g)
{
    painted = value;

    // The percentage juce::ProgressBar shows, for the values it shows one for.
    juce::String text;
    if (painted >= 0.0 && painted <= 1.0)
        text << juce::roundToInt (painted * 100.0) << '%';

    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), painted, text);
}

} // namespace view
