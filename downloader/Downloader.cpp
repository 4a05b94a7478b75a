#include "downloader/Downloader.h"

#include "downloader/FailureCause.h"
#include "firmware/EmbeddedImageRecord.h"
#include "message/Messages.h"
#include "midi/SysExProtocol.h"

namespace downloader
{

namespace
{
/** In manual mode the pedal gets 40 pauses after the StartPackage, while the bar creeps up to 0.1. */
constexpr int startPackageSteps = 40;
constexpr double startPackageStepProgress = 0.0025;

/** The progress reported with the last package: (60 - 0 × 50 / count) / 100. */
constexpr double progressAfterStream = 0.6;

/** Each failed search for the restarted pedal adds this; the failure that passes 1.0 (1.0000000000000002 by
    repeated addition) ends the update.
*/
constexpr double reconnectStepProgress = 0.05;

/** The failure on which the repeated addition first reaches 1.0, as the thread computes it. */
constexpr int failureThatEndsTheUpdate()
{
    double value = progressAfterStream;
    int failures = 0;
    while (value < 1.0)
    {
        value += reconnectStepProgress;
        ++failures;
    }
    return failures;
}

static_assert (failureThatEndsTheUpdate() == Downloader::reconnectAttempts,
               "the pedal gets exactly reconnectAttempts searches before the progress passes 1.0");

/** The end of every pause is slept to its deadline without waking up in between; a stop request is seen
    after at most this long.
*/
constexpr std::chrono::milliseconds precisePauseSlice { 20 };

/** The reply to the revision request must be seen within 190 ms: 20 polls, 10 ms apart. */
constexpr int revisionPolls = 20;

/** The queued packages joined in order, as the pedal would receive them. */
std::vector<juce::uint8> joined (const ImageDigestCheck::PackageQueue& packages)
{
    const juce::ScopedLock lock (packages.getLock());
    std::vector<juce::uint8> bytes;
    for (const auto& package : packages)
        bytes.insert (bytes.end(), package.begin(), package.end());
    return bytes;
}

} // namespace

Downloader::Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode)
    : Downloader (controllerToPostTo, link, automaticMode, Pauses {},
                  &firmware::getEmbeddedImageRecord().digest)
{
}

Downloader::Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode,
                        const Pauses& pauseLengths, const firmware::Sha256::Digest* expectedImageDigest)
    : DownloaderInterface (controllerToPostTo)
    , juce::Thread ("Downloader")
    , midiLink (link)
    , autoUpdate (automaticMode)
    , pauses (pauseLengths)
    , imageCheck (expectedImageDigest)
{
}

