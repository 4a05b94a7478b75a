#pragma once

#include "sim/PedalFaults.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace sim
{

/** A simulated pedal's faults with the name they were read from (parseScenario); the default is a healthy
    pedal.
*/
struct Scenario : PedalFaults
{
    juce::String name { "healthy" };

    bool operator== (const Scenario& other) const;
};

/** A scenario, or why the text names none. */
struct ScenarioParse
{
    std::optional<Scenario> scenario;
    juce::String error;
};

/** Reads a scenario as parseFaults reads faults, and keeps the text as its name: one name or knob, or
    several separated by commas, applied left to right onto a healthy pedal ("restart-at:3,write-ms:40").
    The names are knownScenarioNames(); random:SEED draws a whole pedal, so it may only come first. An
    unknown name or a bad number gives an error that lists the known names.
*/
ScenarioParse parseScenario (const juce::String& text);

/** The names parseScenario knows, numbers shown as placeholders ("restart-at:K"), from the one table of
    scenarios in PedalFaults.cpp (knownFaultNames).
*/
juce::StringArray knownScenarioNames();

/** A combination of faults drawn from the seed; the same seed always gives the same scenario. */
Scenario randomScenario (uint32_t seed);

} // namespace sim
