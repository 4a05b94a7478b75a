// A desktop that states its scale only as the X resource Xft.dpi (as many do besides GNOME): the simulator
// app on an X server of the test's own whose resource database says 192 dpi, that is 2x.

#include "support/AppProcess.h"
#include "support/GuiTestSupport.h"
#include "support/PrivateDisplay.h"
#include "view/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using testing_support::AppProcess;
using testing_support::PrivateDisplay;

namespace
{
struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** Where the shown window of that title is on the display: the first geometry that `wanted` accepts within
    timeoutMs, else the last one seen (a window is mapped before the program has given it its size), or
    nothing when no such window was shown.
*/
std::optional<Geometry> windowGeometry (const PrivateDisplay& display, const juce::String& title,
                                        int timeoutMs, const std::function<bool (const Geometry&)>& wanted)
{
    std::optional<Geometry> seen;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    do
    {
        const auto id = display.findShownWindow (title);
        if (id.isNotEmpty())
        {
            const auto shell =
                display.runClient ({ "xdotool", "getwindowgeometry", "--shell", id }, 5000).output;
            Geometry g;
            for (auto& line : juce::StringArray::fromLines (shell))
            {
                const auto value = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
                if (line.startsWith ("X="))
                    g.x = value;
                else if (line.startsWith ("Y="))
                    g.y = value;
                else if (line.startsWith ("WIDTH="))
                    g.width = value;
                else if (line.startsWith ("HEIGHT="))
                    g.height = value;
            }
            seen = g;
            if (wanted (g))
                return g;
        }
        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounterHiRes() < deadline);
    return seen;
}

/** A window of that size. */
std::function<bool (const Geometry&)> sized (int width, int height)
{
    return [=] (const Geometry& g) { return g.width == width && g.height == height; };
}
} // namespace

TEST (DisplayScaleProcess, AnXftDpiOf192DrawsTheWindowsTwiceAsLargeAndClicksLandWhereTheyShow)
{
    // Room for the doubled window: 1300 x 540.
    const PrivateDisplay display ("1600x1000x24");
    ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";

    const auto resources = juce::File::createTempFile (".xrdb");
    ASSERT_TRUE (resources.replaceWithText ("Xft.dpi: 192\n"));
    const auto merged = display.runClient ({ "xrdb", "-nocpp", "-merge", resources.getFullPathName() });
    resources.deleteFile();
    ASSERT_EQ (merged.status, 0) << merged.output;

    AppProcess app ("FirmwareUpdaterSim", {}, { display.environmentEntry() });
    const auto main = windowGeometry (display, view::layout::windowTitle, 10000,
                                      sized (2 * view::layout::windowWidth, 2 * view::layout::windowHeight));
    ASSERT_TRUE (main.has_value()) << app.readOutput();
    EXPECT_EQ (main->width, 2 * view::layout::windowWidth);
    EXPECT_EQ (main->height, 2 * view::layout::windowHeight);

    // A look for people: the screenshot shows whether the text is drawn at the new size or blown up.
    app.pauseWithPointerMoving (1500);
    testing_support::snapshotDirectory().createDirectory();
    const auto shot = testing_support::snapshotDirectory().getChildFile ("display-scale-192dpi.png");
    display.runClient ({ "import", "-window", "root", shot.getFullPathName() }, 20000);
    EXPECT_TRUE (shot.existsAsFile());

    // The Help button, where it shows at 2x, opens the help window, which is doubled too: 550 x 400.
    const auto help = view::layout::helpButton (view::layout::panelInWindow.width)
                          .movedBy (view::layout::panelInWindow.x, view::layout::panelInWindow.y);
    ASSERT_TRUE (app.clickInWindow (2 * help.centreX(), 2 * help.centreY()));
    std::optional<Geometry> helpWindow;
    for (int attempt = 0; attempt < 50 && ! helpWindow; ++attempt)
    {
        app.nudgePointer();
        helpWindow = windowGeometry (display, "Firmware Update Help", 100, sized (2 * 550, 2 * 400));
    }
    if (helpWindow.has_value())
        helpWindow = windowGeometry (display, "Firmware Update Help", 5000, sized (2 * 550, 2 * 400));
    ASSERT_TRUE (helpWindow.has_value()) << "the click on Help at 2x did not open the help window";
    EXPECT_EQ (helpWindow->width, 2 * 550);
    EXPECT_EQ (helpWindow->height, 2 * 400);

    // The close button is a rig's aim at 1x; a desktop's quit does as well here.
    app.interrupt();
    EXPECT_TRUE (app.waitForExit (10000).has_value());
}
