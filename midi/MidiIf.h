#pragma once

#include "midi/ListingSession.h"
#include "midi/PortPair.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace midi
{

/** The device link: the few things the update procedure needs done with MIDI ports, and nothing it
    decides. Listing, opening and sending happen when asked; what arrives on an open input waits in an
    inbox, stamped with its arrival, until the driver takes it. Failures are returned, never thrown.
*/
class MidiIf
{
public:
    using Bytes = std::vector<uint8_t>;

    virtual ~MidiIf() = default;

    /** Milliseconds on the steady clock: the one clock of arrivals, sends and pauses. */
    static double now() noexcept
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    struct Listing
    {
        std::vector<Port> inputs;
        std::vector<Port> outputs;
        /** Why the MIDI system itself cannot be used; empty while it can. */
        std::string unavailable;
    };

    /** The ports in the platform's order. Sends nothing. */
    virtual Listing listPorts() = 0;

    /** Keeps what a listing opens open until the result is destroyed, for a caller that lists again and
        again (see ListingSession). Never null; one that holds nothing where listing opens nothing. Called,
        and the result destroyed, while no other thread uses the link.
    */
    virtual std::unique_ptr<ListingSession> holdListings() { return std::make_unique<ListingSession>(); }

    /** Opens both ports of the pair, the input first and started so that no answer can be missed, or
        neither: false, with nothing left open, when either refuses. Several pairs may be open at once, but a
        port belongs to one open pair at a time.
    */
    virtual bool open (const PortPair& pair) = 0;

    /** After open returned false: whether it failed because another program has one of the pair's ports
        open (where the system gives a port to one program at a time). False where that cannot be told.
    */
    virtual bool inUseElsewhere (const PortPair&) { return false; }

    /** For a pair that is open: another copy of this updater connected to either of its ports, named as the
        system knows it ("sequencer client 130, \"...\""); empty when there is none or it cannot be told.
        This process's own connections never count.
    */
    virtual std::string anotherCopyOn (const PortPair&) { return {}; }

    /** Closes both ports; once it returns, nothing more arrives from the input. Safe for a pair not open. */
    virtual void close (const PortPair& pair) = 0;

    virtual void closeAll() = 0;

    /** Hands the whole message, exactly as it stands, to the pair's output. False, and nothing sent, when
        the pair is not open or the message is empty. Errors further down are not reported: a device that has
       gone swallows them.
    */
    virtual bool send (const PortPair& pair, const Bytes& message) = 0;

    struct Received
    {
        double at = 0.0;   ///< now() when it arrived
        std::string input; ///< the identifier of the input it arrived on
        Bytes bytes;       ///< the whole message, F0 to F7
    };

    /** Every SysEx message that has arrived on an open input since the last call, oldest first. */
    virtual std::vector<Received> takeReceived() = 0;

    /** Called on the input's thread after each message that joins the inbox, so that a waiting driver can
        wake up; it must return at once and must not call the link. An empty function stops the calls; once
        this returns, the old function is neither running nor called again.
    */
    virtual void setArrivalCallback (std::function<void()> callback) = 0;
};

} // namespace midi
