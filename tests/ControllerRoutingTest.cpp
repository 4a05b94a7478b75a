// The controller's routing table, called through handle directly. The listeners record what is posted to
// them at post time, and the controller's posts to itself are recorded instead of queued, so every row shows
// exactly what one delivery causes.

#include "controller/Controller.h"
#include "downloader/DownloaderInterface.h"
#include "downloader/FailureCause.h"
#include "message/Messages.h"
#include "model/ModelInterface.h"
#include "support/ListenerSpy.h"
#include "support/RecordingListener.h"
#include "view/ViewInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace message;
using testing_support::RecordingListener;
using testing_support::RecordMode;
using Lines = std::vector<std::string>;
using Ptr = juce::ReferenceCountedObjectPtr<BaseMessage>;

namespace
{
using RecordingView = testing_support::ListenerSpy<view::ViewInterface>;
using RecordingModel = testing_support::ListenerSpy<model::ModelInterface>;
using RecordingDownloader = testing_support::ListenerSpy<downloader::DownloaderInterface>;

/** Records the controller's posts to itself instead of queueing them. */
struct SelfRecordingController : controller::Controller
{
    // Whatever the controller posts to itself ends here and is not handled. A CloseRequest it
    // posts at the end of an automatic run therefore leaves the listener references set and the
    // quit callback uncalled until a test delivers a CloseRequest of its own.
    void post (BaseMessage* m) override { self.post (m); }
    RecordingListener self { RecordingListener::Mode::onPost };
};

// Carries a type tag of the test's choosing, so that handle can be given values that the table's
// ordinary message classes do not supply, -1 among them. The table expects such a message to cause
// no post and no change of exit code.
class ForeignTagMessage final : public BaseMessage
{
public:
    // The cast turns a plain number into the enum without checking that an enumerator of that
    // value exists.
    explicit ForeignTagMessage (int tag)
        : BaseMessage (static_cast<MessageType> (tag))
    {
    }
};

// A started controller with a recording view, model and downloader, and a counter in place of a
// real quit. The controller keeps the addresses of the three listeners and the quit callback
// captures this, so the object must stay where it was built and must not be copied or moved.
struct Wired
{
    explicit Wired (int manualMode)
    {
        // The listeners have to be in place before start, because start already posts to the view
        // and the model.
        controller.setView (&view);
        controller.setModel (&model);
        controller.setDownloader (&downloader);
        // Counts the quit requests instead of ending anything, so a test can tell a close that
        // went through (1) from one that was only asked about (0) and from a repeated one (2).
        controller.setQuitRequest ([this] { ++quitRequests; });
        controller.start (manualMode);
        // Drops what start caused: one post to the view, two to the model and one to the
        // controller itself. What the logs hold afterwards comes from the messages a test
        // delivers.
        clear();
    }

    // Empties the four logs and nothing else. The quit counter, the exit code and the controller's
    // knowledge of a running update survive, so a test can clear in the middle of a sequence.
    void clear()
    {
        view.clear();
        model.clear();
        downloader.clear();
        controller.self.clear();
    }

    // Hands the messages over one after the other, each handled completely before the next. The
    // controller's recorded posts to itself are not fed back in between; a row that needs the
    // follow-up, such as a CloseRequest after a verdict, lists it explicitly. The vector holds
    // counted references, which keeps each message alive during its delivery.
    void deliver (const std::vector<Ptr>& messages)
    {
        for (auto& m : messages)
            controller.handle (*m);
    }

    RecordingView view { RecordMode::onPost };
    RecordingModel model { RecordMode::onPost };
    RecordingDownloader downloader { RecordMode::onPost };
    // Declared after the listeners, so it is destroyed before them and its pointers to them stay
    // valid for its whole life.
    SelfRecordingController controller;
    int quitRequests = 0;
};

// A small package for the rows that route one. The logs show its size alone, as "9 bytes", so the
// content plays no part in comparing them.
juce::Array<juce::uint8> startPackage()
{
    const juce::uint8 b[] = { 0xf0, 0x00, 0x6a, 0x3d, 0x00, 0x1b, 0x51, 0x01, 0xf7 };
    // The count must match the number of bytes in the array above; the constructor cannot check
    // it.
    return juce::Array<juce::uint8> (b, 9);
}

// Passed on to Controller::start, which takes the mode as an int.
constexpr int manual = 1;
constexpr int automatic = 0;
} // namespace

