// Test labels for this file: needs-focus
// The updater without a mouse: where the keyboard focus goes, and what Tab, Return, Space and Escape do,
// with the keys delivered to the windows' peers as the window system delivers them.

#include "message/Messages.h"
#include "support/GuiControllerSpy.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "view/Colours.h"
#include "view/MainUI.h"
#include "view/UpdaterLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using testing_support::GuiControllerSpy;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using Log = std::vector<std::string>;

const juce::KeyPress tab (juce::KeyPress::tabKey);
const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress space (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');
const juce::KeyPress escape (juce::KeyPress::escapeKey);

/** Hands the key to the window as its peer does with a key from the window system. */
bool press (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

// Other test processes share the display, and a window of theirs that opens takes the X focus: JUCE then
// puts the focus nowhere, and cannot take it back at once. No step below is meant to leave the focus
// nowhere, so a step that does is run again (settle); each step sets up the focus it starts from.
struct KeyboardFixture : public ::testing::Test
{
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<view::MainUI> (&controller);
    }

    view::Updater& panel() { return window->getUpdaterPanel(); }
    juce::Button& update() { return panel().getUpdateButton(); }
    juce::Button& help() { return panel().getHelpButton(); }

    /** What the focus is on, by name. */
    std::string focus()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == &update())
            return "update";
        if (focused == &help())
            return "Help";
        if (focused == window.get())
            return "window";
        return focused == nullptr ? "nothing" : "something else";
    }

    /** What JUCE does when the window is activated with no control to go back to, as when it opens. */
    void activate()
    {
        window->giveAwayKeyboardFocus();
        window->grabKeyboardFocus();
    }

    /** Runs the step, again after a pause for as long as it leaves the focus nowhere; where the focus is. */
    std::string settle (const std::function<void()>& step)
    {
        for (int attempt = 1; attempt <= 40; ++attempt)
        {
            step();
            if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
                break;
            pumpMessages (50);
        }
        return focus();
    }

    /** The focus after the key, pressed with the focus on start (nothing when start is null). */
    std::string afterKey (juce::Component* start, const juce::KeyPress& key)
    {
        return settle (
            [&]
            {
                if (start != nullptr)
                    start->grabKeyboardFocus();
                else
                    window->giveAwayKeyboardFocus();
                press (*window, key);
            });
    }

    GuiControllerSpy controller;
    std::unique_ptr<view::MainUI> window;
};

using Keyboard = KeyboardFixture;

//==============================================================================
TEST_F (Keyboard, TheFocusStartsOnAControlAndTabCyclesInReadingOrder)
{
    EXPECT_EQ (settle ([&] { activate(); }), "update");

    // Help stands at the top, update at the bottom: that is the order, round and round, both ways; Tab
    // also leaves the window itself, where JUCE alone would keep the focus.
    struct Row
    {
        juce::Component* from;
        const juce::KeyPress& key;
        const char* to;
    };
    const Row rows[] = {
        { &help(), tab, "update" },      { &update(), tab, "Help" }, { &help(), shiftTab, "update" },
        { &update(), shiftTab, "Help" }, { nullptr, tab, "Help" },   { nullptr, shiftTab, "update" },
    };
    for (auto& row : rows)
        EXPECT_EQ (afterKey (row.from, row.key), row.to)
            << "from " << (row.from ? row.from->getName() : "nothing");

    // Start-up disables update (no pedal yet): a focus on it goes to Help, not nowhere; Tab stays there.
    EXPECT_EQ (settle (
                   [&]
                   {
                       panel().handle (message::UpdateButtonEnable());
                       update().grabKeyboardFocus();
                       panel().handle (message::UpdateButtonDisable());
                   }),
               "Help");
    EXPECT_EQ (afterKey (&help(), tab), "Help");
    EXPECT_EQ (settle ([&] { activate(); }), "Help");

    // The pedal found: update is enabled and takes the focus.
    EXPECT_EQ (settle (
                   [&]
                   {
                       help().grabKeyboardFocus();
                       panel().handle (message::UpdateButtonEnable());
                   }),
               "update");
}

