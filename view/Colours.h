#pragma once

#include <juce_graphics/juce_graphics.h>

namespace view
{

/** The background shared by the main window and the help window. */
inline const juce::Colour windowBackground (0xFFEFF2F3);

/** The ring round the button that has the keyboard focus: dark enough to stand out at more than 3:1 against
    both the buttons' light fill and the window background.
*/
inline const juce::Colour focusRing (0xFF1A3D7C);

} // namespace view
