// Closing the window while a manual update runs: the real controller and main window on the message loop,
// with the model and the downloader as spies. The question comes first; declined, the update goes on as if
// nothing happened; confirmed, the program quits with -1 and says why.
// Test labels for this file: needs-focus

#include "controller/Controller.h"
#include "downloader/DownloaderInterface.h"
#include "downloader/FailureCause.h"
#include "message/Messages.h"
#include "model/ModelInterface.h"
#include "support/GuiTestSupport.h"
#include "support/ListenerSpy.h"
#include "support/MessageLoop.h"
#include "view/MainUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using testing_support::countDesktopWindows;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using Log = std::vector<std::string>;

// Searches direct children only and needs the exact caption; the cast passes over children that
// are not text buttons. It returns null when nothing matches, so a caller that uses the result at
// once depends on the caption's wording.
juce::TextButton* buttonCalled (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** The question as the window system and JUCE's key dispatch see it: AlertWindow hides these calls. */
juce::Component& asComponent (juce::AlertWindow& question)
{
    // Access is checked against the static type, so through a Component reference keyPressed and
    // userTriedToCloseWindow can be called, while virtual dispatch still runs the alert window's
    // own versions.
    return question;
}

/** A key as the keyboard delivers it: to the question's focused component, its key listeners first. */
void typeInto (juce::AlertWindow& question, int keyCode)
{
    // The argument true also accepts focus on a child, which is where it sits when an answer
    // button has it. Focus is granted some time after the window appears, hence the wait. A failed
    // assertion leaves only this function; the calling test goes on and then fails because the
    // question stays up.
    ASSERT_TRUE (pumpUntil ([&] { return question.isShowing() && question.hasKeyboardFocus (true); }, 2000))
        << "the question does not have the keyboard focus";
    // The peer exists only while the question is a desktop window, and the next line dereferences
    // it.
    ASSERT_NE (question.getPeer(), nullptr);
    question.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}

// Joins a real controller to a real window and records what leaves them: messages to the model and
// the downloader in the spies' logs, quit requests and failure causes in the two vectors. Tests
// act on the window or post to the controller, then pump the loop until the effect shows.
struct StopQuestion : ::testing::Test
{
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        // Window and controller hold each other's address, so the window is built on the
        // controller first and handed back to it as the view on the next line.
        window = std::make_unique<view::MainUI> (&controller);
        controller.setView (window.get());
        controller.setModel (&model);
        controller.setDownloader (&downloader);
        // The exit code is read at the moment of the request, as the application would read it.
        // Being a list, it also shows a second quit request, which a single value would hide.
        controller.setQuitRequest ([this] { exitCodesAtQuit.push_back (controller.getExitCode()); });
        controller.setFailureReport ([this] (const juce::String& cause) { reported.push_back (cause); });
        // Comes last, once the view, the model, the downloader and both callbacks are in place.
        controller.start (1);
    }

    void TearDown() override
    {
        // The window goes before the controller it posts to.
        window.reset();
        // Delivers what is still queued while the controller, the spies and the vectors exist; the
        // members are destroyed only after TearDown returns.
        pumpMessages (20);
    }

    view::Updater& panel() { return window->getUpdaterPanel(); }

    /** The pedal found, "update" pressed, the image on its way to the downloader. */
    void startAnUpdate()
    {
        // The button must be enabled before the click, because a disabled button drops it. The log
        // is then awaited by size and compared by content: the found pedal and the request are the
        // two entries. The assertions end only this helper, not the test that called it.
        controller.post (new message::DeviceFound ("Orlix Pedal"));
        ASSERT_TRUE (pumpUntil ([this] { return panel().getUpdateButton().isEnabled(); }));
        panel().getUpdateButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([this] { return downloader.log().size() == 2; }));
        ASSERT_EQ (downloader.log(), (Log { "DeviceFound(\"Orlix Pedal\")", "UpdateRequest" }));
        ASSERT_TRUE (controller.isUpdateRunning());
    }

    /** Closes the window as the user would and waits for the question. */
    juce::AlertWindow* closeAndGetQuestion (const std::function<void()>& close)
    {
        // The way of closing is passed in because the tests use both the title bar's button and
        // the window system's close request. The question arrives through the message loop, so it
        // is pumped for. A timeout is returned as null, since the ASSERT macros work only in
        // functions returning void.
        close();
        if (! pumpUntil ([this] { return window->getStopQuestion() != nullptr; }))
            return nullptr;
        return window->getStopQuestion();
    }

    // Members are destroyed in reverse order, so the spies, declared before the controller,
    // outlive the pointers it holds to them.
    testing_support::ListenerSpy<model::ModelInterface> model;
    testing_support::ListenerSpy<downloader::DownloaderInterface> downloader;
    controller::Controller controller;
    std::unique_ptr<view::MainUI> window;
    std::vector<int> exitCodesAtQuit;
    std::vector<juce::String> reported;
};
} // namespace

