#include "sim/SimulatedPedal.h"

#include "firmware/EmbeddedImageRecord.h"
#include "firmware/FirmwareClass.h"
#include "firmware/FirmwareHeader.h"
#include "midi/SysExProtocol.h"

#include <algorithm>

namespace sim
{

namespace proto = midi::protocol;

namespace
{
/** The command of a chatty pedal's status report; not one the updater sends or the pedal answers. */
constexpr uint8_t kStatusReport = 0x10;

bool contains (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

/** The firmware inside the DataPackages of the image the program carries, joined in order, read as the
    pedal reads each package.
*/
const std::vector<uint8_t>& carriedFirmware()
{
    static const std::vector<uint8_t> firmwareBytes = []
    {
        const FirmwareClass image;
        const auto* bytes = image.getData();
        const auto size = static_cast<size_t> (image.getSize());
        std::vector<uint8_t> joined;
        if (size <= proto::kModelIdOffset)
            return joined;

        const int modelId = bytes[proto::kModelIdOffset];
        for (size_t start = 0; start < size;)
        {
            const auto* endMark = std::find (bytes + start, bytes + size, uint8_t { 0xF7 });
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
    , runningRevision (options.initialRevision)
{
    if (scenario.hasPorts)
    {
        // Listed first, so the link probes it first and has to move on after its silence.
        if (scenario.silentTwin)
            twin = ports.addDevice (options.portName);

        device = ports.addDevice (options.portName);
        device->setReceiver ([this] (const juce::MidiMessage& message) { receive (message); });

        // Nobody lists the ports before the pedal is made, so the first appearance that anyone sees is the
        // late one, with identifiers of its own.
        if (scenario.plugInAfterMs > 0)
        {
            device->setPresent (false);
            plugInDue = Clock::now() + std::chrono::milliseconds (scenario.plugInAfterMs);
        }
    }

    thread = std::thread ([this] { run(); });
}

SimulatedPedal::~SimulatedPedal()
{
    // The receiver goes first: setReceiver waits for a message being handled, and none comes after it.
    if (device != nullptr)
        device->setReceiver (nullptr);

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();

    ports.removeDevice (device);
    ports.removeDevice (twin);
}

uint32_t SimulatedPedal::getRunningRevision() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return runningRevision;
}

std::vector<SimulatedPedal::Received> SimulatedPedal::getReceived() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return received;
}

std::vector<SimulatedPedal::Received> SimulatedPedal::getSent() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sent;
}

SimulatedPedal::State SimulatedPedal::getState() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return state;
}

int SimulatedPedal::getRestartCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return restartCount;
}

int SimulatedPedal::getLostPackageCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return lostPackages;
}

std::vector<uint8_t> SimulatedPedal::chatterMessage (int modelId, int tick)
{
    auto bytes = proto::buildRequest (modelId, kStatusReport);
    bytes.insert (bytes.end() - 1, static_cast<uint8_t> (tick & 0x7F));
    return bytes;
}

void SimulatedPedal::sendToHost (const std::vector<uint8_t>& bytes, int delayMs)
{
    // Called with the mutex held, from the receiver and from the pedal's own thread.
    sent.push_back ({ Clock::now() + std::chrono::milliseconds (delayMs), bytes });
    device->sendToHost (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())), delayMs);
}

void SimulatedPedal::receive (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const auto size = static_cast<size_t> (message.getRawDataSize());
    auto decoded = proto::decodeHostMessage (raw, size, options.modelId);

    const std::lock_guard<std::mutex> lock (mutex);
    const auto arrived = Clock::time_point (
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (message.getTimeStamp())));
    received.push_back ({ arrived, std::vector<uint8_t> (raw, raw + size) });

    if (state != State::running)
        return;

    switch (decoded.kind)
    {
        case proto::HostMessage::Kind::ignored:
            break;

        case proto::HostMessage::Kind::identifyRequest:
            if (! scenario.acknowledges)
                break;
            if (restartedAfterTransfer && ++identifyAttempts < scenario.acknowledgeFromAttempt)
                break;
            sendToHost (proto::buildIdentifyAck (options.modelId), scenario.acknowledgeDelayMs);
            break;

        case proto::HostMessage::Kind::svnRequest:
            if (! scenario.answersRevision)
                break;
            if (scenario.shortRevision)
            {
                // Header, command and three packed bytes: two unpacked bytes, half an SVN number.
                auto reply = proto::buildSvnReply (options.modelId, runningRevision);
                reply.erase (reply.end() - 3, reply.end() - 1);
                sendToHost (reply, scenario.revisionDelayMs);
            }
            else
            {
                sendToHost (proto::buildSvnReply (options.modelId, runningRevision),
                            scenario.revisionDelayMs);
            }
            break;

        case proto::HostMessage::Kind::startPackage:
            if (takePackage (arrived, false))
            {
                // The pedal prepares its flash once; a second start in the middle of a reception, whatever
                // came before it, leaves a firmware of two halves.
                if (transferStarted)
                    receptionCorrupt = true;

                transferStarted = true;
                transferIntact = true;
                expectedIndex = 0;
                expectedCount = -1;
                receivedFirmware.clear();
            }
            countPackage();
            break;

        case proto::HostMessage::Kind::dataPackage:
            if (takePackage (arrived, true))
                takeDataPackage (decoded.index, decoded.count, std::move (decoded.firmware));
            else
                transferIntact = false;
            countPackage();
            break;

        case proto::HostMessage::Kind::endPackage:
            if (takePackage (arrived, true))
                beginRestart();
            countPackage();
            break;
    }
}

