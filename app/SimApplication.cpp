#include "app/SimApplication.h"

#include "midi/Midi.h"

#include <iostream>

SimApplication::SimApplication()
    : ports (std::make_shared<midi::VirtualPortSystem>())
{
}

SimApplication::~SimApplication()
{
    // The transfer thread and the link use the pedal's ports: they go before the pedal does.
    destroyComponents();

    if (pedal != nullptr)
        std::cerr << "simulated pedal: " << pedal->getScenario().name << ", runs revision "
                  << pedal->getRunningRevision() << std::endl;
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
