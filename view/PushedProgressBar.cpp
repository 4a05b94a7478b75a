#include "view/PushedProgressBar.h"

namespace view
{

PushedProgressBar::PushedProgressBar (double& valueToShow)
    : juce::ProgressBar (valueToShow)
    , value (valueToShow)
    , painted (valueToShow)
{
}

void PushedProgressBar::refresh()
{
    if (value != painted)
        repaint();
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
