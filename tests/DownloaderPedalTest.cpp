// The downloader with the real link over virtual ports, against the simulated pedal and its faults.
// Test labels for this file: realtime

#include "support/DownloaderRig.h"
#include "support/ListenerSpy.h"
#include "support/MessageLoop.h"
#include "support/PedalRig.h"
#include "support/TestImage.h"

#include "firmware/ImageGenerator.h"
#include "message/Messages.h"
#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "sim/SimulatedPedal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using namespace testing_support;
using message::MessageType;
using testing::ElementsAre;

constexpr int shippedDataPackages = static_cast<int> (firmware::shippedDataPackageCount);

/** Short pauses for the fault scenarios, still longer than the simulated pedal's restart. */
downloader::Pauses scenarioPauses()
{
    using std::chrono::milliseconds;
    return { milliseconds (5), milliseconds (10), milliseconds (2), milliseconds (300) };
}

/** The scenario on a pedal that writes as fast as the shortened pauses send: the tests that use them are
    about results, not pace.
*/
juce::String keepingUpWith (const char* scenario, const downloader::Pauses& pauses)
{
    const auto shortest = std::min (pauses.packageAutomatic, pauses.packageManual);
    return juce::String (scenario) + ",write-ms:" + juce::String (shortest.count());
}

TEST (DownloaderWithPedal, AHealthyPedalGetsTheWholeImageInOrderAndReportsTheNewRevision)
{
    PedalRig rig ("healthy", true, downloader::Pauses {});
    rig.findPedal();
    ASSERT_THAT (rig.controller.log(), ElementsAre ("DeviceFound(\"Orlix Pedal\")"));
    const auto image = makeImagePackages (shippedDataPackages);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults());

    EXPECT_EQ (rig.packagesReceived(), image);
    EXPECT_EQ (rig.controller.progressValues().back(), 1.0);
    EXPECT_THAT (afterStreaming (rig.controller),
                 ElementsAre ("SVNUpdate(675, 2)", "ProgressUpdate(1)", "UpdateStatus(0)"));
    EXPECT_EQ (rig.pedal->getRunningRevision(), 675u);
}

TEST (DownloaderWithPedal, StartUpWithoutAnAnsweringPedalFindsNothing)
{
    for (auto* scenario : { "absent", "silent" })
    {
        SCOPED_TRACE (scenario);
        PedalRig rig (scenario, true, scenarioPauses());
        rig.findPedal();
        EXPECT_THAT (rig.controller.log(), ElementsAre ("DeviceNotFound"));
    }
}

TEST (DownloaderWithPedal, EachFaultEndsTheUpdateWithTheRightResult)
{
    struct Case
    {
        const char* scenario;
        std::vector<std::string> afterStreaming;
    };

    const std::vector<std::string> eightFailures { "ProgressUpdate(0.65000000000000002)",
                                                   "ProgressUpdate(0.70000000000000007)",
                                                   "ProgressUpdate(0.75000000000000011)",
                                                   "ProgressUpdate(0.80000000000000016)",
                                                   "ProgressUpdate(0.8500000000000002)",
                                                   "ProgressUpdate(0.90000000000000024)",
                                                   "ProgressUpdate(0.95000000000000029)",
                                                   "ProgressUpdate(1.0000000000000002)",
                                                   "UpdateStatus(1)" };

    const Case cases[] = {
        { "healthy", { "SVNUpdate(675, 2)", "ProgressUpdate(1)", "UpdateStatus(0)" } },
        { "no-restart", eightFailures },
        { "unplug-at:5", eightFailures },
        { "restart-at:3",
          { "ProgressUpdate(0.65000000000000002)", "ProgressUpdate(0.70000000000000007)", "SVNUpdate(675, 2)",
            "ProgressUpdate(1)", "UpdateStatus(0)" } },
        { "twin-silent", { "SVNUpdate(675, 2)", "ProgressUpdate(1)", "UpdateStatus(0)" } },
        { "drop-package:4", { "SVNUpdate(674, 2)", "ProgressUpdate(1)", "UpdateStatus(1)" } },
        { "mute-revision", { "UpdateStatus(1)" } },
        { "late-revision:250", { "UpdateStatus(1)" } },
        { "late-revision:50", { "SVNUpdate(675, 2)", "ProgressUpdate(1)", "UpdateStatus(0)" } },
        // Neither can be judged by the controller; both must still end the update, as a failure.
        { "short-revision", { "UpdateStatus(1)" } },
        { "minus-one-revision", { "UpdateStatus(1)" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        PedalRig rig (keepingUpWith (c.scenario, scenarioPauses()), true, scenarioPauses(), 100);
        rig.findPedal();
        const auto image = makeImagePackages (12);

        rig.requestUpdate (image);
        ASSERT_TRUE (rig.waitForResults());
        rig.downloader.reset();

        EXPECT_EQ (afterStreaming (rig.controller), c.afterStreaming);
    }
}

TEST (DownloaderWithPedal, ARetryAfterAPedalThatDidNotComeBackFindsItAgain)
{
    PedalRig rig (keepingUpWith ("no-restart", scenarioPauses()), false, scenarioPauses(), 100);
    rig.findPedal();
    const auto image = makeImagePackages (6);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (1));
    ASSERT_EQ (rig.controller.log().back(), "UpdateStatus(1)");

    // Still away: one search, and the update fails without a byte sent.
    const auto receivedBefore = rig.pedal->getReceived().size();
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (2));
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(1)");
    EXPECT_EQ (rig.pedal->getReceived().size(), receivedBefore);

    // Plugged in again, healthy: the retry finds it and the update goes through.
    rig.pedal.reset();
    rig.pedal = std::make_unique<sim::SimulatedPedal> (*rig.ports, sim::Scenario());
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (3));
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");
    EXPECT_EQ (rig.packagesReceived(), image);
}

