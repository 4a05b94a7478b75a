#pragma once

#include "midi/Inbox.h"
#include "midi/MidiIf.h"
#include "midi/PortSystem.h"

#include <memory>
#include <mutex>

namespace midi
{

/** The link to the pedal over the computer's MIDI ports, or over any other PortSystem.

    Threads: every operation but the arrival callback is called by one thread at a time (the message thread
    until an update starts, the transfer thread during it). The ports' input threads only append to the
    inbox and call the arrival callback.
*/
class Midi : public MidiIf
{
public:
    /** The computer's real MIDI ports. */
    Midi();

    /** The given ports: virtual ones in the tests and the simulator. */
    explicit Midi (std::shared_ptr<PortSystem> portsToUse);

    ~Midi() override;

    Listing listPorts() override;
    std::unique_ptr<ListingSession> holdListings() override;
    bool open (const PortPair& pair) override;
    bool inUseElsewhere (const PortPair& pair) override;
    std::string anotherCopyOn (const PortPair& pair) override;
    void close (const PortPair& pair) override;
    void closeAll() override;
    bool send (const PortPair& pair, const Bytes& message) override;
    std::vector<Received> takeReceived() override;
    void setArrivalCallback (std::function<void()> callback) override;

private:
    class InputListener;

    struct OpenPair
    {
        PortPair pair;
        std::unique_ptr<InputListener> listener;
        std::unique_ptr<InputPort> input;
        std::unique_ptr<OutputPort> output;
    };

    void arrived (const std::string& input, const juce::MidiMessage& message);

    std::shared_ptr<PortSystem> ports;
    std::vector<std::unique_ptr<OpenPair>> openPairs;

    std::mutex inboxLock;
    Inbox inbox;
    std::function<void()> arrivalCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Midi)
};

} // namespace midi
