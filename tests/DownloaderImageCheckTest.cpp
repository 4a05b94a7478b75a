// The image is checked against the digest the build recorded before any of it goes to the pedal. The
// images here are the embedded one as the model hands it out, intact or damaged on its way.

#include "support/DownloaderRig.h"
#include "support/GuiTestSupport.h"
#include "support/PedalApplication.h"

#include "firmware/EmbeddedImageRecord.h"
#include "firmware/FirmwareClass.h"
#include "message/Messages.h"
#include "midi/SysExProtocol.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace testing_support;
using message::MessageType;
using Op = FakeMidiLink::Op;

/** The embedded image cut into packages by the model, as the downloader collects it. */
Image embeddedPackages()
{
    FirmwareClass firmware;
    RecordingController controller;
    model::Model model (&controller, &firmware);

    Image packages;
    for (auto package = model.nextPackage(); ! package.isEmpty(); package = model.nextPackage())
        packages.push_back (package);
    return packages;
}

const firmware::Sha256::Digest& embeddedDigest()
{
    return firmware::getEmbeddedImageRecord().digest;
}

TEST (DownloaderImageCheck, ADamagedImageIsNeverSentAndTheUpdateFails)
{
    struct Case
    {
        const char* damage;
        std::function<void (Image&)> apply;
    };

    // Every one of these keeps the container's shape, so nothing but the digest can tell.
    const Case cases[] = {
        { "one bit of a DataPackage's payload", [] (Image& i) { i[200].set (300, i[200][300] ^ 0x01); } },
        { "the StartPackage's model id", [] (Image& i) { i[0].set (5, 0x1C); } },
        { "the last byte of the EndPackage", [] (Image& i) { i.back().set (8, 0x00); } },
        { "two DataPackages swapped", [] (Image& i) { std::swap (i[10], i[11]); } },
        { "a DataPackage lost", [] (Image& i) { i.erase (i.begin() + 100); } },
        { "a DataPackage twice", [] (Image& i) { i.insert (i.begin() + 100, i[100]); } },
    };

    const auto intact = embeddedPackages();
    ASSERT_EQ (intact.size(), 367u);

    for (bool autoUpdate : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.damage) + (autoUpdate ? ", automatic" : ", manual"));
            DownloaderRig rig (autoUpdate);
            rig.findPedal();

            auto damaged = intact;
            c.apply (damaged);
            rig.requestUpdate (damaged, embeddedDigest());

            ASSERT_TRUE (rig.waitForResults());
            const auto results = rig.controller.entries (MessageType::UpdateStatus);
            ASSERT_EQ (results.size(), 1u);
            EXPECT_EQ (static_cast<const message::UpdateStatus&> (*results[0].message).status, 1);
            EXPECT_EQ (rig.controller.count (MessageType::ProgressUpdate), 0u);
            EXPECT_EQ (rig.controller.count (MessageType::SVNUpdate), 0u);

            // Nothing at all reached the link after the search at start-up.
            EXPECT_EQ (rig.link.count (Op::package), 0u);
            EXPECT_EQ (rig.link.count (Op::revisionRequest), 0u);
            EXPECT_EQ (rig.link.count (Op::probe), 1u);
            EXPECT_EQ (rig.link.count (Op::close), 0u);
        }
    }
}

