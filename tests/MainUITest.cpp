// Test labels for this file: needs-focus

#include "view/MainUI.h"
#include "message/Messages.h"
#include "support/GuiControllerSpy.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using testing_support::countDesktopWindows;
using testing_support::GuiControllerSpy;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using Log = std::vector<std::string>;

const juce::String
    productSentence ("This software updater will update your Orlix firmware to version 1.1.00 - R675");

/** MainUI passes the very object on, so what it handles must live on the heap under a reference count, as
    every posted message does.
*/
template <typename MessageClass, typename... Args>
juce::ReferenceCountedObjectPtr<message::BaseMessage> make (Args&&... args)
{
    return new MessageClass (std::forward<Args> (args)...);
}

using testing_support::findChild;

struct MainUIFixture : public ::testing::Test
{
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<view::MainUI> (&controller);
    }

    view::Updater& panel() { return window->getUpdaterPanel(); }

    GuiControllerSpy controller;
    std::unique_ptr<view::MainUI> window;
};

using MainUI = MainUIFixture;

//==============================================================================
TEST_F (MainUI, IsAFixedSizeCentredWindowFilledByThePanel)
{
    EXPECT_EQ (window->getName(), "Firmware Updater");
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xFFEFF2F3));
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_NE (findChild<juce::ResizableBorderComponent> (*window), nullptr);
    EXPECT_EQ (findChild<juce::ResizableCornerComponent> (*window), nullptr);

    EXPECT_EQ (window->getWidth(), 650);
    EXPECT_EQ (window->getHeight(), 270);
    EXPECT_LE (window->getBounds().getCentre().getDistanceFrom (testing_support::primaryDisplayCentre()), 1);

    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 650);
    EXPECT_EQ (constrainer->getMaximumWidth(), 650);
    EXPECT_EQ (constrainer->getMinimumHeight(), 270);
    EXPECT_EQ (constrainer->getMaximumHeight(), 270);

    // The panel is laid out for exactly this content area.
    EXPECT_EQ (window->getContentComponent(), &panel());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (4, 30, 642, 236));
    EXPECT_EQ (panel().getUpdateButton().getBounds(), juce::Rectangle<int> (538, 165, 94, 30));
    EXPECT_EQ (panel().getProgressBar().getBounds(), juce::Rectangle<int> (10, 165, 528, 30));
}

/** The pointer at a point of the screen, as JUCE reports it to the component's listeners. */
juce::MouseEvent pointerAt (juce::Component& component, juce::Point<int> screenPoint)
{
    const auto now = juce::Time::getCurrentTime();
    const auto local = component.getLocalPoint (nullptr, screenPoint).toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             local,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             local,
             now,
             0,
             false };
}

TEST_F (MainUI, TipsHaveATooltipWindowWhileThePointerIsOverTheWindow)
{
    // Tooltips only ever appear while a tooltip window exists; it polls the pointer as long as it does, so
    // there is none before the pointer comes.
    EXPECT_EQ (window->getTooltipWindow(), nullptr);

    auto& update = panel().getUpdateButton();
    window->mouseEnter (pointerAt (update, update.getScreenBounds().getCentre()));
    ASSERT_NE (window->getTooltipWindow(), nullptr);
    EXPECT_EQ (countDesktopWindows<juce::TooltipWindow>(), 0)
        << "a tooltip window stays off the desktop until a tip shows";
    EXPECT_EQ (window->getTooltipWindow()->getTipFor (update), "click here to update the product");
    EXPECT_EQ (window->getTooltipWindow()->getTipFor (panel().getHelpButton()), "click here to get help");

    // From one button to the other is no leaving; out of the window is.
    window->mouseExit (pointerAt (update, panel().getHelpButton().getScreenBounds().getCentre()));
    EXPECT_NE (window->getTooltipWindow(), nullptr);
    window->mouseExit (pointerAt (update, window->getScreenBounds().getBottomRight().translated (20, 20)));
    EXPECT_EQ (window->getTooltipWindow(), nullptr);
}

TEST_F (MainUI, UserResizingLeavesTheSizeAt650By270)
{
    // The border and the window system both resize through the window's constrainer.
    const juce::Rectangle<int> attempts[] = { { 100, 100, 800, 400 },
                                              { 100, 100, 300, 100 },
                                              { 0, 0, 651, 270 } };
    for (auto attempt : attempts)
    {
        SCOPED_TRACE (attempt.toString());
        window->setBoundsConstrained (attempt);
        EXPECT_EQ (window->getWidth(), 650);
        EXPECT_EQ (window->getHeight(), 270);
        EXPECT_EQ (panel().getWidth(), 642);
        EXPECT_EQ (panel().getHeight(), 236);
    }
}

