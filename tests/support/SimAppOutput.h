#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace testing_support
{

/** What the simulator app (FirmwareUpdaterSim) writes to stderr when it ends, read back. */
struct SimAppOutput
{
    explicit SimAppOutput (juce::String stderrText);

    /** The last line starting with prefix, or empty. */
    juce::String lastLineStartingWith (const juce::String& prefix) const;

    /** "simulated pedal: SCENARIO, runs revision N": the truth against which a verdict is checked. */
    juce::String pedalLine() const;

    /** The revision the pedal line says the pedal runs; nothing without a pedal line. */
    std::optional<juce::int64> runningRevision() const;

    /** "simulated pedal traffic: identify I, start S, data D, end E, revision R, lost L". */
    juce::String trafficLine() const;

    /** How many messages of each kind reached the pedal, and how many packages it lost; -1 where the
        traffic line is missing.
    */
    struct Traffic
    {
        int identify = -1, start = -1, data = -1, end = -1, revision = -1, lost = -1;
    };
    std::optional<Traffic> traffic() const;

    /** What the last "updater-trace" line about the thing (device, status, button) says, without its stamp;
        empty without one. The simulator app writes these lines under UPDATER_TRACE=1.
    */
    juce::String lastTrace (const juce::String& what) const;

    juce::String text;
};

} // namespace testing_support
