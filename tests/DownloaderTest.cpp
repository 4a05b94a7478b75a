// The downloader against a scripted link and a recording controller, with short pauses: the collection of the
// image through the messages, what the start-up search posts, and the threads each post comes from. What
// the update itself decides (order, pauses, reconnects, the revision read, retries) is the procedure's, in
// tests/tables/procedure.txt; real timing is DownloaderTimingTest's.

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
    EXPECT_EQ (rig.link.count (Op::package), 0u);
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
    EXPECT_THAT (afterStreaming (rig.controller),
                 ElementsAre ("SVNUpdate(675, 2)", "ProgressUpdate(1)", "UpdateStatus(0)"));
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
    EXPECT_EQ (rig.link.count (Op::package), 0u);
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
    EXPECT_EQ (rig.link.count (Op::package), 0u);

    // An answer outside a collection asks for nothing; a new request starts afresh and goes through.
    const auto requests = rig.controller.count (MessageType::NextPackageRequest);
    rig.downloader->handle (message::NextPackageResponse (1, count, image[1]));
    EXPECT_EQ (rig.controller.count (MessageType::NextPackageRequest), requests);

    rig.link.scriptReply (svnReply (675));
    rig.requestUpdate (image);
    ASSERT_TRUE (rig.waitForResults (2));
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");
    EXPECT_EQ (rig.link.sent(), image);
}

TEST (DownloaderCollecting, AModelIdThatArrivesWhileCollectingStillFindsThePedal)
{
    // The update button is enabled until the controller's first message lands: an update can be requested
    // before the start-up search has had the model id. The search then runs while the image is collected,
    // and the stream asks the pedal by its model id.
    DownloaderRig rig (true);
    rig.link.scriptReply (svnReply (675));
    const auto image = makeImage (3);
    const auto count = static_cast<juce::uint32> (image.size());
    rig.expectImage (image);

    rig.downloader->handle (message::UpdateRequest());
    rig.downloader->handle (message::NextPackageResponse (0, count, image[0]));
    rig.findPedal();
    for (juce::uint32 index = 1; index <= count; ++index)
        rig.downloader->handle (
            message::NextPackageResponse (index, count, index < count ? image[index] : Package()));
    ASSERT_TRUE (rig.waitForResults());

    EXPECT_EQ (rig.controller.log().front(), "NextPackageRequest");
    EXPECT_EQ (rig.controller.count (MessageType::DeviceFound), 1u);
    for (const auto& probe : rig.link.calls (Op::probe))
        EXPECT_EQ (probe.bytes[5], testModelId);
    EXPECT_EQ (rig.link.sent(), image);
    EXPECT_EQ (rig.controller.log().back(), "UpdateStatus(0)");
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
        { "healthy", true, { "DeviceFound(\"Pedal Port\")" }, { Op::list, Op::open, Op::probe } },
        // Absent or silent look the same to the downloader: no pair acknowledged.
        { "absent or silent", false, { "DeviceNotFound" }, { Op::list, Op::open, Op::probe, Op::close } },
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
        EXPECT_EQ (rig.link.calls (Op::probe).at (0).bytes,
                   Package ({ 0xf0, 0x00, 0x6a, 0x3d, 0x00, testModelId, 0x00, 0xf7 }));
        EXPECT_FALSE (rig.downloader->isThreadRunning());
    }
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

        const auto sent = rig.link.count (Op::package);
        std::fprintf (stderr, "packages sent after the quit: %zu\n", sent);
        std::fflush (stderr);
        std::_Exit (sent == 0 ? 0 : 1);
    };

    EXPECT_EXIT (quitWithTheLastAnswerQueued(), testing::ExitedWithCode (0),
                 "packages sent after the quit: 0");
}

} // namespace
