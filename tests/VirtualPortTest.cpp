/*
 * Drives simulated MIDI ports from both ends: the test acts as the device through the object that
 * addDevice returns, and as the host through ports opened by identifier. Messages sent to the host
 * end up in a callback, while messages from the host end up in the receiver set on the device.
 * Deliveries may still be under way while the test looks on, so results are gathered under a lock
 * or in atomics and polled with waitFor. Callbacks and receivers refer to locals of the test, so
 * the port must be closed or the receiver cleared before those locals go.
 */
#include "sim/VirtualPortSystem.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Ports = sim::VirtualDevice::Ports;
using Clock = std::chrono::steady_clock;

using testing_support::waitFor;

// The number serves as the message's tag, so order and loss can be read from the recorded numbers
// alone.
juce::MidiMessage note (int number)
{
    // The cast picks the overload with a 0 to 127 velocity; the float overload expects 0 to 1.
    return juce::MidiMessage::noteOn (1, number, static_cast<juce::uint8> (100));
}

/** Records the note numbers delivered to it and the thread that delivered them. */
class Recorder : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // One lock covers all three appends, so the same index in each vector describes the same
        // delivery.
        const std::lock_guard<std::mutex> lock (mutex);
        sources.push_back (source);
        notes.push_back (message.getNoteNumber());
        threads.push_back (std::this_thread::get_id());
    }

    // Returns a copy, so the caller can poll and compare while further messages are still being
    // appended.
    std::vector<int> getNotes() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return notes;
    }

    // Mutable so that the const getNotes can lock it. Code that reads sources or threads directly
    // must hold it too.
    mutable std::mutex mutex;
    std::vector<int> notes;
    std::vector<juce::MidiInput*> sources;
    std::vector<std::thread::id> threads;
};

// Keeps order and duplicates, so a comparison also checks the position of devices that share a
// name.
juce::StringArray names (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    juce::StringArray result;
    for (const auto& info : infos)
        result.add (info.name);
    return result;
}

TEST (VirtualPort, ListsPortsInTheOrderDevicesWereAdded)
{
    sim::VirtualPortSystem ports;
    ports.addDevice ("B", Ports::both);
    ports.addDevice ("A", Ports::inputOnly);
    auto c = ports.addDevice ("C", Ports::outputOnly);
    ports.addDevice ("B", Ports::both);

    // "C" has no input and "A" no output, so each list skips one device and keeps both entries
    // named "B".
    EXPECT_EQ (names (ports.getInputs()), juce::StringArray ({ "B", "A", "B" }));
    EXPECT_EQ (names (ports.getOutputs()), juce::StringArray ({ "B", "C", "B" }));

    // Twins are told apart by their identifiers.
    EXPECT_NE (ports.getInputs()[0].identifier, ports.getInputs()[2].identifier);

    ports.removeDevice (c);
    EXPECT_EQ (names (ports.getOutputs()), juce::StringArray ({ "B", "B" }));
}

TEST (VirtualPort, DeliversBothWaysInOrderOnTheDevicesOwnThread)
{
    sim::VirtualPortSystem ports;
    auto device = ports.addDevice ("Pedal");

    std::mutex mutex;
    std::vector<int> toDevice;
    device->setReceiver (
        [&] (const juce::MidiMessage& m)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            toDevice.push_back (m.getNoteNumber());
        });

    Recorder recorder;
    auto input = ports.openInput (ports.getInputs()[0].identifier, recorder);
    auto output = ports.openOutput (ports.getOutputs()[0].identifier);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    // A delayed message is overtaken by later ones that are due earlier.
    device->sendToHost (note (99), 60);
    for (int i = 1; i <= 50; ++i)
    {
        device->sendToHost (note (i));
        output->send (note (i));
    }

    // 51 is the 50 immediate notes plus the delayed 99.
    ASSERT_TRUE (waitFor ([&] { return recorder.getNotes().size() == 51; }));
    std::vector<int> expected;
    for (int i = 1; i <= 50; ++i)
        expected.push_back (i);
    expected.push_back (99);
    EXPECT_EQ (recorder.getNotes(), expected);

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Dropping 99, which went only to the host, leaves 1 to 50, the notes sent through the
        // output.
        expected.pop_back();
        EXPECT_EQ (toDevice, expected);
    }

    {
        const std::lock_guard<std::mutex> lock (recorder.mutex);
        EXPECT_NE (recorder.threads.front(), std::this_thread::get_id());
        // No real juce::MidiInput stands behind a simulated port, so callbacks get a null source
        // and must not dereference it.
        EXPECT_EQ (recorder.sources.front(), nullptr);
    }
    // The receiver captures the mutex and vector by reference, and both are destroyed before the
    // device.
    device->setReceiver (nullptr);
}

