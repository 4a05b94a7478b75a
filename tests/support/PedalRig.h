#pragma once

#include "DownloaderRig.h"

#include "midi/Midi.h"
#include "sim/SimulatedPedal.h"
#include "sim/VirtualPortSystem.h"

#include <memory>

namespace testing_support
{

/** A simulated pedal on virtual ports. As the rig's first base it comes before the link and goes after it. */
struct PedalSide
{
    /** The scenario must parse (sim::parseScenario). */
    PedalSide (const juce::String& scenarioName, int restartPauseMs);

    std::shared_ptr<sim::VirtualPortSystem> ports = std::make_shared<sim::VirtualPortSystem>();
    std::unique_ptr<sim::SimulatedPedal> pedal;
};

/** The downloader with the real link, over the simulated pedal's virtual ports. */
struct PedalRig : PedalSide, BasicDownloaderRig<midi::Midi>
{
    PedalRig (const juce::String& scenarioName, bool autoUpdate, const downloader::Pauses& pauses,
              int restartPauseMs = 1000);

    /** The package messages the pedal received (StartPackage, DataPackages, EndPackage), in order. */
    Image packagesReceived() const;
};

} // namespace testing_support
