#include "midi/Midi.h"

#include "midi/JucePortSystem.h"

#include <algorithm>

namespace midi
{

/** Tells the link which input a message came from: the port systems call back without a source. */
class Midi::InputListener : public juce::MidiInputCallback
{
public:
    InputListener (Midi& ownerToUse, std::string inputToName)
        : owner (ownerToUse)
        , input (std::move (inputToName))
    {
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        owner.arrived (input, message);
    }

private:
    Midi& owner;
    const std::string input;
};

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
    closeAll();
}

MidiIf::Listing Midi::listPorts()
{
    const auto toPorts = [] (const juce::Array<juce::MidiDeviceInfo>& infos)
    {
        std::vector<Port> result;
        for (const auto& info : infos)
            result.push_back ({ info.name.toStdString(), info.identifier.toStdString() });
        return result;
    };

    Listing listing { toPorts (ports->getInputs()), toPorts (ports->getOutputs()), {} };

    // Empty lists are what a computer without MIDI devices shows too; only then is the system asked why.
    if (listing.inputs.empty() && listing.outputs.empty())
        listing.unavailable = ports->whyUnavailable();

    return listing;
}

std::unique_ptr<ListingSession> Midi::holdListings()
{
    return ports->openListingSession();
}

bool Midi::open (const PortPair& pair)
{
    const auto uses = [&] (const std::unique_ptr<OpenPair>& open)
    {
        return open->pair.input.identifier == pair.input.identifier ||
               open->pair.output.identifier == pair.output.identifier;
    };
    if (std::any_of (openPairs.begin(), openPairs.end(), uses))
        return false;

    auto opened = std::make_unique<OpenPair>();
    opened->pair = pair;
    opened->listener = std::make_unique<InputListener> (*this, pair.input.identifier);

    // The input is open and started before anything can be sent, so that no answer can be missed.
    opened->input = ports->openInput (juce::String (pair.input.identifier), *opened->listener);
    if (opened->input == nullptr)
        return false;

    opened->output = ports->openOutput (juce::String (pair.output.identifier));
    if (opened->output == nullptr)
    {
        // Nothing of a pair that did not open may be taken for an answer.
        opened->input.reset();
        const std::lock_guard<std::mutex> lock (inboxLock);
        inbox.dropFrom (pair.input.identifier);
        return false;
    }

    openPairs.push_back (std::move (opened));
    return true;
}

bool Midi::inUseElsewhere (const PortPair& pair)
{
    return ports->isInUseElsewhere (juce::String (pair.output.identifier), true) ||
           ports->isInUseElsewhere (juce::String (pair.input.identifier), false);
}

std::string Midi::anotherCopyOn (const PortPair& pair)
{
    return ports->anotherCopyOn (juce::String (pair.input.identifier), juce::String (pair.output.identifier));
}

void Midi::close (const PortPair& pair)
{
    const auto found =
        std::find_if (openPairs.begin(), openPairs.end(),
                      [&] (const std::unique_ptr<OpenPair>& open) { return open->pair == pair; });
    if (found == openPairs.end())
        return;

    // Destroying the input waits for a running callback, so nothing of this pair arrives later.
    auto closing = std::move (*found);
    openPairs.erase (found);
    closing->input.reset();
    closing->output.reset();
}

void Midi::closeAll()
{
    while (! openPairs.empty())
        close (openPairs.back()->pair);
}

bool Midi::send (const PortPair& pair, const Bytes& message)
{
    const auto found =
        std::find_if (openPairs.begin(), openPairs.end(),
                      [&] (const std::unique_ptr<OpenPair>& open) { return open->pair == pair; });
    if (found == openPairs.end() || message.empty())
        return false;

    (*found)->output->send (juce::MidiMessage (message.data(), static_cast<int> (message.size())));
    return true;
}

std::vector<MidiIf::Received> Midi::takeReceived()
{
    const std::lock_guard<std::mutex> lock (inboxLock);
    return inbox.take();
}

void Midi::setArrivalCallback (std::function<void()> callback)
{
    const std::lock_guard<std::mutex> lock (inboxLock);
    arrivalCallback = std::move (callback);
}

void Midi::arrived (const std::string& input, const juce::MidiMessage& message)
{
    // Runs inside the platform's MIDI delivery: a copy into the inbox and a nudge, nothing more. The inbox
    // decides what it keeps.
    const auto* raw = message.getRawData();
    const auto size = static_cast<size_t> (message.getRawDataSize());

    // The callback runs under the lock, so that once setArrivalCallback has replaced it, the old one is
    // neither running nor called again; it only wakes a waiting thread. The stamp is taken under it too, so
    // that the inbox's order is its stamps' order when two inputs deliver at once.
    const std::lock_guard<std::mutex> lock (inboxLock);
    if (inbox.add ({ now(), input, Bytes (raw, raw + size) }) && arrivalCallback)
        arrivalCallback();
}

} // namespace midi
