#pragma once

#include "midi/PortSystem.h"

#include <mutex>
#include <vector>

namespace platform
{
class MidiListingSession;
}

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

    /** The platform's answers (platform::midiPortInUse, platform::otherCopyOnMidiPorts). */
    bool isInUseElsewhere (const juce::String& identifier, bool isOutput) override;
    std::string anotherCopyOn (const juce::String& input, const juce::String& output) override;

    /** While it lives, the lists come from the platform's listing session (platform::
        openMidiListingSession) where it has one: the ports JUCE would list, without the MIDI system
        opened and closed each time.
    */
    std::unique_ptr<ListingSession> openListingSession() override;

    /** The platform's answer: JUCE reports a MIDI system it cannot open as empty port lists. Nothing while
        a session of the platform's is open: the system opened for it.
    */
    std::string whyUnavailable() override;

private:
    class Session;

    /** The platform's sessions that live, oldest first; the newest lists. */
    std::mutex sessionsLock;
    std::vector<platform::MidiListingSession*> sessions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JucePortSystem)
};

} // namespace midi
