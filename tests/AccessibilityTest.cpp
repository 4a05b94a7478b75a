// What a screen reader finds in the two windows, through JUCE's accessibility handlers (they exist on every
// system, even where no backend speaks them), and what the view tells it when something changes.

#include "message/Messages.h"
#include "support/GuiControllerSpy.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "view/AccessibilityEvents.h"
#include "view/MainUI.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using testing_support::GuiControllerSpy;
using testing_support::pumpMessages;
using Log = std::vector<std::string>;
using juce::AccessibilityActionType;
using juce::AccessibilityRole;
using Priority = juce::AccessibilityHandler::AnnouncementPriority;

/** Every event and announcement the view hands to JUCE, as "<who> valueChanged" and "announce(high) <text>".
 */
class AccessibilityRecorder : public view::AccessibilityObserver
{
public:
    // The naming function turns component references into fixed words, so that a test can compare
    // whole logs as text.
    explicit AccessibilityRecorder (std::function<std::string (juce::Component&)> nameOfComponent)
        : nameOf (std::move (nameOfComponent))
    {
    }

    void eventSent (juce::Component& component, juce::AccessibilityEvent event) override
    {
        // Other kinds of event are logged too, so an unexpected one makes a comparison fail
        // instead of passing unnoticed.
        const auto* kind = event == juce::AccessibilityEvent::valueChanged ? "valueChanged" : "other event";
        entries.push_back (nameOf (component) + " " + kind);
    }

    void announcementPosted (const juce::String& text, Priority priority) override
    {
        const auto* level = priority == Priority::high ? "high" : "not high";
        entries.push_back (std::string ("announce(") + level + ") " + text.toStdString());
    }

    // Empties the log as it returns it, so each call yields just what was recorded since the
    // previous one.
    std::vector<std::string> take() { return std::exchange (entries, {}); }

private:
    std::function<std::string (juce::Component&)> nameOf;
    std::vector<std::string> entries;
};

// The member order matters on teardown: the recorder goes first, then the window, and last the
// controller whose address the window was given.
struct AccessibilityFixture : public ::testing::Test
{
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<view::MainUI> (&controller);
        // Created after the window, so nothing raised while the window was being built is in the
        // log. Components are recognised by address, and "other" exposes an event from one that no
        // test expects.
        recorder = std::make_unique<AccessibilityRecorder> (
            [this] (juce::Component& c) -> std::string
            {
                if (&c == &panel().getDeviceLabel())
                    return "device line";
                if (&c == &panel().getStatusLabel())
                    return "status line";
                if (&c == &panel().getProgressBar())
                    return "progress bar";
                return "other";
            });
    }

    view::Updater& panel() { return window->getUpdaterPanel(); }

    GuiControllerSpy controller;
    std::unique_ptr<view::MainUI> window;
    std::unique_ptr<AccessibilityRecorder> recorder;
};

using Accessibility = AccessibilityFixture;

juce::AccessibilityHandler& handlerOf (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    // An exception, because ASSERT macros cannot be used in a function that returns a value.
    // GoogleTest reports it as a failure of the running test, where a null handler would be
    // dereferenced.
    if (handler == nullptr)
        throw std::runtime_error ("no accessibility handler");
    return *handler;
}

juce::String valueOf (juce::AccessibilityHandler& handler)
{
    auto* value = handler.getValueInterface();
    // "(none)" means the handler has no value interface at all, as the table below expects of
    // buttons. An empty string means there is one with nothing in it, as for the status line.
    return value != nullptr ? value->getCurrentValueAsString() : juce::String ("(none)");
}

//==============================================================================
TEST_F (Accessibility, EachControlHasItsRoleNameValueAndActions)
{
    window->handle (
        *juce::ReferenceCountedObjectPtr<message::BaseMessage> (new message::HelpResponse ("help")));
    auto* help = window->getHelpWindow();
    // Fatal, since the rows below dereference this pointer.
    ASSERT_NE (help, nullptr);

    // These two messages supply the "Device: Orlix Pedal" and "0.5" expected below. No text
    // message is sent, which is why the status line's row expects an empty value.
    panel().handle (message::DeviceFound ("Orlix Pedal"));
    panel().handle (message::ProgressUpdate (0.5));

    struct Row
    {
        const char* what;
        juce::Component& component;
        AccessibilityRole role;
        const char* title;
        const char* help;
        const char* value;
        bool pressable;
    };
    const Row rows[] = {
        { "main window", *window, AccessibilityRole::window, "Firmware Updater", "", "(none)", false },
        { "help window", *help, AccessibilityRole::window, "Firmware Update Help", "", "(none)", false },
        { "update button", panel().getUpdateButton(), AccessibilityRole::button, "update",
          "click here to update the product", "(none)", true },
        { "help button", panel().getHelpButton(), AccessibilityRole::button, "Help", "click here to get help",
          "(none)", true },
        { "progress bar", panel().getProgressBar(), AccessibilityRole::progressBar, "Update progress", "",
          "0.5", false },
        { "device line", panel().getDeviceLabel(), AccessibilityRole::label, "Device: Orlix Pedal", "",
          "Device: Orlix Pedal", false },
        { "status line", panel().getStatusLabel(), AccessibilityRole::label, "", "", "", false },
        { "help text", help->getHelpContent().getTextEditor(), AccessibilityRole::staticText, "", "",
          "(none)", false },
    };

    for (auto& row : rows)
    {
        // Names the row in failure output. The checks in the loop are non-fatal, so one wrong
        // property does not hide the rest.
        SCOPED_TRACE (row.what);
        auto& handler = handlerOf (row.component);
        EXPECT_EQ (handler.getRole(), row.role);
        EXPECT_EQ (handler.getTitle(), row.title);
        EXPECT_EQ (handler.getHelp(), row.help);
        EXPECT_EQ (valueOf (handler), row.value);
        // Compared in both directions: a row marked false fails if its component does offer a
        // press.
        EXPECT_EQ (handler.getActions().contains (AccessibilityActionType::press), row.pressable);
    }

    // The help text can be read but not changed.
    auto* text = handlerOf (help->getHelpContent().getTextEditor()).getTextInterface();
    ASSERT_NE (text, nullptr);
    EXPECT_TRUE (text->isReadOnly());
    // The range runs from 0 to the character count and so covers the whole text, which must be
    // what the HelpResponse above carried.
    EXPECT_EQ (text->getText ({ 0, text->getTotalNumCharacters() }), "help");
}

