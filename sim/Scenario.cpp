/*
 * Adapts the fault functions to juce::String: text or a seed yields PedalFaults, which are
 * assigned to the base part of a Scenario before its name is set.
 */
#include "sim/Scenario.h"

namespace sim
{

bool Scenario::operator== (const Scenario& other) const
{
    // Equal faults under different names make unequal scenarios.
    return name == other.name && PedalFaults::operator== (other);
}

juce::StringArray knownScenarioNames()
{
    juce::StringArray names;
    for (const auto& name : knownFaultNames())
        names.add (juce::String (name));
    return names;
}

ScenarioParse parseScenario (const juce::String& text)
{
    auto parsed = parseFaults (text.toStdString());
    if (! parsed.faults)
        return { std::nullopt, juce::String (parsed.error) };

    Scenario scenario;
    // Replaces only the inherited knobs; the name keeps its default until the next line.
    static_cast<PedalFaults&> (scenario) = *parsed.faults;
    scenario.name = text;
    return { scenario, {} };
}

Scenario randomScenario (uint32_t seed)
{
    Scenario scenario;
    static_cast<PedalFaults&> (scenario) = randomFaults (seed);
    scenario.name = "random:" + juce::String (seed);
    return scenario;
}

} // namespace sim
