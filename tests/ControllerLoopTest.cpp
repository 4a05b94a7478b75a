// The controller on the real JUCE message loop: order of deliveries, hops from another thread, and the
// automatic run's CloseRequest arriving after the exit code is final.

#include "controller/Controller.h"
#include "downloader/DownloaderInterface.h"
#include "message/Messages.h"
#include "model/ModelInterface.h"
#include "support/ListenerSpy.h"
#include "support/MessageLoop.h"
#include "view/ViewInterface.h"

#include <gtest/gtest.h>

using namespace message;
using Lines = std::vector<std::string>;

namespace
{
/** Every delivery, to any of the listeners below, in one list: "view: UpdateButtonDisable". */
struct Journal
{
    // One list shared by all the spies and the controller, so the position of a line shows the
    // order of deliveries across different receivers, not just within one.
    Lines lines;
    void add (const char* who, const BaseMessage& m)
    {
        lines.push_back (std::string (who) + ": " + testing_support::describe (m));
    }
};

/** A spy for one of the controller's listeners that writes what it is delivered into the journal. */
template <typename Interface>
struct JournalSpy : testing_support::ListenerSpy<Interface>
{
    // The hook keeps a reference to the journal and the bare pointer to the name, so both must
    // outlive the spy. The callers pass string literals and declare the journal first.
    JournalSpy (Journal& journal, const char* who)
    {
        // The base class depends on the template parameter, so its member is found only through
        // this->.
        this->onRecord = [&journal, who] (const BaseMessage& m) { journal.add (who, m); };
    }
};

// Puts what the controller itself handles into the same list as the listeners' deliveries.
struct JournalController : controller::Controller
{
    explicit JournalController (Journal& j)
        : journal (j)
    {
    }
    void handle (const BaseMessage& m) override
    {
        // Written before the base class acts, so the controller's line stands ahead of whatever
        // lines its handling causes, and appears even if handling the message reaches no listener.
        journal.add ("controller", m);
        Controller::handle (m);
    }
    Journal& journal;
};

struct ControllerLoop : testing::Test
{
    // Takes 1 for manual mode and 0 for automatic mode. The quit request stores the exit code as
    // it is at that moment, so a code that became final only later would show up as a wrong entry.
    void wire (int manualMode)
    {
        controller.setView (&view);
        controller.setModel (&model);
        controller.setDownloader (&downloader);
        controller.setQuitRequest ([this] { exitCodesAtQuit.push_back (controller.getExitCode()); });
        controller.start (manualMode);
    }

    /** Posts from a thread of its own, as the transfer thread does. */
    void postFromAnotherThread (std::function<BaseMessage*()> make)
    {
        // The message is made inside the thread's function, so both its creation and the post
        // happen off the message thread.
        auto* c = &controller;
        posters.push_back (std::make_unique<testing_support::OtherThread> ([c, make] { c->post (make()); }));
    }

