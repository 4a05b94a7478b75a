// The controller's routing table, called through handle directly. The listeners record what is posted to
// them at post time, and the controller's posts to itself are recorded instead of queued, so every row shows
// exactly what one delivery causes.

#include "controller/Controller.h"
#include "downloader/DownloaderInterface.h"
#include "message/Messages.h"
#include "model/ModelInterface.h"
#include "support/ListenerSpy.h"
#include "support/RecordingListener.h"
#include "view/ViewInterface.h"

#include <gtest/gtest.h>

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
    void post (BaseMessage* m) override { self.post (m); }
    RecordingListener self { RecordingListener::Mode::onPost };
};

class ForeignTagMessage final : public BaseMessage
{
public:
    explicit ForeignTagMessage (int tag)
        : BaseMessage (static_cast<MessageType> (tag))
    {
    }
};

struct Wired
{
    explicit Wired (int manualMode)
    {
        controller.setView (&view);
        controller.setModel (&model);
        controller.setDownloader (&downloader);
        controller.setQuitRequest ([this] { ++quitRequests; });
        controller.start (manualMode);
        clear();
    }

    void clear()
    {
        view.clear();
        model.clear();
        downloader.clear();
        controller.self.clear();
    }

    void deliver (const std::vector<Ptr>& messages)
    {
        for (auto& m : messages)
            controller.handle (*m);
    }

    RecordingView view { RecordMode::onPost };
    RecordingModel model { RecordMode::onPost };
    RecordingDownloader downloader { RecordMode::onPost };
    SelfRecordingController controller;
    int quitRequests = 0;
};

juce::Array<juce::uint8> startPackage()
{
    const juce::uint8 b[] = { 0xf0, 0x00, 0x6a, 0x3d, 0x00, 0x1b, 0x51, 0x01, 0xf7 };
    return juce::Array<juce::uint8> (b, 9);
}

constexpr int manual = 1;
constexpr int automatic = 0;
} // namespace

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
    EXPECT_EQ (controller.self.log(), Lines ({ "ModelIdRequest" }));
    EXPECT_TRUE (downloader.log().empty());
}

TEST (ControllerRouting, EveryRowOfTheTable)
{
    const auto package = startPackage();

    struct Case
    {
        const char* what;
        int manualMode;
        std::vector<Ptr> in;
        Lines view, model, downloader, self;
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
            new ForeignTagMessage (8), new ForeignTagMessage (9), new ForeignTagMessage (18),
            new ForeignTagMessage (22), new ForeignTagMessage (-1) },
          {}, {}, {}, {}, 0 },

        { "manual: progress 1.0 is only shown", manual, { new ProgressUpdate (1.0) },
          { "ProgressUpdate(1)" }, {}, {}, {}, 0 },
        { "automatic: exactly 1.0 closes", automatic, { new ProgressUpdate (1.0) },
          { "ProgressUpdate(1)" }, {}, {}, { "CloseRequest" }, 0 },
        { "automatic: 0.9999 does not close", automatic, { new ProgressUpdate (0.9999) },
          { "ProgressUpdate(0.99990000000000001)" }, {}, {}, {}, 0 },
        { "automatic: the eighth failed attempt's value does not close", automatic,
          { new ProgressUpdate (1.0000000000000002) },
          { "ProgressUpdate(1.0000000000000002)" }, {}, {}, {}, 0 },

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

        { "image revision alone gives no verdict", manual, { new SVNUpdate (675, svnSourceImage) },
          {}, {}, {}, {}, 0 },
        { "equal revisions: progress 1.0, then success", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (675, svnSourceDevice) },
          {}, {}, {}, { "ProgressUpdate(1)", "UpdateStatus(0)" }, 0 },
        { "different revisions: failure", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (674, svnSourceDevice) },
          {}, {}, {}, { "ProgressUpdate(1)", "UpdateStatus(1)" }, 0 },
        { "device revision first: the verdict waits for the image's", manual,
          { new SVNUpdate (676, svnSourceDevice), new SVNUpdate (675, svnSourceImage) },
          {}, {}, {}, { "ProgressUpdate(1)", "UpdateStatus(1)" }, 0 },
        { "source 5 forgets both revisions", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (675, svnSourceDevice), new SVNUpdate (1, 5),
            new SVNUpdate (675, svnSourceDevice) },
          {}, {}, {}, { "ProgressUpdate(1)", "UpdateStatus(0)" }, 0 },
        { "a device revision of -1 is never compared", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (-1, svnSourceDevice) },
          {}, {}, {}, {}, 0 },
        { "a second update is compared with the kept image revision", manual,
          { new SVNUpdate (675, svnSourceImage), new SVNUpdate (674, svnSourceDevice),
            new SVNUpdate (675, svnSourceDevice) },
          {}, {}, {}, { "ProgressUpdate(1)", "UpdateStatus(1)", "ProgressUpdate(1)", "UpdateStatus(0)" }, 0 },
    };
    // clang-format on

    for (auto& c : cases)
    {
        Wired w (c.manualMode);
        w.deliver (c.in);

        EXPECT_EQ (w.view.log(), c.view) << c.what;
        EXPECT_EQ (w.model.log(), c.model) << c.what;
        EXPECT_EQ (w.downloader.log(), c.downloader) << c.what;
        EXPECT_EQ (w.controller.self.log(), c.self) << c.what;
        EXPECT_EQ (w.controller.getExitCode(), c.exitCode) << c.what;
        EXPECT_EQ (w.quitRequests, 0) << c.what;
    }
}

