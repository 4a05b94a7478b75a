#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** The program's icon (the pedal of the desktop entry, drawn from the same SVG) as an image of
    sizeInPixels square.
*/
juce::Image renderWindowIcon (int sizeInPixels);

/** Hands the icon to the system for a window already on the desktop: the task bar, the window switcher
    and the dock show it (on X11 as _NET_WM_ICON). The title bar is left as it is. Message thread.
*/
void showWindowIcon (juce::Component& window);

} // namespace view