// Wires the controller by hand instead of using Wired, whose constructor clears the very posts
// that are checked here.
TEST (ControllerRouting, StartDisablesTheButtonAndAsksForTheStartUpFacts)
{
    RecordingView view { RecordMode::onPost };
    RecordingModel model { RecordMode::onPost };
    RecordingDownloader downloader { RecordMode::onPost };
    SelfRecordingController controller;
    controller.setView (&view);
    controller.setModel (&model);
    controller.setDownloader (&downloader);

    controller.start (manual);

    EXPECT_EQ (view.log(), Lines ({ "UpdateButtonDisable" }));
    EXPECT_EQ (model.log(), Lines ({ "ProductInfoRequest", "SVNNumberRequest" }));
    // The request for the model id goes to the controller itself, not straight to the model. It is
    // recorded and not handled, which is why the model's log above lacks it; the table has a row
    // for the step from there to the model.
    EXPECT_EQ (controller.self.log(), Lines ({ "ModelIdRequest" }));
    EXPECT_TRUE (downloader.log().empty());
}

// Runs each row on a fresh controller and compares four complete logs, so a missing, additional or
// reordered post to one listener fails. The order of posts between different listeners is not
// checked.
TEST (ControllerRouting, EveryRowOfTheTable)
{
    const auto package = startPackage();

    // One row: the mode, the messages to deliver in order, and the state expected after the last
    // of them. The texts must match the logs' own notation, in which 0x1b reads 27 and 0.9999
    // reads 0.99990000000000001.
    struct Case
    {
        const char* what;
        int manualMode;
        std::vector<Ptr> in;
        // The expected log of each recipient, in posting order. An empty list means that it must
        // get nothing.
        Lines view, model, downloader, self;
        // The code after the whole sequence, not after each message: a status of 1 followed by 0
        // passes through -1 and ends at 0.
        int exitCode;
    };

    // clang-format off
    const Case cases[] = {
        { "help request goes to the model", manual, { new HelpRequest() },
          {}, { "HelpRequest" }, {}, {}, 0 },
        { "help text goes to the view", manual, { new HelpResponse ("steps") },
          { "HelpResponse(\"steps\")" }, {}, {}, {}, 0 },
        { "product sentence goes to the view", manual, { new ProductInfoResponse ("p") },
          { "ProductInfoResponse(\"p\")" }, {}, {}, {}, 0 },
        { "status text goes to the view", manual, { new TextMessage ("t") },
          { "TextMessage(\"t\")" }, {}, {}, {}, 0 },
        { "package request goes to the model", manual, { new NextPackageRequest() },
          {}, { "NextPackageRequest" }, {}, {}, 0 },
        { "model id request goes to the model", manual, { new ModelIdRequest() },
          {}, { "ModelIdRequest" }, {}, {}, 0 },
        { "model id goes to the downloader", manual, { new ModelIdResponse (0x1b) },
          {}, {}, { "ModelIdResponse(27)" }, {}, 0 },
        { "a package goes to the downloader and keeps the button disabled", manual,
          { new NextPackageResponse (0, 367, package) },
          { "UpdateButtonDisable" }, {}, { "NextPackageResponse(0, 367, 9 bytes)" }, {}, 0 },
        { "update request fans out and clears the status", manual, { new UpdateRequest() },
          { "TextMessage(\"\")" }, { "UpdateRequest" }, { "UpdateRequest" }, {}, 0 },
        { "messages the controller does not route", manual,
          { new ProductInfoRequest(), new UpdateButtonEnable(), new UpdateButtonDisable(), new SVNNumberRequest(),
            new StopConfirmationRequest(), new ForeignTagMessage (8), new ForeignTagMessage (9),
            new ForeignTagMessage (18), new ForeignTagMessage (23), new ForeignTagMessage (-1) },
          {}, {}, {}, {}, 0 },

        { "manual: progress 1.0 is only shown", manual, { new ProgressUpdate (1.0) },
          { "ProgressUpdate(1)" }, {}, {}, {}, 0 },
        // The run ends on its UpdateStatus, never on a progress value, not even on exactly 1.0.
        { "automatic: progress is only shown, up to the failed reconnects' values", automatic,
          { new ProgressUpdate (0.9999), new ProgressUpdate (1.0), new ProgressUpdate (1.0000000000000002) },
          { "ProgressUpdate(0.99990000000000001)", "ProgressUpdate(1)", "ProgressUpdate(1.0000000000000002)" },
          {}, {}, {}, 0 },

        { "manual: no pedal is shown, the exit code stays", manual, { new DeviceNotFound() },
          { "DeviceNotFound", "UpdateButtonDisable" }, {}, {}, {}, 0 },
        { "automatic: no pedal ends the run with -1", automatic, { new DeviceNotFound() },
          { "DeviceNotFound", "UpdateButtonDisable" }, {}, {}, { "CloseRequest" }, -1 },
        { "manual: pedal found enables the button", manual, { new DeviceFound ("Orlix Pedal") },
          { "DeviceFound(\"Orlix Pedal\")", "UpdateButtonEnable" }, {}, { "DeviceFound(\"Orlix Pedal\")" }, {}, 0 },
        { "automatic: pedal found starts the update at the downloader only", automatic,
          { new DeviceFound ("P") },
          { "DeviceFound(\"P\")" }, {}, { "DeviceFound(\"P\")", "UpdateRequest" }, {}, 0 },
        { "automatic: a second pedal found starts nothing more and enables the button", automatic,
          { new DeviceFound ("P"), new DeviceFound ("Q") },
          { "DeviceFound(\"P\")", "DeviceFound(\"Q\")", "UpdateButtonEnable" }, {},
          { "DeviceFound(\"P\")", "UpdateRequest", "DeviceFound(\"Q\")" }, {}, 0 },
        { "automatic: no pedal after a pedal found does not end the run", automatic,
          { new DeviceFound ("P"), new DeviceNotFound() },
          { "DeviceFound(\"P\")", "DeviceNotFound", "UpdateButtonDisable" }, {},
          { "DeviceFound(\"P\")", "UpdateRequest" }, {}, 0 },

        { "manual: success", manual, { new UpdateStatus (0) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade successfull\")" }, {}, {}, {}, 0 },
        { "manual: failure", manual, { new UpdateStatus (1) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade failed. Please try again\")" }, {}, {}, {}, -1 },
        { "manual: any non-zero status is a failure", manual, { new UpdateStatus (-7) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade failed. Please try again\")" }, {}, {}, {}, -1 },
        { "manual: a failed then a successful update ends with 0", manual,
          { new UpdateStatus (1), new UpdateStatus (0) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade failed. Please try again\")",
            "UpdateButtonEnable", "TextMessage(\"Firmware upgrade successfull\")" }, {}, {}, {}, 0 },
        { "automatic: failure closes with -1", automatic, { new UpdateStatus (1) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade failed. Please try again\")" }, {}, {},
          { "CloseRequest" }, -1 },
        { "automatic: success closes with 0", automatic, { new UpdateStatus (0) },
          { "UpdateButtonEnable", "TextMessage(\"Firmware upgrade successfull\")" }, {}, {}, { "CloseRequest" }, 0 },

        // The downloader judges the pedal's revision and posts the verdict itself; the controller only keeps
        // the revisions.
        { "revisions lead to nothing in either mode", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (675, svnSourceDevice), new SVNUpdate (674, svnSourceDevice),
            new SVNUpdate (1, 5), new SVNUpdate (675, svnSourceDevice) },
          {}, {}, {}, {}, 0 },
        { "revisions lead to nothing in automatic mode either", automatic,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (674, svnSourceDevice) },
          {}, {}, {}, {}, 0 },
    };
    // clang-format on

    for (auto& c : cases)
    {
        // A new controller for each row, because it remembers things between messages: the first
        // pedal found in automatic mode starts the update, a second one does not. No failure
        // report is set here, so the failing rows run without one.
        Wired w (c.manualMode);
        w.deliver (c.in);

        EXPECT_EQ (w.view.log(), c.view) << c.what;
        EXPECT_EQ (w.model.log(), c.model) << c.what;
        EXPECT_EQ (w.downloader.log(), c.downloader) << c.what;
        EXPECT_EQ (w.controller.self.log(), c.self) << c.what;
        EXPECT_EQ (w.controller.getExitCode(), c.exitCode) << c.what;
        // Holds even for the rows that end an automatic run. They put a CloseRequest in the self
        // log, and the quit would follow only once that message was handled.
        EXPECT_EQ (w.quitRequests, 0) << c.what;
    }
}

