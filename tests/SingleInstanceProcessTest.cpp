// One copy per machine, whoever runs it: the simulator app started by root (as with sudo) and by the
// unprivileged account nobody, in both orders, after either of them has run and ended a copy before. A
// guard that lives in a file owned by whoever ran first lets the other account's copies through.

#include "app/Application.h"
#include "support/ChildProgram.h"
#include "support/GuiTestSupport.h"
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

const char* const unguardedLine = "FirmwareUpdaterSim: the guard against a second copy could not be claimed "
                                  "(Permission denied); running without it";

std::unique_ptr<ChildProgram> startSim (const Account& account, bool automatic,
                                        const juce::String& displayEntry,
                                        const juce::StringArray& moreEnvironment = {})
{
    auto command = account.prefix;
    command.add (testing_support::builtProgram ("FirmwareUpdaterSim"));
    if (automatic)
        command.add ("--autoupdate");
    // A healthy pedal: a second copy that got through would run a whole update and report success.
    juce::StringArray environment { displayEntry, "PEDAL_SIM=healthy", "HOME=/tmp" };
    environment.addArray (moreEnvironment);
    return std::make_unique<ChildProgram> (Command { command, environment });
}

std::unique_ptr<ChildProgram> startSim (const Account& account, bool automatic, const PrivateDisplay& display)
{
    return startSim (account, automatic, display.environmentEntry());
}

/** Waits until a window of that title shows while the program runs: its id, or empty after timeoutMs. */
juce::String waitForShownWindow (const PrivateDisplay& display, ChildProgram& program,
                                 const juce::String& title, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline && program.isRunning())
    {
        if (const auto window = display.findShownWindow (title); window.isNotEmpty())
            return window;
        juce::Thread::sleep (50);
    }
    return {};
}

/** Waits until a manual copy shows its window, by which time it holds the guard. */
bool waitForWindow (const PrivateDisplay& display, ChildProgram& program)
{
    return waitForShownWindow (display, program, view::layout::windowTitle).isNotEmpty();
}

/** Presses the key in the box, as its user would, and again while the box stands, at most three times: on a
    loaded machine a key can arrive before the box has passed the X focus on to its button and go unheard.
    The focus and the key go in one call, so that nothing can take the focus between them.
*/
void pressInBox (const PrivateDisplay& display, ChildProgram& program, const juce::String& box,
                 const juce::String& key)
{
    for (int press = 0; press < 3; ++press)
    {
        display.runClient ({ "xdotool", "windowfocus", "--sync", box, "key", key });
        for (int step = 0; step < 30; ++step)
        {
            if (! program.isRunning() || display.findShownWindow (Application::refusalTitle).isEmpty())
                return;
            juce::Thread::sleep (100);
        }
    }
}

/** Presses the key in the refused copy's box: false when no box showed. */
bool closeRefusalBox (const PrivateDisplay& display, ChildProgram& second, const juce::String& key)
{
    const auto box = waitForShownWindow (display, second, Application::refusalTitle);
    if (box.isEmpty())
        return false;
    pressInBox (display, second, box, key);
    return true;
}