bool SimulatedPedal::takePackage (Clock::time_point arrived, bool needsWriteTime)
{
    if (writingUntil && arrived < *writingUntil)
    {
        ++lostPackages;
        return false;
    }

    if (needsWriteTime)
        writingUntil = arrived + std::chrono::milliseconds (scenario.writeMs);

    return true;
}

void SimulatedPedal::takeDataPackage (uint16_t index, uint16_t count, std::vector<uint8_t> bytes)
{
    if (contains (scenario.droppedPackages, index))
        return;

    if (! transferStarted)
    {
        receptionCorrupt = true;
        return;
    }

    if (index != expectedIndex || (expectedCount >= 0 && count != expectedCount))
    {
        transferIntact = false;
        return;
    }

    if (contains (scenario.corruptedPackages, index) && ! bytes.empty())
    {
        bytes[bytes.size() / 2] ^= 0x01;
        firmwareDamaged = true;
    }

    expectedCount = count;
    ++expectedIndex;
    receivedFirmware.insert (receivedFirmware.end(), bytes.begin(), bytes.end());
}

void SimulatedPedal::countPackage()
{
    ++packagesReceived;

    if (scenario.unplugAfterPackages >= 0 && packagesReceived >= scenario.unplugAfterPackages)
    {
        device->setPresent (false);
        state = State::gone;
        restartDue.reset();
    }
}

void SimulatedPedal::beginRestart()
{
    device->setPresent (false);

    if (! scenario.restarts)
    {
        state = State::gone;
        return;
    }

    state = State::restarting;
    restartDue = Clock::now() + std::chrono::milliseconds (options.restartPauseMs);
    wake.notify_all();
}

void SimulatedPedal::boot()
{
    const bool complete =
        transferStarted && transferIntact && ! receptionCorrupt && expectedCount >= 0 &&
        expectedIndex == expectedCount &&
        receivedFirmware.size() == static_cast<size_t> (expectedCount) * proto::kFirmwareBytesPerPackage;

    if (complete)
    {
        const auto* bytes = receivedFirmware.data();
        const auto size = receivedFirmware.size();

        if (firmware::FirmwareHeader::readFrom (bytes, size).has_value())
        {
            if (const auto revision = firmware::FirmwareHeader::verify (bytes, size))
                runningRevision = scenario.bootedRevision.value_or (*revision);
        }
        else if (! firmwareDamaged &&
                 receivedFirmware == options.headerlessFirmware.value_or (carriedFirmware()))
        {
            const auto revision = options.headerlessRevision.value_or (
                static_cast<uint32_t> (firmware::getEmbeddedImageRecord().revision));
            runningRevision = scenario.bootedRevision.value_or (revision);
        }
    }

    transferStarted = false;
    transferIntact = false;
    receptionCorrupt = false;
    firmwareDamaged = false;
    writingUntil.reset();
    receivedFirmware.clear();
    restartedAfterTransfer = true;
    identifyAttempts = 0;
    ++restartCount;
    state = State::running;
    device->setPresent (true);
}

void SimulatedPedal::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    auto nextChatter = Clock::now() + std::chrono::milliseconds (options.chattyPeriodMs);
    int tick = 0;

    while (! stopping)
    {
        const auto now = Clock::now();

        if (restartDue && now >= *restartDue)
        {
            restartDue.reset();
            if (state == State::restarting)
                boot();
            continue;
        }

        if (plugInDue && now >= *plugInDue)
        {
            plugInDue.reset();
            device->setPresent (true);
            continue;
        }

        if (scenario.chatty && device != nullptr && now >= nextChatter)
        {
            if (state == State::running)
                sendToHost (chatterMessage (options.modelId, tick++));
            nextChatter = now + std::chrono::milliseconds (options.chattyPeriodMs);
            continue;
        }

        auto until = Clock::time_point::max();
        if (restartDue)
            until = *restartDue;
        if (plugInDue)
            until = std::min (until, *plugInDue);
        if (scenario.chatty && device != nullptr)
            until = std::min (until, nextChatter);

        if (until == Clock::time_point::max())
            wake.wait (lock);
        else
            wake.wait_until (lock, until);
    }
}

} // namespace sim
