/*
 * Puts JUCE's MIDI devices behind the port interfaces the link uses. Opening a port goes straight
 * to JUCE and yields a wrapper that owns the device, while a listing comes from the newest
 * registered platform session or, with none registered, from JUCE. Session objects add and remove
 * themselves in the owner's list, and sessionsLock guards that list together with each use of a
 * session taken from it.
 */
#include "midi/JucePortSystem.h"

#include "platform/Platform.h"

#include <algorithm>

namespace midi
{

namespace
{
class JuceInputPort : public InputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> inputToOwn)
        : input (std::move (inputToOwn))
    {
        // JUCE hands over an opened input stopped. Starting it here means the callback may already
        // run before openInput returns, so whatever it uses must be ready by then.
        input->start();
    }

    ~JuceInputPort() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort : public OutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> outputToOwn)
        : output (std::move (outputToOwn))
    {
    }

    void send (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

juce::Array<juce::MidiDeviceInfo> toDeviceInfos (const std::vector<platform::MidiListingSession::Port>& ports)
{
    juce::Array<juce::MidiDeviceInfo> infos;
    // The identifiers pass through unchanged, because openInput and openOutput later give them to
    // JUCE to find the device.
    for (const auto& port : ports)
        infos.add ({ juce::String (port.name), juce::String (port.identifier) });
    return infos;
}
} // namespace

class JucePortSystem::Session : public ListingSession
{
public:
    Session (JucePortSystem& ownerToTell, std::unique_ptr<platform::MidiListingSession> sessionToUse)
        : owner (ownerToTell)
        , session (std::move (sessionToUse))
    {
        // With no platform session nothing is registered, so the caller still gets an object to
        // hold and listings keep going through JUCE.
        if (session == nullptr)
            return;

        const std::lock_guard<std::mutex> guard (owner.sessionsLock);
        owner.sessions.push_back (session.get());
    }

    ~Session() override
    {
        // A null session was never registered: find would return end(), which erase must not be
        // given.
        if (session == nullptr)
            return;

        // The pointer leaves the list before the member that owns the session is destroyed.
        // Waiting for the lock also lets a listing that is using the session finish first.
        const std::lock_guard<std::mutex> guard (owner.sessionsLock);
        auto& sessions = owner.sessions;
        sessions.erase (std::find (sessions.begin(), sessions.end(), session.get()));
    }

private:
    JucePortSystem& owner;
    std::unique_ptr<platform::MidiListingSession> session;
};

JucePortSystem::JucePortSystem()
{
    // A missing MIDI service already shows as an empty port list; whyUnavailable says why, in one line,
    // instead of ALSA's lines on stderr.
    platform::silenceMidiLibraryNoise();
}

juce::Array<juce::MidiDeviceInfo> JucePortSystem::getInputs()
{
    // The session is used under the lock: one listing at a time goes through its connection.
    const std::lock_guard<std::mutex> guard (sessionsLock);
    // With sessions A and then B open, B lists; once B is destroyed, A does. An empty list from a
    // session is returned as it is, without asking JUCE.
    if (! sessions.empty())
        return toDeviceInfos (sessions.back()->inputs());

    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JucePortSystem::getOutputs()
{
    // The lock is taken anew for each list, so a session opened or closed between getInputs and
    // getOutputs can make the two come from different sources.
    const std::lock_guard<std::mutex> guard (sessionsLock);
    if (! sessions.empty())
        return toDeviceInfos (sessions.back()->outputs());

    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<InputPort> JucePortSystem::openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback)
{
    auto input = juce::MidiInput::openDevice (identifier, &callback);
    if (input == nullptr)
        return nullptr;

    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<OutputPort> JucePortSystem::openOutput (const juce::String& identifier)
{
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return nullptr;

    return std::make_unique<JuceOutputPort> (std::move (output));
}

bool JucePortSystem::isInUseElsewhere (const juce::String& identifier, bool isOutput)
{
    return platform::midiPortInUse (identifier.toStdString(), isOutput);
}

std::string JucePortSystem::anotherCopyOn (const juce::String& input, const juce::String& output)
{
    const auto name = []() -> std::string
    {
        // The name JUCE 7.0.5 gives its own sequencer client (juce_linux_Midi.cpp, getAlsaMidiName): the
        // product and the simulator both carry the application's name.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName().toStdString();
        return "JUCE";
    }();

    // The listing session's connection is asked where one is open, so that no client comes and goes for it.
    const std::lock_guard<std::mutex> guard (sessionsLock);
    // The lock stays held through the call, so the session passed in cannot be destroyed
    // meanwhile.
    return platform::otherCopyOnMidiPorts (sessions.empty() ? nullptr : sessions.back(), name,
                                           input.toStdString(), output.toStdString());
}

std::unique_ptr<ListingSession> JucePortSystem::openListingSession()
{
    return std::make_unique<Session> (*this, platform::openMidiListingSession());
}

std::string JucePortSystem::whyUnavailable()
{
    {
        // The inner block releases the lock before the platform is asked, so that query does not
        // hold up listings.
        const std::lock_guard<std::mutex> guard (sessionsLock);
        if (! sessions.empty())
            return {};
    }

    return platform::midiSystemProblem();
}

} // namespace midi
