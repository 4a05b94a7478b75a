// One copy per machine, whoever runs it: the simulator app started by root (as with sudo) and by the
// unprivileged account nobody, in both orders, after either of them has run and ended a copy before. A
// guard that lives in a file owned by whoever ran first lets the other account's copies through.

#include "support/ChildProgram.h"
#include "support/PrivateDisplay.h"
#include "view/Layout.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::ChildProgram;
using testing_support::Command;
using testing_support::PrivateDisplay;

namespace
{
struct Account
{
    const char* name;
    juce::StringArray prefix; // how root starts a program as this account
};

const Account root { "root", {} };
const Account nobody { "nobody", { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--" } };

const char* const refusedLine =
    "FirmwareUpdaterSim: another copy is already running (only one may talk to the pedal at a time)";

std::unique_ptr<ChildProgram> startSim (const Account& account, bool automatic, const PrivateDisplay& display)
{
    auto command = account.prefix;
    command.add (testing_support::builtProgram ("FirmwareUpdaterSim"));
    if (automatic)
        command.add ("--autoupdate");
    // A healthy pedal: a second copy that got through would run a whole update and report success.
    return std::make_unique<ChildProgram> (
        Command { command, { display.environmentEntry(), "PEDAL_SIM=healthy", "HOME=/tmp" } });
}

/** Waits until a manual copy shows its window, by which time it holds the guard. */
bool waitForWindow (const PrivateDisplay& display, ChildProgram& program)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000;
    while (juce::Time::getMillisecondCounterHiRes() < deadline && program.isRunning())
    {
        if (display.findShownWindow (view::layout::windowTitle).isNotEmpty())
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}
} // namespace

TEST (SingleInstanceProcess, ASecondCopyFromAnyAccountIsRefusedWhoeverRanFirst)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "starting copies as another account (nobody) needs root; run the suite as root";

    PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());

    struct Case
    {
        const Account& earlier; // ran one copy and ended it before
        const Account& running; // the manual copy that holds the pedal
        const Account& second;
    };
    const Case cases[] = {
        { root, nobody, nobody },
        { nobody, root, root },
        { root, root, nobody },
        { nobody, nobody, root },
    };

    for (auto& c : cases)
    {
        const auto what = juce::String ("earlier ") + c.earlier.name + ", running " + c.running.name +
                          ", second " + c.second.name;

        {
            auto earlier = startSim (c.earlier, false, display);
            ASSERT_TRUE (waitForWindow (display, *earlier)) << what << '\n' << earlier->readOutput();
            earlier->interrupt();
            ASSERT_EQ (earlier->waitForExit (10000), std::optional<int> (0)) << what;
        }

        auto running = startSim (c.running, false, display);
        ASSERT_TRUE (waitForWindow (display, *running)) << what << '\n' << running->readOutput();

        // Refused under --autoupdate with the failure a script acts on, in manual mode as a quiet end.
        for (const auto& [automatic, status] : { std::pair { true, 255 }, std::pair { false, 0 } })
        {
            auto second = startSim (c.second, automatic, display);
            const auto ended = second->waitForExit (30000);
            const auto output = second->readOutput();
            EXPECT_EQ (ended, std::optional<int> (status))
                << what << (automatic ? " --autoupdate\n" : "\n") << output;
            EXPECT_TRUE (output.contains (refusedLine)) << what << '\n' << output;
        }

        EXPECT_TRUE (running->isRunning()) << what << ": the running copy is not disturbed";
        running->interrupt();
        EXPECT_EQ (running->waitForExit (10000), std::optional<int> (0)) << what;
    }
}
