// What a script sees of a failure: the simulator app under --autoupdate prints exactly one line naming the
// cause on stderr, "<program>: update failed: <cause>", beside its exit status. And the manual mode that
// waits for a pedal plugged in late, seen from outside.
// Test labels for this file: realtime

#include "downloader/PortWatch.h"
#include "midi/Midi.h"
#include "support/AppProcess.h"
#include "support/SimAppOutput.h"

#include <gtest/gtest.h>

using testing_support::AppProcess;

namespace
{
/** Every line of the output that reports a failed update. */
juce::StringArray failureLines (const juce::String& output)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.contains ("update failed:"))
            found.add (line);
    return found;
}

/** The last "updater-trace" line about the thing (device, status, button), without its stamp. */
juce::String lastTrace (const juce::String& output, const juce::String& what)
{
    return testing_support::SimAppOutput (output).lastTrace (what);
}
} // namespace

TEST (CauseLineProcess, AnAutomaticRunThatFailsPrintsOneLineWithItsCause)
{
    struct Case
    {
        const char* scenario;
        int status;
        /** The one failure line; empty for none. */
        const char* line;
    };
    const Case cases[] = {
        { "absent", 255,
          "FirmwareUpdaterSim: update failed: no pedal found (0 MIDI port pairs of equal name tried)" },
        { "twin-silent,plug-in-after:5000", 255,
          "FirmwareUpdaterSim: update failed: no pedal found (1 MIDI port pairs of equal name tried)" },
        { "mute-revision", 255,
          "FirmwareUpdaterSim: update failed: the pedal did not report its firmware revision" },
        { "wrong-revision", 255, "FirmwareUpdaterSim: update failed: the pedal runs revision 676, not 675" },
        { "healthy", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        AppProcess app ("FirmwareUpdaterSim", { "--autoupdate" },
                        { juce::String ("PEDAL_SIM=") + c.scenario });
        EXPECT_EQ (app.waitForExit (60000), std::optional<int> (c.status));

        const auto output = app.readOutput();
        const auto lines = failureLines (output);
        EXPECT_EQ (lines.joinIntoString ("\n"), c.line) << output;
    }
}

TEST (CauseLineProcess, AManualRunFindsAPedalPluggedInLateAndSaysNothingFailed)
{
    AppProcess app ("FirmwareUpdaterSim", {}, { "PEDAL_SIM=plug-in-after:1500", "UPDATER_TRACE=1" });

    // The search at start-up, the pedal 1.5 s later, a turn of the watch and a probe; the rest is margin
    // for a busy machine.
    const auto deadline = app.millisecondsSinceStart() + 1500.0 + 2 * downloader::PortWatch::intervalMs +
                          midi::Midi::probeTimeMs + 10000.0;
    bool found = false;
    bool notFoundFirst = false;
    while (! found && app.isRunning() && app.millisecondsSinceStart() < deadline)
    {
        const auto output = app.readOutput();
        notFoundFirst = notFoundFirst || lastTrace (output, "device") == "Device: Not found";
        found = lastTrace (output, "device") == "Device: Orlix Pedal" &&
                lastTrace (output, "button") == "enabled";
        juce::Thread::sleep (50);
    }

    app.interrupt();
    EXPECT_EQ (app.waitForExit (10000), std::optional<int> (0));
    const auto output = app.readOutput();
    EXPECT_TRUE (notFoundFirst) << output;
    EXPECT_TRUE (found) << output;
    EXPECT_TRUE (failureLines (output).isEmpty()) << output;
}