// Compares addresses, since a copy with equal content would produce the same log line as the
// original.
TEST (ControllerRouting, ForwardedMessagesAreTheVeryObjectsReceived)
{
    Wired w (manual);
    // These references keep both messages alive to the end of the test, so no other object can
    // take over their addresses and make the comparison pass by chance.
    const Ptr help = new HelpResponse ("text");
    const Ptr package = new NextPackageResponse (3, 367, startPackage());

    w.controller.handle (*help);
    w.controller.handle (*package);

    // Two messages: the help text at index 0, then the UpdateButtonDisable that the package
    // causes. The size is asserted first, as indexing a shorter vector would be undefined.
    ASSERT_EQ (w.view.received.size(), 2u);
    EXPECT_EQ (w.view.received[0].get(), help.get());
    ASSERT_EQ (w.downloader.received.size(), 1u);
    EXPECT_EQ (w.downloader.received[0].get(), package.get());
}

TEST (ControllerRouting, CloseRequestClearsTheReferencesAndLaterMessagesReachNoneOfThem)
{
    // Closed after its verdict, so that the close stops nothing.
    Wired w (automatic);
    // In automatic mode a close before any verdict counts as an interruption and gives -1. This
    // success settles the run at 0, so the -1 checked at the end must come from the late messages.
    w.controller.handle (UpdateStatus (0));
    // Removes the posts of the verdict, including the CloseRequest it put in the self log, which
    // would otherwise be counted with the one expected below.
    w.clear();
    w.controller.handle (CloseRequest());

    EXPECT_EQ (w.quitRequests, 1);
    // Only the controller's pointers are cleared. The recording listeners themselves live on in w,
    // so their logs can still be read after the late messages.
    EXPECT_EQ (w.controller.getView(), nullptr);
    EXPECT_EQ (w.controller.getModel(), nullptr);
    EXPECT_EQ (w.controller.getDownloader(), nullptr);

    // Everything that was still queued before the quit request: nothing reaches a cleared reference, while
    // the controller's own bookkeeping and its posts to itself go on.
    const std::vector<Ptr> late = {
        new HelpRequest(),
        new HelpResponse ("h"),
        new UpdateRequest(),
        new ProductInfoResponse ("p"),
        new TextMessage ("t"),
        new NextPackageRequest(),
        new NextPackageResponse (0, 367, startPackage()),
        new ModelIdRequest(),
        new ModelIdResponse (0x1b),
        new DeviceFound ("P"),
        new DeviceNotFound(),
        new SVNUpdate (675, svnSourceImage),
        new SVNUpdate (675, svnSourceDevice),
        new ProgressUpdate (1.0),
        new UpdateStatus (1),
    };
    w.deliver (late);

    EXPECT_TRUE (w.view.log().empty());
    EXPECT_TRUE (w.model.log().empty());
    EXPECT_TRUE (w.downloader.log().empty());
    // One CloseRequest for the whole batch. By the rows of the table it belongs to the failing
    // UpdateStatus: a DeviceNotFound that follows a DeviceFound does not end the run.
    EXPECT_EQ (w.controller.self.log(), Lines ({ "CloseRequest" }));
    EXPECT_EQ (w.controller.getExitCode(), -1);

    // A repeated close calls the quit callback again, so a callback given to setQuitRequest has to
    // tolerate more than one call.
    w.controller.handle (CloseRequest());
    EXPECT_EQ (w.quitRequests, 2);
}

