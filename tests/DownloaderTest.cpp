// The downloader against a scripted link and a recording controller, with short pauses: order, arithmetic,
// the reconnect loop, the revision read and the retry path. Real timing is DownloaderTimingTest's.

#include "support/DownloaderRig.h"
#include "support/ListenerSpy.h"
#include "support/MessageLoop.h"

#include "firmware/ImageGenerator.h"
#include "message/Messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{

using namespace testing_support;
using message::MessageType;
using Op = FakeMidiLink::Op;
using testing::ElementsAre;

constexpr int shippedDataPackages = static_cast<int> (firmware::shippedDataPackageCount);

//==============================================================================
TEST (DownloaderCollecting, AsksForOnePackagePerRequestAndPerPackageThenStartsOnce)
{
    DownloaderRig rig (true);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (3);
    const auto count = static_cast<juce::uint32> (image.size());
    rig.expectImage (image);

    rig.downloader->handle (message::UpdateRequest());
    EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), 1u);

    for (juce::uint32 index = 0; index < count; ++index)
    {
        rig.downloader->handle (message::NextPackageResponse (index, count, image[index]));
        EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), index + 2);
    }

    // Nothing reaches the pedal before the whole image is in.
    EXPECT_EQ (rig.link.count (Op::sendSysEx), 0u);
    EXPECT_FALSE (rig.downloader->isTransferring());

    {
        // Held at its first send, the thread cannot have finished by the time the test looks.
        const FakeMidiLink::SendHold hold (rig.link);
        rig.downloader->handle (message::NextPackageResponse (count, count, {}));
        EXPECT_TRUE (rig.downloader->isTransferring());
    }
    ASSERT_TRUE (rig.waitForResults());

    EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), count + 1);
    EXPECT_EQ (rig.link.sent(), image);
    EXPECT_FALSE (rig.downloader->isTransferring());

    // Requests and start-up answers come from the message thread; the transfer thread posts only progress
    // and the result.
    for (auto& entry : rig.controller.entries())
    {
        const auto type = entry.message->getType();
        const bool fromThread = type == MessageType::ProgressUpdate || type == MessageType::SVNUpdate ||
                                type == MessageType::UpdateStatus;
        EXPECT_EQ (entry.onMessageThread, ! fromThread) << describe (*entry.message);
    }
}

TEST (DownloaderCollecting, AnswersWhileTheThreadRunsChangeNothing)
{
    // Long pauses after the StartPackage hold the thread in its first wait while the answers come in.
    auto pauses = quickPauses();
    pauses.startPackageStep = std::chrono::milliseconds (20);
    DownloaderRig rig (false, pauses);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (3);
    const auto count = static_cast<juce::uint32> (image.size());

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.controller.waitFor (MessageType::ProgressUpdate));
    const auto requestsBefore = rig.controller.count (MessageType::NextPackageRequest);

    rig.downloader->handle (message::NextPackageResponse (count, count, {}));
    rig.downloader->handle (message::NextPackageResponse (0, count, image[0]));
    rig.downloader->handle (message::UpdateRequest());

    ASSERT_TRUE (rig.waitForResults());
    EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), requestsBefore);
    EXPECT_EQ (rig.link.sent(), image);
    EXPECT_THAT (afterStreaming (rig.controller), ElementsAre ("SVNUpdate(675, 2)"));
}

TEST (DownloaderCollecting, MessagesItDoesNotHandleCauseNothing)
{
    DownloaderRig rig (false);

    const juce::ReferenceCountedObjectPtr<message::BaseMessage> others[] = {
        new message::HelpRequest(),
        new message::HelpResponse ("help"),
        new message::CloseRequest(),
        new message::ProductInfoRequest(),
        new message::ProductInfoResponse ("product"),
        new message::UpdateButtonEnable(),
        new message::UpdateButtonDisable(),
        new message::TextMessage ("text"),
        new message::NextPackageRequest(),
        new message::ProgressUpdate (0.5),
        new message::ModelIdRequest(),
        new message::SVNUpdate (675, 2),
        new message::SVNNumberRequest(),
        new message::DeviceNotFound(),
        new message::DeviceFound ("Pedal Port"),
        new message::UpdateStatus (0),
    };

    for (auto& other : others)
        rig.downloader->handle (*other);

    EXPECT_TRUE (rig.controller.entries().empty());
    EXPECT_TRUE (rig.link.calls().empty());
    EXPECT_FALSE (rig.downloader->isThreadRunning());
}

