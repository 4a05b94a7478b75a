// Test labels for this file: linux-only

#include "message/Messages.h"
#include "support/ChildProgram.h"
#include "support/GuiControllerSpy.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "view/Layout.h"
#include "view/MainUI.h"

#include <gtest/gtest.h>

#include <memory>

// Real X input, sent with xdotool to the shown main window: the whole way from the X server through
// JUCE's mouse handling to the controller.

namespace
{

using testing_support::GuiControllerSpy;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using Log = std::vector<std::string>;

struct MainUIRealMouse : public ::testing::Test
{
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        if (! testing_support::programIsInstalled ("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";

        // The pointer is one per display: ctest runs tests in parallel processes, and two of these at once
        // would move it under each other's feet.
        holdingPointer = pointerLock.enter (60 * 1000);
        ASSERT_TRUE (holdingPointer) << "another test kept the pointer for a minute";

        window = std::make_unique<view::MainUI> (&controller);

        // Other test processes share the display and centre their windows; the bottom-right corner keeps
        // this one clear of them.
        auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        const auto area = display->userArea;
        window->setTopLeftPosition (area.getRight() - window->getWidth(),
                                    area.getBottom() - window->getHeight());
        window->toFront (true);
        pumpMessages (200); // let the X server map and place the window
    }

    void TearDown() override
    {
        window.reset();
        if (holdingPointer)
            pointerLock.exit();
    }

    /** Runs xdotool with the arguments; false when it failed. */
    static bool xdotool (juce::StringArray arguments)
    {
        arguments.insert (0, "xdotool");
        return testing_support::ChildProgram::run ({ arguments }, 5000).status == 0;
    }

    /** Moves the pointer there and checks that the X window under it is ours, so that a click cannot land
        in another process's window.
    */
    ::testing::AssertionResult pointAt (juce::Point<int> screenPoint)
    {
        if (! xdotool ({ "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y) }))
            return ::testing::AssertionFailure() << "xdotool mousemove failed";

        const auto location =
            testing_support::ChildProgram::run ({ { "xdotool", "getmouselocation", "--shell" } }, 5000);
        auto lines = juce::StringArray::fromLines (location.output);
        juce::int64 windowId = 0;
        for (auto& line : lines)
            if (line.startsWith ("WINDOW="))
                windowId = line.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();

        auto* peer = window->getPeer();
        if (peer == nullptr)
            return ::testing::AssertionFailure() << "the main window has no peer";

        const auto ours =
            static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle()));
        if (windowId != ours)
            return ::testing::AssertionFailure()
                   << "the pointer is over X window " << windowId << ", not ours (" << ours << ")";

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult clickAt (juce::Point<int> screenPoint)
    {
        auto pointed = pointAt (screenPoint);
        if (! pointed)
            return pointed;
        pumpMessages (50);
        if (! xdotool ({ "click", "1" }))
            return ::testing::AssertionFailure() << "xdotool click failed";
        return ::testing::AssertionSuccess();
    }

    juce::InterProcessLock pointerLock { "updater-tests-x-pointer" };
    bool holdingPointer = false;
    GuiControllerSpy controller;
    std::unique_ptr<view::MainUI> window;
};

TEST_F (MainUIRealMouse, ClickingTheButtonsPostsTheirRequests)
{
    auto& panel = window->getUpdaterPanel();
    panel.post (new message::ProgressUpdate (1.0));
    pumpMessages (50);

    ASSERT_TRUE (clickAt (panel.getUpdateButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 1; }));
    EXPECT_EQ (controller.log(), Log { "UpdateRequest" });
    EXPECT_EQ (panel.getProgressValue(), 0.0);

    ASSERT_TRUE (clickAt (panel.getHelpButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 2; }));
    EXPECT_EQ (controller.log(), (Log { "UpdateRequest", "HelpRequest" }));
}

TEST_F (MainUIRealMouse, ADisabledUpdateButtonIgnoresClicks)
{
    auto& panel = window->getUpdaterPanel();
    panel.post (new message::UpdateButtonDisable());
    pumpMessages (50);
    ASSERT_FALSE (panel.getUpdateButton().isEnabled());

    ASSERT_TRUE (clickAt (panel.getUpdateButton().getScreenBounds().getCentre()));
    pumpMessages (300);
    EXPECT_TRUE (controller.received.empty());

    // The same click on the enabled button does arrive, so the one above was not simply lost.
    panel.post (new message::UpdateButtonEnable());
    pumpMessages (50);
    ASSERT_TRUE (clickAt (panel.getUpdateButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 1; }));
    EXPECT_EQ (controller.log(), Log { "UpdateRequest" });
}

TEST_F (MainUIRealMouse, HoveringOverAButtonShowsItsTooltip)
{
    auto& button = window->getUpdaterPanel().getHelpButton();

    const auto tipShown = [this]
    {
        auto* tooltips = window->getTooltipWindow();
        return tooltips != nullptr && tooltips->isVisible();
    };

    // JUCE shows tips only in the foreground process, and a window that a test beside this one opens can
    // take the activation while the pointer rests: then the hover is tried again. A tip that fails to
    // appear while this process kept the activation fails at once.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        window->toFront (true);
        pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);

        // Two moves: JUCE shows a tip only once the pointer has rested on a component for a while. The
        // window makes its tooltip window when the pointer comes over it.
        ASSERT_TRUE (pointAt (button.getScreenBounds().getCentre().translated (-5, 0)));
        pumpMessages (50);
        ASSERT_TRUE (pointAt (button.getScreenBounds().getCentre()));
        shown = pumpUntil (tipShown, 5000);
        if (! shown && juce::Process::isForegroundProcess())
            break;
    }
    ASSERT_TRUE (shown) << "no tooltip appeared";
    auto* tooltips = window->getTooltipWindow();
    EXPECT_EQ (tooltips->getTipFor (button), "click here to get help");
    EXPECT_TRUE (tooltips->isOnDesktop());
}

TEST_F (MainUIRealMouse, DraggingTheBorderDoesNotResizeTheWindow)
{
    const auto start = window->getScreenBounds();
    // The right-hand border, halfway down; dragged 150 pixels inwards.
    const juce::Point<int> onBorder { start.getRight() - 2, start.getCentreY() };

    auto drag = [&]
    {
        if (! pointAt (onBorder))
            return false;
        pumpMessages (50);
        return xdotool ({ "mousedown", "1" }) &&
               xdotool ({ "mousemove", juce::String (onBorder.x - 150), juce::String (onBorder.y) }) &&
               xdotool ({ "mousemove", juce::String (onBorder.x - 151), juce::String (onBorder.y) }) &&
               xdotool ({ "mouseup", "1" });
    };

    // Control: with the limits lifted the same drag does resize, so it really reaches the border.
    window->setResizeLimits (100, 100, 2000, 2000);
    ASSERT_TRUE (drag());
    ASSERT_TRUE (pumpUntil ([&] { return window->getWidth() < start.getWidth(); }, 3000))
        << "the drag never reached the border";

    using namespace view::layout;
    window->setResizeLimits (windowWidth, windowHeight, windowWidth, windowHeight);
    window->setBounds (start);
    pumpMessages (100);
    ASSERT_TRUE (drag());
    pumpMessages (300);
    EXPECT_EQ (window->getWidth(), 650);
    EXPECT_EQ (window->getHeight(), 270);
}

} // namespace
