// The downloader with its real pauses, where time is the point: the pacing never runs early, the 20 s
// wait in manual mode, and a prompt stop in every state. Bounds only: a correct program meets each lower
// bound always, and each upper bound by a wide margin.
// Test labels for this file: realtime

#include "support/DownloaderRig.h"

#include "message/Messages.h"

#include <gtest/gtest.h>

namespace
{

using namespace testing_support;
using message::MessageType;
using Op = FakeMidiLink::Op;

/** The clocks read whole nanoseconds; their difference in double milliseconds may be off in the last bit. */
constexpr double clockEpsilonMs = 0.001;

/** The product's pauses, which the tests below hold the transfer to. */
const downloader::Pauses productPauses;

double ms (std::chrono::milliseconds length)
{
    return static_cast<double> (length.count());
}

TEST (DownloaderTiming, TheProductsPausesAreThePedalsFigures)
{
    EXPECT_EQ (productPauses.startPackageStep.count(), 500);
    EXPECT_EQ (productPauses.packageManual.count(), 50);
    EXPECT_EQ (productPauses.packageAutomatic.count(), 10);
    EXPECT_EQ (productPauses.beforeReconnect.count(), 2500);
}

TEST (DownloaderTiming, ManualModeWaitsTwentySecondsInFortyReportsBeforeTheSecondPackage)
{
    DownloaderRig rig (false, productPauses);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (2);
    const auto step = ms (productPauses.startPackageStep);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (1, 30000));
    EXPECT_EQ (rig.link.sent(), image);

    const auto sends = rig.link.calls (Op::package);
    const auto startPackageSent = sends[0].endMs;

    std::vector<double> reportTimes;
    for (auto& entry : rig.controller.entries (MessageType::ProgressUpdate))
        if (entry.sequence < sends[1].sequence)
            reportTimes.push_back (entry.timeMs - startPackageSent);

    ASSERT_EQ (reportTimes.size(), 40u);
    EXPECT_NEAR (rig.controller.progressValues()[39], 0.1, 1e-15);

    // Report k comes at the start of the k-th half second, never before it and well within it.
    for (size_t k = 0; k < reportTimes.size(); ++k)
    {
        EXPECT_GE (reportTimes[k], step * static_cast<double> (k) - clockEpsilonMs) << "report " << k + 1;
        EXPECT_LT (reportTimes[k], step * static_cast<double> (k) + step / 2) << "report " << k + 1;
    }

    const auto wait = sends[1].startMs - startPackageSent;
    EXPECT_GE (wait, 40 * step - clockEpsilonMs);
    EXPECT_LT (wait, 40 * step + 1000.0);
}

TEST (DownloaderTiming, AutomaticModeNeverSendsEarly)
{
    DownloaderRig rig (true, productPauses);
    rig.findPedal();
    rig.link.scriptConnects ({ false, true });
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (40);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (1, 20000));
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");

    const auto sends = rig.link.calls (Op::package);
    ASSERT_EQ (sends.size(), image.size());

    // No pause after the StartPackage (well under half a manual-mode step); the automatic pause after the
    // end of every further send, never less.
    const auto packagePause = ms (productPauses.packageAutomatic);
    const auto beforeReconnect = ms (productPauses.beforeReconnect);
    EXPECT_LT (sends[1].startMs - sends[0].endMs, ms (productPauses.startPackageStep) / 2);
    for (size_t i = 2; i < sends.size(); ++i)
        EXPECT_GE (sends[i].startMs - sends[i - 1].endMs, packagePause - clockEpsilonMs) << "package " << i;

    // Each search a reconnect pause after the pause of the last package, or after the previous search.
    const auto connects = rig.link.calls (Op::probe);
    ASSERT_EQ (connects.size(), 3u);
    EXPECT_GE (connects[1].startMs - sends.back().endMs, packagePause + beforeReconnect - clockEpsilonMs);
    EXPECT_GE (connects[2].startMs - connects[1].endMs, beforeReconnect - clockEpsilonMs);
}

/** Where the thread is when the downloader is destroyed. */
struct StopCase
{
    const char* name;
    bool autoUpdate;
    int dataPackages;
    std::function<void (FakeMidiLink&)> script;
    std::function<bool (DownloaderRig&)> reached; ///< true once the thread is in the state
};

bool sentAtLeast (DownloaderRig& rig, size_t packages)
{
    return rig.link.count (Op::package) >= packages;
}

TEST (DownloaderTiming, DestructionEndsTheThreadPromptlyInEveryState)
{
    const StopCase cases[] = {
        { "idle", false, 0, [] (FakeMidiLink&) {}, [] (DownloaderRig&) { return true; } },
        { "waiting after the StartPackage", false, 3, [] (FakeMidiLink&) {},
          [] (DownloaderRig& rig) { return rig.controller.count (MessageType::ProgressUpdate) >= 3; } },
        { "streaming", true, 300, [] (FakeMidiLink&) {},
          [] (DownloaderRig& rig) { return sentAtLeast (rig, 30); } },
        { "pausing before a search", true, 3, [] (FakeMidiLink&) {},
          [] (DownloaderRig& rig)
          {
              auto sends = rig.link.calls (Op::package);
              return sends.size() == 5 &&
                     juce::Time::getMillisecondCounterHiRes() > sends.back().endMs + 300.0;
          } },
        { "searching", true, 3, [] (FakeMidiLink& link) { link.defaultConnectResult = false; },
          [] (DownloaderRig& rig) { return rig.link.started (Op::probe) >= 2; } },
        { "reading the revision", true, 3, [] (FakeMidiLink& link) { link.scriptConnects ({ true }); },
          [] (DownloaderRig& rig) { return rig.link.started (Op::revisionRequest) >= 1; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DownloaderRig rig (c.autoUpdate, productPauses);
        rig.findPedal();
        c.script (rig.link);

        if (c.dataPackages > 0)
            rig.requestUpdate (makeImage (c.dataPackages));

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        while (! c.reached (rig) && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (1);
        ASSERT_TRUE (c.reached (rig));

        const auto took = rig.destroy();
        const auto destroyedAt = juce::Time::getMillisecondCounterHiRes();
        EXPECT_LT (took, 1000.0);

        // Nothing touched the link or the controller after the destructor returned.
        juce::Thread::sleep (50);
        for (auto& call : rig.link.calls())
            EXPECT_LE (call.endMs, destroyedAt);
        for (auto& entry : rig.controller.entries())
            EXPECT_LE (entry.timeMs, destroyedAt);
    }
}

} // namespace