TEST (DownloaderCollecting, AnImageWithoutPackagesFailsInsteadOfSendingNothing)
{
    DownloaderRig rig (true);
    rig.findPedal();

    rig.requestUpdate ({});

    EXPECT_THAT (rig.controller.log(),
                 ElementsAre ("DeviceFound(\"Pedal Port\")", "NextPackageRequest", "UpdateStatus(1)"));
    EXPECT_FALSE (rig.downloader->isThreadRunning());
    EXPECT_EQ (rig.link.count (Op::sendSysEx), 0u);
}

TEST (DownloaderCollecting, OnlyTheExpectedPackageCountsAndOneRequestStreamsOnce)
{
    // Each step is an answer of the model's, or a second update request; the queue must end up holding the
    // image once, in order. "ask" is whether the step leads to one more NextPackageRequest.
    const auto image = makeImage (3);
    const auto count = static_cast<juce::uint32> (image.size());
    auto answer = [&] (juce::uint32 index, juce::uint32 ofCount = 0)
    {
        return std::make_shared<message::NextPackageResponse> (
            index, ofCount == 0 ? count : ofCount, index < image.size() ? image[index] : Package());
    };

    struct Step
    {
        std::shared_ptr<message::BaseMessage> message;
        bool asks;
    };
    const auto updateRequest = std::make_shared<message::UpdateRequest>();

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "a second request while collecting",
          { { answer (0), true }, { updateRequest, false }, { answer (1), true } } },
        { "the model rewound by a request we ignored",
          { { answer (0), true }, { answer (1), true }, { answer (0), true }, { answer (1), true } } },
        { "a package ahead of the expected one",
          { { answer (0), true }, { answer (2), true }, { answer (1), true } } },
        { "a package with another count",
          { { answer (0), true }, { answer (1, count + 1), true }, { answer (1), true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DownloaderRig rig (true);
        rig.findPedal();
        rig.link.scriptReply (svnReply (675));
        rig.expectImage (image);
        rig.downloader->handle (message::UpdateRequest());

        for (const auto& step : c.steps)
        {
            const auto before = rig.controller.count (MessageType::NextPackageRequest);
            rig.downloader->handle (*step.message);
            EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), before + (step.asks ? 1 : 0));
        }

        // The rest of the walk, from the package the collection needs next.
        for (auto index = static_cast<juce::uint32> (2); index <= count; ++index)
            rig.downloader->handle (*answer (index));
        ASSERT_TRUE (rig.waitForResults());

        EXPECT_EQ (rig.link.sent(), image);
    }
}

TEST (DownloaderCollecting, ACollectionThatCannotBeCompletedFailsWithoutSending)
{
    const auto image = makeImage (3);
    const auto count = static_cast<juce::uint32> (image.size());
    DownloaderRig rig (true);
    rig.findPedal();

    // The model's walk reaches the end while the collection still needs its second package.
    rig.downloader->handle (message::UpdateRequest());
    rig.downloader->handle (message::NextPackageResponse (0, count, image[0]));
    rig.downloader->handle (message::NextPackageResponse (count, count, {}));

    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(1)");
    EXPECT_FALSE (rig.downloader->isThreadRunning());
    EXPECT_EQ (rig.link.count (Op::sendSysEx), 0u);

    // An answer outside a collection asks for nothing; a new request starts afresh and goes through.
    const auto requests = rig.controller.count (MessageType::NextPackageRequest);
    rig.downloader->handle (message::NextPackageResponse (1, count, image[1]));
    EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), requests);

    rig.link.scriptReply (svnReply (675));
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (2));
    EXPECT_EQ (rig.controller.log().back(), "SVNUpdate(675, 2)");
    EXPECT_EQ (rig.link.sent(), image);
}

