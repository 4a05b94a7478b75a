#pragma once

#include "midi/PortSystem.h"

namespace midi
{

/** The computer's real MIDI ports, through juce::MidiInput and juce::MidiOutput. JUCE calls input callbacks
    on its own MIDI thread; the source it passes is the real juce::MidiInput.
*/
class JucePortSystem : public PortSystem
{
public:
    JucePortSystem();

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    std::unique_ptr<InputPort> openInput (const juce::String& identifier,
                                          juce::MidiInputCallback& callback) override;
    std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) override;

    /** Keeps the platform's MIDI system open for JUCE's listings (platform::holdMidiSystem). */
    std::unique_ptr<ListingSession> openListingSession() override;

    /** The platform's answer: JUCE reports a MIDI system it cannot open as empty port lists. */
    std::string whyUnavailable() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JucePortSystem)
};

} // namespace midi