TEST (ControllerRouting, ForwardedMessagesAreTheVeryObjectsReceived)
{
    Wired w (manual);
    const Ptr help = new HelpResponse ("text");
    const Ptr package = new NextPackageResponse (3, 367, startPackage());

    w.controller.handle (*help);
    w.controller.handle (*package);

    ASSERT_EQ (w.view.received.size(), 2u);
    EXPECT_EQ (w.view.received[0].get(), help.get());
    ASSERT_EQ (w.downloader.received.size(), 1u);
    EXPECT_EQ (w.downloader.received[0].get(), package.get());
}

TEST (ControllerRouting, CloseRequestClearsTheReferencesAndLaterMessagesReachNoneOfThem)
{
    Wired w (automatic);
    w.controller.handle (CloseRequest());

    EXPECT_EQ (w.quitRequests, 1);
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
    EXPECT_EQ (w.controller.self.log(),
               Lines ({ "ProgressUpdate(1)", "UpdateStatus(0)", "CloseRequest", "CloseRequest" }));
    EXPECT_EQ (w.controller.getExitCode(), -1);

    w.controller.handle (CloseRequest());
    EXPECT_EQ (w.quitRequests, 2);
}

TEST (ControllerRouting, AFailureCarriesItsCauseToTheStatusLineAndToTheReport)
{
    struct Case
    {
        const char* what;
        int manualMode;
        std::vector<Ptr> in;
        /** The cause on the status text the view gets; nothing when it gets none. */
        std::optional<juce::String> statusCause;
        std::vector<juce::String> reported;
    };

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
        w.controller.setFailureReport ([&] (const juce::String& cause) { reported.push_back (cause); });
        w.deliver (c.in);

        std::optional<juce::String> statusCause;
        for (auto& m : w.view.received)
            if (m->getType() == MessageType::TextMessage)
                statusCause = static_cast<const TextMessage&> (*m).cause;

        EXPECT_EQ (statusCause, c.statusCause);
        EXPECT_EQ (reported, c.reported);
    }
}

TEST (ControllerRouting, ARevisionOtherThanTheImagesIsTheCause)
{
    Wired w (manual);
    w.deliver ({ new SVNUpdate (675, svnSourceImage), new SVNUpdate (674, svnSourceDevice) });

    ASSERT_EQ (w.controller.self.received.size(), 2u);
    EXPECT_TRUE (
        w.controller.self.received[1]->equals (UpdateStatus (1, "the pedal runs revision 674, not 675")));
}
