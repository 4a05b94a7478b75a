#include "midi/JucePortSystem.h"

#if JUCE_LINUX
#include <alsa/asoundlib.h>
#endif

namespace midi
{

namespace
{
#if JUCE_LINUX
// Without a sequencer device every ALSA call prints "cannot open /dev/snd/seq" to stderr; a missing
// sequencer already shows as an empty port list, which is all the link needs to know.
void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}
#endif

void silenceAlsaOnce()
{
#if JUCE_LINUX
    static const bool silenced = []
    {
        snd_lib_error_set_handler (ignoreAlsaError);
        return true;
    }();
    juce::ignoreUnused (silenced);
#endif
}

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
} // namespace

JucePortSystem::JucePortSystem()
{
    silenceAlsaOnce();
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

} // namespace midi
