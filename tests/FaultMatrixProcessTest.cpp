// Every fault the simulated pedal can show, run end to end through the simulator app under a display: the
// verdict a script would read (the exit status) against the truth the pedal prints when the program ends.
// Then the window closed by the user in each phase of an update, one named case per phase (in manual mode
// the user confirms the question that the close asks first).
// Test labels for this file: realtime long

#include "support/AppProcess.h"
#include "support/PrivateDisplay.h"
#include "support/SimAppOutput.h"

#include "app/Application.h"
#include "downloader/Downloader.h"
#include "downloader/FailureCause.h"
#include "downloader/UpdateProcedure.h"
#include "platform/Platform.h"
#include "view/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using testing_support::AppProcess;
using testing_support::PrivateDisplay;
using testing_support::SimAppOutput;

namespace
{
constexpr uint32_t oldRevision = 674;
constexpr uint32_t newRevision = 675;

// The product's own timings, from which the bound on the length of each run follows.
constexpr double startUpMs = 300; // process start to the first probe, window included
constexpr double probeMs = downloader::UpdateProcedure::probeWindow; // per equal-named port pair
// The packages after the StartPackage, automatic mode.
const double streamMs = 366.0 * static_cast<double> (downloader::Pauses {}.packageAutomatic.count());
const double beforeReconnectMs = static_cast<double> (downloader::Pauses {}.beforeReconnect.count());
constexpr int reconnectAttempts = downloader::Downloader::reconnectAttempts;
constexpr double revisionWaitMs = 20 * downloader::UpdateProcedure::revisionPollInterval;
constexpr double shutdownMs = 200;

/** A run whose revision read succeeds at the first reconnect attempt: one pair probed before and after. */
const double wholeUpdateMs = startUpMs + probeMs + streamMs + beforeReconnectMs + probeMs + shutdownMs;

/** Bound for a run that is expected to take expectedMs: a correct program meets it however loaded the
    machine is; a hung or looping one does not.
*/
double generousBound (double expectedMs)
{
    return expectedMs * 2 + 10000;
}

/** Waits until no copy of the programs runs, so that the run about to start is not refused by the
    single-instance guard: another test binary on the machine may be running one. Only narrows the window.
*/
void waitUntilNoCopyRuns()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000;
    while (platform::claimSingleInstance (Application::singleInstanceName) == nullptr &&
           juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (100);
}

/** Starts the simulator app; on the given display (a DISPLAY entry) when there is one, else on the test's. */
std::unique_ptr<AppProcess> launch (const juce::String& scenario, bool automatic,
                                    const juce::String& displayEntry = {})
{
    waitUntilNoCopyRuns();
    juce::StringArray environment { "PEDAL_SIM=" + scenario };
    if (displayEntry.isNotEmpty())
        environment.add (displayEntry);
    return std::make_unique<AppProcess> (
        "FirmwareUpdaterSim", automatic ? juce::StringArray { "--autoupdate" } : juce::StringArray {},
        environment);
}

using Traffic = SimAppOutput::Traffic;

/** The phase of an update the run had reached when it ended. */
juce::String phaseOf (const Traffic& traffic, std::optional<int> status)
{
    if (traffic.start == 0)
        return "before the StartPackage (probing or collecting)";
    if (traffic.data == 0)
        return "the wait after the StartPackage";
    if (traffic.end == 0)
        return "streaming";
    if (traffic.revision == 0)
        return "reconnecting";
    return status == std::optional<int> (0) ? "after the verdict" : "reading the revision";
}

juce::String describe (std::optional<int> status)
{
    return status ? juce::String (*status) : juce::String ("still running");
}
} // namespace

