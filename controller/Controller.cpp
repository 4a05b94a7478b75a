#include "controller/Controller.h"

#include "controller/VerdictText.h"

#include "downloader/FailureCause.h"
#include "message/Messages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace controller
{

using message::MessageType;

namespace
{
const juce::String successText (text::success);
const juce::String failureText (text::failure);

void requestApplicationQuit()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace

Controller::Controller()
    : quitRequest (requestApplicationQuit)
{
}

Controller::~Controller() = default;

void Controller::setQuitRequest (std::function<void()> newQuitRequest)
{
    quitRequest = std::move (newQuitRequest);
}

void Controller::setFailureReport (std::function<void (const juce::String&)> newFailureReport)
{
    failureReport = std::move (newFailureReport);
}

void Controller::reportFailure (const juce::String& cause)
{
    if (failureReport)
        failureReport (cause);
}

int Controller::getExitCode() const
{
    return exitCode;
}

void Controller::send (message::Listener* target, message::BaseMessage* message)
{
    // A message that is never posted has no owner yet: hold it so that it is freed.
    juce::Message::Ptr owner (message);

    if (target != nullptr)
        target->post (message);
}

void Controller::forwardTo (message::Listener* target, const message::BaseMessage& message)
{
    if (target != nullptr)
        forward (message, *target);
}

void Controller::start (int manualModeToUse)
{
    manualMode = manualModeToUse;
    // An automatic run is one update from the first search on: ending it before the verdict cuts it short.
    updateRunning = manualMode == 0;
    send (view, new message::UpdateButtonDisable());
    send (model, new message::ProductInfoRequest());
    send (model, new message::SVNNumberRequest());

    // The first post to the controller itself: it also creates the weak-reference anchor that the transfer
    // thread's posts rely on later, here on the message thread.
    post (new message::ModelIdRequest());
}

void Controller::handle (const message::BaseMessage& message)
{
    switch (message.getType())
    {
        case MessageType::HelpRequest:
        case MessageType::NextPackageRequest:
        case MessageType::ModelIdRequest:
            forwardTo (model, message);
            break;

        case MessageType::HelpResponse:
        case MessageType::ProductInfoResponse:
        case MessageType::TextMessage:
            forwardTo (view, message);
            break;

        case MessageType::CloseRequest:
            handleCloseRequest (message);
            break;

        case MessageType::UpdateRequest:
            handleUpdateRequest();
            break;

        case MessageType::NextPackageResponse:
            forwardTo (downloader, message);
            send (view, new message::UpdateButtonDisable());
            break;

        case MessageType::ProgressUpdate:
            handleProgressUpdate (message);
            break;

        case MessageType::ModelIdResponse:
            forwardTo (downloader, message);
            break;

        case MessageType::SVNUpdate:
            handleRevision (message);
            break;

        case MessageType::DeviceNotFound:
            handleDeviceNotFound (message);
            break;

        case MessageType::DeviceFound:
            handleDeviceFound (message);
            break;

        case MessageType::UpdateStatus:
            handleUpdateStatus (message);
            break;

        case MessageType::ProductInfoRequest:
        case MessageType::UpdateButtonEnable:
        case MessageType::UpdateButtonDisable:
        case MessageType::SVNNumberRequest:
        case MessageType::StopConfirmationRequest:
        default:
            break;
    }
}

void Controller::handleCloseRequest (const message::BaseMessage& message)
{
    if (updateRunning)
    {
        // Closing the window is easily done by mistake, and a pedal cut off in the middle of its stream
        // holds half a firmware: in manual mode the user decides. Automatic mode has nobody to ask.
        if (manualMode != 0 && ! static_cast<const message::CloseRequest&> (message).stopConfirmed)
        {
            send (view, new message::StopConfirmationRequest());
            return;
        }

        // Stopping is a failure in either mode: the pedal may be left without working firmware, and the
        // exit status must not read as a success. The downloader stops between two packages when the
        // application takes it down.
        updateRunning = false;
        interrupted = true;
        exitCode = -1;
        reportFailure (juce::String (downloader::cause::interrupted()));
    }

    downloader = nullptr;
    view = nullptr;
    model = nullptr;

    if (quitRequest)
        quitRequest();
}

void Controller::handleUpdateRequest()
{
    updateRunning = true;
    send (downloader, new message::UpdateRequest());
    send (model, new message::UpdateRequest());
    send (view, new message::TextMessage (juce::String()));
}

void Controller::handleProgressUpdate (const message::BaseMessage& message)
{
    // Shown only: an automatic run ends on its UpdateStatus, which the downloader posts after the last
    // progress, so the exit code is final before the program closes.
    forwardTo (view, message);
}

void Controller::handleDeviceNotFound (const message::BaseMessage& message)
{
    forwardTo (view, message);
    send (view, new message::UpdateButtonDisable());

    // In manual mode the user may still plug the pedal in: nothing has failed yet.
    if (manualMode == 0 && ! deviceFound)
    {
        updateRunning = false;
        reportFailure (static_cast<const message::DeviceNotFound&> (message).cause);
        exitCode = -1;
        post (new message::CloseRequest());
    }
}

void Controller::handleDeviceFound (const message::BaseMessage& message)
{
    const auto& name = static_cast<const message::DeviceFound&> (message).deviceName;

    send (view, new message::DeviceFound (name));
    send (downloader, new message::DeviceFound (name));
    deviceFound = true;

    if (manualMode != 0 || updateStarted)
    {
        send (view, new message::UpdateButtonEnable());
    }
    else
    {
        updateStarted = true;
        send (downloader, new message::UpdateRequest());
    }
}

void Controller::handleUpdateStatus (const message::BaseMessage& message)
{
    const auto& result = static_cast<const message::UpdateStatus&> (message);
    const auto status = result.status;

    send (view, new message::UpdateButtonEnable());

    // A verdict still queued behind the close that stopped the update changes nothing: the failure has
    // been reported, and the status must say the same.
    if (interrupted)
        return;

    verdictReached = true;
    updateRunning = false;

    if (status != 0)
    {
        send (view, new message::TextMessage (failureText, result.cause));
        exitCode = -1;
        reportFailure (result.cause);
    }
    else
    {
        send (view, new message::TextMessage (successText));
        exitCode = 0;
    }

    if (manualMode == 0)
        post (new message::CloseRequest());
}

void Controller::handleRevision (const message::BaseMessage& message)
{
    // Kept for what they are; the downloader compares the pedal's revision with the image's and posts the
    // verdict itself.
    const auto& update = static_cast<const message::SVNUpdate&> (message);

    if (update.source == message::svnSourceDevice)
    {
        deviceRevision = update.revision;
    }
    else if (update.source == message::svnSourceImage)
    {
        imageRevision = update.revision;
    }
    else
    {
        deviceRevision = -1;
        imageRevision = -1;
    }
}

} // namespace controller
