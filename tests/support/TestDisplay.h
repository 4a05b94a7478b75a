#pragma once

#include <gtest/gtest.h>

// The display the tests' windows go to; each system defines these in its own file (TestDisplayLinux.cpp,
// TestDisplayWindows.cpp).

namespace testing_support
{

/** True when an X display can be opened. Desktop windows need one (constructing one without a display
    crashes the test binary); components that never go on the desktop do not.
*/
bool hasDisplay();

/** Readies the window system for a test process, before JUCE starts. */
void prepareDisplayForTests();

} // namespace testing_support

#define SKIP_WITHOUT_DISPLAY()                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (! testing_support::hasDisplay())                                                                 \
            GTEST_SKIP() << "no X display: desktop windows cannot be created";                               \
    } while (false)
