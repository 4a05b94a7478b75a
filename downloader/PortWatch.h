#pragma once

#include "midi/ListingSession.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace downloader
{

/** Looks for a pedal plugged in after the start-up search found none: once per interval it hands the turn
    to its owner, which lists the ports and probes only pairs that are new (UpdateProcedure::watchTurn).
    Listing the ports costs well under a millisecond and sends nothing. The watch holds one listing session
    (MidiIf::holdListings) from its start until it ends, so that its turns open nothing that other programs
    hear of: on Linux one sequencer client, announced once when it starts and once when it ends, instead
    of one a listing. So a watch that runs for hours neither loads the computer nor troubles the other
    devices, or the other programs that use MIDI.

    Thread contract: created, run (a timer on the message thread), stopped and destroyed on the message
    thread.
*/
class PortWatch : private juce::Timer
{
public:
    /** The pause between two looks at the port lists. */
    static constexpr int intervalMs = 1000;

    /** A turn returns true once the watch may end: the pedal was found, or a search is no longer needed.
        Starts at once; the first turn comes after one interval. The session is the one the turns list in;
        it goes when the watch ends.
    */
    PortWatch (std::function<bool()> turn, std::unique_ptr<midi::ListingSession> session);
    ~PortWatch() override;

    bool isWatching() const noexcept { return isTimerRunning(); }

    /** Ends the watch and its session now, before another thread takes the link over. */
    void stop();

private:
    void timerCallback() override;

    std::function<bool()> turn;
    std::unique_ptr<midi::ListingSession> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortWatch)
};

} // namespace downloader