TEST (DownloaderImageCheck, AfterADamagedImageTheIntactOneGoesOutWholeAndWithoutDelay)
{
    DownloaderRig rig (true, downloader::Pauses {});
    rig.findPedal();

    const auto image = embeddedPackages();
    auto damaged = image;
    damaged[1].set (100, damaged[1][100] ^ 0x40);
    rig.requestUpdate (damaged, embeddedDigest());
    ASSERT_TRUE (rig.waitForResults (1));
    ASSERT_EQ (rig.controller.log().back(), "UpdateStatus(1)");

    // The failure leaves nothing behind: the retry sends one copy of the image, from its StartPackage.
    rig.link.scriptReply (svnReply (675));
    const auto requested = juce::Time::getMillisecondCounterHiRes();
    rig.requestUpdate (image, embeddedDigest());
    ASSERT_TRUE (rig.waitForResults (2, 30000));
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");
    EXPECT_EQ (rig.link.sent(), image);

    const auto sends = rig.link.calls (Op::package);
    ASSERT_EQ (sends.size(), 367u);

    // The check comes before the StartPackage: the first DataPackage still follows it at once, as in
    // every automatic transfer. Bounds only, far above what a loaded machine takes.
    EXPECT_LT (sends[1].startMs - sends[0].endMs, 250.0);
    EXPECT_LT (sends[0].startMs - requested, 1000.0) << "collecting and checking the image";
}

/** Stands between the controller and the downloader and damages one package on its way, as a fault in the
    path from the model would. Every other message reaches the downloader untouched.
*/
class DamagingRelay final : public downloader::DownloaderInterface
{
public:
    DamagingRelay (controller::ControllerIF* controllerToPostTo, downloader::Downloader& downloaderToFeed,
                   juce::uint32 packageToDamage)
        : DownloaderInterface (controllerToPostTo)
        , target (downloaderToFeed)
        , damagedIndex (packageToDamage)
    {
    }

    void handle (const message::BaseMessage& message) override
    {
        if (message.getType() == MessageType::NextPackageResponse)
        {
            const auto& response = static_cast<const message::NextPackageResponse&> (message);
            if (response.index == damagedIndex)
            {
                auto data = response.data;
                data.set (20, data[20] ^ 0x01);
                target.handle (message::NextPackageResponse (response.index, response.count, data));
                return;
            }
        }

        target.handle (message);
    }

private:
    downloader::Downloader& target;
    const juce::uint32 damagedIndex;
};

// The run reaches its image check only after the pedal has answered the probe within its 300 ms: on a
// saturated machine a missed window ends it earlier, as "no pedal found", with an empty status line. Only
// that earlier end may be run again: a StartPackage that reached the pedal on the first run must not pass.
// Test labels: realtime
// Rerun excuse: no pedal found
TEST (DownloaderImageCheck, AnAutomaticRunWithADamagedImageExitsMinusOneAndLeavesThePedalAlone)
{
    SKIP_WITHOUT_DISPLAY();
    AppRun run (sim::Scenario {});
    run.app->assemble (true);

    auto* controller = run.app->getController();
    DamagingRelay relay (controller, *run.app->getDownloader(), 100);
    controller->setDownloader (&relay);
    controller->setQuitRequest ([&run] { run.exitStatusAtQuit.push_back (run.app->getExitStatus()); });
    controller->setFailureReport ([&run] (const juce::String& cause) { run.failures.push_back (cause); });
    controller->start (0);

    ASSERT_TRUE (run.waitForQuit (20000));
    controller->setDownloader (run.app->getDownloader());

    // The causes go into the failure's text: scripts/test-windows tells a missed probe window by them.
    const juce::StringArray causes (run.failures.data(), static_cast<int> (run.failures.size()));
    EXPECT_EQ (run.exitStatusAtQuit.front(), -1);
    EXPECT_EQ (run.status(), "Status: Firmware upgrade failed. Please try again")
        << "causes: " << causes.joinIntoString ("; ");

    // The pedal was found, and then heard nothing more: no package, no restart, the old firmware.
    auto& pedal = run.app->pedal;
    for (const auto& received : pedal.getReceived())
    {
        const auto kind = midi::protocol::decodeHostMessage (received.bytes.data(), received.bytes.size(),
                                                             pedal.getOptions().modelId)
                              .kind;
        EXPECT_EQ (kind, midi::protocol::HostMessage::Kind::identifyRequest);
    }
    EXPECT_FALSE (pedal.getReceived().empty());
    EXPECT_EQ (pedal.getRestartCount(), 0);
    EXPECT_EQ (pedal.getRunningRevision(), 674u);
}

} // namespace
