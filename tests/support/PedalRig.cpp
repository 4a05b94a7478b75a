/*
 * Joins the downloader and its link to a simulated pedal over shared virtual ports, and reads back
 * from the pedal which image packages reached it.
 */
#include "PedalRig.h"

#include "midi/SysExProtocol.h"

namespace testing_support
{

PedalSide::PedalSide (const juce::String& scenarioName, int restartPauseMs)
{
    auto parsed = sim::parseScenario (scenarioName);
    jassert (parsed.scenario.has_value());
    sim::SimulatedPedal::Options options;
    options.restartPauseMs = restartPauseMs;
    pedal = std::make_unique<sim::SimulatedPedal> (*ports, *parsed.scenario, options);
}

// PedalSide is built first, so ports is already filled when it is handed to the second base.
PedalRig::PedalRig (const juce::String& scenarioName, bool autoUpdate, const downloader::Pauses& pauses,
                    int restartPauseMs)
    : PedalSide (scenarioName, restartPauseMs)
    , BasicDownloaderRig (autoUpdate, pauses, ports)
{
}

Image PedalRig::packagesReceived() const
{
    namespace proto = midi::protocol;
    Image packages;
    for (auto& received : pedal->getReceived())
    {
        const auto& bytes = received.bytes;
        // The size test comes first: a message of kCommandOffset bytes or fewer has no command
        // byte to read, and is left out.
        const bool isPackage =
            bytes.size() > proto::kCommandOffset && (bytes[proto::kCommandOffset] == proto::kStartPackage ||
                                                     bytes[proto::kCommandOffset] == proto::kPackage);
        if (isPackage)
            packages.push_back (Package (bytes.data(), static_cast<int> (bytes.size())));
    }
    return packages;
}

} // namespace testing_support