//==============================================================================
TEST (DownloaderStartUp, ReportsThePedalOrItsAbsence)
{
    struct Case
    {
        const char* name;
        bool pedalAnswers;
        std::vector<std::string> posted;
        std::vector<Op> linkCalls;
    };

    const Case cases[] = {
        { "healthy", true, { "DeviceFound(\"Pedal Port\")" }, { Op::connect, Op::getDeviceName } },
        // Absent or silent look the same to the downloader: no pair acknowledged.
        { "absent or silent", false, { "DeviceNotFound" }, { Op::connect } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DownloaderRig rig (false);
        rig.link.scriptConnects ({ c.pedalAnswers });

        rig.findPedal();

        EXPECT_EQ (rig.controller.log(), c.posted);
        std::vector<Op> ops;
        for (auto& call : rig.link.calls())
            ops.push_back (call.op);
        EXPECT_EQ (ops, c.linkCalls);
        EXPECT_EQ (rig.link.calls (Op::connect).at (0).argument, testModelId);
        EXPECT_FALSE (rig.downloader->isThreadRunning());
    }
}

//==============================================================================
TEST (DownloaderTransfer, AutomaticModeStreamsTheShippedShapeStraightThrough)
{
    DownloaderRig rig (true);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (shippedDataPackages);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults());

    EXPECT_EQ (rig.link.sent(), image);

    // The second package follows the StartPackage with no report in between.
    const auto sends = rig.link.calls (Op::sendSysEx);
    const auto progress = rig.controller.entries (MessageType::ProgressUpdate);
    ASSERT_EQ (progress.size(), image.size() - 1);
    EXPECT_GT (progress.front().sequence, sends[1].sequence);

    const auto values = rig.controller.progressValues();
    EXPECT_NEAR (values.front(), 0.1027, 0.0001);
    EXPECT_EQ (values.back(), 0.6); // exactly: the EndPackage leaves nothing in the queue
    EXPECT_TRUE (std::is_sorted (values.begin(), values.end()));

    EXPECT_THAT (afterStreaming (rig.controller), ElementsAre ("SVNUpdate(675, 2)"));
}

TEST (DownloaderTransfer, ManualModeReportsFortyStepsBeforeTheSecondPackage)
{
    DownloaderRig rig (false);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (3);

    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults());
    EXPECT_EQ (rig.link.sent(), image);

    const auto sends = rig.link.calls (Op::sendSysEx);
    std::vector<double> beforeSecondPackage;
    for (auto& entry : rig.controller.entries (MessageType::ProgressUpdate))
        if (entry.sequence > sends[0].sequence && entry.sequence < sends[1].sequence)
            beforeSecondPackage.push_back (
                static_cast<const message::ProgressUpdate&> (*entry.message).progress);

    ASSERT_EQ (beforeSecondPackage.size(), 40u);
    for (size_t step = 0; step < beforeSecondPackage.size(); ++step)
        EXPECT_NEAR (beforeSecondPackage[step], 0.0025 * static_cast<double> (step + 1), 1e-12);
    EXPECT_NEAR (beforeSecondPackage.back(), 0.1, 1e-15);

    // Streaming then starts where the waiting left off.
    EXPECT_EQ (rig.controller.progressValues().size(), 40 + image.size() - 1);
}

