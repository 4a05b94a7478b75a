// Both programs started where there is no display (from cron, from an ssh session): each must say why it
// cannot start and end with -1, in either mode, instead of crashing in its first window; the product's
// --version and --help answer all the same.

#include "app/Application.h"
#include "platform/Platform.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

using testing_support::ChildProgram;

TEST (NoDisplayProcess, EachProgramInEachModeRefusesWithOneLineAndMinusOne)
{
    struct Display
    {
        const char* what;
        juce::StringArray prefix; // run through env, so that DISPLAY can be taken away, not only changed
        const char* expected;
    };
    const Display displays[] = {
        { "DISPLAY unset", { "env", "-u", "DISPLAY" }, "DISPLAY is not set" },
        { "DISPLAY empty", { "env", "DISPLAY=" }, "DISPLAY is not set" },
        // No X server listens on display 1999 on a test machine (they count up from :0 or :90).
        { "DISPLAY names no server", { "env", "DISPLAY=:1999" }, "cannot open the X display \":1999\"" },
    };
    const char* const programs[] = { "FirmwareUpdater", "FirmwareUpdaterSim" };
    const juce::StringArray modes[] = { {}, { "--autoupdate" } };

    for (const auto& display : displays)
        for (const auto* program : programs)
            for (const auto& mode : modes)
            {
                const auto what =
                    juce::String (program) + " [" + mode.joinIntoString (" ") + "], " + display.what;
                auto command = display.prefix;
                command.add (testing_support::builtProgram (program));
                command.addArray (mode);

                const auto started = juce::Time::getMillisecondCounterHiRes();
                const auto result = ChildProgram::run ({ command }, 20000);
                const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

                EXPECT_EQ (result.status, std::optional<int> (255)) << what << "\n" << result.output;
                // The line names the program, the reason and what to do, on one line.
                const auto line = juce::String (program) + ": no display: " + display.expected;
                const auto lines = juce::StringArray::fromLines (result.output);
                int index = -1;
                for (int i = 0; i < lines.size() && index < 0; ++i)
                    if (lines[i].startsWith (line))
                        index = i;
                ASSERT_GE (index, 0) << what << "\n" << result.output;
                EXPECT_TRUE (lines[index].contains ("run it from a desktop session")) << what;
                // The refusal comes before the run: the simulator app's pedal is never made (it reports
                // its traffic when it was), and JUCE never reaches its window code.
                EXPECT_FALSE (result.output.contains ("simulated pedal")) << what << "\n" << result.output;
                EXPECT_FALSE (result.output.contains ("JUCE Assertion")) << what << "\n" << result.output;
                // Nothing to wait for but shutdown's fixed 200 ms pause; a hang would show here.
                EXPECT_LT (elapsedMs, 15000.0) << what;
            }
}

// --version and --help are answered before anything of the run: no display, and not the single-instance
// guard either, which this test holds meanwhile as a running copy would. Had the program claimed it, it
// would have said that another copy runs instead.
TEST (NoDisplayProcess, VersionAndHelpAnswerWithoutDisplayWhileAnotherCopyHoldsTheGuard)
{
    // Another test binary's copy may hold it for a moment.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000;
    auto guard = platform::claimSingleInstance (Application::singleInstanceName);
    while (guard == nullptr && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::Thread::sleep (100);
        guard = platform::claimSingleInstance (Application::singleInstanceName);
    }
    ASSERT_NE (guard, nullptr);

    const juce::StringArray displays[] = { { "env", "-u", "DISPLAY" }, { "env", "DISPLAY=:1999" } };
    const std::pair<const char*, const char*> questions[] = {
        { "--version", "FirmwareUpdater 2.0" },
        { "--help", "Usage: FirmwareUpdater [--autoupdate | --version | --help]" },
    };
    for (const auto& display : displays)
        for (const auto& [option, firstLine] : questions)
        {
            auto command = display;
            command.add (testing_support::builtProgram ("FirmwareUpdater"));
            command.add (option);
            const auto what = command.joinIntoString (" ");

            const auto result = ChildProgram::run ({ command }, 20000);
            EXPECT_EQ (result.status, std::optional<int> (0)) << what << "\n" << result.output;
            EXPECT_TRUE (result.output.startsWith (juce::String (firstLine) + "\n")) << what << "\n"
                                                                                     << result.output;
            EXPECT_FALSE (result.output.contains ("another copy is already running")) << what << "\n"
                                                                                      << result.output;
        }
}
