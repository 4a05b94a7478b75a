#pragma once

#include "TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace testing_support
{

/** The folder next to build/bin that collects the snapshots for people to look at. */
juce::File snapshotDirectory();

/** Renders the component and its children as they would appear on the screen and writes a PNG to
    snapshotDirectory(); returns the file written, or an invalid file when writing failed.
*/
juce::File saveSnapshot (juce::Component& component, const juce::String& fileStem);

/** The number of desktop windows of the given class in this process. */
template <typename WindowClass>
int countDesktopWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<WindowClass*> (desktop.getComponent (i)) != nullptr)
            ++count;
    return count;
}

/** The first direct child of the given class, or null. */
template <typename ChildClass>
ChildClass* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ChildClass*> (child))
            return found;
    return nullptr;
}

/** The centre of the primary display's usable area, where centreWithSize puts a window. */
juce::Point<int> primaryDisplayCentre();

/** True when the named program is found on PATH. */
bool programIsInstalled (const juce::String& name);

} // namespace testing_support
