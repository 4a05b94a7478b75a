#pragma once

#include <juce_core/juce_core.h>

namespace midi
{

/** The device link to the pedal. Failures are returned as false, never thrown. */
class MidiIf
{
public:
    virtual ~MidiIf() = default;

    /** Pairs every input port with every output port of exactly the same name and probes each pair with an
        identify request; keeps the first pair that acknowledges within 300 ms. Blocks while it probes.
    */
    virtual bool connect (int modelId) = 0;

    /** Closes both ports, if open, and forgets the device name. Safe to call when nothing is open. */
    virtual void disconnect() = 0;

    /** Fills name with the connected input port's name (empty while not connected) and returns it. */
    virtual juce::String& getDeviceName (juce::String& name) = 0;

    /** Sends the request and polls for a reply every 10 ms, numberOfPolls times; a reply first seen after
        the last pause counts as missing. On success the reply replaces the contents of reply.
    */
    virtual bool sendAndWaitForReply (const juce::Array<juce::uint8>& request,
                                      juce::Array<juce::uint8>& reply, int numberOfPolls) = 0;

    /** Sends bytes that start with F0 as they stand, and frames anything else with F0 ... F7.
        False, and nothing sent, while not connected.
    */
    virtual bool sendSysEx (const juce::Array<juce::uint8>& message) = 0;

    /** How many equal-named pairs the last connect probed, for the cause of a search that found nothing. */
    virtual int getPairsTried() const { return 0; }

    /** While connected: false once the connected input or output has left the port lists (lists the ports,
        sends nothing). Links that cannot tell say true.
    */
    virtual bool isConnectedDevicePresent() { return true; }

    /** connect, but only over pairs that appeared since: a pair whose input or output was part of any pair
        probed before gets no identify request again, so that other devices are not sent the unknown request
        twice. Lists the ports and sends nothing when no pair is new. Links that cannot tell find nothing.
    */
    virtual bool connectToNewPairs (int /*modelId*/) { return false; }
};

} // namespace midi