//==============================================================================
TEST_F (MainUI, EachHelpResponseOpensANewHelpWindowAndDeletesTheOldOne)
{
    EXPECT_EQ (window->getHelpWindow(), nullptr);

    window->post (new message::HelpResponse ("first text"));
    ASSERT_TRUE (pumpUntil ([&] { return window->getHelpWindow() != nullptr; }));
    juce::Component::SafePointer<view::HelpWindow> first (window->getHelpWindow());
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getHelpContent().getTextEditor().getText(), "first text");

    // Open: replaced while shown.
    first->setTopLeftPosition (0, 0); // the user moved it; the new one is centred again
    window->handle (*make<message::HelpResponse> ("second text"));
    juce::Component::SafePointer<view::HelpWindow> second (window->getHelpWindow());
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (second.getComponent(), nullptr);
    EXPECT_EQ (countDesktopWindows<view::HelpWindow>(), 1);
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getHelpContent().getTextEditor().getText(), "second text");
    EXPECT_EQ (second->getWidth(), 550);
    EXPECT_EQ (second->getHeight(), 400);
    EXPECT_LE (second->getBounds().getCentre().getDistanceFrom (testing_support::primaryDisplayCentre()), 1);

    // Closed by the user: the hidden window is kept until the next text replaces it, and never shown again.
    second->closeButtonPressed();
    EXPECT_EQ (window->getHelpWindow(), second.getComponent());
    EXPECT_FALSE (second->isVisible());

    window->handle (*make<message::HelpResponse> ("third text"));
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (countDesktopWindows<view::HelpWindow>(), 1);
    ASSERT_NE (window->getHelpWindow(), nullptr);
    EXPECT_TRUE (window->getHelpWindow()->isVisible());
    EXPECT_EQ (window->getHelpWindow()->getHelpContent().getTextEditor().getText(), "third text");

    // The help text is the main window's own business: the panel and the controller hear nothing of it.
    pumpMessages (50);
    EXPECT_EQ (panel().getDescriptionLabel().getText(), "This software updater will update your Firmware");
    EXPECT_TRUE (controller.received.empty());
}

TEST_F (MainUI, CloseButtonPostsOneCloseRequestPerPressAndTheWindowStays)
{
    window->closeButtonPressed();
    EXPECT_EQ (controller.log(), Log { "CloseRequest" });

    // The title bar's button, and the window system's close request (Alt+F4), take the same way.
    window->getCloseButton()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 2; }));
    window->userTriedToCloseWindow();
    pumpMessages (50);

    EXPECT_EQ (controller.log(), (Log { "CloseRequest", "CloseRequest", "CloseRequest" }));
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getWidth(), 650);
}

//==============================================================================
TEST_F (MainUI, OtherMessagesReachThePanelOneTurnLaterAndInOrder)
{
    // Each probe is queued right behind the message the main window forwards, so it sees the panel just
    // after that message was applied.
    std::vector<double> seen;
    const double values[] = { 0.25, 0.75, 0.5, 1.0, 0.0 };
    for (auto value : values)
    {
        window->handle (*make<message::ProgressUpdate> (value));
        EXPECT_EQ (panel().getProgressValue(), seen.empty() ? 0.0 : seen.back()) << "applied too early";
        juce::MessageManager::callAsync ([&] { seen.push_back (panel().getProgressValue()); });
    }

    ASSERT_TRUE (pumpUntil ([&] { return seen.size() == std::size (values); }));
    EXPECT_EQ (seen, std::vector<double> (std::begin (values), std::end (values)));
}

