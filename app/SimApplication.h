#pragma once

#include "app/Application.h"
#include "sim/SimulatedPedal.h"
#include "sim/VirtualPortSystem.h"

/** The updater assembled with a simulated pedal on in-process virtual ports instead of the computer's MIDI
    ports, for the demo and the black-box tests. The pedal's faults come from the environment variable
    PEDAL_SIM (a scenario name; healthy when unset). With UPDATER_TRACE=1 it also writes a line to stderr
    whenever the panel's device line, status line or update button changes, so that a benchmark can tell
    from outside when the user would have seen each of them.
*/
class SimApplication : public Application
{
public:
    SimApplication();
    ~SimApplication() override;

    /** Exit status when PEDAL_SIM names no scenario. */
    static constexpr int badScenarioStatus = 2;

protected:
    std::unique_ptr<midi::MidiIf> createMidiLink() override;
    bool prepare() override;

private:
    class PanelTracer;

    std::shared_ptr<sim::VirtualPortSystem> ports;
    std::unique_ptr<sim::SimulatedPedal> pedal;
    std::unique_ptr<PanelTracer> tracer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimApplication)
};