TEST (FaultMatrixProcess, EveryScenarioEndsWithTheVerdictItsTruthCallsFor)
{
    struct Case
    {
        const char* scenario;
        int status;
        int32_t revision; ///< as the pedal line prints it: a signed 32-bit number
        double expectedMs;
        /** A chatty pedal's unsolicited message can land inside the revision wait and be taken for the reply,
            which the protocol cannot tell apart: that run fails, which is allowed, never a wrong success.
        */
        bool mayFailByChance = false;
    };

    const double failedReconnectsMs =
        startUpMs + probeMs + streamMs + reconnectAttempts * beforeReconnectMs + shutdownMs;

    const Case cases[] = {
        { "healthy", 0, newRevision, wholeUpdateMs },
        { "absent", 255, oldRevision, startUpMs + shutdownMs },
        { "silent", 255, oldRevision, startUpMs + probeMs + shutdownMs },
        { "no-restart", 255, oldRevision, failedReconnectsMs },
        { "restart-at:3", 0, newRevision, wholeUpdateMs + 2 * (beforeReconnectMs + probeMs) },
        { "restart-at:9", 255, newRevision, failedReconnectsMs + reconnectAttempts * probeMs },
        { "wrong-revision", 255, 676, wholeUpdateMs },
        { "mute-revision", 255, newRevision, wholeUpdateMs + revisionWaitMs },
        { "late-revision:50", 0, newRevision, wholeUpdateMs + 50 },
        { "late-revision:400", 255, newRevision, wholeUpdateMs + revisionWaitMs },
        { "drop-package:5", 255, oldRevision, wholeUpdateMs },
        { "unplug-at:100", 255, oldRevision, failedReconnectsMs },
        // Two ports of one name: all four equal-named pairs are probed, before and after the restart.
        { "twin-silent", 0, newRevision, wholeUpdateMs + 2 * 3 * probeMs },
        { "chatty", 0, newRevision, wholeUpdateMs, true },
        { "short-revision", 255, newRevision, wholeUpdateMs },
        { "minus-one-revision", 255, -1, wholeUpdateMs },
    };

    int chanceRuns = 0, chanceFailures = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        auto app = launch (c.scenario, true);

        const auto bound = generousBound (c.expectedMs);
        const auto status = app->waitForExit (static_cast<int> (bound));
        const auto took = app->millisecondsSinceStart();
        const auto text = app->readOutput();
        const SimAppOutput output (text);
        const auto revision = output.runningRevision();
        const auto traffic = output.traffic();

        std::cout << "[ matrix ] " << c.scenario << ": exit " << describe (status) << " after "
                  << juce::roundToInt (took) << " ms (expected about " << c.expectedMs << ", bound " << bound
                  << "); " << output.trafficLine() << "; " << output.pedalLine() << std::endl;

        ASSERT_TRUE (status.has_value()) << "still running after " << bound << " ms";
        ASSERT_TRUE (revision.has_value() && traffic.has_value())
            << "no truth line (was another copy running?):\n"
            << text;

        // The one thing a script relies on: success is never reported for a pedal without the new firmware.
        if (*status == 0)
        {
            EXPECT_EQ (*revision, newRevision) << "success reported, but the pedal runs " << *revision;
        }

        EXPECT_EQ (output.pedalLine(), juce::String ("simulated pedal: ") + c.scenario + ", runs revision " +
                                           juce::String (c.revision));

        if (c.mayFailByChance)
            ++chanceRuns;

        if (c.mayFailByChance && *status == 255)
        {
            // Only the revision read may have gone wrong: everything before it went through.
            ++chanceFailures;
            EXPECT_EQ (traffic->end, 1);
            EXPECT_EQ (traffic->revision, 1);
        }
        else
        {
            EXPECT_EQ (*status, c.status);
        }
    }

    std::cout << "[ matrix ] runs failed by an unsolicited message in the revision wait: " << chanceFailures
              << " of " << chanceRuns << std::endl;
}

namespace
{
// A manual run enables the update button once the pedal has answered its probe.
constexpr int untilButtonEnabledMs = 1000;

/** One phase of an update in which the user closes the window. */
struct ClosingPhase
{
    const char* name;
    const char* scenario;
    bool automatic;
    /** Brings the run to its phase and clicks the close button; false if a click found no window. The
        second argument is where to aim, for the phase that is hit by aiming (see attempts).
    */
    std::function<bool (AppProcess&, double aimMs)> closeInPhase;
    /** The phase the pedal's traffic must show the run ended in; empty where the click's timing decides it
        (then it is only reported).
    */
    const char* landsIn = "";
    /** Extra time from the click to the exit that is not the program's shutdown: the message thread cannot
        see a click while it is blocked in a probe.
    */
    double blockedMs = 0;
    /** Runs for a phase too short to hit every time: each aimed by how the last one landed. */
    int attempts = 1;
    double firstAimMs = 0;
};

std::ostream& operator<< (std::ostream& out, const ClosingPhase& phase)
{
    return out << phase.name;
}

std::function<bool (AppProcess&, double)> sleepThenClose (int ms)
{
    return [ms] (AppProcess& app, double)
    {
        juce::Thread::sleep (juce::jmax (0, ms - juce::roundToInt (app.millisecondsSinceStart())));
        return app.clickCloseButton();
    };
}

/** Clicks "update" once the button is enabled; false if there was no window. */
bool clickUpdate (AppProcess& app)
{
    if (! app.waitForWindow())
        return false;
    juce::Thread::sleep (untilButtonEnabledMs);
    const auto& button = view::layout::updateButtonInWindow;
    return app.clickInWindow (button.centreX(), button.centreY());
}

const ClosingPhase closingPhases[] = {
    // twin-silent: four equal-named pairs are probed at start-up with the message thread blocked; clicked
    // as soon as the window is there, the click cannot be seen before the probe ends.
    { "probing", "twin-silent", true, [] (AppProcess& app, double) { return app.clickCloseButton(); }, "",
      4 * probeMs },
    // The close follows the update click in the same xdotool call. Collecting the packages takes only tens
    // of milliseconds, so the close may be seen just after it: the transfer thread is then starting while
    // the program ends.
    { "collecting", "healthy", false,
      [] (AppProcess& app, double)
      {
          if (! app.waitForWindow())
              return false;
          juce::Thread::sleep (untilButtonEnabledMs);
          const auto& button = view::layout::updateButtonInWindow;
          return app.clickInWindow (
              { { button.centreX(), button.centreY() }, AppProcess::closeButtonCentre() });
      } },
    { "waiting_after_the_start_package", "healthy", false,
      [] (AppProcess& app, double)
      {
          if (! clickUpdate (app))
              return false;
          app.pauseWithPointerMoving (3000);
          return app.clickCloseButton();
      },
      "the wait after the StartPackage" },
    { "streaming", "healthy", true, sleepThenClose (2000), "streaming" },
    { "reconnecting", "no-restart", true, sleepThenClose (8000), "reconnecting" },
    // The window shows just before the start-up probe; the revision read follows the probe, the stream, the
    // pause and the reconnect probe, and late-revision:180's reply takes 180 ms of its 190 ms wait: a read
    // of 180 ms in a run of seven seconds, aimed a little into it.
    { "reading_the_revision", "late-revision:180", true,
      [] (AppProcess& app, double aimMs)
      {
          if (! app.waitForWindow())
              return false;
          const auto windowAt = app.millisecondsSinceStart();
          juce::Thread::sleep (
              juce::jmax (0, juce::roundToInt (windowAt + aimMs - app.millisecondsSinceStart())));
          return app.clickCloseButton();
      },
      "", 0, 3, probeMs + streamMs + beforeReconnectMs + probeMs + 40 },
};

class FaultMatrixClosingProcess : public testing::TestWithParam<ClosingPhase>
{
};
} // namespace

