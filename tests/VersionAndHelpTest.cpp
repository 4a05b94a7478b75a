// The product asked for its version or its usage as a script or a packager asks it: the answer on standard
// output, nothing on standard error, exit 0, at once. The answer comes before JUCE starts, so it needs no
// display, claims no single-instance guard and opens no window or port: this suite is no *Process suite,
// runs beside the others and runs under Wine too. On Linux the product runs without DISPLAY; on Windows,
// where a desktop is always there, it shows that a windowed program's answer reaches the caller's
// redirection, and it holds the guard meanwhile (NoDisplayProcess does that on Linux, where the process
// suites share it).

#include "support/ChildProgram.h"

#ifdef _WIN32
#include "app/Application.h"
#include "platform/Platform.h"
#endif

#include <gtest/gtest.h>

using testing_support::ChildProgram;
using testing_support::Command;

namespace
{

#ifdef _WIN32
const juce::String product = testing_support::builtProgram ("FirmwareUpdater.exe");
#else
const juce::String product = testing_support::builtProgram ("FirmwareUpdater");
#endif

/** The product with one argument (on Linux without DISPLAY). With discardOutput its standard output goes
    nowhere, so that what the runner captures (both streams, into one file) is its standard error alone: a
    shell does the redirection.
*/
Command asked (const juce::String& argument, bool discardOutput)
{
#ifdef _WIN32
    // cmd waits for a windowed program that it runs for /c, and hands on its exit status.
    if (discardOutput)
        return { { "cmd.exe", "/c", product, argument, ">nul" } };
    return { { product, argument } };
#else
    const juce::String script = "unset DISPLAY; exec \"$0\" \"$1\"";
    return { { "sh", "-c", script + (discardOutput ? " >/dev/null" : ""), product, argument } };
#endif
}

struct Run
{
    std::optional<int> status;
    juce::StringArray lines;
    juce::String output;
    double elapsedMs;
};

Run run (const Command& command)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = ChildProgram::run (command, 30000);
    // fromLines takes Windows' line ends as well; the last line's end leaves no empty line behind.
    auto lines = juce::StringArray::fromLines (result.output);
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return { result.status, lines, result.output, juce::Time::getMillisecondCounterHiRes() - started };
}

/** Nothing to wait for but a process's start and end; a window waiting for the user would show here. */
constexpr double promptlyMs = 15000;

void expectNothingOnStandardError (const char* argument)
{
    const auto errors = run (asked (argument, true));
    EXPECT_EQ (errors.status, std::optional<int> (0)) << errors.output;
    EXPECT_EQ (errors.output, "") << "standard error";
    EXPECT_LT (errors.elapsedMs, promptlyMs);
}

class VersionAndHelp : public testing::Test
{
protected:
#ifdef _WIN32
    // No other test on Windows starts the product or claims the guard in its process, so holding it cannot
    // refuse anyone else's copy. Claimed by the answer, it would have been refused with "another copy".
    // ctest runs this suite's tests side by side: each waits for the other's turn.
    void SetUp() override
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000;
        while ((guard = platform::claimSingleInstance (Application::singleInstanceName)) == nullptr &&
               juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (100);
        ASSERT_NE (guard, nullptr) << "a copy of the program runs on this computer";
    }

    std::unique_ptr<platform::SingleInstanceGuard> guard;
#endif
};

TEST_F (VersionAndHelp, VersionPrintsTheUpdatersAndTheFirmwaresFigures)
{
    // The second as Windows' raw command tail hands over a launcher's quoted argument with its blank.
    for (const auto* argument : { "--version", "\"--VERSION \"" })
    {
        SCOPED_TRACE (argument);
        const auto answer = run (asked (argument, false));
        EXPECT_EQ (answer.status, std::optional<int> (0)) << answer.output;
        // CMake's PROJECT_VERSION, then the embedded image's descriptor: nothing else, stderr included.
        EXPECT_EQ (answer.lines,
                   juce::StringArray ({ "FirmwareUpdater 2.0", "Firmware: Orlix 1.1.00, revision 675" }))
            << answer.output;
        EXPECT_LT (answer.elapsedMs, promptlyMs);
        expectNothingOnStandardError (argument);
    }
}

TEST_F (VersionAndHelp, HelpPrintsTheUsageTheOptionsAndTheExitStatuses)
{
    for (const auto* argument : { "--help", "\" --Help\"" })
    {
        SCOPED_TRACE (argument);
        const auto answer = run (asked (argument, false));
        EXPECT_EQ (answer.status, std::optional<int> (0)) << answer.output;
        EXPECT_EQ (answer.lines[0], "Usage: FirmwareUpdater [--autoupdate | --version | --help]")
            << answer.output;
        const auto text = answer.lines.joinIntoString ("\n");
        for (const auto* figure : { "Orlix 1.1.00, revision 675", "\n  --autoupdate ", "\n  --version ",
                                    "\n  --help ", "\n  0 ", "\n  255 " })
            EXPECT_TRUE (text.contains (figure)) << figure << "\n" << answer.output;
        EXPECT_LT (answer.elapsedMs, promptlyMs);
        expectNothingOnStandardError (argument);
    }
}

} // namespace