TEST_F (Accessibility, PressingAButtonThroughItsHandlerPostsWhatAClickPosts)
{
    // Returns what invoke() reports, which is false when the handler has no press action.
    auto press = [] (juce::Button& button)
    { return handlerOf (button).getActions().invoke (AccessibilityActionType::press); };

    ASSERT_TRUE (press (panel().getUpdateButton()));
    ASSERT_TRUE (press (panel().getHelpButton()));
    // Requests arrive through the message loop, so the loop has to run until both are in; only
    // then can their order be compared.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return controller.received.size() == 2; }));
    EXPECT_EQ (controller.log(), (Log { "UpdateRequest", "HelpRequest" }));

    // Disabled, the button offers the action still, but it does nothing, as a click on it does nothing.
    panel().handle (message::UpdateButtonDisable());
    press (panel().getUpdateButton());
    // There is no arrival to wait for when nothing should come, so the loop runs for a fixed time
    // in which a stray request could still show up. The count of 2 below is from the two presses
    // above.
    pumpMessages (100);
    EXPECT_EQ (controller.received.size(), 2u);
}

TEST_F (Accessibility, ChangesRaiseTheirEventsAndTheVerdictIsAnnounced)
{
    struct Step
    {
        const char* what;
        // The array shares ownership of the messages, so each lives until its step has run.
        juce::ReferenceCountedObjectPtr<message::BaseMessage> message;
        Log expected;
    };
    // The steps act on one panel and build on each other: the second is silent only because the
    // first already set the same text. The empty text must raise an event but no announcement,
    // unlike the two verdicts after it.
    const Step steps[] = {
        { "device not found", new message::DeviceNotFound(), { "device line valueChanged" } },
        { "the same again: no change", new message::DeviceNotFound(), {} },
        { "device found", new message::DeviceFound ("Orlix Pedal"), { "device line valueChanged" } },
        { "an update starts", new message::TextMessage (""), { "status line valueChanged" } },
        { "the verdict",
          new message::TextMessage ("Firmware upgrade successfull"),
          { "status line valueChanged", "announce(high) Firmware upgrade successfull" } },
        { "a failure after it",
          new message::TextMessage ("Firmware upgrade failed. Please try again"),
          { "status line valueChanged", "announce(high) Firmware upgrade failed. Please try again" } },
        { "no other message speaks", new message::UpdateButtonDisable(), {} },
        { "nor does the description", new message::ProductInfoResponse ("a sentence"), {} },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        panel().handle (*step.message);
        // Taken after every step, so an event is charged to the message that caused it, and an
        // empty list demands silence.
        EXPECT_EQ (recorder->take(), step.expected);
    }
}

TEST_F (Accessibility, TheProgressBarSpeaksAtEachTenthAndWhenFull)
{
    // A transfer's progress comes in hundreds of small steps; a screen reader hears one event per tenth.
    int events = 0;
    std::vector<double> spokenAt;
    // Each step adds about 0.0027. The first tenth is passed at step 37 (37/367 = 0.1008, while
    // 36/367 = 0.0981), the second at step 74 (0.2016), and step 367 gives exactly 1.
    for (int step = 1; step <= 367; ++step)
    {
        const auto value = static_cast<double> (step) / 367.0;
        panel().handle (message::ProgressUpdate (value));
        for (auto& entry : recorder->take())
        {
            EXPECT_EQ (entry, "progress bar valueChanged");
            ++events;
            spokenAt.push_back (value);
        }
    }
    // One event for each tenth from 0.1 to 1.0. The start at 0 is not reported, as the loop begins
    // above it.
    EXPECT_EQ (events, 10);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE (spokenAt.empty());
    EXPECT_EQ (spokenAt.back(), 1.0);
    // An event can come at most one step after its tenth, hence the tolerance of 1/367. For i = 0
    // the target is 0.1 and the value 0.1008, which is 0.0008 off and within 0.0027.
    for (size_t i = 0; i < spokenAt.size(); ++i)
        EXPECT_NEAR (spokenAt[i], 0.1 * static_cast<double> (i + 1), 1.0 / 367.0) << i;

    // Past full (the restart search can end at 1.0000000000000002) is still full: nothing new to say.
    panel().handle (message::ProgressUpdate (1.0000000000000002));
    EXPECT_TRUE (recorder->take().empty());

    // A new update sets the bar back to 0 %, which is news; an unknown value is spoken as empty.
    panel().getUpdateButton().triggerClick();
    // triggerClick() only posts the click, so the loop must run before its effect on the bar can
    // be seen.
    pumpMessages (50);
    EXPECT_EQ (recorder->take(), Log { "progress bar valueChanged" });
    panel().handle (message::ProgressUpdate (-1.0));
    panel().handle (message::ProgressUpdate (std::numeric_limits<double>::quiet_NaN()));
    // One check covers both messages: after the reset, neither the negative value nor NaN may
    // raise an event.
    EXPECT_TRUE (recorder->take().empty());
}

} // namespace
