// The whole application assembled in this process against a simulated pedal on virtual ports: the panel's
// lines, the progress, the button and the exit code at the end of a real update in each mode.
// Test labels for this file: realtime

#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/PedalApplication.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::AppRun;
using testing_support::pumpUntil;
} // namespace

TEST (Assembly, AfterAssemblyTheWindowIsShownTheReferencesAreSetAndNothingIsDelivered)
{
    SKIP_WITHOUT_DISPLAY();
    AppRun run (sim::Scenario {});
    run.app->assemble (false);

    auto* controller = run.app->getController();
    EXPECT_EQ (controller->getView(), run.app->getMainWindow());
    EXPECT_EQ (controller->getModel(), run.app->getModel());
    EXPECT_EQ (controller->getDownloader(), run.app->getDownloader());
    EXPECT_TRUE (run.app->getMainWindow()->isShowing());
    EXPECT_EQ (run.device(), "Device: ");
    EXPECT_TRUE (run.app->pedal.getReceived().empty()) << "nothing touches the ports before start";
}

// Test labels: writes-png long
TEST (Assembly, AWholeManualUpdate)
{
    SKIP_WITHOUT_DISPLAY();
    // A pedal slower to write than the automatic pace: the manual mode's 50 ms pauses still serve it.
    AppRun run (*sim::parseScenario ("write-ms:40").scenario);
    run.start (false);

    ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Orlix Pedal"; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 2000));
    EXPECT_EQ (run.panel().getDescriptionLabel().getText(),
               "This software updater will update your Orlix firmware to version 1.1.00 - R675");

    run.panel().getUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! run.panel().getUpdateButton().isEnabled(); }, 5000))
        << "the button is disabled while the image is collected";
    EXPECT_EQ (run.status(), "Status: ");

    // 20 s after the StartPackage, 366 packages 50 ms apart, 2.5 s for the restart.
    ASSERT_TRUE (pumpUntil ([&] { return run.status() != "Status: "; }, 90000));
    ASSERT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 2000))
        << "the verdict enables the button again";

    EXPECT_EQ (run.status(), "Status: Firmware upgrade successfull");
    EXPECT_EQ (run.panel().getProgressValue(), 1.0);
    EXPECT_TRUE (run.panel().getUpdateButton().isEnabled());
    EXPECT_EQ (run.app->getController()->getExitCode(), 0);
    EXPECT_TRUE (run.exitStatusAtQuit.empty()) << "manual mode keeps running";
    EXPECT_EQ (run.app->pedal.getRunningRevision(), 675u);
    EXPECT_EQ (run.app->pedal.getLostPackageCount(), 0);

    // For people to look at: what the user sees at the end of a real update. The bar takes up its value
    // on its own 30 ms timer, so give it a few turns first.
    testing_support::pumpMessages (150);
    EXPECT_TRUE (
        testing_support::saveSnapshot (*run.app->getMainWindow(), "main-window-after-update").existsAsFile());
}

TEST (Assembly, AWholeAutomaticUpdateClosesWithTheVerdict)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        const char* scenario;
        int exitCode;
        const char* status;
    };
    const Case cases[] = { { "healthy", 0, "Status: Firmware upgrade successfull" },
                           { "wrong-revision", -1, "Status: Firmware upgrade failed. Please try again" } };

    for (auto& c : cases)
    {
        AppRun run (*sim::parseScenario (c.scenario).scenario);
        run.start (true);

        ASSERT_TRUE (run.waitForQuit (60000)) << c.scenario;
        testing_support::pumpMessages (100);

        // One close, on the verdict, with the exit code already final.
        EXPECT_EQ (run.exitStatusAtQuit, std::vector<int> { c.exitCode }) << c.scenario;
        EXPECT_EQ (run.device(), "Device: Orlix Pedal");
        EXPECT_EQ (run.status(), c.status);
        EXPECT_EQ (run.panel().getProgressValue(), 1.0);
        EXPECT_EQ (run.app->getController()->getView(), nullptr)
            << "the close request cleared the references";
    }
}

TEST (Assembly, TheDownloaderGoesFirstAndTheLinkIsNotUsedAfterItIsGone)
{
    SKIP_WITHOUT_DISPLAY();
    AppRun run (sim::Scenario {});
    run.start (true);

    // Destroy in the middle of the stream: the transfer thread is busy with the link.
    ASSERT_TRUE (pumpUntil ([&] { return run.app->pedal.getReceived().size() > 50; }, 10000));
    const auto before = juce::Time::getMillisecondCounterHiRes();
    run.app->destroyComponents();
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;

    EXPECT_EQ (run.app->destroyed, std::vector<std::string> ({ "midi link" }));
    EXPECT_EQ (run.app->getDownloader(), nullptr);
    EXPECT_LT (took, 1000.0);

    const auto received = run.app->pedal.getReceived().size();
    juce::Thread::sleep (200);
    EXPECT_EQ (run.app->pedal.getReceived().size(), received)
        << "nothing is sent once the components are gone";
}
