// A pedal plugged in after the updater has started, on virtual ports: manual mode finds it by watching the
// port lists, and probes only pairs it has never probed; automatic mode still ends when the first search
// finds nothing.
// Test labels for this file: realtime

#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/PedalApplication.h"

#include "downloader/PortWatch.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using testing_support::AppRun;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

/** Another device that shows the pedal's port name, as a second unit or a device of another kind might.
    It counts every message that reaches it: an updater must not send it the unknown identify request again
    and again while it watches.
*/
struct UnrelatedDevice
{
    explicit UnrelatedDevice (sim::VirtualPortSystem& ports)
        : device (ports.addDevice ("Orlix Pedal"))
    {
        device->setReceiver ([this] (const juce::MidiMessage&) { ++received; });
    }

    ~UnrelatedDevice() { device->setReceiver (nullptr); }

    std::shared_ptr<sim::VirtualDevice> device;
    std::atomic<int> received { 0 };
};

sim::Scenario scenario (const char* text)
{
    return *sim::parseScenario (text).scenario;
}

/** Long enough for several turns of the watch. */
const int watchTurnsMs = 4 * downloader::PortWatch::intervalMs;
} // namespace

TEST (LatePedal, ManualModeFindsAPedalPluggedInAfterTheStart)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* scenario;
        bool withUnrelatedDevice;
    };
    const Case cases[] = { { "plug-in-after:1500", false }, { "plug-in-after:1500", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.scenario) + (c.withUnrelatedDevice ? ", with an unrelated pair" : ""));
        AppRun run (scenario (c.scenario));
        std::unique_ptr<UnrelatedDevice> unrelated;
        if (c.withUnrelatedDevice)
            unrelated = std::make_unique<UnrelatedDevice> (*run.app->ports);

        run.start (false);
        ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Not found"; }, 5000)) << run.device();
        EXPECT_FALSE (run.panel().getUpdateButton().isEnabled());

        ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Orlix Pedal"; }, 1500 + watchTurnsMs))
            << run.device();
        EXPECT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 2000));
        EXPECT_FALSE (run.app->getDownloader()->isWatchingForPedal())
            << "the watch ends with the pedal found";
        EXPECT_TRUE (run.failures.empty()) << "a pedal not found yet is not a failed update";

        if (unrelated != nullptr)
        {
            pumpMessages (watchTurnsMs);
            EXPECT_EQ (unrelated->received.load(), 1) << "probed at start-up only";
        }
    }
}

TEST (LatePedal, WatchingNeverProbesAPairTwice)
{
    SKIP_WITHOUT_DISPLAY();

    // The pedal never comes: the watch goes on, and the other device got the one request of the start.
    AppRun run (scenario ("absent"));
    UnrelatedDevice unrelated (*run.app->ports);
    run.start (false);

    ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Not found"; }, 5000));
    pumpMessages (watchTurnsMs);

    EXPECT_TRUE (run.app->getDownloader()->isWatchingForPedal());
    EXPECT_EQ (unrelated.received.load(), 1);
    EXPECT_FALSE (run.panel().getUpdateButton().isEnabled());

    // A device that leaves and comes back under new identifiers is a new pair, probed once more.
    unrelated.device->setPresent (false);
    unrelated.device->setPresent (true);
    pumpMessages (watchTurnsMs);
    EXPECT_EQ (unrelated.received.load(), 2);
}

TEST (LatePedal, AutomaticModeStillEndsWhenNoPedalAnswersAtStart)
{
    SKIP_WITHOUT_DISPLAY();

    AppRun run (scenario ("plug-in-after:1500"));
    UnrelatedDevice unrelated (*run.app->ports);
    run.start (true);

    ASSERT_TRUE (run.waitForQuit (5000));
    EXPECT_EQ (run.exitStatusAtQuit.front(), -1);
    EXPECT_FALSE (run.app->getDownloader()->isWatchingForPedal());
    EXPECT_EQ (run.failures,
               std::vector<juce::String> { "no pedal found (1 MIDI port pairs of equal name tried)" });
}