TEST (DownloaderTransfer, ReconnectsUntilThePedalAnswersOrEightAttemptsFailed)
{
    struct Case
    {
        const char* name;
        std::initializer_list<bool> searches;
        std::vector<std::string> afterStreaming;
        size_t revisionRequests;
    };

    const Case cases[] = {
        { "no-restart",
          { false, false, false, false, false, false, false, false },
          { "ProgressUpdate(0.65000000000000002)", "ProgressUpdate(0.70000000000000007)",
            "ProgressUpdate(0.75000000000000011)", "ProgressUpdate(0.80000000000000016)",
            "ProgressUpdate(0.8500000000000002)", "ProgressUpdate(0.90000000000000024)",
            "ProgressUpdate(0.95000000000000029)", "ProgressUpdate(1.0000000000000002)", "UpdateStatus(1)" },
          0 },
        { "restart-at:3",
          { false, false, true },
          { "ProgressUpdate(0.65000000000000002)", "ProgressUpdate(0.70000000000000007)",
            "SVNUpdate(675, 2)" },
          1 },
        { "restart-at:1", { true }, { "SVNUpdate(675, 2)" }, 1 },
        { "restart-at:8",
          { false, false, false, false, false, false, false, true },
          { "ProgressUpdate(0.65000000000000002)", "ProgressUpdate(0.70000000000000007)",
            "ProgressUpdate(0.75000000000000011)", "ProgressUpdate(0.80000000000000016)",
            "ProgressUpdate(0.8500000000000002)", "ProgressUpdate(0.90000000000000024)",
            "ProgressUpdate(0.95000000000000029)", "SVNUpdate(675, 2)" },
          1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DownloaderRig rig (true);
        rig.findPedal();
        rig.link.scriptConnects (c.searches);
        rig.link.defaultConnectResult = false;
        rig.link.scriptReply (svnReply (675));

        rig.requestUpdate (makeImage (3));
        ASSERT_TRUE (rig.waitForResults());
        rig.destroy();

        EXPECT_EQ (afterStreaming (rig.controller), c.afterStreaming);

        // Each search closes the ports first; the one at start-up is the first connect.
        const auto calls = rig.link.calls();
        const auto connects = rig.link.calls (Op::connect);
        EXPECT_EQ (connects.size(), c.searches.size() + 1);
        for (size_t i = 1; i < calls.size(); ++i)
        {
            if (calls[i].op == Op::connect)
            {
                EXPECT_EQ (calls[i - 1].op, Op::disconnect) << "call " << i;
            }
        }

        // Each search waits its pause after the last package or the previous search, never less.
        for (size_t i = 2; i < connects.size(); ++i)
            EXPECT_GE (connects[i].startMs - connects[i - 1].endMs, 3.0);

        const auto revisionRequests = rig.link.calls (Op::sendAndWaitForReply);
        ASSERT_EQ (revisionRequests.size(), c.revisionRequests);
        if (! revisionRequests.empty())
        {
            EXPECT_EQ (revisionRequests[0].bytes, Package ({ 0x00, 0x6a, 0x3d, 0x00, testModelId, 0x03 }));
            EXPECT_EQ (revisionRequests[0].argument, 20);
        }
    }
}

TEST (DownloaderTransfer, TurnsTheRevisionReplyIntoTheResult)
{
    struct Case
    {
        const char* name;
        std::optional<Package> reply;
        const char* result;
    };

    auto concatenated = svnReply (675);
    concatenated.addArray (svnReply (12));

    const Case cases[] = {
        { "675", svnReply (675), "SVNUpdate(675, 2)" },
        { "another command byte", svnReply (675, 0x7f), "SVNUpdate(675, 2)" },
        { "675 written out byte by byte",
          Package ({ 0x00, 0x6a, 0x3d, 0x00, 0x1b, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00 }),
          "SVNUpdate(675, 2)" },
        { "another revision", svnReply (674), "SVNUpdate(674, 2)" },
        { "two replies at once: the first counts", concatenated, "SVNUpdate(675, 2)" },
        { "largest revision", svnReply (0x7fffffff), "SVNUpdate(2147483647, 2)" },
        { "silent pedal", std::nullopt, "UpdateStatus(1)" },
        // A number that cannot be read, or one that reads as "no revision", must still end the update.
        { "-1", svnReply (0xffffffff), "UpdateStatus(1)" },
        { "header only", Package ({ 0x00, 0x6a, 0x3d, 0x00, 0x1b }), "UpdateStatus(1)" },
        { "header and command", Package ({ 0x00, 0x6a, 0x3d, 0x00, 0x1b, 0x03 }), "UpdateStatus(1)" },
        { "three bytes of number", Package ({ 0x00, 0x6a, 0x3d, 0x00, 0x1b, 0x03, 0x40, 0x23, 0x02, 0x00 }),
          "UpdateStatus(1)" },
        { "empty", Package(), "UpdateStatus(1)" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DownloaderRig rig (true);
        rig.findPedal();
        rig.link.scriptReply (c.reply);

        rig.requestUpdate (makeImage (2));
        ASSERT_TRUE (rig.waitForResults());
        rig.destroy();

        EXPECT_THAT (afterStreaming (rig.controller), ElementsAre (c.result));
    }
}

TEST (DownloaderTransfer, ARetrySearchesForThePedalBeforeStreaming)
{
    DownloaderRig rig (false);
    rig.findPedal();
    rig.link.defaultConnectResult = false;
    const auto image = makeImage (2);

    // The pedal never comes back: the link is left without ports.
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (1));
    const auto firstAttemptSends = rig.link.count (Op::sendSysEx);
    const auto firstAttemptConnects = rig.link.count (Op::connect);
    const auto firstAttemptPosts = rig.controller.entries().size();

    // Retry with the pedal still away: one search, then failure at once, nothing streamed into closed ports.
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (2));
    EXPECT_EQ (rig.link.count (Op::sendSysEx), firstAttemptSends);
    EXPECT_EQ (rig.link.count (Op::connect), firstAttemptConnects + 1);
    std::vector<std::string> retry;
    const auto lines = rig.controller.log();
    retry.assign (lines.begin() + static_cast<long> (firstAttemptPosts), lines.end());
    EXPECT_EQ (retry.back(), "UpdateStatus(1)");
    EXPECT_EQ (std::count (retry.begin(), retry.end(), "UpdateStatus(1)"), 1);
    EXPECT_TRUE (std::none_of (retry.begin(), retry.end(),
                               [] (const std::string& line)
                               { return line.rfind ("ProgressUpdate", 0) == 0; }));

    // The pedal is back: the third attempt finds it and sends the image once, from its StartPackage.
    rig.link.scriptConnects ({ true, true });
    rig.link.scriptReply (svnReply (675));
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (3));

    const auto sent = rig.link.sent();
    const Image thirdAttempt (sent.begin() + static_cast<long> (firstAttemptSends), sent.end());
    EXPECT_EQ (thirdAttempt, image);
    EXPECT_EQ (rig.controller.log().back(), "SVNUpdate(675, 2)");
}

