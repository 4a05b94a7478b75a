#include "app/SimApplication.h"

#include "midi/Midi.h"
#include "midi/SysExProtocol.h"

#include <iostream>

namespace
{
/** What reached the pedal, by kind: the black-box tests read from it how far a run had got when it ended
    (a window closed before the StartPackage, in the middle of the stream, before or after the revision
    request). Printed before the truth line, which stays the last line of a run.
*/
juce::String describeTraffic (const sim::SimulatedPedal& pedal)
{
    using Kind = midi::protocol::HostMessage::Kind;
    int identify = 0, start = 0, data = 0, end = 0, revision = 0;

    for (const auto& received : pedal.getReceived())
    {
        switch (midi::protocol::decodeHostMessage (received.bytes.data(), received.bytes.size(),
                                                   pedal.getOptions().modelId)
                    .kind)
        {
            case Kind::identifyRequest:
                ++identify;
                break;
            case Kind::startPackage:
                ++start;
                break;
            case Kind::dataPackage:
                ++data;
                break;
            case Kind::endPackage:
                ++end;
                break;
            case Kind::svnRequest:
                ++revision;
                break;
            case Kind::ignored:
                break;
        }
    }

    return "simulated pedal traffic: identify " + juce::String (identify) + ", start " +
           juce::String (start) + ", data " + juce::String (data) + ", end " + juce::String (end) +
           ", revision " + juce::String (revision) + ", restarts " + juce::String (pedal.getRestartCount());
}
} // namespace

SimApplication::SimApplication()
    : ports (std::make_shared<midi::VirtualPortSystem>())
{
}

SimApplication::~SimApplication()
{
    // The transfer thread and the link use the pedal's ports: they go before the pedal does.
    destroyComponents();

    if (pedal != nullptr)
    {
        std::cerr << describeTraffic (*pedal) << std::endl;
        std::cerr << "simulated pedal: " << pedal->getScenario().name << ", runs revision "
                  << pedal->getRunningRevision() << std::endl;
    }
}

bool SimApplication::prepare()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("PEDAL_SIM", "healthy");
    auto parsed = sim::parseScenario (name);

    if (! parsed.scenario)
    {
        std::cerr << "PEDAL_SIM: " << parsed.error << std::endl;
        setApplicationReturnValue (badScenarioStatus);
        quit();
        return false;
    }

    pedal = std::make_unique<sim::SimulatedPedal> (*ports, *parsed.scenario);
    return true;
}

std::unique_ptr<midi::MidiIf> SimApplication::createMidiLink()
{
    return std::make_unique<midi::Midi> (ports);
}
