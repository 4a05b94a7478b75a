// The product binary as a script sees it: real processes, the real single-instance lock.

#include "support/AppProcess.h"

#include <gtest/gtest.h>

using testing_support::AppProcess;

TEST (ApplicationProcess, ASecondCopyNeverReportsSuccessForAnUpdateItDidNotRun)
{
    AppProcess first ("FirmwareUpdater", {});
    // Let the first copy take the lock and settle in its loop.
    juce::Thread::sleep (1500);
    ASSERT_TRUE (first.isRunning()) << first.readStderr();

    struct Case
    {
        juce::StringArray arguments;
        int expectedStatus;
    };
    const Case cases[] = {
        { { "--autoupdate" }, 255 }, // a script reads this status as the verdict: it must not be 0
        { { "--AutoUpdate" }, 255 },
        { {}, 0 },
        { { "--autoupdate", "extra" }, 0 }, // manual mode
    };

    for (auto& c : cases)
    {
        AppProcess second ("FirmwareUpdater", c.arguments);
        const auto status = second.waitForExit (10000);
        ASSERT_TRUE (status.has_value()) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (*status, c.expectedStatus) << c.arguments.joinIntoString (" ");
        // shutdown always pauses 200 ms before the program ends.
        EXPECT_GE (second.millisecondsSinceStart(), 200.0);
    }

    EXPECT_TRUE (first.isRunning()) << "the first copy is not disturbed";
    first.interrupt();
    EXPECT_EQ (first.waitForExit (10000), std::optional<int> (0));
}