TEST (VirtualPort, AVanishedDeviceKillsItsOpenPortsAndReturnsUnderNewIdentifiers)
{
    sim::VirtualPortSystem ports;
    auto device = ports.addDevice ("Pedal");
    std::atomic<int> received { 0 };
    device->setReceiver ([&] (const juce::MidiMessage&) { ++received; });

    Recorder recorder;
    const auto oldInputId = ports.getInputs()[0].identifier;
    const auto oldOutputId = ports.getOutputs()[0].identifier;
    auto input = ports.openInput (oldInputId, recorder);
    auto output = ports.openOutput (oldOutputId);

    device->sendToHost (note (1), 100); // still queued when the device goes
    device->setPresent (false);
    EXPECT_TRUE (ports.getInputs().isEmpty());
    EXPECT_TRUE (ports.getOutputs().isEmpty());
    output->send (note (2));       // lost, no error
    device->sendToHost (note (3)); // nobody there to send it

    device->setPresent (true);
    ASSERT_EQ (names (ports.getInputs()), juce::StringArray ({ "Pedal" }));
    EXPECT_NE (ports.getInputs()[0].identifier, oldInputId);
    // An identifier from before the disappearance is refused even though a device of the same name
    // is back.
    EXPECT_EQ (ports.openInput (oldInputId, recorder), nullptr);
    EXPECT_EQ (ports.openOutput (oldOutputId), nullptr);

    // The old ports stay dead after the return; new ones work.
    output->send (note (4));
    Recorder fresh;
    auto newInput = ports.openInput (ports.getInputs()[0].identifier, fresh);
    auto newOutput = ports.openOutput (ports.getOutputs()[0].identifier);
    device->sendToHost (note (6));
    newOutput->send (note (7));

    ASSERT_TRUE (waitFor ([&] { return fresh.getNotes().size() == 1 && received == 1; }));
    // Outlasts the 100 ms delay of note 1, so that note would show up in recorder had it survived.
    // Notes 2 and 4 would likewise push received past 1.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_TRUE (recorder.getNotes().empty());
    EXPECT_EQ (fresh.getNotes(), std::vector<int> { 6 });
    EXPECT_EQ (received.load(), 1);
    device->setReceiver (nullptr);
}

TEST (VirtualPort, RefusesToOpenWhenToldAndForUnknownIdentifiers)
{
    sim::VirtualPortSystem ports;
    auto device = ports.addDevice ("Pedal");
    Recorder recorder;
    const auto inputId = ports.getInputs()[0].identifier;
    const auto outputId = ports.getOutputs()[0].identifier;

    // The first flag governs inputs, the second outputs; each is tried alone to show that the
    // other direction still opens.
    device->setRefusesToOpen (true, false);
    EXPECT_EQ (ports.openInput (inputId, recorder), nullptr);
    EXPECT_NE (ports.openOutput (outputId), nullptr);

    device->setRefusesToOpen (false, true);
    EXPECT_NE (ports.openInput (inputId, recorder), nullptr);
    EXPECT_EQ (ports.openOutput (outputId), nullptr);

    EXPECT_EQ (ports.openInput ("no such port", recorder), nullptr);
    // The identifier exists but belongs to an input, so it must not open an output.
    EXPECT_EQ (ports.openOutput (inputId), nullptr);
    // The ports opened above were temporaries, closed at the end of their own statements, so none
    // remains counted.
    EXPECT_EQ (device->getOpenPortCount(), 0);
}

TEST (VirtualPort, ClosingAnInputWaitsForItsRunningCallback)
{
    sim::VirtualPortSystem ports;
    auto device = ports.addDevice ("Pedal");

    struct Slow : public juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
        {
            // Stays true for the 100 ms sleep, so a close that returned early would be caught with
            // the flag still set.
            inside = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            inside = false;
            ++calls;
        }
        std::atomic<bool> inside { false };
        std::atomic<int> calls { 0 };
    } slow;

    auto input = ports.openInput (ports.getInputs()[0].identifier, slow);
    device->sendToHost (note (1));
    device->sendToHost (note (2));
    // Makes sure the close below begins while a callback is running.
    ASSERT_TRUE (waitFor ([&] { return slow.inside.load(); }));

    input.reset();
    EXPECT_FALSE (slow.inside.load());
    // Taken after the close instead of assuming 1, since the second note may already have been
    // handled by then.
    const int callsAtClose = slow.calls;
    // Longer than one 100 ms callback, so a call started after the close would have finished and
    // raised the count.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_EQ (slow.calls.load(), callsAtClose);
}
} // namespace
