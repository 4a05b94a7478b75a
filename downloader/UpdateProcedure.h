#pragma once

#include "downloader/Pauses.h"
#include "firmware/Sha256.h"
#include "midi/PortPair.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace downloader
{

/** Milliseconds on the driver's monotonic clock: real time for the desktop and the browser, virtual time in
    the tests. Only differences matter.
*/
using Millis = double;
using Bytes = std::vector<uint8_t>;

using midi::Port;
using midi::PortPair;

/** What the procedure wants done. Only the fields of its kind are meaningful. */
struct Action
{
    enum class Kind
    {
        listPorts, ///< list the inputs and outputs, then call portsListed (or midiSystemUnavailable)
        open,      ///< open both ports of pair, or neither; call openFailed (or portInUse) when they do not
                   ///< open, heldByAnotherCopy when they do and another copy of the updater is on them
        close,     ///< close both ports of pair
        send,      ///< send bytes to pair's output, not before at; then call sent with the completion time
        wakeAt,    ///< call timeReached (at) once at has come; a later wakeAt replaces it
        found,     ///< the pedal answers on pair; text is the name to show
        notFound,  ///< a search the user waits for found nothing; text is the cause
        progress,  ///< the fraction done, as the progress bar shows it
        revision,  ///< the pedal reported the revision it runs, in revision; the verdict follows
        verdict    ///< the update has ended: success, text the cause of a failure, revision the pedal's
    };

    Kind kind = Kind::listPorts;
    PortPair pair;
    Bytes bytes;
    Millis at = 0.0;
    double progress = 0.0;
    std::string text;
    bool success = false;
    /** revision, verdict: the revision the pedal reported, when it reported one. */
    std::optional<int32_t> revision;
};

/** The update procedure: the search for the pedal, the stream, the wait for its restart and the revision
    read, as decisions only. It does no I/O, reads no clock and starts no thread: a driver feeds it what
    happened (events) and performs what it asks (actions).

    Contract: after every event, drain the actions with next() until it gives nothing, and perform them in
    that order. Every event carries the time it happened on one monotonic clock; timeReached carries the
    time that was asked for, not the time the driver woke, so that pauses add up exactly.

    The pauses count from three origins: after a send, from the moment the send completed; after a pause,
    from its planned end (40 steps of 500 ms make exactly 20 s); after a search, from its end.

    Not thread-safe: one driver thread at a time.
*/
class UpdateProcedure
{
public:
    struct Settings
    {
        /** The low eight bits go into every header; the image's byte 5. */
        int modelId = 0x1B;
        /** What the pedal must report once it runs the image. */
        int32_t expectedRevision = 0;
        /** The image must have this digest, joined in order, or nothing of it is sent. */
        firmware::Sha256::Digest digest {};
        /** Automatic mode: no 20 s wait after the StartPackage, 10 ms between packages. */
        bool automatic = false;
        /** Every pair that answered is asked once more, alone, before it is taken for the pedal: for a MIDI
            system that may hand an answer to another input than the one it arrived on. Chromium's Web MIDI
            on Linux does, for every port it lists after a port it could not subscribe to (one that another
            program holds open): in a window shared by several pairs the pedal's answer would be taken for
            another pair's, and the firmware sent to that pair's output. Alone, an answer can only come from
            the device behind the one output asked. Where pairs share a name they are always asked again.
        */
        bool confirmEveryAnswer = false;
        Pauses pauses {};
    };

    /** How long a probed pair has to acknowledge the identify request. */
    static constexpr Millis probeWindow = 300.0;
    /** The revision reply is looked for every 10 ms and must be seen within 190 ms of the request. */
    static constexpr Millis revisionPollInterval = 10.0;
    static constexpr Millis revisionDeadline = 190.0;
    /** The replies kept for one revision read; more is dropped, so a flooding device cannot grow memory. */
    static constexpr size_t maxReplyBytes = 64 * 1024;
    /** While nothing is found, a watch turn probes a silent pair again at most this often. */
    static constexpr Millis silentPairReprobeInterval = 5000.0;

    explicit UpdateProcedure (Settings settings);

    /** The model id and the image digest can change between updates (the model id arrives after start-up);
        while a search or an update runs they stay as they are.
    */
    void useModelId (int modelId);
    void useDigest (const firmware::Sha256::Digest& digest);

    // Events -------------------------------------------------------------------------------------------

    /** Look for the pedal over every equal-named pair: at start-up, or when the user asks. Ends in found or
        notFound. Ignored while a search or an update runs.
    */
    void search (Millis now);

    /** The watch's turn, while nothing is found: probes the pairs whose output is new or left the lists and
        came back since the last listing at once, and any other at most once per silentPairReprobeInterval.
        Ends in found, or in nothing. Ignored while a search or an update runs, or once the pedal is found.
    */
    void watchTurn (Millis now);

    /** Update the pedal with image, its messages in order. Searches first when no pedal is connected.
        Ends in a verdict. Ignored while an update runs.
    */
    void start (Millis now, std::vector<Bytes> image);

    /** The update is stopped before its verdict: a signal, the window closed. Ends it at once, between two
        packages, with its own cause. Nothing happens when no update runs.
    */
    void interrupt (Millis now);

    void portsListed (Millis now, const std::vector<Port>& inputs, const std::vector<Port>& outputs);

    /** The MIDI system itself could not be opened, so there are no ports to list; why says what failed. */
    void midiSystemUnavailable (Millis now, const std::string& why);

    void openFailed (Millis now, const PortPair& pair);

    /** The pair did not open because another program has one of its ports open (Windows gives a port to one
        program at a time): a failed open that names its cause.
    */
    void portInUse (Millis now, const PortPair& pair);

    /** The pair opened, and another copy of this updater is connected to one of its ports; holder names it
        as the system does ("sequencer client 130, \"...\""). The driver tells it after the open and before
        anything is sent. The pair is closed and sent nothing, so no two copies stream to one pedal.
    */
    void heldByAnotherCopy (Millis now, const PortPair& pair, const std::string& holder);

    /** A whole message arrived on input (an identifier) at now. */
    void received (Millis now, const std::string& input, const Bytes& message);

    /** The send asked for last has completed at completedAt. */
    void sent (Millis completedAt);

    /** The time asked for by the last wakeAt has come. A due time that is not the last one asked is stale
        and ignored.
    */
    void timeReached (Millis due);

    // Actions ------------------------------------------------------------------------------------------

    std::optional<Action> next();

    // Queries ------------------------------------------------------------------------------------------

    /** True from start until the verdict. */
    bool isUpdating() const noexcept { return phase >= Phase::startSearch; }

    /** True while a search of any kind runs. */
    bool isSearching() const noexcept { return search_.active; }

    /** The pair the pedal answered on, while it is held open. */
    const std::optional<PortPair>& connectedPair() const noexcept { return connected; }

private:
    enum class Phase
    {
        idle,
        startSearch,     // start: looking for the pedal before the stream
        waitAfterStart,  // manual mode: the 40 pauses after the StartPackage
        streaming,       // the packages after the StartPackage
        leftCheck,       // listing the ports just before the EndPackage
        restartPause,    // the pause before a search for the restarted pedal
        reconnectSearch, // searching for the restarted pedal
        readingRevision  // the SvnRequest is out; the reply is awaited
    };

    enum class Purpose
    {
        startUp,
        watch,
        transfer,
        reconnect
    };

    struct Probe
    {
        PortPair pair;
        bool opened = true;
        bool acknowledged = false;
    };

    struct Search
    {
        bool active = false;
        Purpose purpose = Purpose::startUp;
        bool listing = false;
        std::vector<PortPair> candidates; // in list order, not yet probed
        size_t nextCandidate = 0;
        std::vector<Probe> round; // probed together, all inside one window
        int sendsOutstanding = 0;
        Millis roundStart = 0.0;
        /** The round asks the pair that answered once more, alone: see endRound. */
        bool confirming = false;
        std::optional<Millis> lastProbeSent;
        std::optional<Millis> roundDeadline;
        int pairsTried = 0;
        std::optional<std::string> systemUnavailable;
        /** Why a pair was passed over, for the cause of a search that finds nothing. */
        std::optional<std::string> heldBy;
        bool portInUse = false;
    };

    /** What each send handed out and not yet reported as sent was for, oldest first. */
    enum class SendKind
    {
        probe,
        package,
        request
    };

    struct Reply
    {
        Millis at;
        Bytes data;
    };

    void push (Action action);
    void wakeAt (Millis at);
    void beginSearch (Millis now, Purpose purpose);
    std::vector<PortPair> candidatesFrom (Millis now, const std::vector<Port>& inputs,
                                          const std::vector<Port>& outputs, bool onlyDue);
    void startRound (Millis now);
    void closeRoundWindow (Millis now);
    void endRound (Millis now);
    bool sharesItsName (const PortPair& pair) const;
    void concludeSearch (Millis now, std::optional<PortPair> found);
    void dropProbe (Millis now, const PortPair& pair, bool wasOpened);

    void beginTransfer (Millis now);
    void sendPackage (Millis notBefore);
    void afterPackage (Millis completedAt);
    void waitStep (Millis origin);
    void nextAfterPause (Millis due);
    void restartSearchFailed (Millis now);
    void readRevision (Millis now);
    void judgeReplies (Millis seenAt);
    void finish (bool success, std::string cause, std::optional<int32_t> revision = {});

    Settings settings;
    std::deque<Action> actions;
    std::deque<SendKind> sendsInFlight;
    std::optional<Millis> pendingWake;

    Phase phase = Phase::idle;
    Search search_;
    std::optional<PortPair> connected;

    /** Every output of the last listing, to tell a device that left and came back from one that stayed. */
    std::vector<std::string> lastListedOutputs;
    /** Outputs that were sent an identify request and did not answer, with when their window ended. */
    std::map<std::string, Millis> outputsAsked;

    // The update under way.
    std::vector<Bytes> image;
    size_t nextPackage = 0;
    int waitSteps = 0;
    double progress = 0.0;
    int failedReconnects = 0;
    bool pedalLeft = false;
    Millis leftCheckDue = 0.0;
    Millis requestAt = 0.0;
    std::optional<Millis> requestSent;
    std::vector<Reply> replies;
};

} // namespace downloader