TEST_F (MainUI, EveryViewMessageIsPassedOnAndUnhandledOnesAreIgnoredByThePanel)
{
    window->post (new message::UpdateButtonDisable());
    window->post (new message::ProductInfoResponse (productSentence));
    window->post (new message::DeviceNotFound());
    window->post (new message::DeviceFound ("Orlix Pedal"));
    window->post (new message::ProgressUpdate (0.5));
    window->post (new message::UpdateStatus (0));
    window->post (new message::SVNUpdate (675, message::svnSourceDevice));
    window->post (new message::TextMessage ("Firmware upgrade successfull"));

    ASSERT_TRUE (pumpUntil ([&] { return panel().getStatusLabel().getText().isNotEmpty(); }));
    EXPECT_FALSE (panel().getUpdateButton().isEnabled());
    EXPECT_EQ (panel().getDescriptionLabel().getText(), productSentence);
    EXPECT_EQ (panel().getDeviceLabel().getText(), "Device: Orlix Pedal");
    EXPECT_EQ (panel().getProgressValue(), 0.5);
    EXPECT_EQ (panel().getStatusLabel().getText(), "Status: Firmware upgrade successfull");
    EXPECT_EQ (window->getHelpWindow(), nullptr);
    EXPECT_TRUE (controller.received.empty());
}

TEST_F (MainUI, PostsFromAnotherThreadArriveInOrder)
{
    constexpr int steps = 200;
    testing_support::OtherThread poster (
        [target = window.get()]
        {
            for (int i = 1; i <= steps; ++i)
                target->post (new message::ProgressUpdate (static_cast<double> (i) / steps));
            target->post (new message::TextMessage ("done"));
        });

    ASSERT_TRUE (pumpUntil ([&] { return panel().getStatusLabel().getText() == "Status: done"; }));
    EXPECT_EQ (panel().getProgressValue(), 1.0);
}

TEST (MainUILifetime, DeletingTheWindowLeavesNoWindowAndNoDeadLookAndFeelBehind)
{
    SKIP_WITHOUT_DISPLAY();
    GuiControllerSpy controller;
    auto window = std::make_unique<view::MainUI> (&controller);
    window->handle (*make<message::HelpResponse> ("help"));
    window->post (new message::ProgressUpdate (0.5)); // still queued when the window goes
    auto* const look = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (&window->getUpdaterPanel().getLookAndFeel(), look);

    window.reset();
    pumpMessages (50);

    EXPECT_EQ (countDesktopWindows<view::MainUI>(), 0);
    EXPECT_EQ (countDesktopWindows<view::HelpWindow>(), 0);
    EXPECT_EQ (countDesktopWindows<juce::TooltipWindow>(), 0);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    EXPECT_TRUE (controller.received.empty());
}

//==============================================================================
/** Non-white pixels on a stretch of one row; the stretch is longer than one of the stripes that JUCE's V3
    look draws over a full bar, so a full bar always shows some colour there.
*/
int colouredPixelsOnRow (const juce::File& png, int y, int fromX, int toX)
{
    auto image = juce::ImageFileFormat::loadFrom (png);
    int count = 0;
    for (int x = fromX; x < toX; ++x)
        if (image.getPixelAt (x, y) != juce::Colours::white)
            ++count;
    return count;
}

// Test labels: writes-png
TEST_F (MainUI, SnapshotAfterASuccessfulUpdate)
{
    pumpMessages (100);
    // The right end of the bar, clear of the percentage text and the bar's outline, in window coordinates.
    const auto bar = panel().getProgressBar().getBounds() + panel().getPosition();
    const auto row = bar.getCentreY();
    const auto fromX = bar.getRight() - 2 * bar.getHeight() - 20;
    const auto toX = bar.getRight() - 4;

    auto before = testing_support::saveSnapshot (*window, "main-window-start");
    ASSERT_TRUE (before.existsAsFile());

    window->post (new message::ProductInfoResponse (productSentence));
    window->post (new message::DeviceFound ("Orlix Pedal"));
    window->post (new message::ProgressUpdate (1.0));
    window->post (new message::TextMessage ("Firmware upgrade successfull"));
    ASSERT_TRUE (pumpUntil ([&] { return panel().getStatusLabel().getText().isNotEmpty(); }));
    pumpMessages (300); // the bar polls its value on a 30 ms timer

    auto after = testing_support::saveSnapshot (*window, "main-window-success");
    ASSERT_TRUE (after.existsAsFile());

    auto image = juce::ImageFileFormat::loadFrom (after);
    EXPECT_EQ (image.getWidth(), 650);
    EXPECT_EQ (image.getHeight(), 270);

    // An empty bar shows its white background; a full one is filled.
    EXPECT_EQ (colouredPixelsOnRow (before, row, fromX, toX), 0);
    EXPECT_GT (colouredPixelsOnRow (after, row, fromX, toX), 0);
}

} // namespace