// Follows the cause on its two ways out: inside the TextMessage for the view, and through the
// callback given to setFailureReport. The logged form of a TextMessage leaves the cause out, so it
// is read from the received object.
TEST (ControllerRouting, AFailureCarriesItsCauseToTheStatusLineAndToTheReport)
{
    struct Case
    {
        const char* what;
        int manualMode;
        std::vector<Ptr> in;
        /** The cause on the status text the view gets; nothing when it gets none. */
        std::optional<juce::String> statusCause;
        // The causes handed to the callback, in order. As a list it also catches a failure
        // reported twice, or a report made for a success.
        std::vector<juce::String> reported;
    };

    // The causes are compared as whole strings, so the controller has to pass them on unchanged.
    const juce::String left ("the pedal left during the transfer");
    const juce::String none ("no pedal found (2 MIDI port pairs of equal name tried)");

    // clang-format off
    const Case cases[] = {
        { "manual: a failure", manual, { new UpdateStatus (1, left) }, left, { left } },
        { "automatic: a failure", automatic, { new UpdateStatus (1, left) }, left, { left } },
        { "a success has no cause", automatic, { new UpdateStatus (0) }, juce::String(), {} },
        { "manual: no pedal yet is no failure", manual, { new DeviceNotFound (none) }, std::nullopt, {} },
        { "automatic: no pedal ends the run, a failure", automatic, { new DeviceNotFound (none) }, std::nullopt,
          { none } },
        { "automatic: no pedal after one was found ends nothing", automatic,
          { new DeviceFound ("P"), new DeviceNotFound (none) }, std::nullopt, {} },
    };
    // clang-format on

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Wired w (c.manualMode);
        std::vector<juce::String> reported;
        // Set before the delivery, because the report is made while the failing message is being
        // handled.
        w.controller.setFailureReport ([&] (const juce::String& cause) { reported.push_back (cause); });
        w.deliver (c.in);

        // Starts as nothing, which keeps two outcomes apart: a success sends a status text whose
        // cause is empty, while a missing pedal sends no status text at all. If several texts
        // arrive, the last one counts.
        std::optional<juce::String> statusCause;
        for (auto& m : w.view.received)
            if (m->getType() == MessageType::TextMessage)
                statusCause = static_cast<const TextMessage&> (*m).cause;

        EXPECT_EQ (statusCause, c.statusCause);
        EXPECT_EQ (reported, c.reported);
    }
}

