// Every way the downloader can fail names its cause: the text a script reads after "update failed: " and a
// user reads in the status line's tooltip. One row per place the downloader gives up, driven through the
// scripted link.

#include "support/DownloaderRig.h"
#include "support/TestImage.h"

#include "message/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using namespace testing_support;
using message::MessageType;

/** The cause of the downloader's one failure: of its failing UpdateStatus, or of its DeviceNotFound when the
   search at start-up was what failed. "(none)" when it posted neither, "(several)" when it posted more than
   one.
*/
juce::String causePosted (const RecordingController& controller)
{
    std::vector<RecordingController::Entry> statuses;
    for (const auto& entry : controller.entries (MessageType::UpdateStatus))
        if (static_cast<const message::UpdateStatus&> (*entry.message).status != 0)
            statuses.push_back (entry);
    const auto notFound = controller.entries (MessageType::DeviceNotFound);

    if (statuses.size() + notFound.size() > 1)
        return "(several)";
    if (! statuses.empty())
        return static_cast<const message::UpdateStatus&> (*statuses[0].message).cause;
    if (! notFound.empty())
        return static_cast<const message::DeviceNotFound&> (*notFound[0].message).cause;
    return "(none)";
}

TEST (DownloaderCause, EachFailureSiteNamesItsCause)
{
    const Image valid = makeImagePackages (4);

    struct Case
    {
        const char* site;
        /** Sets the link up and drives the downloader through one update (or only the search). */
        std::function<void (DownloaderRig&)> run;
        const char* cause;
    };

    const Case cases[] = {
        { "no pedal at start-up",
          [] (DownloaderRig& rig)
          {
              rig.link.scriptConnects ({ false });
              rig.findPedal();
          },
          "no pedal found (1 MIDI port pairs of equal name tried)" },
        { "no pedal when the transfer starts",
          [&] (DownloaderRig& rig)
          {
              rig.link.devicePresent = false;
              rig.requestUpdate (valid);
          },
          "no pedal found (0 MIDI port pairs of equal name tried)" },
        { "an image that breaks a container rule",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              auto swapped = valid;
              std::swap (swapped[1], swapped[2]);
              rig.requestUpdate (swapped, digestOf (valid));
          },
          "the firmware image failed its check: DataPackage indices must run 0, 1, 2, ... in image order" },
        { "an image that keeps the rules but is not the carried one",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.requestUpdate (makeImagePackages (4, 675, 0x1B, 2), digestOf (valid));
          },
          "the firmware image to send is not the one this updater carries" },
        { "an image without messages",
          [] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.requestUpdate (Image {});
          },
          "the firmware image holds no messages" },
        { "the image's messages out of order",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.downloader->handle (message::UpdateRequest());
              rig.downloader->handle (message::NextPackageResponse (1, 3, valid[1]));
              rig.downloader->handle (message::NextPackageResponse (3, 3, {}));
          },
          "the firmware image's messages did not arrive in order" },
        { "the pedal unplugged during the stream",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.link.devicePresent = false;
              rig.link.defaultConnectResult = false;
              rig.requestUpdate (valid);
          },
          "the pedal left during the transfer" },
        { "the pedal not back after its restart",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.link.defaultConnectResult = false;
              rig.requestUpdate (valid);
          },
          "the pedal did not answer after its restart (8 attempts over 20 s)" },
        { "no reply to the revision request",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.link.scriptReply (std::nullopt);
              rig.requestUpdate (valid);
          },
          "the pedal did not report its firmware revision" },
        { "a revision reply too short to hold a number",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              auto reply = svnReply (675);
              reply.removeRange (reply.size() - 3, 3);
              rig.link.scriptReply (reply);
              rig.requestUpdate (valid);
          },
          "the pedal did not report its firmware revision" },
        { "the pedal back with another revision",
          [&] (DownloaderRig& rig)
          {
              rig.findPedal();
              rig.link.scriptReply (svnReply (674));
              rig.requestUpdate (valid);
          },
          "the pedal runs revision 674, not 675" },
    };

    for (bool autoUpdate : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.site) + (autoUpdate ? ", automatic" : ", manual"));
            DownloaderRig rig (autoUpdate);
            c.run (rig);

            if (rig.controller.count (MessageType::DeviceNotFound) == 0)
            {
                ASSERT_TRUE (rig.waitForResults());
            }

            EXPECT_EQ (causePosted (rig.controller), c.cause);
        }
    }
}

TEST (DownloaderCause, AnUpdateStoppedBeforeItsVerdictSaysItWasInterrupted)
{
    // The downloader goes (the window closed, a signal) while its StartPackage is on its way: the stop is
    // asked for before the send returns, and nothing after it is sent.
    DownloaderRig rig (false);
    rig.findPedal();
    std::thread destroyer;
    {
        const FakeMidiLink::SendHold hold (rig.link);
        rig.requestUpdate (makeImagePackages (4));
        ASSERT_TRUE (rig.downloader->isTransferring());
        while (rig.link.started (FakeMidiLink::Op::package) == 0)
            juce::Thread::sleep (1);

        // The destructor waits for the thread, which the hold keeps in its send: the downloader is still
        // there while the stop is looked for.
        const auto* downloader = rig.downloader.get();
        destroyer = std::thread ([&] { rig.destroy(); });
        while (! downloader->threadShouldExit())
            juce::Thread::sleep (1);
    }
    destroyer.join();

    EXPECT_EQ (causePosted (rig.controller),
               "the update was interrupted: the pedal may be left without working firmware; put it in update "
               "mode and update again");
    EXPECT_EQ (rig.link.count (FakeMidiLink::Op::package), 1u);
}

TEST (DownloaderCause, ASuccessfulTransferCarriesNoCause)
{
    DownloaderRig rig (true);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    rig.requestUpdate (makeImagePackages (4));

    ASSERT_TRUE (rig.waitForResults());
    EXPECT_EQ (causePosted (rig.controller), "(none)");
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");
}

} // namespace
