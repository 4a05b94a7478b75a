/*
 * Plays a pedal in update mode as a state machine without waiting: an event enters through
 * received() or timeReached(), changes the state and leaves actions in a queue that next()
 * empties. Packages pass takePackage() for the write time, then takeDataPackage() for order and
 * content, and finally countPackage() for the unplug fault. An accepted EndPackage starts the
 * restart timer, and boot() judges the collected firmware only when that timer falls due. Delays
 * become times on actions or timers, and announceTimers() turns each newly set timer into one
 * wake.
 */
#include "sim/PedalRules.h"

#include "firmware/FirmwareHeader.h"

#include <algorithm>
#include <array>

namespace sim
{

namespace proto = midi::protocol;

namespace
{
/** The command of a chatty pedal's status report; not one the updater sends or the pedal answers. */
constexpr uint8_t kStatusReport = 0x10;

bool contains (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}
} // namespace

//==============================================================================
PedalRules::Action PedalRules::Action::send (double atMs, Bytes bytes)
{
    return { Kind::send, atMs, std::move (bytes), false };
}

PedalRules::Action PedalRules::Action::portsPresent (double atMs, bool sameIdentifiers)
{
    return { Kind::portsPresent, atMs, {}, sameIdentifiers };
}

PedalRules::Action PedalRules::Action::portsGone (double atMs)
{
    return { Kind::portsGone, atMs, {}, false };
}

PedalRules::Action PedalRules::Action::wake (double atMs)
{
    return { Kind::wake, atMs, {}, false };
}

bool PedalRules::Action::operator== (const Action& other) const
{
    return kind == other.kind && atMs == other.atMs && bytes == other.bytes &&
           sameIdentifiers == other.sameIdentifiers;
}

//==============================================================================
PedalRules::PedalRules (PedalFaults faultsToUse, Options optionsToUse)
    : faults (std::move (faultsToUse))
    , options (std::move (optionsToUse))
    , runningRevision (options.initialRevision)
{
    // A pedal without ports queues no action and sets no timer, so received() only records and
    // timeReached() finds nothing due.
    if (faults.hasPorts)
    {
        if (faults.plugInAfterMs > 0)
            plugInTimer.set (faults.plugInAfterMs);
        else
            showPorts (0, false);

        // Without ports a chatty pedal has nobody to chatter to.
        if (faults.chatty)
            chatterTimer.set (std::max (1, options.chattyPeriodMs));
    }

    announceTimers();
}

std::optional<PedalRules::Action> PedalRules::next()
{
    if (actions.empty())
        return std::nullopt;

    auto action = std::move (actions.front());
    actions.pop_front();
    return action;
}

PedalRules::Bytes PedalRules::chatterMessage (int modelId, int tick)
{
    auto bytes = proto::buildRequest (modelId, kStatusReport);
    // Goes in before the closing F7 and keeps seven bits, as SysEx data bytes must stay below
    // 0x80: tick 130 is sent as 2.
    bytes.insert (bytes.end() - 1, static_cast<uint8_t> (tick & 0x7F));
    return bytes;
}

//==============================================================================
void PedalRules::received (double atMs, Bytes message)
{
    // Decoding comes first because the next line moves the bytes into the record.
    auto decoded = proto::decodeHostMessage (message.data(), message.size(), options.modelId);
    receivedMessages.push_back ({ atMs, std::move (message) });

    // Absent ports receive nothing; a driver that hands over a message all the same gets it recorded only.
    if (state != State::running || ! portsShown)
        return;

    switch (decoded.kind)
    {
        case proto::HostMessage::Kind::ignored:
            break;

        case proto::HostMessage::Kind::identifyRequest:
            if (! faults.acknowledges)
                break;
            // Attempts are counted only after a restart, from the 0 that boot() sets. With
            // acknowledgeFromAttempt at 3, attempts 1 and 2 stay silent and the third is answered.
            if (restartedAfterTransfer && ++identifyAttempts < faults.acknowledgeFromAttempt)
                break;
            sendToHost (atMs + faults.acknowledgeDelayMs, proto::buildIdentifyAck (options.modelId));
            break;

        case proto::HostMessage::Kind::svnRequest:
        {
            if (! faults.answersRevision)
                break;
            // When shortened below, the reply keeps its last byte, the F7, so it still arrives as
            // one whole message.
            auto reply = proto::buildSvnReply (options.modelId, runningRevision);
            // Header, command and three packed bytes: two unpacked bytes, half an SVN number.
            if (faults.shortRevision)
                reply.erase (reply.end() - 3, reply.end() - 1);
            sendToHost (atMs + faults.revisionDelayMs, std::move (reply));
            break;
        }

        case proto::HostMessage::Kind::startPackage:
            if (takePackage (atMs, false))
            {
                // The pedal prepares its flash once; a second start in the middle of a reception, whatever
                // came before it, leaves a firmware of two halves.
                if (transferStarted)
                    receptionCorrupt = true;

                // A new start resets order and content but leaves receptionCorrupt standing. Only
                // boot() clears that, so even a flawless transfer after a second start does not
                // boot.
                transferStarted = true;
                transferIntact = true;
                expectedIndex = 0;
                expectedCount = -1;
                receivedFirmware.clear();
            }
            // Lost packages count towards the unplugging too, here and in the two cases below.
            countPackage (atMs);
            break;

        case proto::HostMessage::Kind::dataPackage:
            if (takePackage (atMs, true))
                takeDataPackage (decoded.index, decoded.count, std::move (decoded.firmware));
            else
                transferIntact = false;
            countPackage (atMs);
            break;

        case proto::HostMessage::Kind::endPackage:
            if (takePackage (atMs, true))
                beginRestart (atMs);
            // Must follow beginRestart(): if this EndPackage is also the one that unplugs the
            // pedal, the restart timer just set is cleared again and the pedal stays gone.
            countPackage (atMs);
            break;
    }

    announceTimers();
}

void PedalRules::timeReached (double dueMs)
{
    // Soonest first, so that a driver that reports a late time still sees things happen in their order.
    std::array<Timer*, 3> timers { &plugInTimer, &restartTimer, &chatterTimer };

    // One timer is handled per pass, because a handler may set a timer that is itself already due.
    // With a chatter period of 50, a driver that first reports 120 gets messages for 50 and 100,
    // and the timer is left at 150.
    for (;;)
    {
        Timer* soonest = nullptr;
        for (auto* timer : timers)
            if (timer->isDueBy (dueMs) && (soonest == nullptr || *timer->dueMs < *soonest->dueMs))
                soonest = timer;

        // A wake whose timer was cleared in the meantime, such as a restart cancelled by
        // unplugging, ends here without effect.
        if (soonest == nullptr)
            break;

        // Read and cleared before the handler runs, since chatter() sets its own timer again and a
        // later clear would wipe that out.
        const auto atMs = *soonest->dueMs;
        soonest->clear();

        if (soonest == &plugInTimer)
            showPorts (atMs, false);
        else if (soonest == &restartTimer)
            boot (atMs);
        else
            chatter (atMs);
    }

    announceTimers();
}

void PedalRules::announceTimers()
{
    std::array<Timer*, 3> timers { &plugInTimer, &restartTimer, &chatterTimer };
    // Unset timers sort as 0 and so come early, but the loop below skips them. The stable sort
    // keeps timers with equal times in array order.
    std::stable_sort (timers.begin(), timers.end(),
                      [] (const Timer* a, const Timer* b)
                      { return a->dueMs.value_or (0) < b->dueMs.value_or (0); });

    for (auto* timer : timers)
    {
        if (timer->dueMs && ! timer->announced)
        {
            actions.push_back (Action::wake (*timer->dueMs));
            timer->announced = true;
        }
    }
}

//==============================================================================
void PedalRules::sendToHost (double atMs, Bytes bytes)
{
    // The record takes a copy before the action takes the bytes. It is written when the reply is
    // queued, so it can hold a message whose atMs is still ahead.
    sentMessages.push_back ({ atMs, bytes });
    actions.push_back (Action::send (atMs, std::move (bytes)));
}

void PedalRules::showPorts (double atMs, bool sameIdentifiers)
{
    if (portsShown)
        return;

    portsShown = true;
    actions.push_back (Action::portsPresent (atMs, sameIdentifiers));
}

void PedalRules::hidePorts (double atMs)
{
    if (! portsShown)
        return;

    portsShown = false;
    actions.push_back (Action::portsGone (atMs));
}

bool PedalRules::takePackage (double arrivedMs, bool needsWriteTime)
{
    // The end of the write time is already free: with writeMs 40 and a package taken at 100, one
    // at 139 is lost and one at 140 is accepted. A lost package does not extend the wait.
    if (writingUntilMs && arrivedMs < *writingUntilMs)
    {
        ++lostPackages;
        return false;
    }

    if (needsWriteTime)
        writingUntilMs = arrivedMs + faults.writeMs;

    return true;
}

void PedalRules::takeDataPackage (uint16_t index, uint16_t count, Bytes bytes)
{
    // A dropped package has already started a write time in takePackage(). The gap shows later: if
    // index 2 is dropped, index 3 meets expectedIndex 2 and breaks the transfer; if the last is
    // dropped, boot() finds the index short of the count.
    if (contains (faults.droppedPackages, index))
        return;

    if (! transferStarted)
    {
        receptionCorrupt = true;
        return;
    }

    // The first package fixes the count, which is -1 until then, and the rest must repeat it. A
    // duplicate breaks the transfer as well: after index 0 the pedal expects 1.
    if (index != expectedIndex || (expectedCount >= 0 && count != expectedCount))
    {
        transferIntact = false;
        return;
    }

    if (contains (faults.corruptedPackages, index) && ! bytes.empty())
    {
        // Flips one bit in the middle byte and keeps the length, so the size test in boot() still
        // passes and the damage is left to the header check or firmwareDamaged.
        bytes[bytes.size() / 2] ^= 0x01;
        firmwareDamaged = true;
    }

    expectedCount = count;
    ++expectedIndex;
    receivedFirmware.insert (receivedFirmware.end(), bytes.begin(), bytes.end());
}

void PedalRules::countPackage (double arrivedMs)
{
    ++packagesReceived;

    // The count is raised before this test, so 0 and 1 both unplug at the first package. Restarts
    // do not reset it, so it runs on across transfers.
    if (faults.unplugAfterPackages >= 0 && packagesReceived >= faults.unplugAfterPackages)
    {
        hidePorts (arrivedMs);
        state = State::gone;
        restartTimer.clear();
    }
}

void PedalRules::beginRestart (double atMs)
{
    hidePorts (atMs);

    if (! faults.restarts)
    {
        state = State::gone;
        return;
    }

    state = State::restarting;
    restartTimer.set (atMs + options.restartPauseMs);
}

void PedalRules::boot (double atMs)
{
    if (state != State::restarting)
        return;

    // The size must be exactly the count times a full package, so a short last package fails too.
    // An EndPackage without any DataPackage fails because expectedCount is still -1.
    const bool complete =
        transferStarted && transferIntact && ! receptionCorrupt && expectedCount >= 0 &&
        expectedIndex == expectedCount &&
        receivedFirmware.size() == static_cast<size_t> (expectedCount) * proto::kFirmwareBytesPerPackage;

    if (complete)
    {
        const auto* bytes = receivedFirmware.data();
        const auto size = receivedFirmware.size();

        if (firmware::FirmwareHeader::readFrom (bytes, size).has_value())
        {
            // Firmware with a readable header that does not verify is refused here and never
            // reaches the comparison with the carried firmware. bootedRevision matters only once
            // firmware is accepted.
            if (const auto revision = firmware::FirmwareHeader::verify (bytes, size))
                runningRevision = faults.bootedRevision.value_or (*revision);
        }
        else if (! firmwareDamaged && receivedFirmware == options.carriedFirmware)
        {
            runningRevision = faults.bootedRevision.value_or (options.carriedRevision);
        }
    }

    // Cleared whether or not the firmware was accepted, so that a new transfer can start clean
    // after a failed one. The write time goes too, as it could outlast the restart pause.
    transferStarted = false;
    transferIntact = false;
    receptionCorrupt = false;
    firmwareDamaged = false;
    writingUntilMs.reset();
    receivedFirmware.clear();
    restartedAfterTransfer = true;
    identifyAttempts = 0;
    ++restartCount;
    state = State::running;
    showPorts (atMs, faults.returnsUnderSameIdentifiers);
}

void PedalRules::chatter (double atMs)
{
    // Once gone the pedal never speaks again; while restarting it skips its turn.
    if (state == State::gone)
        return;

    // The tick advances only when a message is sent, so turns skipped while the ports are away
    // leave no gap in the numbering.
    if (state == State::running && portsShown)
        sendToHost (atMs, chatterMessage (options.modelId, chatterTick++));

    // Counts from the due time rather than the driver's late one, so the period does not drift.
    // The minimum of 1 matters: with a period of 0 the loop in timeReached() would never end.
    chatterTimer.set (atMs + std::max (1, options.chattyPeriodMs));
}

} // namespace sim