TEST (DownloaderTransfer, AnUpdateThatFindsThePortsOpenDoesNotSearchAgain)
{
    DownloaderRig rig (true);
    rig.findPedal();
    rig.link.scriptReply (svnReply (675));

    rig.requestUpdate (makeImage (2));
    ASSERT_TRUE (rig.waitForResults());

    // One search at start-up and one after the transfer.
    EXPECT_EQ (rig.link.count (Op::connect), 2u);
    const auto calls = rig.link.calls();
    const auto firstSend =
        std::find_if (calls.begin(), calls.end(), [] (auto& c) { return c.op == Op::sendSysEx; });
    EXPECT_EQ (std::count_if (calls.begin(), firstSend, [] (auto& c) { return c.op == Op::connect; }), 1);
}

//==============================================================================
/** Closing the window in the one message hop between the controller passing on the model's last answer and
    the downloader handling it: the framework still delivers what was queued before its quit. The quit goes
    as the application's does (stopDispatchLoop, the loop runs out, shutdown's 200 ms pause, then the
    downloader is destroyed first). It runs in a child process because a quit cannot be taken back: the
    message loop of the process that asked for it is finished.
*/
TEST (DownloaderShutdown, NoTransferStartsAfterTheQuitWasRequested)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto quitWithTheLastAnswerQueued = []
    {
        DownloaderRig rig (true, downloader::Pauses {});
        rig.findPedal();
        const auto image = makeImage (shippedDataPackages);
        rig.expectImage (image);
        const auto count = static_cast<juce::uint32> (image.size());

        rig.downloader->handle (message::UpdateRequest());
        for (juce::uint32 index = 0; index < count; ++index)
            rig.downloader->handle (message::NextPackageResponse (index, count, image[index]));

        auto* downloader = rig.downloader.get();
        juce::MessageManager::callAsync (
            [downloader, count] { downloader->handle (message::NextPackageResponse (count, count, {})); });
        juce::MessageManager::getInstance()->stopDispatchLoop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        juce::Thread::sleep (200);
        rig.destroy();

        const auto sent = rig.link.count (Op::sendSysEx);
        std::fprintf (stderr, "packages sent after the quit: %zu\n", sent);
        std::fflush (stderr);
        std::_Exit (sent == 0 ? 0 : 1);
    };

    EXPECT_EXIT (quitWithTheLastAnswerQueued(), testing::ExitedWithCode (0),
                 "packages sent after the quit: 0");
}

} // namespace