/** How many shown windows have exactly this title. */
int countShownWindows (const PrivateDisplay& display, const juce::String& title)
{
    const auto found =
        display.runClient ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" });
    return juce::StringArray::fromLines (found.output.trim()).size() -
           (found.output.trim().isEmpty() ? 1 : 0);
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

        // Refused under --autoupdate with the failure a script acts on, in manual mode with a box that says
        // why and then a quiet end.
        for (const auto& [automatic, status] : { std::pair { true, 255 }, std::pair { false, 0 } })
        {
            auto second = startSim (c.second, automatic, display);
            if (! automatic)
            {
                EXPECT_TRUE (closeRefusalBox (display, *second, "Return")) << what << '\n'
                                                                           << second->readOutput();
            }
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

// A copy started from the menu (manual mode) has nobody reading its stderr: it shows why it ends, in a box
// that the keyboard closes, and only then ends as before (0). A script's copy (--autoupdate) shows no box and
// fails at once; a copy without a display has only its line on stderr. The running copy is left alone.
TEST (SingleInstanceProcess, ASecondCopyByHandSaysWhyInABoxTheKeyboardCloses)
{
    PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());

    auto running = startSim (root, false, display);
    ASSERT_TRUE (waitForWindow (display, *running)) << running->readOutput();

    const char* const keys[] = { "Return", "Escape", "space" };
    for (const auto* key : keys)
    {
        auto second = startSim (root, false, display);
        const auto box = waitForShownWindow (display, *second, Application::refusalTitle);
        ASSERT_TRUE (box.isNotEmpty()) << key << ": no box\n" << second->readOutput();
        EXPECT_TRUE (second->readOutput().contains (refusedLine)) << key << '\n' << second->readOutput();
        EXPECT_EQ (countShownWindows (display, view::layout::windowTitle), 1)
            << key << ": the refused copy opened a main window of its own";

        if (juce::String (key) == "Return")
        {
            // For people to look at: what the owner sees.
            const auto directory = testing_support::snapshotDirectory();
            ASSERT_TRUE (directory.createDirectory());
            const auto picture = directory.getChildFile ("second-copy-refused.png");
            picture.deleteFile();
            display.runClient ({ "import", "-window", box, picture.getFullPathName() });
            EXPECT_TRUE (picture.existsAsFile()) << picture.getFullPathName();
        }

        // The box stays until it is answered: a box that vanished by itself would not have been read.
        juce::Thread::sleep (500);
        ASSERT_TRUE (second->isRunning()) << key << '\n' << second->readOutput();

        pressInBox (display, *second, box, key);
        EXPECT_EQ (second->waitForExit (10000), std::optional<int> (0)) << key << '\n'
                                                                        << second->readOutput();
    }

    struct Case
    {
        const char* what;
        bool automatic;
        juce::String displayEntry;
        int status;
    };
    const Case cases[] = {
        { "--autoupdate", true, display.environmentEntry(), 255 },
        { "manual mode without DISPLAY", false, "DISPLAY=", 0 },
        { "manual mode with a display that does not answer", false, "DISPLAY=:1999", 0 },
    };
    for (const auto& c : cases)
    {
        auto second = startSim (root, c.automatic, c.displayEntry);
        EXPECT_EQ (second->waitForExit (30000), std::optional<int> (c.status)) << c.what << '\n'
                                                                               << second->readOutput();
        EXPECT_TRUE (second->readOutput().contains (refusedLine)) << c.what << '\n' << second->readOutput();
        EXPECT_TRUE (display.findShownWindow (Application::refusalTitle).isEmpty()) << c.what;
    }

    EXPECT_TRUE (running->isRunning()) << "the running copy is not disturbed";
    running->interrupt();
    EXPECT_EQ (running->waitForExit (10000), std::optional<int> (0));
}

// Where the system will not give the guard (here a security module's refusal of the bind, as AppArmor or a
// sandbox gives it), the copy says so in one line and runs on: a whole update under --autoupdate, the
// window by hand. Refused instead, the owner would have no updater at all; silent, nobody would know that a
// second copy would not be stopped.
TEST (SingleInstanceProcess, AGuardThatCannotBeClaimedIsNamedAndTheCopyRunsOn)
{
    PrivateDisplay display;
    ASSERT_TRUE (display.isRunning());
    const auto denyBind =
        "LD_PRELOAD=" +
        juce::File (UPDATER_BIN_DIR).getChildFile ("libdeny_abstract_bind.so").getFullPathName();

    auto automatic = startSim (root, true, display.environmentEntry(), { denyBind });
    EXPECT_EQ (automatic->waitForExit (60000), std::optional<int> (0)) << automatic->readOutput();
    EXPECT_TRUE (automatic->readOutput().contains (unguardedLine)) << automatic->readOutput();

    auto manual = startSim (root, false, display.environmentEntry(), { denyBind });
    EXPECT_TRUE (waitForWindow (display, *manual)) << manual->readOutput();
    EXPECT_TRUE (manual->readOutput().contains (unguardedLine)) << manual->readOutput();
    manual->interrupt();
    EXPECT_EQ (manual->waitForExit (10000), std::optional<int> (0)) << manual->readOutput();
}
