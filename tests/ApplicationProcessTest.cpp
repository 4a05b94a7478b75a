// The product binary as a script sees it: real processes, the real single-instance guard.

#include "app/Application.h"
#include "support/AppProcess.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

using testing_support::AppProcess;
using testing_support::PrivateDisplay;

TEST (ApplicationProcess, ASecondCopyNeverReportsSuccessForAnUpdateItDidNotRun)
{
    // A display of its own: on the suite's shared one, another test's window can take the X focus between
    // the refusal box's focus and its key, and the key then goes to that window (seen once in a loaded run:
    // three Returns unheard by the box).
    const PrivateDisplay display;
    const juce::StringArray environment { display.environmentEntry() };
    AppProcess first ("FirmwareUpdater", {}, environment);
    // Let the first copy take the guard and settle in its loop.
    juce::Thread::sleep (1500);
    ASSERT_TRUE (first.isRunning()) << first.readOutput();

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
        AppProcess second ("FirmwareUpdater", c.arguments, environment);
        // By hand the refused copy says why in a box, and ends once it is closed.
        if (c.expectedStatus == 0)
        {
            EXPECT_TRUE (second.pressKeyInWindow (Application::refusalTitle, "Return"))
                << c.arguments.joinIntoString (" ");
        }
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

// The product on a machine without MIDI ports: automatic mode ends at once with -1 ("no pedal"), manual mode
// keeps its window open. So the exit tells, for each argument list, which mode it selected.
TEST (ApplicationProcess, TheModeAsJuceOnLinuxHandsTheArgumentsOver)
{
    struct Case
    {
        juce::StringArray arguments;
        bool automatic;
    };
    const Case cases[] = {
        { {}, false },
        { { "--autoupdate" }, true },
        { { "--AutoUpdate" }, true },
        { { "--AUTOUPDATE" }, true },
        { { "--autoupdate", "extra" }, false }, // "--autoupdate extra"
        { { "-autoupdate" }, false },
        { { "autoupdate" }, false },
        { { "--autoupdate " }, true },    // blanks around the one argument do not count
        { { "\"--autoupdate\"" }, true }, // nor quotes that reached the program as characters
        { { "" }, false },
    };

    for (auto& c : cases)
    {
        const auto what = "[" + c.arguments.joinIntoString ("|") + "]";
        AppProcess app ("FirmwareUpdater", c.arguments);

        if (c.automatic)
        {
            EXPECT_EQ (app.waitForExit (15000), std::optional<int> (255)) << what << app.readOutput();
        }
        else
        {
            EXPECT_FALSE (app.waitForExit (2500).has_value())
                << what << " ended instead of waiting for the user";
            app.interrupt();
            EXPECT_EQ (app.waitForExit (10000), std::optional<int> (0)) << what;
        }
    }
}
