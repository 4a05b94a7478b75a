// A keyboard-only user of the simulator app, on an X server of the test's own: keys go to the window that
// has the X focus, so no other test's window may be there to take it.

#include "downloader/Pauses.h"
#include "support/AppProcess.h"
#include "support/GuiTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/SimAppOutput.h"
#include "view/Layout.h"

#include <gtest/gtest.h>

using testing_support::AppProcess;
using testing_support::PrivateDisplay;

namespace
{
const juce::String helpWindowTitle ("Firmware Update Help");

/** The last "updater-trace" line about the thing (device, status, button), without its stamp. */
juce::String lastTrace (const juce::String& output, const juce::String& what)
{
    return testing_support::SimAppOutput (output).lastTrace (what);
}

/** Polls until the condition holds on the program's output, keeping the pointer moving (see nudgePointer). */
bool waitForOutput (AppProcess& app, double timeoutMs,
                    const std::function<bool (const juce::String&)>& condition)
{
    const auto deadline = app.millisecondsSinceStart() + timeoutMs;
    while (app.millisecondsSinceStart() < deadline && app.isRunning())
    {
        if (condition (app.readOutput()))
            return true;
        app.pauseWithPointerMoving (50);
    }
    return condition (app.readOutput());
}

struct Keys
{
    const PrivateDisplay& display;

    /** Types the keys into whatever window has the X focus, as a keyboard does. */
    void type (const juce::StringArray& keys) const
    {
        juce::StringArray command { "xdotool", "key", "--delay", "100" };
        command.addArray (keys);
        display.runClient (command);
    }

    /** Whether a window of that title is shown, within timeoutMs. */
    bool windowShown (const juce::String& title, bool shown, int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        do
        {
            const auto found = display.findShownWindow (title).isNotEmpty();
            if (found == shown)
                return true;
            juce::Thread::sleep (50);
        } while (juce::Time::getMillisecondCounterHiRes() < deadline);
        return false;
    }

    void screenshot (const juce::String& stem) const
    {
        testing_support::snapshotDirectory().createDirectory();
        const auto file = testing_support::snapshotDirectory().getChildFile (stem + ".png");
        display.runClient ({ "import", "-window", "root", file.getFullPathName() }, 20000);
    }
};
} // namespace

// Test labels: realtime long
TEST (KeyboardProcess, AManualUpdateAndTheHelpWindowWithNothingButKeys)
{
    const PrivateDisplay display;
    ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";
    const Keys keys { display };

    AppProcess app ("FirmwareUpdaterSim", {}, { display.environmentEntry(), "UPDATER_TRACE=1" });
    ASSERT_TRUE (app.waitForWindow (10000)) << app.readOutput();

    // The pedal found, the update button enabled again after start-up: it has the focus now.
    ASSERT_TRUE (waitForOutput (app, 10000,
                                [] (const juce::String& text) {
                                    return lastTrace (text, "device") == "Device: Orlix Pedal" &&
                                           lastTrace (text, "button") == "enabled";
                                }))
        << app.readOutput();
    app.pauseWithPointerMoving (300);

    // Space and nothing else.
    keys.type ({ "space" });
    ASSERT_TRUE (waitForOutput (
        app, 5000, [] (const juce::String& text) { return lastTrace (text, "button") == "disabled"; }))
        << "the space bar did not start the update\n"
        << app.readOutput();

    // Manual mode: the pedal's 20 s to prepare (40 steps), the 366 packages of the embedded image, the pause
    // before the reconnect; the margin is for a busy machine.
    const downloader::Pauses pauses;
    const auto runMs = static_cast<double> (
        (40 * pauses.startPackageStep + 366 * pauses.packageManual + pauses.beforeReconnect).count());
    ASSERT_TRUE (
        waitForOutput (app, runMs + 30000,
                       [] (const juce::String& text)
                       {
                           return lastTrace (text, "status").startsWith ("Status: Firmware upgrade") &&
                                  lastTrace (text, "button") == "enabled";
                       }))
        << app.readOutput();
    EXPECT_EQ (lastTrace (app.readOutput(), "status"), "Status: Firmware upgrade successfull");
    app.pauseWithPointerMoving (300);
    keys.screenshot ("keyboard-after-update");

    // The focus is back on update: Tab goes on to Help, Return presses it, Escape closes its window.
    keys.type ({ "Tab", "Return" });
    EXPECT_TRUE (keys.windowShown (helpWindowTitle, true, 5000))
        << "Tab, Return did not open the help window";
    app.pauseWithPointerMoving (300);
    keys.screenshot ("keyboard-help-window");
    keys.type ({ "Escape" });
    EXPECT_TRUE (keys.windowShown (helpWindowTitle, false, 5000)) << "Escape did not close the help window";
    EXPECT_TRUE (keys.windowShown (view::layout::windowTitle, true, 0));

    EXPECT_TRUE (app.closeAndWaitForExit (3000).has_value());
    EXPECT_TRUE (app.readOutput().contains ("simulated pedal: healthy, runs revision 675"))
        << app.readOutput();
}
