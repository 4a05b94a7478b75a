#pragma once

#include "downloader/DownloaderInterface.h"
#include "downloader/Pauses.h"
#include "midi/MidiIf.h"
#include "platform/Platform.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace downloader
{

/** Moves the firmware into the pedal.

    As a listener it looks for the pedal once at start-up and, on an update request, pulls the whole image
    from the model into packageQueue, one request and one answer at a time. As the thread "Downloader" it
    then streams the queued packages to the pedal, paced by fixed pauses, waits for the pedal to restart,
    and reads back the pedal's revision so that the controller can decide whether the update worked.

    Thread contract:
    - the constructor, handle and the destructor run on the message thread; run is the transfer thread;
    - packageQueue is shared under its own lock; the thread only removes from it;
    - transferState, packageCount and modelId are written by the message thread only while no transfer
      runs; progress, waitSteps and pauseOrigin belong to the thread;
    - the link is used by one thread at a time: the message thread at start-up, the transfer thread during
      and after a transfer;
    - the thread posts only ProgressUpdate, SVNUpdate and UpdateStatus, and only to the controller;
    - handle ignores update requests, packages and the model id while a transfer runs;
    - the destructor returns only once the thread has ended, and the thread is never killed. Every pause
      ends early on the destructor's request (the last 20 ms of a pause aside), so the wait lasts no longer
      than the link call in progress: a search (300 ms per candidate port pair) or a revision read (190 ms).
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

    /** Neither touches the link nor starts the thread. The controller and the link must outlive this. */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode);

    /** The same with other pause lengths, for tests that are about order rather than real time. */
    Downloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool automaticMode,
                const Pauses& pauseLengths);

    ~Downloader() override;

    void handle (const message::BaseMessage& message) override;

    /** True from the start of a transfer until its thread has posted its result, or has stopped. */
    bool isTransferring() const noexcept { return transferring.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void handleUpdateRequest();
    void handleNextPackageResponse (const message::BaseMessage& message);
    void handleModelIdResponse (const message::BaseMessage& message);
    void startTransfer();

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

    /** The instant the next pause counts from: the end of the last send or search, or the planned end of
        the last pause when nothing was sent since (so that the 40 steps after the StartPackage add up to
        exactly 20 s).
    */
    Clock::time_point pauseOrigin;

    std::atomic<bool> transferring { false };

    /** Exists while run does, on the transfer thread. */
    std::unique_ptr<platform::TransferThreadScope> threadScope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

} // namespace downloader
