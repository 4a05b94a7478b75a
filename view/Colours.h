#pragma once

#include <juce_graphics/juce_graphics.h>

namespace view
{

/** The background shared by the main window and the help window. */
inline const juce::Colour windowBackground (0xFFEFF2F3);

} // namespace view