    // Declared first because the spies and the controller below keep references to it. Members are
    // destroyed in reverse order, so the controller goes before the listeners it was given, and
    // the journal after them all.
    Journal journal;
    JournalSpy<view::ViewInterface> view { journal, "view" };
    JournalSpy<model::ModelInterface> model { journal, "model" };
    JournalSpy<downloader::DownloaderInterface> downloader { journal, "downloader" };
    JournalController controller { journal };
    std::vector<int> exitCodesAtQuit;
    // Last, so that they are joined before the listeners they post to go away.
    std::vector<std::unique_ptr<testing_support::OtherThread>> posters;
};

// Compares whole lines, so the receiver's name and the message's arguments must match too.
bool contains (const Lines& lines, const std::string& line)
{
    return std::find (lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST_F (ControllerLoop, TheFirstFourDeliveriesAfterStart)
{
    wire (1);
    EXPECT_TRUE (journal.lines.empty()) << "start only posts";

    ASSERT_TRUE (testing_support::pumpUntil ([this] { return journal.lines.size() >= 5; }, 2000))
        << "only " << journal.lines.size() << " deliveries";

    // The first three go straight to a listener and have no controller line. ModelIdRequest is
    // handled by the controller first and reaches the model as the fifth line.
    EXPECT_EQ (Lines (journal.lines.begin(), journal.lines.begin() + 4),
               Lines ({ "view: UpdateButtonDisable", "model: ProductInfoRequest", "model: SVNNumberRequest",
                        "controller: ModelIdRequest" }));
    EXPECT_EQ (journal.lines[4], "model: ModelIdRequest");
}

TEST_F (ControllerLoop, AutomaticRunEndsWithTheVerdictAlreadyInTheExitCode)
{
    struct Case
    {
        const char* what;
        /** What the transfer thread posts at its end, in order. */
        std::function<std::vector<BaseMessage*>()> end;
        int expectedExit;
        const char* text;
    };
    // The verdict, UpdateStatus, is the last message of each ending: 0 leads to exit code 0, and 1
    // with a cause leads to -1.
    const Case cases[] = {
        { "the pedal runs the image's revision",
          []
          {
              return std::vector<BaseMessage*> { new SVNUpdate (675, svnSourceDevice),
                                                 new ProgressUpdate (1.0), new UpdateStatus (0) };
          },
          0, "Firmware upgrade successfull" },
        { "the pedal runs another revision",
          []
          {
              return std::vector<BaseMessage*> {
                  new SVNUpdate (676, svnSourceDevice), new ProgressUpdate (1.0),
                  new UpdateStatus (1, "the pedal runs revision 676, not 675")
              };
          },
          -1, "Firmware upgrade failed. Please try again" },
        // The eighth failed attempt's progress passes 1.0 before the failure is posted.
        { "the pedal did not come back",
          []
          {
              return std::vector<BaseMessage*> { new ProgressUpdate (1.0),
                                                 new ProgressUpdate (1.0000000000000002),
                                                 new UpdateStatus (1, "the pedal did not answer") };
          },
          -1, "Firmware upgrade failed. Please try again" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own journal, spies and controller, so no exit code or line carries
        // over from the case before.
        Journal j;
        JournalSpy<view::ViewInterface> v (j, "view");
        JournalSpy<model::ModelInterface> m (j, "model");
        JournalSpy<downloader::DownloaderInterface> d (j, "downloader");
        JournalController ctl (j);
        std::vector<int> exitAtQuit;
        ctl.setView (&v);
        ctl.setModel (&m);
        ctl.setDownloader (&d);
        ctl.setQuitRequest ([&] { exitAtQuit.push_back (ctl.getExitCode()); });
        ctl.start (0);

        // Posted before the other thread exists, so these two are queued ahead of the ending it
        // posts.
        ctl.post (new SVNUpdate (675, svnSourceImage));
        ctl.post (new DeviceFound ("Orlix Pedal"));
        testing_support::OtherThread poster (
            [&ctl, &c]
            {
                for (auto* m : c.end())
                    ctl.post (m);
            });

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! exitAtQuit.empty(); }));
        // Keeps the loop turning after the first quit request, so that a second one would be
        // recorded and break the one-element comparison below.
        testing_support::pumpMessages (50);

        EXPECT_EQ (exitAtQuit, std::vector<int> { c.expectedExit }) << "one close, after the verdict";
        EXPECT_EQ (ctl.getExitCode(), c.expectedExit);
        EXPECT_TRUE (ctl.hasVerdict());
        // This finds the first full-bar line. If there were none, the result would be the end of
        // the list, and the order check below would fail.
        const auto shown = std::find (j.lines.begin(), j.lines.end(), "view: ProgressUpdate(1)");
        const auto text =
            std::find (j.lines.begin(), j.lines.end(), "view: TextMessage(\"" + std::string (c.text) + "\")");
        // Must hold before the order is compared: with the text missing, text would be the end of
        // the list and any progress line found would count as earlier.
        ASSERT_NE (text, j.lines.end());
        EXPECT_LT (shown, text) << "the bar is full before the verdict shows";
        // Matches by prefix, because the arguments of UpdateStatus differ from case to case.
        const auto verdict = std::find_if (j.lines.begin(), j.lines.end(),
                                           [] (const std::string& line)
                                           { return line.rfind ("controller: UpdateStatus(", 0) == 0; });
        const auto close = std::find (j.lines.begin(), j.lines.end(), "controller: CloseRequest");
        EXPECT_LT (verdict, close);
    }
}

TEST_F (ControllerLoop, ManualFailedThenSuccessfulUpdate)
{
    wire (1);
    controller.post (new SVNUpdate (675, svnSourceImage));
    controller.post (new UpdateRequest());
    postFromAnotherThread ([] { return new UpdateStatus (1, "the pedal runs revision 674, not 675"); });

    ASSERT_TRUE (testing_support::pumpUntil (
        [this] {
            return contains (journal.lines,
                             "view: TextMessage(\"Firmware upgrade failed. Please try again\")");
        }));
    EXPECT_EQ (controller.getExitCode(), -1);

    // The second run replaces the -1 of the first with 0. The wait looks for the success text,
    // which the failure line still in the journal cannot satisfy.
    controller.post (new UpdateRequest());
    postFromAnotherThread ([] { return new UpdateStatus (0); });
    ASSERT_TRUE (testing_support::pumpUntil (
        [this] { return contains (journal.lines, "view: TextMessage(\"Firmware upgrade successfull\")"); }));
    EXPECT_EQ (controller.getExitCode(), 0);
    EXPECT_TRUE (exitCodesAtQuit.empty()) << "manual mode keeps running";
}

TEST_F (ControllerLoop, MessagesQueuedBeforeTheCloseRequestReachNoClearedReference)
{
    wire (0);
    // Lets the messages posted by start be delivered, so that after the clear the journal holds
    // only what follows the close.
    testing_support::pumpMessages (50);
    journal.lines.clear();

    controller.post (new CloseRequest());
    controller.post (new ProgressUpdate (0.5));
    controller.post (new DeviceFound ("late"));
    controller.post (new HelpRequest());
    testing_support::pumpMessages (100);

    // The comparison is exact: the three late messages still reach the controller, in the order
    // posted, but no view, model or downloader line may appear.
    EXPECT_EQ (journal.lines, Lines ({ "controller: CloseRequest", "controller: ProgressUpdate(0.5)",
                                       "controller: DeviceFound(\"late\")", "controller: HelpRequest" }));
    EXPECT_EQ (exitCodesAtQuit.size(), 1u);
}