// A plain CloseRequest during a manual update only puts a question to the user, while CloseRequest
// (true) goes through without one. Automatic mode never asks, and there the run counts as
// unfinished from the start: closing before a pedal is found already gives -1 and a report.
TEST (ControllerRouting, ACloseThatWouldCutAnUpdateShort)
{
    struct Case
    {
        const char* what;
        int manualMode;
        std::vector<Ptr> in;
        /** StopConfirmationRequests the view got: the questions put to the user. */
        int questions;
        // Counts the closes that went through. Where a verdict comes first in automatic mode, the
        // CloseRequest it posts is merely recorded, so the 1 stems from the close in the row.
        int quitRequests;
        // The first outcome stands once an update was cut short: a success handled behind the
        // close leaves the -1 as it is.
        int exitCode;
        std::vector<juce::String> reported;
        // True just where the last close was answered with a question; a close that goes through
        // leaves no update running.
        bool updateRunningAfter;
    };

    // Taken from the downloader's own function, so this expectation follows its wording. The two
    // texts below are merely passed through by the controller and can be literals.
    const juce::String stopped (downloader::cause::interrupted());
    const juce::String left ("the pedal left during the transfer");
    const juce::String none ("no pedal found (0 MIDI port pairs of equal name tried)");

    // clang-format off
    const Case cases[] = {
        { "manual: no update, the window closes", manual, { new CloseRequest() }, 0, 1, 0, {}, false },
        { "manual: a pedal found is no update yet", manual, { new DeviceFound ("P"), new CloseRequest() },
          0, 1, 0, {}, false },
        { "manual: during an update the user is asked, and nothing else happens", manual,
          { new UpdateRequest(), new CloseRequest() }, 1, 0, 0, {}, true },
        { "manual: every close during the update asks again", manual,
          { new UpdateRequest(), new CloseRequest(), new CloseRequest() }, 2, 0, 0, {}, true },
        { "manual: the user confirms: interrupted, -1", manual,
          { new UpdateRequest(), new CloseRequest(), new CloseRequest (true) }, 1, 1, -1, { stopped }, false },
        { "manual: a signal during an update needs no question", manual,
          { new UpdateRequest(), new CloseRequest (true) }, 0, 1, -1, { stopped }, false },
        { "manual: a signal without an update ends as a close does", manual,
          { new CloseRequest (true) }, 0, 1, 0, {}, false },
        { "manual: after a successful update the window closes at once", manual,
          { new UpdateRequest(), new UpdateStatus (0), new CloseRequest() }, 0, 1, 0, {}, false },
        { "manual: after a failed update the window closes with its -1", manual,
          { new UpdateRequest(), new UpdateStatus (1, left), new CloseRequest() }, 0, 1, -1, { left }, false },
        { "manual: the verdict came while the user was asked: stopping stops nothing", manual,
          { new UpdateRequest(), new CloseRequest(), new UpdateStatus (0), new CloseRequest (true) },
          1, 1, 0, {}, false },
        { "manual: a second update after a verdict asks again", manual,
          { new UpdateRequest(), new UpdateStatus (0), new UpdateRequest(), new CloseRequest() }, 1, 0, 0, {},
          true },

        { "automatic: closed while looking for the pedal", automatic, { new CloseRequest() },
          0, 1, -1, { stopped }, false },
        { "automatic: closed during the update", automatic, { new DeviceFound ("P"), new CloseRequest() },
          0, 1, -1, { stopped }, false },
        { "automatic: a signal during the update", automatic, { new DeviceFound ("P"), new CloseRequest (true) },
          0, 1, -1, { stopped }, false },
        { "automatic: a verdict queued behind the close changes nothing", automatic,
          { new DeviceFound ("P"), new CloseRequest (true), new UpdateStatus (0) }, 0, 1, -1, { stopped }, false },
        { "automatic: the close after a success stops nothing", automatic,
          { new DeviceFound ("P"), new UpdateStatus (0), new CloseRequest() }, 0, 1, 0, {}, false },
        { "automatic: the close after no pedal stops nothing", automatic,
          { new DeviceNotFound (none), new CloseRequest() }, 0, 1, -1, { none }, false },
    };
    // clang-format on

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Wired w (c.manualMode);
        std::vector<juce::String> reported;
        w.controller.setFailureReport ([&] (const juce::String& cause) { reported.push_back (cause); });
        w.deliver (c.in);

        const auto& view = w.view.log();
        // Counts instead of comparing the whole log, because the update's other messages leave
        // entries there too, such as the empty status text of an UpdateRequest.
        EXPECT_EQ (std::count (view.begin(), view.end(), "StopConfirmationRequest"), c.questions);
        EXPECT_EQ (w.quitRequests, c.quitRequests);
        EXPECT_EQ (w.controller.getExitCode(), c.exitCode);
        EXPECT_EQ (reported, c.reported);
        EXPECT_EQ (w.controller.isUpdateRunning(), c.updateRunningAfter);
    }
}

