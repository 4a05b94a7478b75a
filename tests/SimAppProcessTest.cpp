// The simulator app as a script runs it: --autoupdate under a display, the scenario from PEDAL_SIM, the
// verdict in the exit status and the pedal's truth in its last line on stderr.
// Test labels for this file: realtime

#include "support/AppProcess.h"
#include "support/PrivateDisplay.h"
#include "support/SimAppOutput.h"

#include <gtest/gtest.h>

using testing_support::AppProcess;

namespace
{
juce::String pedalLine (const juce::String& stderrText)
{
    return testing_support::SimAppOutput (stderrText).pedalLine();
}

/** The pedal's count of packages that came inside its write time, from its traffic line; -1 without one. */
int lostPackages (const juce::String& stderrText)
{
    const auto traffic = testing_support::SimAppOutput (stderrText).traffic();
    return traffic ? traffic->lost : -1;
}
} // namespace

TEST (SimAppProcess, TheVerdictOfAnAutomaticRunAgainstTheTruth)
{
    struct Case
    {
        const char* scenario;
        int status;
        const char* line;
        bool anyLost;
    };
    const Case cases[] = {
        { "healthy", 0, "simulated pedal: healthy, runs revision 675", false },
        { "absent", 255, "simulated pedal: absent, runs revision 674", false },
        { "wrong-revision", 255, "simulated pedal: wrong-revision, runs revision 676", false },
        // The automatic mode's 10 ms pauses are too short for a pedal that writes for 40 ms.
        { "write-ms:40", 255, "simulated pedal: write-ms:40, runs revision 674", true },
        // The probe waits 300 ms for the acknowledgement.
        { "ack-ms:250", 0, "simulated pedal: ack-ms:250, runs revision 675", false },
        { "ack-ms:350", 255, "simulated pedal: ack-ms:350, runs revision 674", false },
        // The pedal boots but reports -1, which no verdict may take for the new firmware.
        { "minus-one-revision", 255, "simulated pedal: minus-one-revision, runs revision -1", false },
    };

    for (auto& c : cases)
    {
        AppProcess app ("FirmwareUpdaterSim", { "--autoupdate" },
                        { juce::String ("PEDAL_SIM=") + c.scenario });
        EXPECT_EQ (app.waitForExit (60000), std::optional<int> (c.status)) << c.scenario;
        const auto text = app.readOutput();
        EXPECT_EQ (pedalLine (text), c.line) << text;
        if (c.anyLost)
        {
            EXPECT_GT (lostPackages (text), 0) << text;
        }
        else
        {
            EXPECT_EQ (lostPackages (text), 0) << text;
        }
    }
}

TEST (SimAppProcess, AnUnknownScenarioIsRefusedWithTheKnownNames)
{
    AppProcess app ("FirmwareUpdaterSim", { "--autoupdate" }, { "PEDAL_SIM=healthy-ish" });
    EXPECT_EQ (app.waitForExit (10000), std::optional<int> (2));

    const auto text = app.readOutput();
    EXPECT_TRUE (text.contains ("healthy-ish")) << text;
    for (auto name : { "healthy", "absent", "no-restart", "restart-at:K", "minus-one-revision" })
        EXPECT_TRUE (text.contains (name)) << name;
}

TEST (SimAppProcess, ClosingTheWindowDuringATransferEndsTheRunPromptlyAndNeverAsSuccess)
{
    // The click must reach this program's window and no other test's.
    const testing_support::PrivateDisplay display;
    ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";
    AppProcess app ("FirmwareUpdaterSim", { "--autoupdate" },
                    { "PEDAL_SIM=healthy", display.environmentEntry() });

    // The probe takes 300 ms and the stream about 4 s: two seconds in, packages are flowing.
    juce::Thread::sleep (2000);
    ASSERT_TRUE (app.isRunning());

    const auto status = app.closeAndWaitForExit (1500.0);
    ASSERT_TRUE (app.millisecondsAtLastClick().has_value()) << "no window to click";
    const auto took = app.millisecondsSinceStart() - *app.millisecondsAtLastClick();

    EXPECT_EQ (status, std::optional<int> (255)) << "an update cut short is not a success";
    EXPECT_LT (took, 1500.0) << "the 200 ms shutdown pause included";
    EXPECT_TRUE (pedalLine (app.readOutput()).startsWith ("simulated pedal: healthy, runs revision 674"));
}