TEST_F (StopQuestion, IsAskedFirstAndIsAnAccessibleDialogThatStartsOnTheSafeAnswer)
{
    startAnUpdate();

    auto* question = closeAndGetQuestion ([this] { window->closeButtonPressed(); });
    ASSERT_NE (question, nullptr);
    // The question can exist before it is on the screen, so being shown is a separate wait.
    ASSERT_TRUE (pumpUntil ([&] { return question->isShowing(); }));
    EXPECT_TRUE (exitCodesAtQuit.empty()) << "asked, not closed";
    EXPECT_TRUE (question->isCurrentlyModal());

    EXPECT_EQ (question->getTitle(), "Stop the update?");
    // Only the warning sentence is required, which leaves the rest of the description free to
    // change.
    EXPECT_TRUE (question->getDescription().contains ("The pedal may be left without working firmware."))
        << question->getDescription();
    auto* handler = question->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::dialogWindow);

    ASSERT_EQ (question->getNumButtons(), 2);
    auto* keep = buttonCalled (*question, "Keep updating");
    auto* stop = buttonCalled (*question, "Stop");
    ASSERT_NE (keep, nullptr);
    ASSERT_NE (stop, nullptr);
    for (auto* button : { keep, stop })
    {
        SCOPED_TRACE (button->getButtonText());
        EXPECT_TRUE (button->getWantsKeyboardFocus());
        EXPECT_TRUE (button->getDescription().isNotEmpty());
        ASSERT_NE (button->getAccessibilityHandler(), nullptr);
        EXPECT_EQ (button->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);
        EXPECT_EQ (button->getAccessibilityHandler()->getTitle(), button->getButtonText());
    }
    // The safe answer leads: first in the keyboard's order, and the one that has the focus.
    EXPECT_LT (keep->getX(), stop->getX());
    // The argument false asks for the button itself to have the focus, not merely something inside
    // it.
    EXPECT_TRUE (pumpUntil ([&] { return keep->hasKeyboardFocus (false); }, 2000))
        << "the focus is on "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                ? juce::Component::getCurrentlyFocusedComponent()->getTitle()
                : juce::String ("nothing"));

    // Out of the way for the tests that follow.
    asComponent (*question).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Waits until it is really gone: an alert window left on the desktop would be counted by the
    // tests that expect none or exactly one.
    EXPECT_TRUE (pumpUntil ([this] { return window->getStopQuestion() == nullptr; }));
}

// All five ways run against the same update, one after the other, so each round also proves that
// an earlier refusal does not stop the question from being asked again.
TEST_F (StopQuestion, EveryWayOfDecliningLeavesTheUpdateRunning)
{
    struct Way
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> decline;
    };
    // Return and Space go through the keyboard focus rather than to a named button, so they
    // decline only if the focus starts on "Keep updating". Escape and the window manager's close
    // are given to the question itself.
    const Way ways[] = {
        { "Escape", [] (juce::AlertWindow& q)
          { asComponent (q).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "Return on the focused answer",
          [] (juce::AlertWindow& q) { typeInto (q, juce::KeyPress::returnKey); } },
        { "Space on the focused answer",
          [] (juce::AlertWindow& q) { typeInto (q, juce::KeyPress::spaceKey); } },
        { "a click on Keep updating",
          [] (juce::AlertWindow& q) { buttonCalled (q, "Keep updating")->triggerClick(); } },
        { "the question's own window closed (the window manager)",
          [] (juce::AlertWindow& q) { asComponent (q).userTriedToCloseWindow(); } },
    };

    startAnUpdate();
    // The logs are not empty by now, so the rounds compare against these copies: an added entry,
    // such as a second UpdateRequest, makes them differ.
    const auto downloaderLog = downloader.log();
    const auto modelLog = model.log();

    for (auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        auto* question = closeAndGetQuestion ([this] { window->userTriedToCloseWindow(); });
        ASSERT_NE (question, nullptr);
        way.decline (*question);
        ASSERT_TRUE (pumpUntil ([this] { return window->getStopQuestion() == nullptr; }));
        // Nothing announces that no message is coming, so a late quit, report or request gets 50
        // ms to show up before the checks.
        pumpMessages (50);

        EXPECT_EQ (countDesktopWindows<juce::AlertWindow>(), 0);
        EXPECT_TRUE (exitCodesAtQuit.empty());
        EXPECT_TRUE (reported.empty());
        EXPECT_EQ (controller.getExitCode(), 0);
        EXPECT_TRUE (controller.isUpdateRunning());
        EXPECT_EQ (downloader.log(), downloaderLog) << "the downloader hears nothing of it";
        EXPECT_EQ (model.log(), modelLog);
        EXPECT_TRUE (window->isShowing());
    }

    // The update goes on to its verdict, which the window shows as ever; closing then asks nothing.
    controller.post (new message::ProgressUpdate (1.0));
    // Status 0 is the success verdict. It also ends the running update, which is why the close
    // below quits with 0 and brings up no question.
    controller.post (new message::UpdateStatus (0));
    ASSERT_TRUE (pumpUntil (
        [this] { return panel().getStatusLabel().getText() == "Status: Firmware upgrade successfull"; }));
    EXPECT_EQ (panel().getProgressValue(), 1.0);
    window->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([this] { return ! exitCodesAtQuit.empty(); }));
    EXPECT_EQ (exitCodesAtQuit, std::vector<int> { 0 });
    EXPECT_EQ (window->getStopQuestion(), nullptr);
}