TEST (DownloaderWithPedal, AStreamThatBreaksThePedalsRulesLeavesItOnItsOldFirmware)
{
    // The pedal keeps the updater to its pace and to one StartPackage; a downloader that broke either would
    // see the old revision come back, never a success.
    using std::chrono::milliseconds;
    downloader::Pauses noPauses { milliseconds (0), milliseconds (0), milliseconds (0), milliseconds (300) };

    auto image = makeImagePackages (12);
    auto twoStarts = image;
    twoStarts.insert (twoStarts.begin() + 1, image.front());

    struct Case
    {
        const char* what;
        const char* scenario;
        downloader::Pauses pauses;
        Image image;
    };
    const Case cases[] = {
        { "no pause between packages", "healthy", noPauses, image },
        { "the automatic pace to a pedal that writes for 40 ms", "write-ms:40", scenarioPauses(), image },
        { "a second StartPackage in the stream", "healthy", downloader::Pauses {}, twoStarts },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PedalRig rig (c.scenario, true, c.pauses, 100);
        rig.findPedal();
        rig.requestUpdate (c.image);
        ASSERT_TRUE (rig.waitForResults());

        EXPECT_THAT (afterStreaming (rig.controller),
                     ElementsAre ("SVNUpdate(674, 2)", "ProgressUpdate(1)", "UpdateStatus(1)"));
        EXPECT_EQ (rig.pedal->getRunningRevision(), 674u);
    }
}

TEST (DownloaderWithPedal, DestructionDuringALongSearchWaitsForOneProbeOnly)
{
    // Three silent devices under the pedal's name make every search for the restarted pedal probe nine
    // pairs (each input with each output of the name), 2.7 s; on real ports such devices are other units of
    // one maker. A stop must not wait for all of them.
    constexpr int silentDevices = 3;
    PedalRig rig (keepingUpWith ("no-restart", scenarioPauses()), true, scenarioPauses(), 100);
    std::vector<std::shared_ptr<sim::VirtualDevice>> silent;
    for (int i = 0; i < silentDevices; ++i)
        silent.push_back (rig.ports->addDevice ("Orlix Pedal"));

    rig.findPedal();
    rig.requestUpdate (makeImagePackages (4));

    // The first search has failed; the second one starts after the pause and is well into its pairs below.
    const auto firstSearchFailed = [] (const std::vector<RecordingController::Entry>& all)
    {
        return std::any_of (all.begin(), all.end(),
                            [] (auto& e)
                            { return describe (*e.message) == "ProgressUpdate(0.65000000000000002)"; });
    };
    ASSERT_TRUE (rig.controller.waitFor (firstSearchFailed, 20000));
    juce::Thread::sleep (static_cast<int> (scenarioPauses().beforeReconnect.count()) +
                         static_cast<int> (downloader::UpdateProcedure::probeWindow) + 150);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.downloader.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    // One probe, and the scheduling around it; the rest of the search would take several.
    EXPECT_LT (took, 2.0 * static_cast<int> (downloader::UpdateProcedure::probeWindow))
        << "the stop waited for the whole search";

    for (auto& device : silent)
        rig.ports->removeDevice (device);
}

TEST (DownloaderWithPedal, DestructionDuringATransferIsPrompt)
{
    PedalRig rig ("healthy", true, downloader::Pauses {});
    rig.findPedal();
    rig.requestUpdate (makeImagePackages (shippedDataPackages));

    ASSERT_TRUE (rig.controller.waitFor ([] (auto& all) { return all.size() > 100; }));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.downloader.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    const auto received = rig.pedal->getReceived().size();
    juce::Thread::sleep (50);
    EXPECT_EQ (rig.pedal->getReceived().size(), received);
}

} // namespace
