/*
 * Runs PedalRules in real time behind a virtual MIDI device. Messages enter through receive(), due
 * wakes through run() on the pedal's own thread; both hand the event to the rules and then call
 * perform() to carry out the resulting actions. One mutex covers the rules and the wake times, and
 * the getters take it as well. The rules count milliseconds from origin, and millisecondsAt() and
 * timeAt() translate between that and the steady clock.
 */
#include "sim/SimulatedPedal.h"

#include "firmware/EmbeddedImageRecord.h"
#include "firmware/FirmwareClass.h"
#include "midi/SysExProtocol.h"

#include <algorithm>
#include <cmath>

namespace sim
{

namespace proto = midi::protocol;

namespace
{
/** The firmware inside the DataPackages of the image the program carries, joined in order, read as the
    pedal reads each package.
*/
const std::vector<uint8_t>& carriedFirmware()
{
    // Built once, on the first call; C++ makes the initialisation of a local static thread-safe,
    // and later calls return the same vector.
    static const std::vector<uint8_t> firmwareBytes = []
    {
        const FirmwareClass image;
        const auto* bytes = image.getData();
        const auto size = static_cast<size_t> (image.getSize());
        std::vector<uint8_t> joined;
        // An image too short to hold a model id gives empty firmware, with which the rules boot
        // nothing that lacks a header.
        if (size <= proto::kModelIdOffset)
            return joined;

        const int modelId = bytes[proto::kModelIdOffset];
        for (size_t start = 0; start < size;)
        {
            const auto* endMark = std::find (bytes + start, bytes + size, uint8_t { 0xF7 });
            // Steps just past the F7. If none is left, find returns the end and adding 1 would
            // overshoot: 10 bytes without F7 give 11, which min cuts to 10, so the loop ends.
            const auto next = std::min (size, static_cast<size_t> (endMark - bytes) + 1);
            const auto package = proto::decodeHostMessage (bytes + start, next - start, modelId);
            if (package.kind == proto::HostMessage::Kind::dataPackage)
                joined.insert (joined.end(), package.firmware.begin(), package.firmware.end());
            start = next;
        }
        return joined;
    }();
    return firmwareBytes;
}
} // namespace

SimulatedPedal::SimulatedPedal (VirtualPortSystem& portsToUse, Scenario scenarioToUse)
    : SimulatedPedal (portsToUse, std::move (scenarioToUse), Options())
{
}

SimulatedPedal::SimulatedPedal (VirtualPortSystem& portsToUse, Scenario scenarioToUse, Options optionsToUse)
    : scenario (std::move (scenarioToUse))
    , options (std::move (optionsToUse))
    , ports (portsToUse)
    , origin (Clock::now())
    , rules (scenario, rulesOptions (options))
{
    if (scenario.hasPorts)
    {
        // Listed first, so the link probes it first and has to move on after its silence.
        if (scenario.silentTwin)
            twin = ports.addDevice (options.portName);

        // Absent until the rules plug it in, at once or late. Nobody lists the ports before the pedal is
        // made, so the first appearance that anyone sees is the rules' own.
        device = ports.addDevice (options.portName);
        device->setPresent (false);
        device->setReceiver ([this] (const juce::MidiMessage& message) { receive (message); });
    }

    {
        // The rules queued their first actions while being constructed. They are performed under
        // the lock because the receiver is already installed.
        const std::lock_guard<std::mutex> lock (mutex);
        perform();
    }

    // Started last, so that run() finds the device set up and the first wakes already entered.
    thread = std::thread ([this] { run(); });
}

SimulatedPedal::~SimulatedPedal()
{
    // The receiver goes first: setReceiver waits for a message being handled, and none comes after it.
    if (device != nullptr)
        device->setReceiver (nullptr);

    {
        // Set under the mutex so that run() cannot test the flag, miss the notification and then
        // wait for good.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    // The thread must end before the devices are removed, since perform() uses the device from it.
    thread.join();

    ports.removeDevice (device);
    ports.removeDevice (twin);
}

PedalRules::Options SimulatedPedal::rulesOptions (const Options& options)
{
    PedalRules::Options rulesOptions;
    rulesOptions.modelId = options.modelId;
    rulesOptions.initialRevision = options.initialRevision;
    rulesOptions.restartPauseMs = options.restartPauseMs;
    rulesOptions.chattyPeriodMs = options.chattyPeriodMs;
    // An option holding an empty vector still counts as set and replaces the carried image, so
    // that no firmware without a header boots.
    rulesOptions.carriedFirmware =
        options.headerlessFirmware.has_value() ? *options.headerlessFirmware : carriedFirmware();
    rulesOptions.carriedRevision = options.headerlessRevision.value_or (
        static_cast<uint32_t> (firmware::getEmbeddedImageRecord().revision));
    return rulesOptions;
}

double SimulatedPedal::millisecondsAt (Clock::time_point time) const
{
    return std::chrono::duration<double, std::milli> (time - origin).count();
}

SimulatedPedal::Clock::time_point SimulatedPedal::timeAt (double milliseconds) const
{
    return origin + std::chrono::duration_cast<Clock::duration> (
                        std::chrono::duration<double, std::milli> (milliseconds));
}

std::vector<SimulatedPedal::Received>
SimulatedPedal::timed (const std::vector<PedalRules::Message>& messages) const
{
    std::vector<Received> result;
    result.reserve (messages.size());
    for (const auto& message : messages)
        result.push_back ({ timeAt (message.atMs), message.bytes });
    return result;
}

uint32_t SimulatedPedal::getRunningRevision() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return rules.getRunningRevision();
}

std::vector<SimulatedPedal::Received> SimulatedPedal::getReceived() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Converted while the lock is held, because the rules return a reference to a vector that
    // grows with each message.
    return timed (rules.getReceived());
}

