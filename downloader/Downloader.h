#pragma once

#include "downloader/DownloaderInterface.h"
#include "downloader/ImageDigestCheck.h"
#include "downloader/Pauses.h"
#include "downloader/PortWatch.h"
#include "downloader/TransferConstants.h"
#include "midi/MidiIf.h"
#include "platform/Platform.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace downloader
{

/** Moves the firmware into the pedal.

    As a listener it looks for the pedal at start-up (in manual mode, when none answers, it then watches the
    port lists for one plugged in later) and, on an update request, pulls the whole image
    from the model into packageQueue, one request and one answer at a time. As the thread "Downloader" it
    then streams the queued packages to the pedal, paced by fixed pauses, waits for the pedal to restart,
    and reads back the pedal's revision so that the controller can decide whether the update worked.
    Before the StartPackage leaves, the thread checks the queued packages against the digest the build
    recorded (a few milliseconds); when they differ it sends nothing and posts UpdateStatus 1. Every failure
   it posts carries its cause (see FailureCause).

    Thread contract:
    - the constructor, handle and the destructor run on the message thread; run is the transfer thread;
    - packageQueue is shared under its own lock; the thread only removes from it;
    - transferState, packageCount and modelId are written by the message thread only while no transfer
      runs; progress, waitSteps and pauseOrigin belong to the thread;
    - the link is used by one thread at a time: the message thread at start-up and while the port watch
      runs (it stops once the pedal is found, and skips its turns while a transfer runs), the transfer
      thread during and after a transfer;
    - the thread posts only ProgressUpdate, SVNUpdate and UpdateStatus, and only to the controller;
    - handle ignores update requests while an image is being collected or sent, so that one request's
      stream goes out once; it ignores the model id while a transfer runs;
    - while collecting, a package counts only when its index is the next one expected and its count agrees
      with the first package's; the model rewinds on every update request the controller passes on, so a
      package that does not count is followed by a request for the next until the expected one comes round;
    - no transfer starts once the application has asked to quit;
    - the destructor returns only once the thread has ended, and the thread is never killed. Every pause
      ends early on the destructor's request (the last 20 ms of a pause aside), and a search for the pedal
      stops between two candidate port pairs, so the wait lasts no longer than one link call: one probe
      (300 ms) or one revision read (190 ms).
*/
class Downloader : public DownloaderInterface, public juce::Thread
{
public:
    /** The thread's steps, in the order it goes through them. */
    enum TransferState : int
    {
        SendFirstPackage = 0,
        WaitAfterFirstPackage = 1,
        SendPackages = 2,
        Reconnect = 3,
        ReadRevision = 4
    };

    /** How many searches for the restarted pedal fail before the update does: from the 0.6 of the last
        package, the progress passes 1.0 on exactly this failure.
    */
    static constexpr int reconnectAttempts = downloader::reconnectAttempts;

    /** Neither touches the link nor starts the thread. The controller and the link must outlive this.
        The queued image must be the embedded one, by its recorded digest, or nothing is sent.
    */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode);

    /** The same with other pause lengths, for tests that are about order rather than real time, and with
        the digest the queued image must have, for tests that feed images of their own. The digest is read
        at the start of each transfer and must outlive this.
    */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode,
                const Pauses& pauseLengths, const firmware::Sha256::Digest* expectedImageDigest);

    ~Downloader() override;

    void handle (const message::BaseMessage& message) override;

    /** True from the start of a transfer until its thread has posted its result, or has stopped. */
    bool isTransferring() const noexcept { return transferring.load(); }

    /** True while the port lists are being watched for a pedal plugged in late (manual mode only). */
    bool isWatchingForPedal() const noexcept { return portWatch != nullptr && portWatch->isWatching(); }

private:
    using Clock = std::chrono::steady_clock;

    void handleUpdateRequest();
    void handleNextPackageResponse (const message::BaseMessage& message);
    void handleModelIdResponse (const message::BaseMessage& message);
    void askForNextPackage();
    void endCollection (message::BaseMessage* failure);
    void startTransfer();
    static bool quitRequested();
    void abandonCollection();
    void postDeviceFound();
    /** One turn of the port watch: true once it may stop. */
    bool watchForPedal();

    void run() override;
    bool ensureConnected();

    // Each step returns false when it has ended the thread.
    bool step();
    bool sendFirstPackage();
    bool waitAfterFirstPackage();
    bool sendPackages();
    bool reconnect();
    bool readRevision();

    /** Ends the transfer with its result. The flag drops first so that whoever reacts to the result can
        start the next update.
    */
    void finish (message::BaseMessage* result);

    /** Pauses until length has passed since pauseOrigin, never less, and moves pauseOrigin to that instant.
        False, at once, when a stop is requested.
    */
    bool pauseFor (std::chrono::milliseconds length);

    juce::Array<juce::Array<juce::uint8>, juce::CriticalSection> packageQueue;
    int transferState = SendFirstPackage;
    juce::uint8 modelId = 0;
    int packageCount = 0;
    midi::MidiIf* const midiLink;
    double progress = 0.0;
    int waitSteps = 0;
    const bool autoUpdate;

    const Pauses pauses;
    const ImageDigestCheck imageCheck;

    /** From an update request until the collected image goes out (or the collection fails); message thread
        only.
    */
    bool collecting = false;
    /** The index of the package the collection needs next; message thread only. */
    juce::uint32 expectedIndex = 0;

    /** The instant the next pause counts from: the end of the last send or search, or the planned end of
        the last pause when nothing was sent since (so that the 40 steps after the StartPackage add up to
        exactly 20 s).
    */
    Clock::time_point pauseOrigin;

    std::atomic<bool> transferring { false };

    /** Set when the pedal's ports were gone before the EndPackage; belongs to the thread. */
    bool pedalLeft = false;

    /** Manual mode, from a start-up search that found nothing until the destructor. */
    std::unique_ptr<PortWatch> portWatch;

    /** Exists while run does, on the transfer thread. */
    std::unique_ptr<platform::TransferThreadScope> threadScope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

} // namespace downloader
