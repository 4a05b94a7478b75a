// A pedal plugged in after the updater has started, on virtual ports: manual mode finds it by watching the
// port lists, asks a device that came (or came back) at once and one that stayed only every few seconds;
// automatic mode still ends when the first search finds nothing.
// Test labels for this file: realtime

#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/PedalApplication.h"

#include "downloader/PortWatch.h"
#include "downloader/UpdateProcedure.h"
#include "midi/SysExProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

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

TEST (LatePedal, WatchingAsksASilentDeviceAgainOnlyEveryFewSeconds)
{
    SKIP_WITHOUT_DISPLAY();

    // The pedal never comes: the watch goes on, and within a few seconds the other device got only the one
    // request of the start.
    AppRun run (scenario ("absent"));
    UnrelatedDevice unrelated (*run.app->ports);
    run.start (false);

    ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Not found"; }, 5000));
    pumpMessages (watchTurnsMs);

    EXPECT_TRUE (run.app->getDownloader()->isWatchingForPedal());
    EXPECT_EQ (unrelated.received.load(), 1);
    EXPECT_FALSE (run.panel().getUpdateButton().isEnabled());

    // A device that leaves and comes back is asked at once, whatever identifiers it comes back under.
    unrelated.device->setPresent (false);
    pumpMessages (2 * downloader::PortWatch::intervalMs);
    unrelated.device->setPresent (true);
    pumpMessages (2 * downloader::PortWatch::intervalMs);
    EXPECT_EQ (unrelated.received.load(), 2);

    // One that stays silent is asked again once the pause for silent devices has passed, and not before.
    const auto pause = static_cast<int> (downloader::UpdateProcedure::silentPairReprobeInterval);
    pumpMessages (pause - 3 * downloader::PortWatch::intervalMs);
    EXPECT_EQ (unrelated.received.load(), 2);
    pumpMessages (4 * downloader::PortWatch::intervalMs);
    EXPECT_EQ (unrelated.received.load(), 3);
}

TEST (LatePedal, APedalPoweredIntoUpdateModeUnderItsOldIdentifiersIsFound)
{
    SKIP_WITHOUT_DISPLAY();

    // A pedal plugged in but not in update mode at start: its ports are listed, and it does not answer.
    // The owner powers it into update mode: it leaves the bus and comes back under the same identifiers (as
    // an ALSA client number or a Windows device path does), answering now.
    AppRun run (scenario ("absent"));
    auto pedal = run.app->ports->addDevice ("Orlix Pedal");
    std::atomic<bool> inUpdateMode { false };
    pedal->setReceiver (
        [&] (const juce::MidiMessage& message)
        {
            const auto* raw = message.getRawData();
            const auto decoded = midi::protocol::decodeHostMessage (
                raw, static_cast<size_t> (message.getRawDataSize()), midi::protocol::kOrlixModelId);
            if (inUpdateMode && decoded.kind == midi::protocol::HostMessage::Kind::identifyRequest)
            {
                const auto ack = midi::protocol::buildIdentifyAck (midi::protocol::kOrlixModelId);
                pedal->sendToHost (juce::MidiMessage (ack.data(), static_cast<int> (ack.size())), 5);
            }
        });
    // The receiver refers to this test's locals: it goes before they do, also when an assertion ends the
    // test early.
    const std::unique_ptr<void, std::function<void (void*)>> receiverGone (pedal.get(), [pedal] (void*)
                                                                           { pedal->setReceiver (nullptr); });

    run.start (false);
    ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Not found"; }, 5000));
    const auto identifiers = pedal->getInputIdentifier() + " " + pedal->getOutputIdentifier();

    pedal->setPresent (false);
    pumpMessages (downloader::PortWatch::intervalMs + 200);
    inUpdateMode = true;
    pedal->setPresent (true, sim::VirtualDevice::Identifiers::kept);
    ASSERT_EQ (pedal->getInputIdentifier() + " " + pedal->getOutputIdentifier(), identifiers);

    // Found by the watch's next turns, well before a silent device would be asked again.
    EXPECT_TRUE (pumpUntil ([&] { return run.device() == "Device: Orlix Pedal"; },
                            2 * downloader::PortWatch::intervalMs + 1000))
        << run.device();
    EXPECT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 2000));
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