TEST_F (Keyboard, ReturnAndSpacePressTheFocusedButton)
{
    struct Row
    {
        const char* key;
        const juce::KeyPress& keyPress;
        bool onUpdate;
        const char* posted;
    };
    const Row rows[] = {
        { "Return", returnKey, true, "UpdateRequest" },
        { "Space", space, true, "UpdateRequest" },
        { "Return", returnKey, false, "HelpRequest" },
        { "Space", space, false, "HelpRequest" },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.key) + (row.onUpdate ? " on update" : " on Help"));
        controller.received.clear();
        auto& button = row.onUpdate ? update() : help();
        ASSERT_EQ (settle ([&] { button.grabKeyboardFocus(); }), row.onUpdate ? "update" : "Help");

        EXPECT_TRUE (press (*window, row.keyPress));
        pumpUntil ([&] { return ! controller.received.empty(); }, 2000);
        pumpMessages (20);
        EXPECT_EQ (controller.log(), Log { row.posted });
    }

    // Other keys press nothing; Escape leaves the main window alone (closing it is the close button's).
    controller.received.clear();
    help().grabKeyboardFocus();
    press (*window, juce::KeyPress ('a', juce::ModifierKeys(), 'a'));
    press (*window, escape);
    pumpMessages (100);
    EXPECT_TRUE (controller.received.empty());
    EXPECT_TRUE (window->isVisible());
}

TEST_F (Keyboard, DuringAnUpdateTheFocusMovesOnlyWhenTheUserMovesIt)
{
    ASSERT_EQ (settle ([&] { update().grabKeyboardFocus(); }), "update");
    panel().buttonClicked (&update()); // as Space did above
    EXPECT_EQ (controller.log(), Log { "UpdateRequest" });

    // The controller's answer disables the button: the focus stays with the window, on no control, so
    // that another Space cannot open the help window by surprise. (A retry enables the button directly,
    // to keep the update requested.)
    EXPECT_EQ (settle (
                   [&]
                   {
                       update().setEnabled (true);
                       update().grabKeyboardFocus();
                       panel().handle (message::UpdateButtonDisable());
                   }),
               "window");
    panel().handle (message::TextMessage (""));
    panel().handle (message::ProgressUpdate (0.5));
    EXPECT_EQ (settle ([&] { activate(); }), "window") << "the user came back from another window";
    EXPECT_EQ (afterKey (window.get(), space), "window");
    EXPECT_EQ (afterKey (window.get(), returnKey), "window");

    // The user may still go to Help, and there the focus stays.
    EXPECT_EQ (afterKey (window.get(), tab), "Help");
    EXPECT_EQ (settle (
                   [&]
                   {
                       help().grabKeyboardFocus();
                       panel().handle (message::ProgressUpdate (0.9));
                   }),
               "Help");

    // The verdict: update is enabled again and has the focus, ready for another run.
    EXPECT_EQ (settle (
                   [&]
                   {
                       help().grabKeyboardFocus();
                       panel().handle (message::TextMessage ("Firmware upgrade successfull"));
                       panel().handle (message::UpdateButtonEnable());
                   }),
               "update");
    EXPECT_EQ (controller.log(), Log { "UpdateRequest" });
}

TEST_F (Keyboard, ReactivationNeverPutsTheFocusOnADisabledControl)
{
    // The window loses activation while update has the focus, and the button is disabled in that gap:
    // JUCE remembers the button and, on reactivation, gives the focus back to what it remembered.
    struct Row
    {
        const char* when;
        bool pressed;
        const char* focus;
    };
    const Row rows[] = {
        { "after a press of update", true, "window" },
        { "before any update (no pedal any more)", false, "Help" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.when);
        ASSERT_EQ (settle (
                       [&]
                       {
                           panel().handle (message::UpdateButtonEnable());
                           update().grabKeyboardFocus();
                       }),
                   "update");
        if (row.pressed)
            panel().buttonClicked (&update());

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleFocusLoss();
        ASSERT_EQ (focus(), "nothing") << "the window was deactivated";
        panel().handle (message::UpdateButtonDisable());
        peer->handleFocusGain();

        EXPECT_EQ (focus(), row.focus);
        EXPECT_FALSE (update().isEnabled());
    }
}

