#pragma once

#include "midi/PortSystem.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim
{

/** One device on a VirtualPortSystem: an input port (device to computer) and an output port (computer to
    device) under one name, as a USB-MIDI device shows itself.

    Like an operating system's MIDI stack, the device delivers on a thread of its own: messages the device
    sends reach the callbacks of the computer's open inputs there, and messages the computer sends reach the
    device's receiver there, in the order they were sent (or fell due, for delayed sends).

    A device can vanish and return (unplugged, restarting) and can refuse to be opened. Ports opened before
    it vanished stay dead when it returns, as after a real re-plug: they deliver nothing and whatever is sent
    to them is lost without an error. Each appearance carries new identifiers unless it returns under those
    it had (Identifiers::kept); the name stays.

    Thread-safe. Held by shared pointer: open ports keep their device alive. The last owner must not let go
    of it inside one of its own callbacks, as its thread is joined on destruction.
*/
class VirtualDevice : public std::enable_shared_from_this<VirtualDevice>
{
public:
    enum class Ports
    {
        both,
        inputOnly,
        outputOnly
    };

    explicit VirtualDevice (juce::String name, Ports ports = Ports::both);
    ~VirtualDevice();

    const juce::String& getName() const noexcept { return name; }
    bool hasInput() const noexcept { return ports != Ports::outputOnly; }
    bool hasOutput() const noexcept { return ports != Ports::inputOnly; }

    //==============================================================================
    // The device's side

    /** Called on the device's thread with every message the computer sends it; the message's time stamp is
        the moment the computer sent it, in seconds of std::chrono::steady_clock. Replacing the receiver waits
        for a call in progress to end, so after setReceiver (nullptr) the old one is never called again;
        it may be called from inside the receiver itself.
    */
    using Receiver = std::function<void (const juce::MidiMessage&)>;
    void setReceiver (Receiver receiverToUse);

    /** Queues a message for the computer's open inputs, delivered on the device's thread after delayMs, if
        the device is still there then; the same path a platform's MIDI thread takes into
        juce::MidiInputCallback::handleIncomingMidiMessage.
    */
    void sendToHost (const juce::MidiMessage& message, int delayMs = 0);

    /** How a device that returns is listed: under new identifiers, as most systems give a device that comes
        back, or under those of its last appearance, as a system does that hands a returning device its
        old address. Ports opened before it left stay dead either way.
    */
    enum class Identifiers
    {
        fresh,
        kept
    };

    /** Absent: the ports leave the list, open ports die, queued messages to either side are lost. Present
        again: listed under identifiers as given; ignored while the device is present.
    */
    void setPresent (bool shouldBePresent, Identifiers identifiers = Identifiers::fresh);
    bool isPresent() const;

    /** The listed ports fail to open while set. */
    void setRefusesToOpen (bool refuseInput, bool refuseOutput);

    /** How many of the computer's ports on this device are open now (dead ones included). */
    int getOpenPortCount() const;

    //==============================================================================
    // The computer's side, used by VirtualPortSystem

    /** Identifiers of the current appearance; empty while absent or without that port. */
    juce::String getInputIdentifier() const;
    juce::String getOutputIdentifier() const;

    /** Null when the identifier is not the current one, the device is absent, or it refuses. */
    std::unique_ptr<midi::InputPort> openInput (const juce::String& identifier,
                                                juce::MidiInputCallback& callback);
    std::unique_ptr<midi::OutputPort> openOutput (const juce::String& identifier);

private:
    class Input;
    class Output;
    using Clock = std::chrono::steady_clock;

    struct Event
    {
        bool toHost = true;
        int generation = 0;
        juce::MidiMessage message;
    };

    juce::String identifierFor (const char* direction) const;
    void receiveFromComputer (const juce::MidiMessage& message, int sentGeneration);
    void unregisterInput (Input* input);
    void outputClosed();
    void enqueue (Event event, Clock::time_point due);
    void run();
    void deliver (const Event& event);

    const juce::String name;
    const Ports ports;
    const int serial;

    // Held while a callback or the receiver runs, and by whoever closes an input or replaces the receiver,
    // so that neither is torn down under a running call. Recursive: a receiver may replace itself.
    std::recursive_mutex callbackMutex;
    Receiver receiver;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool present = true;
    /** Counts the departures: a port or a queued message of an older generation is dead. */
    int generation = 0;
    /** The generation whose identifiers the device is listed under. */
    int listedAs = 0;
    bool refuseInput = false, refuseOutput = false;
    std::vector<Input*> inputs;
    int openOutputs = 0;
    std::multimap<Clock::time_point, Event> queue;
    bool stopping = false;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualDevice)
};

} // namespace sim