std::vector<SimulatedPedal::Received> SimulatedPedal::getSent() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return timed (rules.getSent());
}

SimulatedPedal::State SimulatedPedal::getState() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return rules.getState();
}

int SimulatedPedal::getRestartCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return rules.getRestartCount();
}

int SimulatedPedal::getLostPackageCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return rules.getLostPackageCount();
}

std::vector<uint8_t> SimulatedPedal::chatterMessage (int modelId, int tick)
{
    return PedalRules::chatterMessage (modelId, tick);
}

void SimulatedPedal::receive (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const auto size = static_cast<size_t> (message.getRawDataSize());
    // The device stamps each message with the moment it was sent, in seconds of the steady clock.
    const auto arrived = Clock::time_point (
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (message.getTimeStamp())));

    // Arrival was taken from the message's stamp, so time spent waiting for this lock does not
    // change whether the package falls inside a write time.
    const std::lock_guard<std::mutex> lock (mutex);
    rules.received (millisecondsAt (arrived), std::vector<uint8_t> (raw, raw + size));
    perform();
}

void SimulatedPedal::perform()
{
    using Kind = PedalRules::Action::Kind;

    // The caller must hold the mutex, as the loop changes both the rules' queue and the wake
    // times.
    while (auto action = rules.next())
    {
        switch (action->kind)
        {
            case Kind::send:
            {
                // The rules time a reply from the request's arrival; the device counts its delay from now.
                const auto delayMs = std::lround (action->atMs - millisecondsAt (Clock::now()));
                // If a reply is due at 105 and the clock is at 102, the device is given 3 ms; at
                // 110 the difference is -5 and the reply leaves at once.
                if (device != nullptr)
                    device->sendToHost (
                        juce::MidiMessage (action->bytes.data(), static_cast<int> (action->bytes.size())),
                        static_cast<int> (std::max (0L, delayMs)));
                break;
            }

            case Kind::portsPresent:
                if (device != nullptr)
                    device->setPresent (true, action->sameIdentifiers ? VirtualDevice::Identifiers::kept
                                                                      : VirtualDevice::Identifiers::fresh);
                break;

            case Kind::portsGone:
                if (device != nullptr)
                    device->setPresent (false);
                break;

            case Kind::wake:
                // The notification is needed because run() may be asleep without a deadline, or
                // until a wake later than this one.
                wakes.insert (action->atMs);
                wake.notify_all();
                break;
        }
    }
}

void SimulatedPedal::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (! stopping)
    {
        if (wakes.empty())
        {
            // The wait releases the mutex, so receive() and the getters can proceed. Going round
            // the loop again covers spurious wakeups and a stop request.
            wake.wait (lock);
            continue;
        }

        const auto dueMs = *wakes.begin();
        if (Clock::now() < timeAt (dueMs))
        {
            // May end early because a sooner wake was entered or the pedal is stopping, so the
            // loop looks at the first wake afresh instead of assuming this one is due.
            wake.wait_until (lock, timeAt (dueMs));
            continue;
        }

        wakes.erase (wakes.begin());
        // Passes the time the rules asked for, not the clock's. timeAt() rounds to clock ticks,
        // and a time slightly below the timer's would leave it not due, with its wake already used
        // up.
        rules.timeReached (dueMs);
        perform();
    }
}

} // namespace sim
