// Ctrl+C and SIGTERM, sent to this very process: the platform's watch hands them to the message thread
// instead of letting them end the process, and the application turns one that lands in a manual update into
// the end a confirmed close gives.
// Test labels for this file: linux-only

#include "downloader/FailureCause.h"
#include "midi/SysExProtocol.h"
#include "platform/Platform.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/PedalApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using testing_support::pumpMessages;
using testing_support::pumpUntil;

struct sigaction currentAction (int signal)
{
    struct sigaction action = {};
    sigaction (signal, nullptr, &action);
    return action;
}
} // namespace

TEST (StopRequests, ASignalReachesTheMessageThreadInsteadOfEndingTheProcess)
{
    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal == SIGINT ? "SIGINT" : "SIGTERM");
        const auto before = currentAction (signal);
        int told = 0;
        bool alwaysOnMessageThread = true;

        auto watch = platform::watchStopRequests (
            [&]
            {
                ++told;
                alwaysOnMessageThread =
                    alwaysOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            });
        ASSERT_NE (watch, nullptr);

        // Handled in this thread, inside the signal: the callback must wait for the loop.
        ASSERT_EQ (raise (signal), 0);
        EXPECT_EQ (told, 0);
        ASSERT_TRUE (pumpUntil ([&] { return told == 1; }, 2000));

        // Sent to the whole process from another thread: the kernel may hand it to any thread.
        {
            testing_support::OtherThread sender ([signal] { kill (getpid(), signal); });
        }
        ASSERT_TRUE (pumpUntil ([&] { return told == 2; }, 2000));
        pumpMessages (50);
        EXPECT_EQ (told, 2) << "one call per request";
        EXPECT_TRUE (alwaysOnMessageThread);

        // Whatever handled the signal before is back, and the watch's callback is gone with it.
        watch.reset();
        EXPECT_EQ (currentAction (signal).sa_handler, before.sa_handler);
    }
}

// Test labels: realtime
TEST (StopRequests, ASignalDuringAManualUpdateEndsItWithoutAskingAndWithItsCause)
{
    SKIP_WITHOUT_DISPLAY();
    testing_support::AppRun run (sim::Scenario {});
    run.start (false);
    run.app->watchStopRequests();

    ASSERT_TRUE (pumpUntil ([&] { return run.device() == "Device: Orlix Pedal"; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 2000));
    run.panel().getUpdateButton().triggerClick();

    // The StartPackage is out: the pedal has begun to take the new firmware, and the manual mode's 20 s
    // wait before the next package has begun.
    const auto startPackageReceived = [&]
    {
        for (const auto& received : run.app->pedal.getReceived())
            if (midi::protocol::decodeHostMessage (received.bytes.data(), received.bytes.size(),
                                                   run.app->pedal.getOptions().modelId)
                    .kind == midi::protocol::HostMessage::Kind::startPackage)
                return true;
        return false;
    };
    ASSERT_TRUE (pumpUntil (startPackageReceived, 5000))
        << run.app->pedal.getReceived().size() << " messages reached the pedal; " << run.status() << " "
        << run.failures.size()
        << " failures: " << (run.failures.empty() ? juce::String() : run.failures.front());

    ASSERT_EQ (raise (SIGTERM), 0);
    ASSERT_TRUE (run.waitForQuit (5000));
    pumpMessages (50);

    EXPECT_EQ (run.exitStatusAtQuit, std::vector<int> { -1 });
    EXPECT_EQ (run.failures, std::vector<juce::String> { juce::String (downloader::cause::interrupted()) });
    EXPECT_EQ (run.app->getMainWindow()->getStopQuestion(), nullptr) << "whoever sent it has decided";

    // Taken down as the program's end does: the transfer thread stops in its pause, and the pedal keeps
    // what it ran.
    const auto stoppingAt = juce::Time::getMillisecondCounterHiRes();
    run.app->destroyComponents();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stoppingAt, 2000.0);
    EXPECT_EQ (run.app->pedal.getRunningRevision(), 674u);
    // The thread's own hand-back of the screen saver comes too late for a program that is ending.
    EXPECT_TRUE (juce::Desktop::isScreenSaverEnabled());
}
