// What a script sees of a failure: the simulator app under --autoupdate prints exactly one line naming the
// cause on stderr, "<program>: update failed: <cause>", beside its exit status, and so does the product on a
// computer without a MIDI system. And the manual mode that waits for a pedal plugged in late, seen from
// outside.
// Test labels for this file: realtime

#include "downloader/FailureCause.h"
#include "downloader/PortWatch.h"
#include "downloader/UpdateProcedure.h"
#include "support/AppProcess.h"
#include "support/SimAppOutput.h"

#include <gtest/gtest.h>

#include <csignal>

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
    const auto interrupted = "FirmwareUpdaterSim: update failed: " + downloader::cause::interrupted();

    struct Case
    {
        const char* scenario;
        int status;
        /** The one failure line; empty for none. */
        std::string line;
        /** When the run gets a Ctrl+C (SIGINT), in ms after its start; none for a run left alone. */
        std::optional<int> interruptAtMs = std::nullopt;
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
        // The start-up, the probe and the collection take well under a second, the stream about 3.7 s: the
        // signal lands in the stream (in the collection on a slow machine, which changes nothing below).
        { "healthy", 255, interrupted, 2500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.scenario) + (c.interruptAtMs ? " interrupted" : ""));
        AppProcess app ("FirmwareUpdaterSim", { "--autoupdate" },
                        { juce::String ("PEDAL_SIM=") + c.scenario });

        if (c.interruptAtMs)
        {
            juce::Thread::sleep (
                juce::jmax (0, *c.interruptAtMs - juce::roundToInt (app.millisecondsSinceStart())));
            ASSERT_TRUE (app.isRunning()) << app.readOutput();
            app.interrupt();
        }

        EXPECT_EQ (app.waitForExit (60000), std::optional<int> (c.status));

        const auto output = app.readOutput();
        const auto lines = failureLines (output);
        EXPECT_EQ (lines.joinIntoString ("\n"), juce::String (c.line)) << output;

        if (c.interruptAtMs)
        {
            // Stopped between two packages and taken down in order: the pedal's own account is printed, it
            // never got the whole image, and it runs what it ran.
            const testing_support::SimAppOutput truth (output);
            const auto traffic = truth.traffic();
            ASSERT_TRUE (traffic.has_value()) << output;
            EXPECT_LT (traffic->start + traffic->data + traffic->end, 367) << truth.trafficLine();
            EXPECT_EQ (traffic->end, 0) << truth.trafficLine();
            EXPECT_EQ (truth.runningRevision(), std::optional<juce::int64> (674)) << truth.pedalLine();
        }
    }
}

TEST (CauseLineProcess, TheProductWithoutAMidiSystemSaysSoAndFails)
{
    // Every program the tests start finds an empty ALSA configuration (ChildProgram), so the product cannot
    // open a sequencer here either way. Where the machine has one, an automatic run of the product is not
    // worth the chance of reaching a real pedal should that isolation ever break.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer (/dev/snd/seq); the test runs the product under "
                        "--autoupdate only where no MIDI port can exist";

    AppProcess app ("FirmwareUpdater", { "--autoupdate" });
    EXPECT_EQ (app.waitForExit (30000), std::optional<int> (255));

    const auto output = app.readOutput();
    const auto lines = failureLines (output);
    ASSERT_EQ (lines.size(), 1) << output;
    EXPECT_TRUE (lines[0].startsWith (
        "FirmwareUpdater: update failed: no MIDI system: the ALSA sequencer could not be opened ("))
        << lines[0];
    EXPECT_TRUE (lines[0].endsWith (")")) << lines[0];
}

TEST (CauseLineProcess, AManualRunFindsAPedalPluggedInLateAndSaysNothingFailed)
{
    AppProcess app ("FirmwareUpdaterSim", {}, { "PEDAL_SIM=plug-in-after:1500", "UPDATER_TRACE=1" });

    // The search at start-up, the pedal 1.5 s later, a turn of the watch and a probe; the rest is margin
    // for a busy machine.
    const auto deadline = app.millisecondsSinceStart() + 1500.0 + 2 * downloader::PortWatch::intervalMs +
                          downloader::UpdateProcedure::probeWindow + 10000.0;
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