Downloader::~Downloader()
{
    // The watch uses the link on the message thread; it stops before anything else goes.
    portWatch.reset();

    // signalThreadShouldExit only sets the flag; notify wakes a pause in progress. The thread is never
    // killed: a kill in the middle of a send or a probe would leave the link's ports and locks in an
    // unknown state, and the link is destroyed right after us. Every pause ends on this signal, so the wait
    // lasts no longer than the link call in progress.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void Downloader::handle (const message::BaseMessage& message)
{
    using message::MessageType;

    switch (message.getType())
    {
        case MessageType::UpdateRequest:
            handleUpdateRequest();
            break;
        case MessageType::NextPackageResponse:
            handleNextPackageResponse (message);
            break;
        case MessageType::ModelIdResponse:
            handleModelIdResponse (message);
            break;
        default:
            break;
    }
}

void Downloader::handleUpdateRequest()
{
    // The controller disables the update button only once the first package has arrived, so a quick
    // second click can still reach us; so can a request while the stream goes out. Either would put a
    // second StartPackage, or a second copy of packages, into the pedal: the first request's stream goes
    // out alone, once.
    if (transferring || collecting)
        return;

    // A transfer that ended early (stopped, or no pedal at its start) leaves packages behind; a retry must
    // start from the StartPackage with one copy of the image.
    packageQueue.clear();
    collecting = true;
    expectedIndex = 0;
    transferState = SendFirstPackage;

    askForNextPackage();
}

void Downloader::askForNextPackage()
{
    controller->post (new message::NextPackageRequest());
}

void Downloader::handleNextPackageResponse (const message::BaseMessage& message)
{
    if (transferring || ! collecting)
        return;

    const auto& response = static_cast<const message::NextPackageResponse&> (message);
    const bool countAgrees = expectedIndex == 0 || response.count == static_cast<juce::uint32> (packageCount);

    if (response.index != expectedIndex || ! countAgrees)
    {
        // Not the package this collection needs: the model was rewound by an update request we ignored, or
        // the package is left over from its walk before that. It does not count. One request stays in
        // flight and the model's walk moves on until it comes round to the expected package, within one
        // pass over the image; a walk that reaches the end first cannot give it at all.
        if (response.index < response.count)
            askForNextPackage();
        else
            endCollection (new message::UpdateStatus (1, cause::imageOutOfOrder()));

        return;
    }

    if (response.index >= response.count)
    {
        // An image without a single package leaves nothing to start the pedal's update with.
        if (packageQueue.isEmpty())
            endCollection (new message::UpdateStatus (1, cause::emptyImage()));
        else if (quitRequested())
            abandonCollection();
        else
            startTransfer();

        return;
    }

    packageCount = static_cast<int> (response.count);
    packageQueue.add (response.data);
    ++expectedIndex;
    askForNextPackage();
}

void Downloader::endCollection (message::BaseMessage* failure)
{
    collecting = false;
    packageQueue.clear();
    controller->post (failure);
}

bool Downloader::quitRequested()
{
    // The framework still delivers what was queued before its quit: the last package can reach us after
    // the window was closed, while shutdown pauses before destroying us.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->hasStopMessageBeenSent();
}

void Downloader::abandonCollection()
{
    // A transfer started now would be stopped by the destructor part-way through, leaving the pedal with
    // part of an image; the pedal keeps its firmware instead. Nobody would see a result posted now.
    collecting = false;
    packageQueue.clear();
}

void Downloader::startTransfer()
{
    // A thread that has just posted its result may still be on its way out of run; it touches nothing any
    // more, and startThread would do nothing while it is there.
    waitForThreadToExit (-1);

    collecting = false;
    transferring = true;
    startThread();
}

void Downloader::handleModelIdResponse (const message::BaseMessage& message)
{
    if (transferring)
        return;

    modelId = static_cast<const message::ModelIdResponse&> (message).modelId;

    // Blocks the message thread while the candidate ports are probed, 300 ms each.
    if (midiLink->connect (modelId))
    {
        postDeviceFound();
        return;
    }

    controller->post (new message::DeviceNotFound (cause::noPedal (midiLink->getPairsTried())));

    // A pedal owner often plugs the pedal in after opening the window. An automatic run has no one to
    // wait for and ends on the first search.
    if (! autoUpdate && portWatch == nullptr)
        portWatch = std::make_unique<PortWatch> ([this] { return watchForPedal(); });
}

void Downloader::postDeviceFound()
{
    juce::String deviceName;
    midiLink->getDeviceName (deviceName);
    controller->post (new message::DeviceFound (deviceName));
}

bool Downloader::watchForPedal()
{
    // The link belongs to the transfer thread while one runs; a pedal found by then needs no watch.
    if (transferring || collecting)
        return true;

    if (! midiLink->connectToNewPairs (modelId))
        return false;

    postDeviceFound();
    return true;
}

void Downloader::run()
{
    // Precise pauses, a prompt wake-up and an awake computer for exactly as long as this thread runs.
    threadScope = std::make_unique<platform::TransferThreadScope>();

    progress = 0.0;

    if (! threadShouldExit() && ensureConnected())
    {
        pauseOrigin = Clock::now();

        while (! threadShouldExit() && step())
        {
        }
    }

    threadScope.reset();
    transferring = false;
}

bool Downloader::ensureConnected()
{
    // After a pedal that did not come back, the link holds no ports; a retry needs a fresh search rather
    // than a stream into closed ports.
    juce::String deviceName;
    if (midiLink->getDeviceName (deviceName).isNotEmpty())
        return true;

    if (midiLink->connect (modelId))
        return true;

    if (! threadShouldExit())
        finish (new message::UpdateStatus (1, cause::noPedal (midiLink->getPairsTried())));

    return false;
}

bool Downloader::step()
{
    switch (transferState)
    {
        case SendFirstPackage:
            return sendFirstPackage();
        case WaitAfterFirstPackage:
            return waitAfterFirstPackage();
        case SendPackages:
            return sendPackages();
        case Reconnect:
            return reconnect();
        case ReadRevision:
            return readRevision();
        default:
            jassertfalse;
            return false;
    }
}

bool Downloader::sendFirstPackage()
{
    // Once the StartPackage is out the pedal is committed to a new firmware; it must be the right one.
    if (! imageCheck.matches (packageQueue))
    {
        const auto why = cause::ofImageMismatch (joined (packageQueue));
        packageQueue.clear();
        finish (new message::UpdateStatus (1, why));
        return false;
    }

    midiLink->sendSysEx (packageQueue.removeAndReturn (0));
    pauseOrigin = Clock::now();

    waitSteps = 0;
    pedalLeft = false;
    transferState = autoUpdate ? SendPackages : WaitAfterFirstPackage;
    return true;
}

bool Downloader::waitAfterFirstPackage()
{
    if (static_cast<unsigned> (waitSteps) >= static_cast<unsigned> (startPackageSteps))
    {
        transferState = SendPackages;
        return true;
    }

    ++waitSteps;
    progress += startPackageStepProgress;
    controller->post (new message::ProgressUpdate (progress));
    return pauseFor (pauses.startPackageStep);
}

bool Downloader::sendPackages()
{
    // Only this thread removes, so a queue seen non-empty stays so until the removal below.
    if (packageQueue.isEmpty())
    {
        transferState = Reconnect;
        return true;
    }

    // The pedal restarts on the EndPackage, so its ports vanish then anyway: just before it is the last
    // moment a missing pedal can only mean that it was unplugged. Nothing changes in the steps that follow
    // (a pedal plugged in again may still answer); only the cause of a failure does.
    if (packageQueue.size() == 1 && ! midiLink->isConnectedDevicePresent())
        pedalLeft = true;

    midiLink->sendSysEx (packageQueue.removeAndReturn (0));
    pauseOrigin = Clock::now();

    const auto remaining = static_cast<double> (packageQueue.size());
    const auto count = static_cast<double> (static_cast<juce::uint32> (packageCount));
    progress = (60.0 - remaining * 50.0 / count) / 100.0;
    controller->post (new message::ProgressUpdate (progress));

    return pauseFor (autoUpdate ? pauses.packageAutomatic : pauses.packageManual);
}

bool Downloader::reconnect()
{
    if (! pauseFor (pauses.beforeReconnect))
        return false;

    midiLink->disconnect();
    const bool found = midiLink->connect (modelId);
    pauseOrigin = Clock::now();

    if (found)
    {
        transferState = ReadRevision;
        return true;
    }

    progress += reconnectStepProgress;
    controller->post (new message::ProgressUpdate (progress));

    if (progress >= 1.0)
    {
        finish (
            new message::UpdateStatus (1, pedalLeft ? cause::pedalLeft() : cause::noAnswerAfterRestart()));
        return false;
    }

    return true;
}

bool Downloader::readRevision()
{
    // The SvnRequest without its F0 and F7, which the link adds.
    namespace proto = midi::protocol;
    const juce::Array<juce::uint8> request { proto::kManufacturerId0,
                                             proto::kManufacturerId1,
                                             proto::kManufacturerId2,
                                             proto::kHeaderReserved,
                                             modelId,
                                             proto::kSvnRequest };
    juce::Array<juce::uint8> reply;

    if (! midiLink->sendAndWaitForReply (request, reply, revisionPolls))
    {
        finish (new message::UpdateStatus (1, cause::noRevision()));
        return false;
    }

    // A reply too short to hold a number, or one that reads as -1 (which the controller cannot tell from
    // "no revision yet" and would never judge), is a failed update, so that the update always ends.
    const auto revision =
        midi::protocol::readSvnNumber (reply.getRawDataPointer(), static_cast<size_t> (reply.size()));

    if (! revision.has_value() || *revision == -1)
        finish (new message::UpdateStatus (1, cause::noRevision()));
    else
        finish (new message::SVNUpdate (*revision, message::svnSourceDevice));

    return false;
}

void Downloader::finish (message::BaseMessage* result)
{
    transferring = false;
    controller->post (result);
}

bool Downloader::pauseFor (std::chrono::milliseconds length)
{
    const auto deadline = pauseOrigin + length;

    for (;;)
    {
        if (threadShouldExit())
            return false;

        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            break;

        // wait ends early on the destructor's notify but counts whole milliseconds and wakes up twice as
        // often as needed; the last stretch is slept to the deadline in one go, short enough for a stop
        // to wait for it.
        if (remaining <= precisePauseSlice)
            threadScope->sleepUntil (deadline);
        else
            wait (static_cast<int> (
                std::chrono::duration_cast<std::chrono::milliseconds> (remaining - precisePauseSlice)
                    .count()));
    }

    pauseOrigin = deadline;
    return true;
}

} // namespace downloader
