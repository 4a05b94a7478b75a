#pragma once

#include "midi/ListingSession.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <string>

namespace midi
{

/** An open input port. Destroying it stops it: once the destructor has returned, its callback is not
    running and will not be called again.
*/
class InputPort
{
public:
    virtual ~InputPort() = default;
};

/** An open output port. */
class OutputPort
{
public:
    virtual ~OutputPort() = default;

    /** Hands a whole message to the platform. Errors are not reported: a real stack queues the bytes and a
        device that has gone away swallows them.
    */
    virtual void send (const juce::MidiMessage& message) = 0;
};

/** The MIDI ports of the computer, as the link sees them: JUCE's real ports in the product, virtual ones in
    tests and in the simulator. Implementations are thread-safe.
*/
class PortSystem
{
public:
    virtual ~PortSystem() = default;

    /** The ports in the platform's order; the link pairs them by name and opens them by identifier. */
    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;

    /** Opens and starts an input. The callback is called on a thread of the port system's own with the
        source argument null; it must not destroy the port it is called for. Null if it cannot open.
    */
    virtual std::unique_ptr<InputPort> openInput (const juce::String& identifier,
                                                  juce::MidiInputCallback& callback) = 0;

    /** Null if it cannot open. */
    virtual std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) = 0;

    /** After an open of the port failed: whether another program has it open. False where that cannot be
        told, or the system lets several programs open one port.
    */
    virtual bool isInUseElsewhere (const juce::String& /*identifier*/, bool /*isOutput*/) { return false; }

    /** Another copy of this updater (a process of the same application name, not this one) connected to
        the input or the output, as the system names it; empty when none or where that cannot be told.
    */
    virtual std::string anotherCopyOn (const juce::String& /*input*/, const juce::String& /*output*/)
    {
        return {};
    }

    /** What getInputs and getOutputs open, kept open while the result lives (see ListingSession); never
        null. Called, and the result destroyed, while no other thread uses the port system.
    */
    virtual std::unique_ptr<ListingSession> openListingSession()
    {
        return std::make_unique<ListingSession>();
    }

    /** Why the computer's MIDI system itself cannot be used (no sequencer, no permission, no devices at
        all), as the system's own reason in a few words; empty while it can. Asked only when both lists
        came back empty, so it may cost what opening the system costs.
    */
    virtual std::string whyUnavailable() { return {}; }
};

} // namespace midi