TEST_F (Keyboard, TheHelpTextScrollsWithTheKeysAndEscapeClosesTheWindow)
{
    juce::String longText;
    for (int line = 1; line <= 200; ++line)
        longText << "Step " << line << ": a line of the help text.\n";
    window->handle (
        *juce::ReferenceCountedObjectPtr<message::BaseMessage> (new message::HelpResponse (longText)));
    auto* helpWindow = window->getHelpWindow();
    ASSERT_NE (helpWindow, nullptr);

    // Activated, the window hands the focus to its text at once.
    auto& text = helpWindow->getHelpContent().getTextEditor();
    settle ([&] { helpWindow->grabKeyboardFocus(); });
    EXPECT_TRUE (text.hasKeyboardFocus (false));

    auto* viewport = testing_support::findChild<juce::Viewport> (text);
    ASSERT_NE (viewport, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return viewport->getVerticalScrollBar().isVisible(); }));
    const auto bottom = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    ASSERT_GT (bottom, viewport->getViewHeight());

    // The scroll bar moves the text a turn of the message loop later; meanwhile another test's window may
    // have taken the focus, so each key goes to a freshly focused window, as a user's would.
    const auto scroll = [&] (int keyCode)
    {
        settle ([&] { helpWindow->grabKeyboardFocus(); });
        EXPECT_TRUE (press (*helpWindow, juce::KeyPress (keyCode)));
        const auto target = juce::roundToInt (viewport->getVerticalScrollBar().getCurrentRangeStart());
        pumpUntil ([&] { return viewport->getViewPositionY() == target; }, 2000);
        return viewport->getViewPositionY();
    };

    const auto oneLine = scroll (juce::KeyPress::downKey);
    EXPECT_GT (oneLine, 0);
    EXPECT_LT (oneLine, viewport->getViewHeight() / 4);
    EXPECT_GT (scroll (juce::KeyPress::pageDownKey), oneLine + viewport->getViewHeight() / 2);
    EXPECT_EQ (scroll (juce::KeyPress::endKey), bottom);
    EXPECT_LT (scroll (juce::KeyPress::pageUpKey), bottom);
    EXPECT_LT (scroll (juce::KeyPress::upKey), bottom);
    EXPECT_EQ (scroll (juce::KeyPress::homeKey), 0);

    // Typing changes nothing; Escape closes the window as its close button does: hidden, kept, nothing
    // said to the controller.
    settle ([&] { helpWindow->grabKeyboardFocus(); });
    press (*helpWindow, juce::KeyPress ('x', juce::ModifierKeys(), 'x'));
    EXPECT_EQ (text.getText(), longText);
    EXPECT_TRUE (press (*helpWindow, escape));
    EXPECT_FALSE (helpWindow->isVisible());
    EXPECT_EQ (window->getHelpWindow(), helpWindow);
    pumpMessages (50);
    EXPECT_TRUE (controller.received.empty());
}

//==============================================================================
/** WCAG's relative luminance and contrast ratio. */
double luminance (juce::Colour colour)
{
    const auto channel = [] (juce::uint8 value)
    {
        const auto c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (colour.getRed()) + 0.7152 * channel (colour.getGreen()) +
           0.0722 * channel (colour.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

TEST_F (Keyboard, TheFocusedButtonWearsARingThatStandsOutThreeToOne)
{
    for (auto* button : { &update(), &help() })
    {
        SCOPED_TRACE (button->getButtonText());
        const auto middle = button->getHeight() / 2;
        // Fully inside the ring's stroke on the left and top edges.
        const auto ringX = static_cast<int> (std::ceil (view::UpdaterLookAndFeel::focusRingInset -
                                                        view::UpdaterLookAndFeel::focusRingThickness / 2));
        const auto fillX = ringX + 6;

        window->giveAwayKeyboardFocus();
        auto without = button->createComponentSnapshot (button->getLocalBounds());
        settle ([&] { button->grabKeyboardFocus(); });
        ASSERT_TRUE (button->hasKeyboardFocus (false));
        auto with = button->createComponentSnapshot (button->getLocalBounds());

        EXPECT_EQ (with.getPixelAt (ringX, middle), view::focusRing);
        EXPECT_EQ (with.getPixelAt (button->getWidth() / 2, ringX), view::focusRing);
        EXPECT_NE (without.getPixelAt (ringX, middle), view::focusRing);

        // Against the button's own fill beside it and the window's background round the button.
        EXPECT_GE (contrast (view::focusRing, with.getPixelAt (fillX, middle)), 3.0);
        EXPECT_GE (contrast (view::focusRing, view::windowBackground), 3.0);
    }
}

} // namespace
