#include "midi/JucePortSystem.h"

#include "platform/Platform.h"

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

class JuceListingSession : public ListingSession
{
public:
    explicit JuceListingSession (std::unique_ptr<platform::MidiSystemHold> holdToKeep)
        : hold (std::move (holdToKeep))
    {
    }

private:
    std::unique_ptr<platform::MidiSystemHold> hold;
};
} // namespace

JucePortSystem::JucePortSystem()
{
    // A missing MIDI service already shows as an empty port list; whyUnavailable says why, in one line,
    // instead of ALSA's lines on stderr.
    platform::silenceMidiLibraryNoise();
}

juce::Array<juce::MidiDeviceInfo> JucePortSystem::getInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JucePortSystem::getOutputs()
{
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

std::unique_ptr<ListingSession> JucePortSystem::openListingSession()
{
    return std::make_unique<JuceListingSession> (platform::holdMidiSystem());
}

std::string JucePortSystem::whyUnavailable()
{
    return platform::midiSystemProblem();
}

} // namespace midi
