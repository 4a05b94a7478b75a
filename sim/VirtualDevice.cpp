/*
 * Carries MIDI messages between the computer's open ports and a simulated device through one queue
 * ordered by due time. Both directions enter it under mutex, marked with the current generation,
 * and the device's own thread takes them off and calls either the receiver or the callbacks of the
 * open inputs. The generation is compared again just before delivery, so a departure in between
 * discards the message. Code that needs both locks takes callbackMutex first, and callbacks run
 * with mutex released so that they can call back into the device.
 */
#include "sim/VirtualDevice.h"

#include <algorithm>
#include <atomic>

namespace sim
{

namespace
{
// Atomic because devices may be built on several threads. The serial is part of each identifier,
// so two devices of the same name can still be told apart.
std::atomic<int> nextSerial { 1 };
}

class VirtualDevice::Input : public midi::InputPort
{
public:
    Input (std::shared_ptr<VirtualDevice> deviceToUse, juce::MidiInputCallback& callbackToUse,
           int generationToUse)
        : device (std::move (deviceToUse))
        , callback (callbackToUse)
        , generation (generationToUse)
    {
    }

    // The device lists this input by raw pointer, so the entry must go before the object does. The
    // shared pointer is released only after this body, which keeps the device alive during the
    // call.
    ~Input() override { device->unregisterInput (this); }

    const std::shared_ptr<VirtualDevice> device;
    juce::MidiInputCallback& callback;
    // Fixed at opening. The device's counter only grows, so once it has moved on this port can
    // never match again.
    const int generation;
};

class VirtualDevice::Output : public midi::OutputPort
{
public:
    Output (std::shared_ptr<VirtualDevice> deviceToUse, int generationToUse)
        : device (std::move (deviceToUse))
        , generation (generationToUse)
    {
    }

    ~Output() override { device->outputClosed(); }

    void send (const juce::MidiMessage& message) override
    {
        device->receiveFromComputer (message, generation);
    }

private:
    const std::shared_ptr<VirtualDevice> device;
    const int generation;
};

VirtualDevice::VirtualDevice (juce::String nameToUse, Ports portsToUse)
    : name (std::move (nameToUse))
    , ports (portsToUse)
    , serial (nextSerial++)
{
    // Started in the body, when the members that run() uses are already initialised.
    thread = std::thread ([this] { run(); });
}

VirtualDevice::~VirtualDevice()
{
    {
        // Set under the mutex so that the thread cannot test the flag, miss the notification and
        // then sleep for good. Messages still queued are dropped.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();

    // A callback must not let go of the last owner of its own device: the thread cannot join itself.
    jassert (thread.get_id() != std::this_thread::get_id());
    thread.join();
}

void VirtualDevice::setReceiver (Receiver receiverToUse)
{
    const std::lock_guard<std::recursive_mutex> lock (callbackMutex);
    receiver = std::move (receiverToUse);
}

void VirtualDevice::sendToHost (const juce::MidiMessage& message, int delayMs)
{
    const auto due = Clock::now() + std::chrono::milliseconds (std::max (0, delayMs));
    const std::lock_guard<std::mutex> lock (mutex);

    // The message carries the generation of now, not of its due time. Queued in generation 2 with
    // a delay of 500 ms, it is lost if the device leaves after 300 ms and is back after 400 ms,
    // because the generation is then 3.
    if (present && hasInput())
        enqueue ({ true, generation, message }, due);
}

void VirtualDevice::receiveFromComputer (const juce::MidiMessage& message, int sentGeneration)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (present && sentGeneration == generation)
    {
        // The moment the message is on the wire, as the device would see it arrive; the device's own thread
        // may take it off the queue a little later.
        const auto now = Clock::now();
        juce::MidiMessage stamped (message);
        stamped.setTimeStamp (std::chrono::duration<double> (now.time_since_epoch()).count());
        enqueue ({ false, generation, stamped }, now);
    }
}

void VirtualDevice::enqueue (Event event, Clock::time_point due)
{
    // Equal keys keep their insertion order, so messages sent together arrive in the order sent.
    queue.emplace (due, std::move (event));
    // Needed even when the thread already sleeps towards a due time, as the new event may be due
    // sooner.
    wake.notify_all();
}

void VirtualDevice::setPresent (bool shouldBePresent, Identifiers identifiers)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (present == shouldBePresent)
        return;

