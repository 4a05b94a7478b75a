#pragma once

#include "midi/MidiIf.h"

#include <string>
#include <vector>

namespace midi
{

/** What has arrived on the open inputs and waits for the driver: SysEx messages only, each whole and as it
    came, oldest first. It never holds more than maxBytes, so a device that floods an input cannot grow the
    updater's memory without end; a message that would pass the bound is dropped whole.

    It takes no lock: its owner serialises the calls (the link holds its lock around each).
*/
class Inbox
{
public:
    using Received = MidiIf::Received;

    static constexpr size_t maxBytes = 256 * 1024;

    /** What one message costs against maxBytes: its bytes and what its entry holds, so that a flood of tiny
        messages is bounded as well.
    */
    static size_t cost (const Received& message) noexcept;

    /** Keeps the message when it is SysEx (F0 first) and fits beside what is held; says whether it did. */
    bool add (Received message);

    /** Everything held, oldest first; the inbox is empty afterwards. */
    std::vector<Received> take();

    /** Drops whatever arrived on the input, as nothing of a pair that did not open may pass for an answer. */
    void dropFrom (const std::string& input);

    /** The cost of everything held. */
    size_t bytes() const noexcept { return heldBytes; }

private:
    std::vector<Received> messages;
    size_t heldBytes = 0;
};

} // namespace midi