TEST_P (FaultMatrixClosingProcess, EndsPromptlyWithTheModesStatus)
{
    const auto& phase = GetParam();

    // The clicks must reach this program's window and no other test's.
    const PrivateDisplay display;
    ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";

    const auto answerMs = 1500.0 + phase.blockedMs; // the 200 ms shutdown pause included
    auto aimMs = phase.firstAimMs;

    for (int attempt = 1; attempt <= phase.attempts; ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        auto app = launch (phase.scenario, phase.automatic, display.environmentEntry());

        bool closed = phase.closeInPhase (*app, aimMs);

        // Manual mode asks before it stops an update; the user says stop.
        if (closed && ! phase.automatic)
            closed = app->answerStopQuestion (true);

        if (! closed)
        {
            // Aimed too late for this run: it had ended before the click could go out.
            if (attempt < phase.attempts && app->waitForExit (0) == std::optional<int> (0))
            {
                aimMs -= 120.0;
                continue;
            }
            FAIL() << "no window to click; exit " << describe (app->waitForExit (0)) << "\n"
                   << app->readOutput();
        }

        const auto status = app->waitForExitAfterClose (answerMs);
        const auto clickedAt = *app->millisecondsAtLastClick();
        const auto took = app->millisecondsSinceStart() - clickedAt;
        const auto text = app->readOutput();
        const SimAppOutput output (text);
        const auto revision = output.runningRevision();
        const auto traffic = output.traffic();

        ASSERT_TRUE (status.has_value())
            << "still running " << juce::roundToInt (took) << " ms after the last click or key\n"
            << text;
        ASSERT_TRUE (revision.has_value() && traffic.has_value()) << text;

        const auto landed = phaseOf (*traffic, status);
        std::cout << "[ close ] " << phase.name << " (" << phase.scenario << "): clicked at "
                  << juce::roundToInt (clickedAt) << " ms, exit " << *status << " " << juce::roundToInt (took)
                  << " ms later; landed in " << landed << "; " << output.trafficLine() << "; "
                  << output.pedalLine() << std::endl;

        EXPECT_LT (took, answerMs);

        // A transfer cut short leaves the pedal on what it ran.
        if (traffic->end == 0)
        {
            EXPECT_EQ (*revision, oldRevision);
        }

        if (landed == "after the verdict")
        {
            // Too late: the program had its verdict, and the verdict stands.
            EXPECT_EQ (*status, 0);
            EXPECT_EQ (*revision, newRevision);
        }
        else
        {
            // A run that ends before its verdict is no success, and says why.
            EXPECT_EQ (*status, 255);
            EXPECT_TRUE (text.contains (juce::String ("update failed: " + downloader::cause::interrupted())))
                << text;
        }

        if (juce::String (phase.landsIn).isNotEmpty())
        {
            EXPECT_EQ (landed, phase.landsIn);
        }

        if (landed == "reading the revision" || attempt == phase.attempts)
            break;

        aimMs += landed == "after the verdict" ? -120.0 : 120.0;
    }
}

INSTANTIATE_TEST_SUITE_P (Phases, FaultMatrixClosingProcess, testing::ValuesIn (closingPhases),
                          [] (const testing::TestParamInfo<ClosingPhase>& info) { return info.param.name; });
