#pragma once

#include "midi/MidiIf.h"
#include "midi/PortSystem.h"

#include <atomic>
#include <memory>

namespace midi
{

/** The link to the pedal over a pair of equal-named MIDI ports.

    Threads: connect, connectToNewPairs and getDeviceName are called on the message thread until the pedal
    is found or an update starts, every operation on the downloader's thread afterwards, never from two
    threads at once. handleIncomingMidiMessage runs on the port
    system's input thread; it only sets the two flags and appends to the reply buffer.
*/
class Midi : public juce::MidiInputCallback, public MidiIf
{
public:
    /** The computer's real MIDI ports. */
    Midi();

    /** The given ports: virtual ones in the tests and the simulator. */
    explicit Midi (std::shared_ptr<PortSystem> portsToUse);

    ~Midi() override;

    /** Probes every equal-named pair in list order, probeTimeMs each. Called on a juce::Thread that has been
        asked to stop, it returns false before the next probe.
    */
    bool connect (int modelId) override;
    bool connectToNewPairs (int modelId) override;
    int getPairsTried() const override;
    bool isConnectedDevicePresent() override;
    void disconnect() override;
    juce::String& getDeviceName (juce::String& name) override;
    bool sendAndWaitForReply (const juce::Array<juce::uint8>& request, juce::Array<juce::uint8>& replyOut,
                              int numberOfPolls) override;
    bool sendSysEx (const juce::Array<juce::uint8>& message) override;

    /** Called on the input thread for every whole message from the connected input (the source is not
        looked at). Must stay short: it runs inside the platform's MIDI delivery.
    */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The reply buffer holds at most this many bytes; whatever arrives beyond it before the next request is
        dropped, so a device that floods the input cannot grow the updater's memory without end.
    */
    static constexpr int maxReplyBytes = 64 * 1024;

    /** How long a probed pair has to acknowledge the identify request. */
    static constexpr int probeTimeMs = 300;

    /** The pause between two tests of the reply flag. */
    static constexpr int pollIntervalMs = 10;

private:
    bool search (int modelId, bool onlyNewPairs);
    bool probe (const juce::MidiDeviceInfo& inputInfo, const juce::MidiDeviceInfo& outputInfo);

    std::shared_ptr<PortSystem> ports;

    // Read by the input thread to recognise headers, hence atomic although only connect writes it.
    std::atomic<int> modelId { 0 };
    std::atomic<bool> acknowledged { false };
    std::atomic<bool> replyReady { false };

    // Guards reply and the setting and clearing of replyReady, so a reply that arrives while the caller
    // empties or copies the buffer is either wholly in the copy or wholly left for the next request.
    juce::CriticalSection replyLock;
    juce::Array<juce::uint8> reply;

    juce::String deviceName;
    juce::String inputIdentifier, outputIdentifier;

    // Every port that has been part of a probed pair, and how many pairs the last search probed.
    juce::StringArray probedInputs, probedOutputs;
    int pairsTried = 0;

    std::unique_ptr<InputPort> input;
    std::unique_ptr<OutputPort> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Midi)
};

} // namespace midi
