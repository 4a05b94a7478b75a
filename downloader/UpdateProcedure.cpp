#include "downloader/UpdateProcedure.h"

#include "downloader/FailureCause.h"
#include "downloader/TransferConstants.h"
#include "midi/SysExProtocol.h"

#include <algorithm>
#include <cmath>

namespace downloader
{

namespace proto = midi::protocol;

namespace
{
/** Each of the manual mode's pauses after the StartPackage moves the bar on, up to 0.1. */
constexpr double startPackageStepProgress = 0.0025;

/** The progress reported with the last package: (60 - 0 × 50 / count) / 100. */
constexpr double progressAfterStream = 0.6;

/** Each failed search for the restarted pedal adds this to the bar. */
constexpr double reconnectStepProgress = 0.05;

/** The failure on which the bar, added up as the procedure does, first reaches 1.0. */
constexpr int failureThatFillsTheBar()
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

// The attempts are counted, not read off the bar; the bar's last step (1.0000000000000002) still shows
// exactly when they run out.
static_assert (failureThatFillsTheBar() == reconnectAttempts,
               "the bar fills on the last search for the restarted pedal");

Millis toMillis (std::chrono::milliseconds length)
{
    return static_cast<Millis> (length.count());
}

Bytes joined (const std::vector<Bytes>& packages)
{
    Bytes bytes;
    for (const auto& package : packages)
        bytes.insert (bytes.end(), package.begin(), package.end());
    return bytes;
}

bool listed (const std::vector<Port>& ports, const std::string& identifier)
{
    return std::any_of (ports.begin(), ports.end(),
                        [&] (const Port& port) { return port.identifier == identifier; });
}
} // namespace

UpdateProcedure::UpdateProcedure (Settings settingsToUse)
    : settings (std::move (settingsToUse))
{
}

void UpdateProcedure::useModelId (int modelId)
{
    if (! search_.active && ! isUpdating())
        settings.modelId = modelId;
}

void UpdateProcedure::useDigest (const firmware::Sha256::Digest& digest)
{
    if (! search_.active && ! isUpdating())
        settings.digest = digest;
}

//==============================================================================
// Actions

std::optional<Action> UpdateProcedure::next()
{
    if (actions.empty())
        return std::nullopt;

    auto action = std::move (actions.front());
    actions.pop_front();
    return action;
}

void UpdateProcedure::push (Action action)
{
    actions.push_back (std::move (action));
}

void UpdateProcedure::wakeAt (Millis at)
{
    pendingWake = at;
    Action action;
    action.kind = Action::Kind::wakeAt;
    action.at = at;
    push (std::move (action));
}

namespace
{
Action actionOf (Action::Kind kind, const PortPair& pair = {})
{
    Action action;
    action.kind = kind;
    action.pair = pair;
    return action;
}

Action sendAction (const PortPair& pair, Bytes bytes, Millis notBefore)
{
    auto action = actionOf (Action::Kind::send, pair);
    action.bytes = std::move (bytes);
    action.at = notBefore;
    return action;
}

Action progressAction (double progress)
{
    auto action = actionOf (Action::Kind::progress);
    action.progress = progress;
    return action;
}
} // namespace

//==============================================================================
// Events

void UpdateProcedure::search (Millis now)
{
    if (search_.active || isUpdating())
        return;

    // The user asks again: whatever answered before is asked again too.
    if (connected)
    {
        push (actionOf (Action::Kind::close, *connected));
        connected.reset();
    }

    beginSearch (now, Purpose::startUp);
}

void UpdateProcedure::watchTurn (Millis now)
{
    if (search_.active || isUpdating() || connected)
        return;

    beginSearch (now, Purpose::watch);
}

void UpdateProcedure::start (Millis now, std::vector<Bytes> imageToSend)
{
    if (search_.active || isUpdating())
        return;

    image = std::move (imageToSend);
    nextPackage = 0;
    waitSteps = 0;
    progress = 0.0;
    failedReconnects = 0;
    pedalLeft = false;
    replies.clear();

    phase = Phase::startSearch;

    // An image without a single package leaves nothing to start the pedal's update with.
    if (image.empty())
    {
        finish (false, cause::emptyImage());
        return;
    }

    // After a pedal that did not come back nothing is held open; a retry needs a fresh search rather than
    // a stream into closed ports.
    if (connected)
        beginTransfer (now);
    else
        beginSearch (now, Purpose::transfer);
}

void UpdateProcedure::interrupt (Millis)
{
    if (! isUpdating())
        return;

    // Whatever was still to be done goes: the stream stops between two packages.
    actions.clear();
    sendsInFlight.clear();
    pendingWake.reset();

    if (search_.active)
    {
        for (const auto& probe : search_.round)
            if (probe.opened)
                push (actionOf (Action::Kind::close, probe.pair));
        search_ = {};
    }

    finish (false, cause::interrupted());
}

void UpdateProcedure::portsListed (Millis now, const std::vector<Port>& inputs,
                                   const std::vector<Port>& outputs)
{
    if (search_.active && search_.listing)
    {
        search_.listing = false;
        search_.candidates = candidatesFrom (now, inputs, outputs, search_.purpose == Purpose::watch);
        search_.nextCandidate = 0;

        if (search_.candidates.empty())
            concludeSearch (now, std::nullopt);
        else
            startRound (now);
        return;
    }

    if (phase == Phase::leftCheck && ! pendingWake)
    {
        // The pedal restarts on the EndPackage, so its ports vanish then anyway: just before it is the last
        // moment a missing pedal can only mean that it was unplugged. Nothing changes in the steps that
        // follow (a pedal plugged in again may still answer); only the cause of a failure does.
        if (! connected || ! listed (inputs, connected->input.identifier) ||
            ! listed (outputs, connected->output.identifier))
            pedalLeft = true;

        phase = Phase::streaming;
        sendPackage (leftCheckDue);
    }
}

void UpdateProcedure::midiSystemUnavailable (Millis now, const std::string& why)
{
    if (search_.active && search_.listing)
    {
        search_.listing = false;
        search_.systemUnavailable = why;
        lastListedOutputs.clear();
        concludeSearch (now, std::nullopt);
        return;
    }

    if (phase == Phase::leftCheck && ! pendingWake)
    {
        pedalLeft = true;
        phase = Phase::streaming;
        sendPackage (leftCheckDue);
    }
}

void UpdateProcedure::openFailed (Millis now, const PortPair& pair)
{
    // A port that the platform lists but will not open counts as a pair that did not answer; its
    // identify request is never sent.
    dropProbe (now, pair, false);
}

void UpdateProcedure::portInUse (Millis now, const PortPair& pair)
{
    if (search_.active)
        search_.portInUse = true;
    dropProbe (now, pair, false);
}

void UpdateProcedure::heldByAnotherCopy (Millis now, const PortPair& pair, const std::string& holder)
{
    // Even the identify request would land in the middle of the other copy's stream: the pair gets nothing.
    if (search_.active && ! search_.heldBy)
        search_.heldBy = holder;
    dropProbe (now, pair, true);
}

void UpdateProcedure::dropProbe (Millis now, const PortPair& pair, bool wasOpened)
{
    if (! search_.active)
        return;

    auto probe = std::find_if (search_.round.begin(), search_.round.end(),
                               [&] (const Probe& p) { return p.pair == pair && p.opened; });
    if (probe == search_.round.end())
        return;

    probe->opened = false;
    const auto queuedSend = std::find_if (
        actions.begin(), actions.end(),
        [&] (const Action& action) { return action.kind == Action::Kind::send && action.pair == pair; });
    if (queuedSend != actions.end())
    {
        actions.erase (queuedSend);
        sendsInFlight.erase (std::find (sendsInFlight.begin(), sendsInFlight.end(), SendKind::probe));
    }

    if (wasOpened)
    {
        push (actionOf (Action::Kind::close, pair));
        // The watch looks again no sooner than at a silent pair.
        outputsAsked[pair.output.identifier] = now;
    }

    if (--search_.sendsOutstanding == 0)
        closeRoundWindow (now);
}

void UpdateProcedure::received (Millis now, const std::string& input, const Bytes& message)
{
    switch (proto::recognise (message.data(), message.size(), settings.modelId))
    {
        case proto::Incoming::ignored:
            return;

        case proto::Incoming::acknowledgement:
            if (! search_.active)
                return;

            for (auto& probe : search_.round)
                if (probe.opened && probe.pair.input.identifier == input && now >= search_.roundStart &&
                    (! search_.roundDeadline || now <= *search_.roundDeadline))
                    probe.acknowledged = true;
            return;

        case proto::Incoming::reply:
        {
            if (phase != Phase::readingRevision || ! connected || connected->input.identifier != input ||
                now < requestAt)
                return;

            const auto data = proto::sysExData (message.data(), message.size());
            replies.push_back ({ now, Bytes (data.data, data.data + data.size) });

            // The reply is looked for on a 10 ms grid from the request: it counts where the grid first sees
            // it, and only if that is within the deadline.
            if (requestSent)
            {
                const auto polls = std::max (0.0, std::ceil ((now - *requestSent) / revisionPollInterval));
                const auto seenAt = *requestSent + polls * revisionPollInterval;
                if (seenAt <= *requestSent + revisionDeadline && (! pendingWake || seenAt < *pendingWake))
                    wakeAt (seenAt);
            }
            return;
        }
    }
}

void UpdateProcedure::sent (Millis completedAt)
{
    if (sendsInFlight.empty())
        return;

    const auto kind = sendsInFlight.front();
    sendsInFlight.pop_front();

    switch (kind)
    {
        case SendKind::probe:
            search_.lastProbeSent = completedAt;
            if (search_.active && --search_.sendsOutstanding == 0)
                closeRoundWindow (completedAt);
            return;

        case SendKind::package:
            afterPackage (completedAt);
            return;

        case SendKind::request:
            requestSent = completedAt;
            // A reply that came while the request went out is seen by the first look, right after it.
            if (std::any_of (replies.begin(), replies.end(),
                             [&] (const Reply& r) { return r.at <= completedAt; }))
                wakeAt (completedAt);
            else
                wakeAt (completedAt + revisionDeadline);
            return;
    }
}

void UpdateProcedure::timeReached (Millis due)
{
    if (! pendingWake || *pendingWake != due)
        return;

    pendingWake.reset();

    if (search_.active && search_.roundDeadline && *search_.roundDeadline == due)
    {
        endRound (due);
        return;
    }

    switch (phase)
    {
        case Phase::waitAfterStart:
            waitStep (due);
            return;

        case Phase::leftCheck:
            push (actionOf (Action::Kind::listPorts));
            return;

        case Phase::restartPause:
            // The restarted pedal comes back as a new device: the old pair is closed and every pair is
            // probed, as at start-up.
            if (connected)
            {
                push (actionOf (Action::Kind::close, *connected));
                connected.reset();
            }
            phase = Phase::reconnectSearch;
            beginSearch (due, Purpose::reconnect);
            return;

        case Phase::readingRevision:
            judgeReplies (due);
            return;

        case Phase::idle:
        case Phase::startSearch:
        case Phase::streaming:
        case Phase::reconnectSearch:
            return;
    }
}

//==============================================================================
// The search

void UpdateProcedure::beginSearch (Millis, Purpose purpose)
{
    search_ = {};
    search_.active = true;
    search_.purpose = purpose;
    search_.listing = true;
    push (actionOf (Action::Kind::listPorts));
}

std::vector<PortPair> UpdateProcedure::candidatesFrom (Millis now, const std::vector<Port>& inputs,
                                                       const std::vector<Port>& outputs, bool onlyDue)
{
    // Names are compared whole and case-sensitively: the pedal's input and output carry one name.
    std::vector<PortPair> pairs;
    for (const auto& input : inputs)
        for (const auto& output : outputs)
            if (input.name == output.name)
                pairs.push_back ({ input, output });

    std::vector<PortPair> candidates;
    for (const auto& pair : pairs)
    {
        // The identify request goes to the output, so the output decides. One that was not there at the
        // last look is a device plugged in (or back) since: it may be the pedal now, whatever its
        // identifiers were before. One that stayed is asked again only now and then, so that a pedal
        // powered into update mode on the same port is found without troubling the other devices, or a
        // device that shares the pedal's name, at every turn.
        const auto& output = pair.output.identifier;
        const bool came =
            std::find (lastListedOutputs.begin(), lastListedOutputs.end(), output) == lastListedOutputs.end();
        const auto asked = outputsAsked.find (output);
        const bool due = asked == outputsAsked.end() || asked->second + silentPairReprobeInterval <= now;
        if (! onlyDue || came || due)
            candidates.push_back (pair);
    }

    lastListedOutputs.clear();
    for (const auto& output : outputs)
        lastListedOutputs.push_back (output.identifier);
    return candidates;
}

void UpdateProcedure::startRound (Millis now)
{
    // Pairs of different names are probed together, inside one window; a pair whose name an earlier one of
    // the round has waits for the next. An acknowledgement names no pair, only the input it arrives on, and
    // a device answers a request to its output on its own input: with one pair of each name in a window,
    // the pair an answer arrives for is the pair that was asked. Two pairs of one name may be crossed (one
    // device's input with another's output), and the answer to one would be taken for the other's. Taken
    // as a prefix of the list, so the first pair in list order that answers wins, as if each were probed
    // alone.
    auto& s = search_;
    s.round.clear();
    s.roundStart = now;
    s.confirming = false;
    s.roundDeadline.reset();
    s.lastProbeSent.reset();

    while (s.nextCandidate < s.candidates.size())
    {
        const auto& pair = s.candidates[s.nextCandidate];
        const bool nameTaken =
            std::any_of (s.round.begin(), s.round.end(),
                         [&] (const Probe& probe) { return probe.pair.input.name == pair.input.name; });
        if (nameTaken)
            break;

        s.round.push_back ({ pair });
        ++s.nextCandidate;
    }

    s.pairsTried += static_cast<int> (s.round.size());
    s.sendsOutstanding = static_cast<int> (s.round.size());

    // Each input is open before its request goes out, so that no answer can be missed.
    for (const auto& probe : s.round)
    {
        push (actionOf (Action::Kind::open, probe.pair));
        push (sendAction (probe.pair, proto::buildIdentifyRequest (settings.modelId), now));
        sendsInFlight.push_back (SendKind::probe);
    }
}

void UpdateProcedure::closeRoundWindow (Millis now)
{
    // Every request of the round is out: the window runs from the last of them. A round in which no pair
    // opened has nothing to wait for.
    if (search_.lastProbeSent)
    {
        search_.roundDeadline = *search_.lastProbeSent + probeWindow;
        wakeAt (*search_.roundDeadline);
    }
    else
    {
        endRound (now);
    }
}

void UpdateProcedure::endRound (Millis now)
{
    std::optional<PortPair> winner;
    for (const auto& probe : search_.round)
    {
        if (! winner && probe.opened && probe.acknowledged)
        {
            winner = probe.pair;
            continue;
        }

        if (probe.opened)
        {
            push (actionOf (Action::Kind::close, probe.pair));
            outputsAsked[probe.pair.output.identifier] = now;
        }
    }

    const bool confirmed = search_.confirming;
    search_.round.clear();
    search_.roundDeadline.reset();

    if (winner && ! confirmed && (settings.confirmEveryAnswer || sharesItsName (*winner)))
    {
        // An acknowledgement arrives on an input and names no request. Where several pairs share a name, a
        // device that answered late, after the window of the pair that asked it, may have answered into the
        // input of a crossed pair probed after it. Asked again alone, the pair shows whether it answers
        // itself. A MIDI system that may hand an answer to the wrong input has every answer checked so.
        search_.round.push_back ({ *winner });
        search_.roundStart = now;
        search_.confirming = true;
        search_.lastProbeSent.reset();
        search_.sendsOutstanding = 1;
        push (sendAction (*winner, proto::buildIdentifyRequest (settings.modelId), now));
        sendsInFlight.push_back (SendKind::probe);
        return;
    }

    if (winner)
    {
        concludeSearch (now, winner);
    }
    else if (search_.nextCandidate < search_.candidates.size())
    {
        startRound (now);
    }
    else
    {
        concludeSearch (now, std::nullopt);
    }
}

bool UpdateProcedure::sharesItsName (const PortPair& pair) const
{
    return std::count_if (search_.candidates.begin(), search_.candidates.end(),
                          [&] (const PortPair& other) { return other.input.name == pair.input.name; }) > 1;
}

void UpdateProcedure::concludeSearch (Millis now, std::optional<PortPair> found)
{
    const auto purpose = search_.purpose;
    const auto tried = search_.pairsTried;
    const auto unavailable = search_.systemUnavailable;
    const auto heldBy = search_.heldBy;
    const auto inUse = search_.portInUse;
    search_ = {};

    if (found)
        connected = found;

    // A pair passed over because someone else has it is the likelier pedal than no pedal at all.
    const auto notFoundCause = [&]
    {
        if (unavailable)
            return cause::noMidiSystem (*unavailable);
        if (heldBy)
            return cause::heldByAnotherCopy (*heldBy);
        if (inUse)
            return cause::portInUse();
        return cause::noPedal (tried);
    };

    switch (purpose)
    {
        case Purpose::startUp:
        case Purpose::watch:
            if (found)
            {
                auto action = actionOf (Action::Kind::found, *found);
                action.text = found->input.name;
                push (std::move (action));
            }
            else if (purpose == Purpose::startUp)
            {
                auto action = actionOf (Action::Kind::notFound);
                action.text = notFoundCause();
                push (std::move (action));
            }
            return;

        case Purpose::transfer:
            if (found)
                beginTransfer (now);
            else
                finish (false, notFoundCause());
            return;

        case Purpose::reconnect:
            if (found)
                readRevision (now);
            else
                restartSearchFailed (now);
            return;
    }
}

//==============================================================================
// The stream

void UpdateProcedure::beginTransfer (Millis now)
{
    // Once the StartPackage is out the pedal is committed to a new firmware; it must be the right one.
    const auto bytes = joined (image);
    if (firmware::Sha256::of (bytes.data(), bytes.size()) != settings.digest)
    {
        finish (false, cause::ofImageMismatch (bytes));
        return;
    }

    phase = Phase::streaming;
    sendPackage (now);
}

void UpdateProcedure::sendPackage (Millis notBefore)
{
    push (sendAction (*connected, image[nextPackage], notBefore));
    sendsInFlight.push_back (SendKind::package);
    ++nextPackage;
}

void UpdateProcedure::afterPackage (Millis completedAt)
{
    if (nextPackage == 1)
    {
        // The StartPackage: no progress, and in automatic mode no pause either.
        waitSteps = 0;
        pedalLeft = false;

        if (settings.automatic)
        {
            nextAfterPause (completedAt);
        }
        else
        {
            phase = Phase::waitAfterStart;
            waitStep (completedAt);
        }
        return;
    }

    const auto remaining = static_cast<double> (image.size() - nextPackage);
    const auto count = static_cast<double> (static_cast<uint32_t> (image.size()));
    progress = (60.0 - remaining * 50.0 / count) / 100.0;
    push (progressAction (progress));

    const auto pause = settings.automatic ? settings.pauses.packageAutomatic : settings.pauses.packageManual;
    nextAfterPause (completedAt + toMillis (pause));
}

void UpdateProcedure::waitStep (Millis origin)
{
    if (waitSteps >= startPackageSteps)
    {
        phase = Phase::streaming;
        nextAfterPause (origin);
        return;
    }

    ++waitSteps;
    progress += startPackageStepProgress;
    push (progressAction (progress));
    wakeAt (origin + toMillis (settings.pauses.startPackageStep));
}

void UpdateProcedure::nextAfterPause (Millis due)
{
    if (nextPackage >= image.size())
    {
        phase = Phase::restartPause;
        wakeAt (due + toMillis (settings.pauses.beforeReconnect));
        return;
    }

    if (nextPackage + 1 == image.size())
    {
        // The EndPackage goes once the ports have been looked at, at the moment it is due.
        phase = Phase::leftCheck;
        leftCheckDue = due;
        wakeAt (due);
        return;
    }

    phase = Phase::streaming;
    sendPackage (due);
}

//==============================================================================
// After the stream

void UpdateProcedure::restartSearchFailed (Millis now)
{
    ++failedReconnects;
    progress += reconnectStepProgress;
    push (progressAction (progress));

    if (failedReconnects >= reconnectAttempts)
    {
        finish (false, pedalLeft ? cause::pedalLeft() : cause::noAnswerAfterRestart());
        return;
    }

    phase = Phase::restartPause;
    wakeAt (now + toMillis (settings.pauses.beforeReconnect));
}

void UpdateProcedure::readRevision (Millis now)
{
    phase = Phase::readingRevision;
    replies.clear();
    requestAt = now;
    requestSent.reset();
    push (sendAction (*connected, proto::buildSvnRequest (settings.modelId), now));
    sendsInFlight.push_back (SendKind::request);
}

void UpdateProcedure::judgeReplies (Millis seenAt)
{
    // Every reply that had come by the look counts, back to back, as the link's buffer held them.
    Bytes buffer;
    for (const auto& reply : replies)
    {
        if (reply.at > seenAt)
            continue;
        const auto room = maxReplyBytes - std::min (maxReplyBytes, buffer.size());
        buffer.insert (buffer.end(), reply.data.begin(),
                       reply.data.begin() + static_cast<std::ptrdiff_t> (std::min (room, reply.data.size())));
    }

    // A reply too short to hold a number, or one that reads as -1 (which stands for "no revision"), is a
    // failed update, so that the update always ends.
    const auto revision = buffer.empty() ? std::nullopt : proto::readSvnNumber (buffer.data(), buffer.size());
    if (! revision || *revision == -1)
    {
        finish (false, cause::noRevision());
        return;
    }

    auto reported = actionOf (Action::Kind::revision);
    reported.revision = revision;
    push (std::move (reported));
    push (progressAction (1.0));
    if (*revision == settings.expectedRevision)
        finish (true, {}, revision);
    else
        finish (false, cause::wrongRevision (*revision, settings.expectedRevision), revision);
}

void UpdateProcedure::finish (bool success, std::string why, std::optional<int32_t> revision)
{
    phase = Phase::idle;
    image.clear();
    replies.clear();
    pendingWake.reset();

    auto action = actionOf (Action::Kind::verdict);
    action.success = success;
    action.text = std::move (why);
    action.revision = revision;
    push (std::move (action));
}

} // namespace downloader