    // From generation 0 and listedAs 0, leaving makes the generation 1. A fresh return sets
    // listedAs to 1 and so changes the identifiers; a kept return leaves it at 0, yet ports opened
    // from then on carry generation 1. The queue is not cleared here: dead events stay until they
    // fall due and deliver() drops them.
    present = shouldBePresent;

    // A new generation kills every port opened so far and everything still queued for either side, whatever
    // identifiers the device comes back under.
    if (! present)
        ++generation;
    else if (identifiers == Identifiers::fresh)
        listedAs = generation;
}

bool VirtualDevice::isPresent() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return present;
}

void VirtualDevice::setRefusesToOpen (bool shouldRefuseInput, bool shouldRefuseOutput)
{
    const std::lock_guard<std::mutex> lock (mutex);
    refuseInput = shouldRefuseInput;
    refuseOutput = shouldRefuseOutput;
}

int VirtualDevice::getOpenPortCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return static_cast<int> (inputs.size()) + openOutputs;
}

// Call with the mutex held, as listedAs is read here. Serial 3 listed as 2 gives "virtual:3:in:2"
// for its input.
juce::String VirtualDevice::identifierFor (const char* direction) const
{
    return "virtual:" + juce::String (serial) + ":" + direction + ":" + juce::String (listedAs);
}

juce::String VirtualDevice::getInputIdentifier() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return present && hasInput() ? identifierFor ("in") : juce::String();
}

juce::String VirtualDevice::getOutputIdentifier() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return present && hasOutput() ? identifierFor ("out") : juce::String();
}

std::unique_ptr<midi::InputPort> VirtualDevice::openInput (const juce::String& identifier,
                                                           juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! present || ! hasInput() || refuseInput || identifier != identifierFor ("in"))
        return nullptr;

    // Marked with the generation, not with listedAs, so a port opened after a return under kept
    // identifiers is live.
    auto input = std::make_unique<Input> (shared_from_this(), callback, generation);
    inputs.push_back (input.get());
    return input;
}

std::unique_ptr<midi::OutputPort> VirtualDevice::openOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! present || ! hasOutput() || refuseOutput || identifier != identifierFor ("out"))
        return nullptr;

    ++openOutputs;
    return std::make_unique<Output> (shared_from_this(), generation);
}

void VirtualDevice::unregisterInput (Input* input)
{
    // Waits for a delivery in progress, so the input's callback is not running once its port is closed.
    const std::lock_guard<std::recursive_mutex> callbackLock (callbackMutex);
    const std::lock_guard<std::mutex> lock (mutex);
    inputs.erase (std::remove (inputs.begin(), inputs.end(), input), inputs.end());
}

void VirtualDevice::outputClosed()
{
    const std::lock_guard<std::mutex> lock (mutex);
    --openOutputs;
}

void VirtualDevice::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (! stopping)
    {
        if (queue.empty())
        {
            // Each wake-up starts the loop again, so a stop, a spurious wake-up and a newly queued
            // event are all handled by the same checks.
            wake.wait (lock);
            continue;
        }

        const auto due = queue.begin()->first;
        if (Clock::now() < due)
        {
            wake.wait_until (lock, due);
            continue;
        }

        // Taken out of the queue before unlocking, since other threads and the callback itself may
        // change the queue during delivery.
        auto event = std::move (queue.begin()->second);
        queue.erase (queue.begin());

        lock.unlock();
        deliver (event);
        lock.lock();
    }
}

void VirtualDevice::deliver (const Event& event)
{
    // Lock order everywhere: callbackMutex, then mutex.
    const std::lock_guard<std::recursive_mutex> callbackLock (callbackMutex);
    std::vector<juce::MidiInputCallback*> targets;

    {
        // The mutex is held only while the targets are collected. The outer callbackMutex stays
        // locked through the calls, so another thread closing an input has to wait.
        const std::lock_guard<std::mutex> lock (mutex);

        if (! present || event.generation != generation)
            return;

        if (event.toHost)
            for (auto* input : inputs)
                if (input->generation == generation)
                    targets.push_back (&input->callback);
    }

    if (! event.toHost)
    {
        // A copy, since the receiver may replace itself while it runs.
        if (auto current = receiver)
            current (event.message);
        return;
    }

    for (auto* callback : targets)
        callback->handleIncomingMidiMessage (nullptr, event.message);
}

} // namespace sim
