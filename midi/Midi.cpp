#include "midi/Midi.h"

#include "midi/JucePortSystem.h"
#include "midi/SysExProtocol.h"

namespace midi
{

namespace
{
// What framing nothing gives; built by hand because JUCE would copy from the empty array's null pointer.
const juce::uint8 emptySysEx[] = { protocol::kSysExStart, protocol::kSysExEnd };
} // namespace

Midi::Midi()
    : Midi (std::make_shared<JucePortSystem>())
{
}

Midi::Midi (std::shared_ptr<PortSystem> portsToUse)
    : ports (std::move (portsToUse))
{
    jassert (ports != nullptr);
}

Midi::~Midi()
{
    disconnect();
}

bool Midi::connect (int modelIdToUse)
{
    return search (modelIdToUse, false);
}

bool Midi::connectToNewPairs (int modelIdToUse)
{
    return search (modelIdToUse, true);
}

bool Midi::search (int modelIdToUse, bool onlyNewPairs)
{
    modelId.store (modelIdToUse, std::memory_order_release);
    acknowledged.store (false, std::memory_order_release);
    pairsTried = 0;

    const auto inputs = ports->getInputs();
    const auto outputs = ports->getOutputs();

    for (const auto& inputInfo : inputs)
    {
        for (const auto& outputInfo : outputs)
        {
            // A search over several silent pairs of one name lasts a probe per pair; a thread asked to stop
            // (the transfer thread, at shutdown) gives up after the probe in progress.
            if (juce::Thread::currentThreadShouldExit())
                return false;

            if (inputInfo.name.compare (outputInfo.name) != 0)
                continue;

            if (onlyNewPairs && (probedInputs.contains (inputInfo.identifier) ||
                                 probedOutputs.contains (outputInfo.identifier)))
                continue;

            if (probe (inputInfo, outputInfo))
                return true;
        }
    }

    return false;
}

int Midi::getPairsTried() const
{
    return pairsTried;
}

bool Midi::isConnectedDevicePresent()
{
    if (input == nullptr || output == nullptr)
        return false;

    const auto listed = [] (const juce::Array<juce::MidiDeviceInfo>& infos, const juce::String& identifier)
    {
        for (const auto& info : infos)
            if (info.identifier == identifier)
                return true;
        return false;
    };

    return listed (ports->getInputs(), inputIdentifier) && listed (ports->getOutputs(), outputIdentifier);
}

bool Midi::probe (const juce::MidiDeviceInfo& inputInfo, const juce::MidiDeviceInfo& outputInfo)
{
    ++pairsTried;
    probedInputs.addIfNotAlreadyThere (inputInfo.identifier);
    probedOutputs.addIfNotAlreadyThere (outputInfo.identifier);

    // The input is open and started before the request goes out, so that no answer can be missed.
    input = ports->openInput (inputInfo.identifier, *this);
    output = input != nullptr ? ports->openOutput (outputInfo.identifier) : nullptr;

    if (input == nullptr || output == nullptr)
    {
        disconnect();
        return false;
    }

    const auto request = protocol::buildIdentifyRequest (modelId.load (std::memory_order_acquire));
    output->send (juce::MidiMessage (request.data(), static_cast<int> (request.size())));

    // One plain pause and one look: the pedal acknowledges well within this time or not at all.
    juce::Thread::sleep (probeTimeMs);

    if (acknowledged.load (std::memory_order_acquire))
    {
        deviceName = inputInfo.name;
        inputIdentifier = inputInfo.identifier;
        outputIdentifier = outputInfo.identifier;
        return true;
    }

    disconnect();
    return false;
}

void Midi::disconnect()
{
    deviceName = juce::String();
    inputIdentifier = juce::String();
    outputIdentifier = juce::String();

    // Destroying the input waits for a running callback, so no acknowledgement of this pair can come later.
    input.reset();
    output.reset();

    acknowledged.store (false, std::memory_order_release);
}

juce::String& Midi::getDeviceName (juce::String& name)
{
    name = deviceName;
    return name;
}

bool Midi::sendSysEx (const juce::Array<juce::uint8>& message)
{
    if (input == nullptr || output == nullptr)
        return false;

    // Package messages carry their own framing and leave exactly as stored; requests are framed here.
    if (! message.isEmpty() && message.getFirst() == protocol::kSysExStart)
        output->send (juce::MidiMessage (message.getRawDataPointer(), message.size()));
    else if (message.isEmpty())
        output->send (juce::MidiMessage (emptySysEx, static_cast<int> (sizeof (emptySysEx))));
    else
        output->send (juce::MidiMessage::createSysExMessage (message.getRawDataPointer(), message.size()));

    return true;
}

bool Midi::sendAndWaitForReply (const juce::Array<juce::uint8>& request, juce::Array<juce::uint8>& replyOut,
                                int numberOfPolls)
{
    if (input == nullptr || output == nullptr)
        return false;

    {
        const juce::ScopedLock lock (replyLock);
        replyReady.store (false, std::memory_order_release);
        reply.clearQuick();
    }

    sendSysEx (request);

    int pollsLeft = numberOfPolls;
    while (! replyReady.load (std::memory_order_acquire))
    {
        if (pollsLeft <= 0)
            return false;

        --pollsLeft;
        juce::Thread::sleep (pollIntervalMs);
    }

    // A reply first seen after the last pause is as late as none: with 20 polls it must be seen by 190 ms.
    if (pollsLeft <= 0)
        return false;

    const juce::ScopedLock lock (replyLock);
    replyOut = reply;
    return true;
}

void Midi::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const auto size = static_cast<size_t> (message.getRawDataSize());

    switch (protocol::recognise (raw, size, modelId.load (std::memory_order_acquire)))
    {
        case protocol::Incoming::ignored:
            return;

        case protocol::Incoming::acknowledgement:
            acknowledged.store (true, std::memory_order_release);
            return;

        case protocol::Incoming::reply:
        {
            const auto data = protocol::sysExData (raw, size);
            const juce::ScopedLock lock (replyLock);
            const int room = juce::jmax (0, maxReplyBytes - reply.size());
            reply.addArray (data.data, juce::jmin (room, static_cast<int> (data.size)));
            replyReady.store (true, std::memory_order_release);
            return;
        }
    }
}

} // namespace midi