// Looks at the moment between the question and its answer, when everything has to be as it was,
// since the user may still choose to let the update go on.
TEST (ControllerRouting, AnUnansweredQuestionLeavesTheReferencesAndTheUpdateAlone)
{
    Wired w (manual);
    w.controller.handle (UpdateRequest());
    // The UpdateRequest has itself posted to the view, the model and the downloader; without this
    // the checks for empty logs would fail.
    w.clear();

    w.controller.handle (CloseRequest());

    EXPECT_EQ (w.view.log(), Lines ({ "StopConfirmationRequest" }));
    EXPECT_TRUE (w.model.log().empty());
    EXPECT_TRUE (w.downloader.log().empty()) << "nothing stops the transfer while the user decides";
    EXPECT_TRUE (w.controller.self.log().empty());
    // A close that goes through sets these three to null. Doing so already at the question would
    // cut the view off from the rest of the update.
    EXPECT_EQ (w.controller.getView(), &w.view);
    EXPECT_EQ (w.controller.getModel(), &w.model);
    EXPECT_EQ (w.controller.getDownloader(), &w.downloader);

    // The update goes on being shown.
    w.deliver ({ new ProgressUpdate (0.5) });
    // The log was not cleared in between, so the question is still its first entry and the
    // progress comes after it.
    EXPECT_EQ (w.view.log(), Lines ({ "StopConfirmationRequest", "ProgressUpdate(0.5)" }));
}
