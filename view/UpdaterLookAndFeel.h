#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** JUCE's V3 look, except that a finished progress bar is drawn full and still, and that the button with the
    keyboard focus wears a ring.

    V3 draws any value from 1.0 up like an unknown one: moving stripes, repainted every 30 ms for as long as
    the window stays open. At the end of an update that reads as "still busy" while the status line says the
    update is over, so a finished bar is drawn as a full bar instead, with "100%" even where the bar itself
    writes no percentage (any value past 1.0).

    V3 marks the focused button only by a fill a few levels more saturated, which nobody can see; the ring
    is drawn inside the button's outline, so a button without the focus looks exactly as V3 draws it.
*/
class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Pixels between the button's edge and the ring, and the ring's thickness. */
    static constexpr float focusRingInset = 2.5f;
    static constexpr float focusRingThickness = 2.0f;
};

} // namespace view
