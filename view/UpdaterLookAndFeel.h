#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** JUCE's V3 look, except that a finished progress bar is drawn full and still.

    V3 draws any value from 1.0 up like an unknown one: moving stripes, repainted every 30 ms for as long as
    the window stays open. At the end of an update that reads as "still busy" while the status line says the
    update is over, so a finished bar is drawn as a full bar instead, with "100%" even where the bar itself
    writes no percentage (any value past 1.0).
*/
class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};

} // namespace view
