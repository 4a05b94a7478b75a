#pragma once

#include "ChildProgram.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace testing_support
{

/** An X server (Xvfb) of one test's own.

    ctest runs the test processes side by side on one shared display, where each centres its windows: a
    window of another test can lie over the one a test clicks, and the pointer is one for all. A test that
    clicks into a program it started gives the program a display of its own instead.
*/
class PrivateDisplay
{
public:
    /** Starts Xvfb on a free display number and waits until it accepts connections; the screen's size and
        depth as Xvfb's -screen option takes them.
    */
    explicit PrivateDisplay (const juce::String& screen = "1024x768x24");
    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    /** Whether the server came up. */
    bool isRunning() const { return name.isNotEmpty(); }

    /** The display's name, as DISPLAY holds it (":N"); empty if the server did not come up. */
    const juce::String& getName() const { return name; }

    /** The environment entry that points a program at this display. */
    juce::String environmentEntry() const { return "DISPLAY=" + name; }

    /** Runs an X client (xdotool, xrdb, import) on this display to its end. */
    ChildProgram::Result runClient (const juce::StringArray& arguments, int timeoutMs = 10000) const;

    /** The id of a shown window whose title is exactly `title`, or an empty string: one look, no wait. */
    juce::String findShownWindow (const juce::String& title) const;

private:
    std::unique_ptr<ChildProgram> server;
    juce::String name;
};

} // namespace testing_support