TEST_F (StopQuestion, StoppingQuitsWithMinusOneAndTheInterruptedCause)
{
    startAnUpdate();

    auto* question = closeAndGetQuestion ([this] { window->closeButtonPressed(); });
    ASSERT_NE (question, nullptr);
    // A second close while the question is up (Alt+F4 again) brings back the same question.
    window->userTriedToCloseWindow();
    pumpMessages (50);
    // The pointer shows that the window still reports the first question; the count below catches
    // a second one that it does not report.
    EXPECT_EQ (window->getStopQuestion(), question);
    EXPECT_EQ (countDesktopWindows<juce::AlertWindow>(), 1);

    buttonCalled (*question, "Stop")->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! exitCodesAtQuit.empty(); }));
    // Leaves time for a repeated quit request or report, so the one-element comparisons below also
    // prove that each came once.
    pumpMessages (50);

    EXPECT_EQ (exitCodesAtQuit, std::vector<int> { -1 });
    EXPECT_EQ (reported, std::vector<juce::String> { juce::String (downloader::cause::interrupted()) });
    EXPECT_EQ (window->getStopQuestion(), nullptr);
    EXPECT_EQ (controller.getView(), nullptr) << "the controller let go of everything";
}

TEST_F (StopQuestion, StoppingAfterTheVerdictCameMeanwhileIsAnOrdinaryClose)
{
    startAnUpdate();
    auto* question = closeAndGetQuestion ([this] { window->closeButtonPressed(); });
    ASSERT_NE (question, nullptr);

    // The update ends while the user reads the question.
    controller.post (new message::UpdateStatus (0));
    // The controller must have taken in the verdict before Stop is pressed, or the answer could
    // still meet a running update.
    ASSERT_TRUE (pumpUntil ([this] { return ! controller.isUpdateRunning(); }));

    buttonCalled (*question, "Stop")->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! exitCodesAtQuit.empty(); }));
    // The answer is judged by the state when it is given, not when the question was asked: with
    // the update over, Stop gives exit code 0 and no cause, where during an update it gives -1.
    EXPECT_EQ (exitCodesAtQuit, std::vector<int> { 0 });
    EXPECT_TRUE (reported.empty());
}

TEST_F (StopQuestion, WithoutAnUpdateTheWindowClosesAtOnce)
{
    // A pedal is present but no update was requested, so finding a pedal alone must not bring up
    // the question. The enabled button shows that the controller has handled the message.
    controller.post (new message::DeviceFound ("Orlix Pedal"));
    ASSERT_TRUE (pumpUntil ([this] { return panel().getUpdateButton().isEnabled(); }));

    window->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([this] { return ! exitCodesAtQuit.empty(); }));
    EXPECT_EQ (exitCodesAtQuit, std::vector<int> { 0 });
    EXPECT_EQ (window->getStopQuestion(), nullptr);
    EXPECT_EQ (countDesktopWindows<juce::AlertWindow>(), 0);
}

TEST (StopQuestionLifetime, AWindowDeletedWithItsQuestionUpLeavesNothingBehind)
{
    // A signal ends the program while the question is up.
    SKIP_WITHOUT_DISPLAY();
    testing_support::ListenerSpy<controller::ControllerIF> controller (testing_support::RecordMode::onPost);
    auto window = std::make_unique<view::MainUI> (&controller);
    // Posted straight to the window, because the controller is a spy here and would not send the
    // request itself.
    window->post (new message::StopConfirmationRequest());
    ASSERT_TRUE (pumpUntil ([&] { return window->getStopQuestion() != nullptr; }));

    window.reset();
    // The question's end may leave work in the queue; running the loop lets a leftover callback or
    // answer surface before the checks.
    pumpMessages (50);

    EXPECT_EQ (countDesktopWindows<juce::AlertWindow>(), 0);
    // A modal component left registered would go on blocking input to other windows in the
    // process.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (controller.received.empty()) << "no answer is sent for a question nobody answered";
}
