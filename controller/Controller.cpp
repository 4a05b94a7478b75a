#include "controller/Controller.h"

#include "downloader/FailureCause.h"
#include "message/Messages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace controller
{

using message::MessageType;

namespace
{
const juce::String successText ("Firmware upgrade successfull");
const juce::String failureText ("Firmware upgrade failed. Please try again");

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
            handleCloseRequest();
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
        default:
            break;
    }
}

void Controller::handleCloseRequest()
{
    downloader = nullptr;
    view = nullptr;
    model = nullptr;

    if (quitRequest)
        quitRequest();
}

void Controller::handleUpdateRequest()
{
    send (downloader, new message::UpdateRequest());
    send (model, new message::UpdateRequest());
    send (view, new message::TextMessage (juce::String()));
}

void Controller::handleProgressUpdate (const message::BaseMessage& message)
{
    const auto& update = static_cast<const message::ProgressUpdate&> (message);

    // Only exactly 1.0 ends an automatic run: the transfer thread's failure value 1.0000000000000002 must
    // not close the program before its UpdateStatus has set the exit code.
    if (update.progress == 1.0 && manualMode == 0)
        post (new message::CloseRequest());

    forwardTo (view, message);
}

void Controller::handleDeviceNotFound (const message::BaseMessage& message)
{
    forwardTo (view, message);
    send (view, new message::UpdateButtonDisable());

    // In manual mode the user may still plug the pedal in: nothing has failed yet.
    if (manualMode == 0 && ! deviceFound)
    {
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
    verdictReached = true;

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

    // -1 stands for "not known yet", so a revision of -1 never leads to a verdict.
    if (deviceRevision == -1 || imageRevision == -1)
        return;

    post (new message::ProgressUpdate (1.0));
    if (deviceRevision == imageRevision)
        post (new message::UpdateStatus (0));
    else
        post (
            new message::UpdateStatus (1, downloader::cause::wrongRevision (deviceRevision, imageRevision)));
}

} // namespace controller
