#include "downloader/Downloader.h"

#include "downloader/FailureCause.h"
#include "firmware/EmbeddedImageRecord.h"
#include "message/Messages.h"

namespace downloader
{

/** The procedure's results as the controller hears them. Called on whichever thread drives the procedure:
    the message thread for the searches, the transfer thread for an update.
*/
class Downloader::Posts : public ProcedureRunner::Outcomes
{
public:
    explicit Posts (Downloader& ownerToUse)
        : owner (ownerToUse)
    {
    }

    void found (const PortPair&, const std::string& name) override
    {
        foundPedal = true;
        owner.controller->post (new message::DeviceFound (juce::String (name)));
    }

    void notFound (const std::string& cause) override
    {
        owner.controller->post (new message::DeviceNotFound (juce::String (cause)));
    }

    void progress (double value) override { owner.controller->post (new message::ProgressUpdate (value)); }

    void revision (int32_t revision) override
    {
        owner.controller->post (new message::SVNUpdate (revision, message::svnSourceDevice));
    }

    void verdict (const Action& verdict) override
    {
        // The flag drops first, so that whoever reacts to the result can start the next update.
        owner.transferring = false;

        if (verdict.success)
            owner.controller->post (new message::UpdateStatus (0));
        else
            owner.controller->post (new message::UpdateStatus (1, juce::String (verdict.text)));
    }

    /** Set when a search found the pedal; message thread only. */
    bool foundPedal = false;

private:
    Downloader& owner;
};

namespace
{
UpdateProcedure::Settings settingsFor (bool automatic, const Pauses& pauses, int expectedRevision)
{
    UpdateProcedure::Settings settings;
    // Until the model has said which pedal the image is for.
    settings.modelId = 0;
    settings.expectedRevision = expectedRevision;
    settings.automatic = automatic;
    settings.pauses = pauses;
    return settings;
}
} // namespace

Downloader::Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode)
    : Downloader (controllerToPostTo, link, automaticMode, Pauses {},
                  &firmware::getEmbeddedImageRecord().digest, firmware::getEmbeddedImageRecord().revision)
{
}

Downloader::Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* linkToUse,
                        bool automaticMode, const Pauses& pauseLengths,
                        const firmware::Sha256::Digest* expectedImageDigest, int expectedRevision)
    : DownloaderInterface (controllerToPostTo)
    , juce::Thread ("Downloader")
    , autoUpdate (automaticMode)
    , expectedDigest (expectedImageDigest)
    , procedure (settingsFor (automaticMode, pauseLengths, expectedRevision))
    , posts (std::make_unique<Posts> (*this))
    , link (*linkToUse)
    , runner (*linkToUse)
{
}

Downloader::~Downloader()
{
    // The watch uses the link on the message thread; it stops before anything else goes.
    portWatch.reset();

    // The thread is never killed: a kill in the middle of a send would leave the link's ports and locks in
    // an unknown state, and the link is destroyed right after us. The stop ends every wait of the runner, so
    // the wait here lasts no longer than the link call in progress.
    runner.stop();
    signalThreadShouldExit();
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

    // A retry starts from the StartPackage with one copy of the image.
    packageQueue.clear();
    collecting = true;
    expectedIndex = 0;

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
            endCollection (new message::UpdateStatus (1, juce::String (cause::imageOutOfOrder())));

        return;
    }

    if (response.index >= response.count)
    {
        // An image without a single package leaves nothing to start the pedal's update with.
        if (packageQueue.isEmpty())
            endCollection (new message::UpdateStatus (1, juce::String (cause::emptyImage())));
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

    // The link becomes the transfer thread's: a watch still running would list in a session of the message
    // thread's meanwhile, and end it under the thread (JUCE's ALSA client is shared without a lock).
    if (portWatch != nullptr)
        portWatch->stop();

    collecting = false;
    transferring = true;
    startThread();
}

void Downloader::handleModelIdResponse (const message::BaseMessage& message)
{
    // While the image is collected the procedure is still the message thread's: an update requested
    // before the start-up search has run (the button is enabled until the controller's first message
    // lands) gets its model id and its search all the same.
    if (transferring)
        return;

    modelId = static_cast<const message::ModelIdResponse&> (message).modelId;
    procedure.useModelId (modelId);

    // In manual mode a search that finds nothing becomes a watch that lists the ports every second. The
    // search lists in the watch's session already, so that the two open the MIDI system once between them.
    auto session = autoUpdate ? nullptr : link.holdListings();

    // Blocks the message thread while the candidate ports are probed: 300 ms for every pair that shares no
    // port with another, one window more for each pair that does.
    posts->foundPedal = false;
    procedure.search (midi::MidiIf::now());
    runner.run (procedure, *posts);

    // A pedal owner often plugs the pedal in after opening the window. An automatic run has no one to
    // wait for and ends on the first search.
    if (! posts->foundPedal && ! autoUpdate && portWatch == nullptr)
        portWatch = std::make_unique<PortWatch> ([this] { return watchForPedal(); }, std::move (session));
}

bool Downloader::watchForPedal()
{
    // The link belongs to the transfer thread while one runs; a pedal found by then needs no watch.
    if (transferring || collecting || isThreadRunning())
        return true;

    posts->foundPedal = false;
    procedure.watchTurn (midi::MidiIf::now());
    runner.run (procedure, *posts);
    return posts->foundPedal;
}

void Downloader::run()
{
    // Precise pauses, a prompt wake-up and an awake computer for exactly as long as this thread runs.
    const auto threadScope = std::make_unique<platform::TransferThreadScope>();

    std::vector<Bytes> image;
    {
        const juce::ScopedLock lock (packageQueue.getLock());
        for (const auto& package : packageQueue)
            image.emplace_back (package.begin(), package.end());
    }

    if (expectedDigest != nullptr)
        procedure.useDigest (*expectedDigest);

    procedure.start (midi::MidiIf::now(), std::move (image));
    runner.run (procedure, *posts, threadScope.get());

    transferring = false;
}

} // namespace downloader
