#pragma once

#include "controller/ControllerIF.h"
#include "downloader/DownloaderInterface.h"
#include "model/ModelInterface.h"
#include "view/ViewInterface.h"

#include <functional>

namespace controller
{

/** The hub of the system: routes every message it receives, keeps the two revisions, and turns the
    downloader's verdict into the status text and the exit code. It also decides what closing the program
    means: while an update runs, a manual close first needs the user's word, and a close that stops an
    update is a failure with its own cause.

    Runs on the message thread only; other threads reach it through post.
*/
class Controller : public ControllerIF
{
public:
    Controller();
    ~Controller() override;

    /** Called once after wiring: 1 for manual mode, 0 for automatic mode. Posts the start-up requests. */
    void start (int manualMode);

    void handle (const message::BaseMessage& message) override;

    /** 0 when nothing failed, -1 after a failed update or, in automatic mode, when no pedal was found. */
    virtual int getExitCode() const;

    /** True once an update has ended with a verdict (an UpdateStatus has been handled). */
    bool hasVerdict() const noexcept { return verdictReached; }

    /** Whether ending the program now would cut an update short: in manual mode from the user's update
        request until its verdict, in automatic mode from start until the run's verdict or its end for want
        of a pedal.
    */
    bool isUpdateRunning() const noexcept { return updateRunning; }

    /** The three components the controller talks to. Set once by the application before start; cleared by
        a CloseRequest, after which posts to them are skipped.
    */
    void setView (view::ViewInterface* viewToUse) { view = viewToUse; }
    void setModel (model::ModelInterface* modelToUse) { model = modelToUse; }
    void setDownloader (downloader::DownloaderInterface* downloaderToUse) { downloader = downloaderToUse; }

    view::ViewInterface* getView() const noexcept { return view; }
    model::ModelInterface* getModel() const noexcept { return model; }
    downloader::DownloaderInterface* getDownloader() const noexcept { return downloader; }

    /** What a CloseRequest calls after clearing the references. By default it asks the running application
        to quit; tests replace it to observe the request.
    */
    void setQuitRequest (std::function<void()> quitRequest);

    /** What the controller calls with the cause of every failed update, of a run that ends because no
        pedal was found, and of an update stopped by a close; nothing by default. The application prints it
        on stderr.
    */
    void setFailureReport (std::function<void (const juce::String& cause)> failureReport);

private:
    void handleCloseRequest (const message::BaseMessage& message);
    void handleUpdateRequest();
    void handleProgressUpdate (const message::BaseMessage& message);
    void handleDeviceNotFound (const message::BaseMessage& message);
    void handleDeviceFound (const message::BaseMessage& message);
    void handleUpdateStatus (const message::BaseMessage& message);
    void handleRevision (const message::BaseMessage& message);
    void reportFailure (const juce::String& cause);

    /** Posts a new message to a reference, or deletes it unseen when that reference has been cleared. */
    static void send (message::Listener* target, message::BaseMessage* message);
    /** Posts a delivered message on, unless the reference has been cleared. */
    static void forwardTo (message::Listener* target, const message::BaseMessage& message);

    view::ViewInterface* view = nullptr;
    model::ModelInterface* model = nullptr;
    downloader::DownloaderInterface* downloader = nullptr;
    int deviceRevision = -1;
    int imageRevision = -1;
    int manualMode = 1;
    bool updateStarted = false;
    int exitCode = 0;
    bool deviceFound = false;
    bool verdictReached = false;
    bool updateRunning = false;
    // Set by a close that stopped an update: the run has failed, whatever verdict was still queued.
    bool interrupted = false;

    std::function<void()> quitRequest;
    std::function<void (const juce::String&)> failureReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
};

} // namespace controller
