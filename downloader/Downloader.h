#pragma once

#include "downloader/DownloaderInterface.h"
#include "downloader/Pauses.h"
#include "downloader/PortWatch.h"
#include "downloader/ProcedureRunner.h"
#include "downloader/TransferConstants.h"
#include "downloader/UpdateProcedure.h"
#include "firmware/Sha256.h"
#include "midi/MidiIf.h"
#include "platform/Platform.h"

#include <atomic>
#include <memory>

namespace downloader
{

/** Moves the firmware into the pedal.

    Every decision of an update (which pair is the pedal, what goes out when, when the pedal has failed to
    come back, whether the update worked) is the UpdateProcedure's; the Downloader is its desktop driver.
    As a listener it has the pedal looked for at start-up (in manual mode, when none answers, it then
    watches the port lists for one plugged in later) and, on an update request, pulls the whole image from
    the model into packageQueue, one request and one answer at a time. As the thread "Downloader" it then
    has the procedure stream the image, wait for the pedal's restart and read its revision, performing each
    action through the device link and sleeping to the times the procedure names. The result it posts is
    the procedure's verdict: the pedal's revision when one was read, and the status with its cause.

    Thread contract:
    - the constructor, handle and the destructor run on the message thread; run is the transfer thread;
    - packageQueue is shared under its own lock; the thread only reads it, once, at its start;
    - the procedure and the link are used by one thread at a time: the message thread at start-up and while
      the port watch runs (it stops once the pedal is found, and skips its turns while an update is
      collected or sent), the transfer thread during an update;
    - the thread posts only ProgressUpdate, SVNUpdate and UpdateStatus, and only to the controller;
    - handle ignores update requests while an image is being collected or sent, so that one request's
      stream goes out once; it ignores the model id while a transfer runs;
    - while collecting, a package counts only when its index is the next one expected and its count agrees
      with the first package's; the model rewinds on every update request the controller passes on, so a
      package that does not count is followed by a request for the next until the expected one comes round;
    - no transfer starts once the application has asked to quit;
    - the destructor returns only once the thread has ended, and the thread is never killed. A stop ends
      every wait at once (the last 20 ms of a pause aside) and the update between two packages, as an
      interrupted update.
*/
class Downloader : public DownloaderInterface, public juce::Thread
{
public:
    /** How many searches for the restarted pedal fail before the update does. */
    static constexpr int reconnectAttempts = downloader::reconnectAttempts;

    /** Neither touches the link nor starts the thread. The controller and the link must outlive this.
        The queued image must be the embedded one, by its recorded digest, or nothing is sent; the pedal
        must then report the embedded image's revision.
    */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode);

    /** The same with other pause lengths, for tests that are about order rather than real time, with the
        digest the queued image must have, for tests that feed images of their own, and the revision the
        pedal must then report. The digest is read at the start of each transfer and must outlive this.
    */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode,
                const Pauses& pauseLengths, const firmware::Sha256::Digest* expectedImageDigest,
                int expectedRevision = 675);

    ~Downloader() override;

    void handle (const message::BaseMessage& message) override;

    /** True from the start of a transfer until its thread has posted its result, or has stopped. */
    bool isTransferring() const noexcept { return transferring.load(); }

    /** True while the port lists are being watched for a pedal plugged in late (manual mode only). */
    bool isWatchingForPedal() const noexcept { return portWatch != nullptr && portWatch->isWatching(); }

private:
    class Posts;

    void handleUpdateRequest();
    void handleNextPackageResponse (const message::BaseMessage& message);
    void handleModelIdResponse (const message::BaseMessage& message);
    void askForNextPackage();
    void endCollection (message::BaseMessage* failure);
    void startTransfer();
    static bool quitRequested();
    void abandonCollection();
    /** One turn of the port watch: true once it may stop. */
    bool watchForPedal();

    void run() override;

    juce::Array<juce::Array<juce::uint8>, juce::CriticalSection> packageQueue;
    juce::uint8 modelId = 0;
    int packageCount = 0;
    const bool autoUpdate;
    const firmware::Sha256::Digest* const expectedDigest;

    UpdateProcedure procedure;
    std::unique_ptr<Posts> posts;
    /** Used here only for the watch's listing session; the runner does everything else with it. */
    midi::MidiIf& link;
    ProcedureRunner runner;

    /** From an update request until the collected image goes out (or the collection fails); message thread
        only.
    */
    bool collecting = false;
    /** The index of the package the collection needs next; message thread only. */
    juce::uint32 expectedIndex = 0;

    std::atomic<bool> transferring { false };

    /** Manual mode, from a start-up search that found nothing until the destructor; stopped when a
        transfer starts.
    */
    std::unique_ptr<PortWatch> portWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

} // namespace downloader
