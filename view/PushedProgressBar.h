#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** JUCE's progress bar, told when its value changes instead of polling it.

    juce::ProgressBar reads its value on a 30 ms timer for as long as it is shown, and at or past 1.0 it
    repaints on every tick (for JUCE's moving stripes): about 33 wake-ups a second of the message thread, all
    the time the window is open, for a bar that moves only during a transfer. This one starts no timer: the
    panel calls refresh after it changes the value, and the bar repaints only when the value it shows
    differs. It draws through the look-and-feel with the same arguments and text as JUCE's bar, and stays a
    juce::ProgressBar for the look-and-feel and for accessibility, which read the same value.

    JUCE's bar tells assistive technology of every change it paints; this one only when the value enters
    another tenth (and so at 100 %), which is as often as a screen reader can speak it.

    Thread contract: message thread only, like any component.
*/
class PushedProgressBar : public juce::ProgressBar
{
public:
    /** The value is read when the bar paints; it must outlive the bar. */
    explicit PushedProgressBar (double& valueToShow);

    /** Repaints if the value has changed since the bar last painted it, and sends assistive technology a
        value change when the value is in another tenth than at the last one it sent.
    */
    void refresh();

protected:
    void paint (juce::Graphics& g) override;
    /** juce::ProgressBar starts its poll here; this bar has nothing to poll. */
    void visibilityChanged() override {}

private:
    /** The tenth the value is in, 0 to 10: 10 only when full. */
    static int tenthOf (double value);

    const double& value;
    double painted;
    int announcedTenth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushedProgressBar)
};

} // namespace view
