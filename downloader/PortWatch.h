#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace downloader
{

/** Looks for a pedal plugged in after the start-up search found none: once per interval it hands the turn
    to its owner, which lists the ports and probes only pairs that are new (MidiIf::connectToNewPairs).
    Listing the ports costs well under a millisecond and sends nothing, so a watch that runs for hours
    neither loads the computer nor troubles the other devices.

    Thread contract: created, run (a timer on the message thread) and destroyed on the message thread.
*/
class PortWatch : private juce::Timer
{
public:
    /** The pause between two looks at the port lists. */
    static constexpr int intervalMs = 1000;

    /** A turn returns true once the watch may end: the pedal was found, or a search is no longer needed.
        Starts at once; the first turn comes after one interval.
    */
    explicit PortWatch (std::function<bool()> turn);
    ~PortWatch() override;

    bool isWatching() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<bool()> turn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortWatch)
};

} // namespace downloader
