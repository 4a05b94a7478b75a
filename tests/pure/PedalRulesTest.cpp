/*
 * Plays scripts of timed events into the simulated pedal's rules and compares the actions they
 * give back, or the revision, counts and state they end in. Time is only a number passed in, so a
 * restart of a second takes no real time. With actionsAfter the test itself says when a time is
 * reached; receive collects the wakes the rules ask for and reports each when due, which suits
 * whole firmware streams. Both must drain next() after every call into the rules to see what it
 * led to. Each table row makes its own PedalRules, so no state passes between cases.
 */
#include "sim/PedalRules.h"

#include "firmware/FirmwareHeader.h"
#include "firmware/ImageGenerator.h"
#include "midi/SysExProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <ostream>
#include <set>

namespace sim
{
// Failures name each action in words and milliseconds instead of its raw bytes.
void PrintTo (const PedalRules::Action& action, std::ostream* out)
{
    using Kind = PedalRules::Action::Kind;
    switch (action.kind)
    {
        case Kind::send:
            *out << "send at " << action.atMs << " ms:" << std::hex << std::setfill ('0');
            // The cast keeps a byte from printing as a character. The width holds for one item and
            // is set again for each byte, while hex and the fill stay on: 0x05 prints as 05. The
            // dec after the loop gives the stream its decimal base back.
            for (const auto byte : action.bytes)
                *out << ' ' << std::setw (2) << int (byte);
            *out << std::dec;
            break;
        case Kind::portsPresent:
            *out << "ports present at " << action.atMs << " ms"
                 << (action.sameIdentifiers ? ", same identifiers" : "");
            break;
        case Kind::portsGone:
            *out << "ports gone at " << action.atMs << " ms";
            break;
        case Kind::wake:
            *out << "wake at " << action.atMs << " ms";
            break;
    }
}
} // namespace sim

namespace
{
namespace proto = midi::protocol;
using Bytes = std::vector<uint8_t>;
using sim::PedalRules;
using Action = PedalRules::Action;
using State = PedalRules::State;

constexpr int kModelId = proto::kOrlixModelId;
// The pedal starts on the old revision and the streamed firmware stands for the new one, so the
// revision at the end tells a boot from a refusal.
constexpr uint32_t kOldRevision = 674;
constexpr uint32_t kNewRevision = 675;
// Makes an image of five messages: position 0 is the StartPackage, 1 to 3 are the DataPackages, 4
// is the EndPackage. The stream cases change messages by these positions and expect losses counted
// from them, so another count here changes what they test.
constexpr int kDataPackages = 3;

// These are whole messages including their F7: the cases that cut off the last byte or insert one
// before it rely on that.
const Bytes identify = proto::buildIdentifyRequest (kModelId);
const Bytes askRevision = proto::buildSvnRequest (kModelId);
const Bytes ack = proto::buildIdentifyAck (kModelId);
const Bytes start = proto::buildStartPackage (kModelId);
const Bytes end = proto::buildEndPackage (kModelId);

Bytes svnReply (uint32_t revision)
{
    return proto::buildSvnReply (kModelId, revision);
}

// Without a header the firmware says nothing of its revision that the pedal could read, so it can
// boot only by matching what the pedal carries.
Bytes firmwareBytes (bool withHeader = true)
{
    firmware::ImageParameters parameters;
    parameters.revision = kNewRevision;
    parameters.dataPackageCount = kDataPackages;
    parameters.withHeader = withHeader;
    return firmware::generateFirmware (parameters);
}

/** The DataPackage of one 512-byte slice of firmware, under any index and count. */
Bytes dataPackage (const Bytes& firmware, int slice, int index, int count)
{
    // The slice picks the bytes, while index and count are only what the package says of itself,
    // so a case can make them disagree with the image. Nothing here checks the slice: it must lie
    // wholly inside the firmware.
    return proto::buildDataPackage (kModelId, static_cast<uint16_t> (index), static_cast<uint16_t> (count),
                                    firmware.data() +
                                        static_cast<size_t> (slice) * proto::kFirmwareBytesPerPackage);
}

/** StartPackage, the DataPackages in order, EndPackage. */
std::vector<Bytes> imageOf (const Bytes& firmware)
{
    // Whole slices only: 1536 bytes give 3 DataPackages, and a remainder under 512 bytes would be
    // left out. The count comes from the firmware passed in, not from kDataPackages, so a
    // shortened firmware still gives an image that agrees with itself.
    const auto count = static_cast<int> (firmware.size() / proto::kFirmwareBytesPerPackage);
    std::vector<Bytes> packages { start };
    for (int i = 0; i < count; ++i)
        packages.push_back (dataPackage (firmware, i, i, count));
    packages.push_back (end);
    return packages;
}

// An empty vector means that nothing is carried, even though carriedRevision is set all the same.
// The restart pause keeps its default, and the expected times rest on it being 1000 ms: an
// EndPackage at 2000 brings the ports back at 3000.
PedalRules::Options optionsCarrying (const Bytes& carried)
{
    PedalRules::Options options;
    options.initialRevision = kOldRevision;
    options.carriedFirmware = carried;
    options.carriedRevision = kNewRevision;
    return options;
}

//==============================================================================
/** One event for the rules: a message arriving, or the clock reaching a time the rules asked for. */
struct Event
{
    // Counted from the pedal's making, not from the event before.
    double atMs = 0;
    std::optional<Bytes> message; ///< nothing: the time is reached
};

Event arrives (double atMs, Bytes message)
{
    return { atMs, std::move (message) };
}

Event reaches (double atMs)
{
    return { atMs, std::nullopt };
}

/** Drains what is pending, then feeds the events one by one and drains the actions after each, as a driver
    does.
*/
std::vector<Action> actionsAfter (PedalRules& rules, const std::vector<Event>& events)
{
    std::vector<Action> actions;
    const auto drain = [&]
    {
        // next() gives one action at a time and an empty optional once nothing is pending, which
        // ends the loop.
        while (auto action = rules.next())
            actions.push_back (std::move (*action));
    };

    // Actions pending from the making of the rules come first in the result. A MadePedal has
    // drained them already, so lists expected from one begin with the first event's actions.
    drain();
    for (const auto& event : events)
    {
        // The rules do not move on by themselves: a time they asked for passes only when an event
        // reports it. A reported time need not be one they asked for, as the case at 2999.5 ms
        // shows.
        if (event.message)
            rules.received (event.atMs, *event.message);
        else
            rules.timeReached (event.atMs);
        drain();
    }
    return actions;
}

/** The pedal made, its first actions drained. */
struct MadePedal
{
    explicit MadePedal (sim::PedalFaults faults, PedalRules::Options options = optionsCarrying ({}))
        : rules (std::move (faults), std::move (options))
        , atStart (actionsAfter (rules, {}))
    {
    }

    // Must stay declared before atStart: members are initialised in the order of declaration, and
    // atStart is filled by draining these rules.
    PedalRules rules;
    std::vector<Action> atStart;
};

using Faults = std::function<void (sim::PedalFaults&)>;

sim::PedalFaults faultsOf (const Faults& set)
{
    sim::PedalFaults faults;
    // Calling an empty std::function throws, so a case that gives {} skips the call and gets the
    // default faults, a healthy pedal.
    if (set)
        set (faults);
    return faults;
}

//==============================================================================
TEST (PedalRules, ShowsItsPortsAsItsFaultsSay)
{
    struct Case
    {
        const char* what;
        Faults faults;
        std::vector<Event> events;
        std::vector<Action> expected;
    };

    // Plugged in late, the pedal asks at its making to be woken at 1500 and shows its ports only
    // when that time is reported. The request at 10 gets no answer, then or later; the one at 1600
    // is acknowledged at 1605.
    const Case cases[] = {
        { "healthy: plugged in when made", {}, {}, { Action::portsPresent (0) } },
        { "absent: no ports, no answer",
          [] (sim::PedalFaults& f) { f.hasPorts = false; },
          { arrives (10, identify) },
          {} },
        { "plugged in late: nothing before, the ports when the time comes",
          [] (sim::PedalFaults& f) { f.plugInAfterMs = 1500; },
          { arrives (10, identify), reaches (1500), arrives (1600, identify) },
          { Action::wake (1500), Action::portsPresent (1500), Action::send (1605, ack) } },
        // The first appearance is the only one anyone sees: there were no identifiers to keep.
        { "plugged in late with the same-identifiers knob",
          [] (sim::PedalFaults& f)
          {
              f.plugInAfterMs = 1500;
              // The expected portsPresent lacks the true that a restart with this knob gives, so
              // the flag must not show here.
              f.returnsUnderSameIdentifiers = true;
          },
          { reaches (1500) },
          { Action::wake (1500), Action::portsPresent (1500) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made directly and not as a MadePedal, so that the actions from the making stay in the
        // compared list.
        PedalRules rules (faultsOf (c.faults), optionsCarrying ({}));
        EXPECT_EQ (actionsAfter (rules, c.events), c.expected);
    }
}

TEST (PedalRules, AnswersExactRequestsAfterTheirDelay)
{
    auto withExtraByte = [] (Bytes request)
    {
        // Goes in before the last byte, so the message still ends with its F7 and only its length
        // is wrong.
        request.insert (request.end() - 1, 0x00);
        return request;
    };
    // Header, command and three packed bytes: two unpacked bytes, half an SVN number.
    auto shortReply = svnReply (kOldRevision);
    // The range stops short of the last byte: the two packed bytes before the F7 go, the F7 stays,
    // and five packed bytes become three.
    shortReply.erase (shortReply.end() - 3, shortReply.end() - 1);

    struct Case
    {
        const char* what;
        Faults faults;
        std::vector<Event> events;
        std::vector<Action> expected;
    };

    // An answer is handed out as soon as its request arrives, marked with the later time at which
    // it is due. So no reached time stands between the request at 100 and the send at 105. In the
    // restart-at:3 case the requests at 1100 and 1200 go unanswered, and those at 1300 and 1400
    // are both acknowledged: the knob names the first attempt answered, not the only one.
    const Case cases[] = {
        { "identify: acknowledged 5 ms later", {}, { arrives (100, identify) }, { Action::send (105, ack) } },
        { "identify with a slow acknowledgement",
          [] (sim::PedalFaults& f) { f.acknowledgeDelayMs = 350; },
          { arrives (100, identify) },
          { Action::send (450, ack) } },
        { "silent", [] (sim::PedalFaults& f) { f.acknowledges = false; }, { arrives (100, identify) }, {} },
        { "identify with a byte after the command", {}, { arrives (100, withExtraByte (identify)) }, {} },
        { "identify for another model",
          {},
          { arrives (100, proto::buildIdentifyRequest (kModelId + 1)) },
          {} },
        { "a request without its F7",
          {},
          { arrives (100, Bytes (identify.begin(), identify.end() - 1)) },
          {} },
        { "revision: answered at once",
          {},
          { arrives (100, askRevision) },
          { Action::send (100, svnReply (kOldRevision)) } },
        { "late revision",
          [] (sim::PedalFaults& f) { f.revisionDelayMs = 400; },
          { arrives (100, askRevision) },
          { Action::send (500, svnReply (kOldRevision)) } },
        { "short revision",
          [] (sim::PedalFaults& f) { f.shortRevision = true; },
          { arrives (100, askRevision) },
          { Action::send (100, shortReply) } },
        { "mute revision",
          [] (sim::PedalFaults& f) { f.answersRevision = false; },
          { arrives (100, askRevision) },
          {} },
        { "revision with a byte after the command", {}, { arrives (100, withExtraByte (askRevision)) }, {} },
        // Before any restart the knob does not apply: the updater's first search must find the pedal.
        { "restart-at:3 answers the first request before a restart",
          [] (sim::PedalFaults& f) { f.acknowledgeFromAttempt = 3; },
          { arrives (100, identify) },
          { Action::send (105, ack) } },
        { "restart-at:3 after a restart: the third request",
          [] (sim::PedalFaults& f) { f.acknowledgeFromAttempt = 3; },
          { arrives (0, end), reaches (1000), arrives (1100, identify), arrives (1200, identify),
            arrives (1300, identify), arrives (1400, identify) },
          { Action::portsGone (0), Action::wake (1000), Action::portsPresent (1000), Action::send (1305, ack),
            Action::send (1405, ack) } },
        // Every restart counts the attempts afresh.
        { "restart-at:2 after each of two restarts",
          [] (sim::PedalFaults& f) { f.acknowledgeFromAttempt = 2; },
          { arrives (0, end), reaches (1000), arrives (1100, identify), arrives (1200, identify),
            arrives (2000, end), reaches (3000), arrives (3100, identify), arrives (3200, identify) },
          { Action::portsGone (0), Action::wake (1000), Action::portsPresent (1000), Action::send (1205, ack),
            Action::portsGone (2000), Action::wake (3000), Action::portsPresent (3000),
            Action::send (3205, ack) } },
        { "restarting: requests go unheard",
          {},
          { arrives (0, end), arrives (500, identify), arrives (500, askRevision) },
          { Action::portsGone (0), Action::wake (1000) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The ports shown at the making are drained here already, which is why no expected list
        // starts with portsPresent (0).
        MadePedal pedal (faultsOf (c.faults));
        EXPECT_EQ (actionsAfter (pedal.rules, c.events), c.expected);
    }
}

TEST (PedalRules, RecordsWhatItReceivedAndSentWithTheirTimes)
{
    MadePedal pedal ({});
    // The returned actions are dropped, as this test reads the rules' own records. Draining still
    // takes place inside the call.
    actionsAfter (pedal.rules, { arrives (100, identify), arrives (130.5, askRevision),
                                 arrives (140, Bytes { 0x90, 60, 100 }) });

    const auto& received = pedal.rules.getReceived();
    // An assertion that ends the test, since the lines below index into the record.
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0].atMs, 100);
    EXPECT_EQ (received[0].bytes, identify);
    EXPECT_EQ (received[1].atMs, 130.5);
    // Everything that reaches the input is recorded, understood or not.
    EXPECT_EQ (received[2].bytes, (Bytes { 0x90, 60, 100 }));

    const auto& sent = pedal.rules.getSent();
    // Two answers to three messages: the last one is recorded as received but gets no reply.
    ASSERT_EQ (sent.size(), 2u);
    // The record holds the time at which the answer is due, 5 ms after the request at 100, not the
    // time of the request.
    EXPECT_EQ (sent[0].atMs, 105);
    EXPECT_EQ (sent[0].bytes, ack);
    EXPECT_EQ (sent[1].atMs, 130.5);
    EXPECT_EQ (sent[1].bytes, svnReply (kOldRevision));
}

//==============================================================================
/** A stream as it arrives at the pedal: each package with its arrival time. */
struct Arrival
{
    double atMs;
    Bytes package;
};

/** The packages, the first at 0 and each next one gapMs after the one before. */
std::vector<Arrival> pacedAt (const std::vector<Bytes>& packages, double gapMs)
{
    std::vector<Arrival> stream;
    // Each time is worked out from the index: a gap of 10 gives 0, 10, 20, 30 and 40 for the five
    // messages, and a gap of 0 puts them all at 0, still in order.
    for (size_t i = 0; i < packages.size(); ++i)
        stream.push_back ({ static_cast<double> (i) * gapMs, packages[i] });
    return stream;
}

struct Reception
{
    uint32_t revision;
    // Counts the packages that arrived while the pedal was still writing. One that the
    // droppedPackages fault makes it miss is not counted, as the case with package 1 dropped
    // shows.
    int lost;
    int restarts;
    State state;
};

/** Streams into the rules on a clock that jumps, as SimulatedPedal drives them, and leaves them time to
    restart and boot.
*/
Reception receive (const sim::PedalFaults& faults, const PedalRules::Options& options,
                   const std::vector<Arrival>& stream)
{
    PedalRules rules (faults, options);
    // Sorted, so the earliest wake is at the front, and a multiset, so that two wakes asked for
    // the same time are both kept.
    std::multiset<double> wakes;
    const auto perform = [&]
    {
        // Only wakes matter to this driver. Sends and port changes are taken out and dropped, as
        // the result is read from the rules at the end.
        while (auto action = rules.next())
            if (action->kind == Action::Kind::wake)
                wakes.insert (action->atMs);
    };
    const auto runUntil = [&] (double ms)
    {
        // Includes a wake due exactly at ms, so it runs before a message that arrives at the same
        // moment. The front is looked at afresh on each turn because a wake may ask for another
        // one that also falls within ms.
        while (! wakes.empty() && *wakes.begin() <= ms)
        {
            // Copied and removed before the rules run: perform may insert an earlier wake, and
            // begin() would then be a different one.
            const auto due = *wakes.begin();
            wakes.erase (wakes.begin());
            rules.timeReached (due);
            perform();
        }
    };

    perform();
    for (const auto& arrival : stream)
    {
        runUntil (arrival.atMs);
        rules.received (arrival.atMs, arrival.package);
        perform();
    }
    // A restart begins with the EndPackage, so its wake falls exactly on this time and the
    // inclusive comparison above lets it through. For the image paced at 10 ms that is 40 + 1000 =
    // 1040. The stream must not be empty, since back() is read.
    runUntil (stream.back().atMs + options.restartPauseMs);

    return { rules.getRunningRevision(), rules.getLostPackageCount(), rules.getRestartCount(),
             rules.getState() };
}

TEST (PedalRules, BootsOnlyAStreamThatKeepsTheRules)
{
    const auto firmware = firmwareBytes();
    const auto image = imageOf (firmware);
    const auto paced = pacedAt (image, 10);

    auto with = [&paced] (std::function<void (std::vector<Arrival>&)> change)
    {
        // Changes a copy, so that every case starts from the same paced stream.
        auto stream = paced;
        change (stream);
        return stream;
    };
    const auto damagedFirmware = [&firmware]
    {
        auto damaged = firmware;
        // One bit flipped after the header, before the packages are built. The header reads as
        // before and each package is well formed, so only the CRC over the firmware can tell.
        damaged[firmware::FirmwareHeader::size + 700] ^= 0x01;
        return damaged;
    }();

    struct Case
    {
        const char* what;
        // unplugAfterPackages counts the StartPackage too: 3 falls on the DataPackage with index
        // 1, and kDataPackages + 2 on the EndPackage. An index in droppedPackages that the image
        // does not have, such as 100, changes nothing.
        Faults faults;
        std::vector<Arrival> stream;
        // The old revision after one restart means a refused image. The old revision without a
        // restart means that the EndPackage was lost or that the pedal went away.
        Reception expected;
    };

    // The default write time is 10 ms, and paced messages arrive at 0, 10, 20, 30 and 40, each
    // just as the write before it ends. A DataPackage moved to 19.9 falls in the write from 10 to
    // 20 and is lost. The one at 30 is then out of turn, and the EndPackage at 40 restarts the
    // pedal into its old revision. With a write time of 40 ms, the write from 10 to 50 swallows
    // the messages at 20, 30 and 40, EndPackage included: three lost, no restart.
    const Case cases[] = {
        { "paced at the write time", {}, paced, { kNewRevision, 0, 1, State::running } },
        // The StartPackage needs no write time: the first DataPackage is taken, the rest lost.
        { "all at once", {}, pacedAt (image, 0), { kOldRevision, 3, 0, State::running } },
        { "the second DataPackage inside the first one's write time",
          {},
          with ([] (auto& s) { s[2].atMs = s[1].atMs + 9.9; }),
          { kOldRevision, 1, 1, State::running } },
        // A package lost inside the write time breaks the reception, even when the next one is its twin.
        { "a DataPackage repeated inside its own write time",
          {},
          with (
              [] (auto& s) {
                  // The twin arrives at 25, while the package from 20 is being written until 30.
                  // It goes in at position 3 to keep the stream in order of time.
                  s.insert (s.begin() + 3, { s[2].atMs + 5, s[2].package });
              }),
          { kOldRevision, 1, 1, State::running } },
        // The write time ends exactly at the next arrival: that package is taken.
        { "the second DataPackage just as the first one's write time ends",
          {},
          with ([] (auto& s) { s[2].atMs = s[1].atMs + 10; }),
          { kNewRevision, 0, 1, State::running } },
        // Lost, the EndPackage sends the pedal into no restart at all.
        { "the EndPackage inside the last package's write time",
          {},
          with ([] (auto& s) { s.back().atMs = s[s.size() - 2].atMs + 3; }),
          { kOldRevision, 1, 0, State::running } },
        { "10 ms gaps to a pedal that writes for 40 ms",
          [] (sim::PedalFaults& f) { f.writeMs = 40; },
          paced,
          { kOldRevision, 3, 0, State::running } },
        { "40 ms gaps to a pedal that writes for 40 ms",
          [] (sim::PedalFaults& f) { f.writeMs = 40; },
          pacedAt (image, 40),
          { kNewRevision, 0, 1, State::running } },
        { "a second StartPackage in the middle",
          {},
          with (
              [&] (auto& s) {
                  // Arrives at 30, just as the write before it ends, so it is taken and not lost.
                  // The DataPackage at 30 follows it at once, as a StartPackage needs no write
                  // time.
                  s.insert (s.begin() + 3, { s[2].atMs + 10, start });
              }),
          { kOldRevision, 0, 1, State::running } },
        { "the StartPackage twice at the start",
          {},
          with (
              [&] (auto& s) {
                  // Nothing else is wrong with this stream: the DataPackages that follow are whole
                  // and in order. The old revision shows that a second StartPackage breaks the
                  // reception and does not begin it anew.
                  s.insert (s.begin() + 1, { 0, start });
              }),
          { kOldRevision, 0, 1, State::running } },
        { "a DataPackage before the StartPackage",
          {},
          with (
              [&] (auto& s) {
                  // Arrives at -10, so its write ends at 0, just as the StartPackage comes, and
                  // nothing is lost. The StartPackage does not mend the reception that this
                  // package broke.
                  s.insert (s.begin(), { -10, image[1] });
              }),
          { kOldRevision, 0, 1, State::running } },
        { "two DataPackages swapped",
          {},
          with ([] (auto& s) { std::swap (s[2].package, s[3].package); }),
          { kOldRevision, 0, 1, State::running } },
        { "a DataPackage with another count",
          {},
          with ([&] (auto& s) { s[2].package = dataPackage (firmware, 1, 1, kDataPackages + 1); }),
          { kOldRevision, 0, 1, State::running } },
        { "a DataPackage missing",
          {},
          with ([] (auto& s) { s.erase (s.begin() + 2); }),
          { kOldRevision, 0, 1, State::running } },
        { "a DataPackage the pedal misses",
          [] (sim::PedalFaults& f) { f.droppedPackages = { 1 }; },
          paced,
          { kOldRevision, 0, 1, State::running } },
        { "a DataPackage beyond the image missed",
          [] (sim::PedalFaults& f) { f.droppedPackages = { 100 }; },
          paced,
          { kNewRevision, 0, 1, State::running } },
        { "a DataPackage damaged on the way: the CRC fails",
          [] (sim::PedalFaults& f) { f.corruptedPackages = { 1 }; },
          paced,
          { kOldRevision, 0, 1, State::running } },
        { "firmware damaged at the updater's side: the CRC fails",
          {},
          pacedAt (imageOf (damagedFirmware), 10),
          { kOldRevision, 0, 1, State::running } },
        { "a booted revision that differs from the firmware's",
          [] (sim::PedalFaults& f) { f.bootedRevision = 676; },
          paced,
          { 676, 0, 1, State::running } },
        { "no restart",
          [] (sim::PedalFaults& f) { f.restarts = false; },
          paced,
          { kOldRevision, 0, 0, State::gone } },
        { "unplugged at the third package",
          [] (sim::PedalFaults& f) { f.unplugAfterPackages = 3; },
          paced,
          { kOldRevision, 0, 0, State::gone } },
        { "unplugged with the EndPackage",
          [] (sim::PedalFaults& f) { f.unplugAfterPackages = kDataPackages + 2; },
          paced,
          { kOldRevision, 0, 0, State::gone } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The pedal carries nothing here, so the firmware's own header and CRC have to decide
        // whether it boots.
        const auto reception = receive (faultsOf (c.faults), optionsCarrying ({}), c.stream);
        EXPECT_EQ (reception.revision, c.expected.revision);
        EXPECT_EQ (reception.lost, c.expected.lost);
        EXPECT_EQ (reception.restarts, c.expected.restarts);
        EXPECT_EQ (reception.state, c.expected.state);
    }
}

TEST (PedalRules, BootsFirmwareWithoutAHeaderOnlyAsItIsCarried)
{
    const auto carried = firmwareBytes (false);
    // If a header could be read from these bytes, the cases below would no longer test the
    // comparison with the carried firmware.
    ASSERT_FALSE (firmware::FirmwareHeader::readFrom (carried.data(), carried.size()).has_value());

    auto altered = carried;
    // Byte 2 * 512 + 100 = 1124 lies in the third package.
    altered[2 * proto::kFirmwareBytesPerPackage + 100] ^= 0x40;
    auto shorter = carried;
    // imageOf works out a count of 2 from the shorter firmware, so the stream keeps every rule of
    // order and count and differs only in length from what is carried.
    shorter.resize (shorter.size() - proto::kFirmwareBytesPerPackage);
    // The pedal damages the middle byte of a package it is told to, by its lowest bit.
    auto undone = carried;
    // Byte 256 of the first package. The fault on package 0 flips the same bit back, so what
    // arrives equals the carried bytes.
    undone[proto::kFirmwareBytesPerPackage / 2] ^= 0x01;

    struct Case
    {
        const char* what;
        Bytes sent;
        Faults faults;
        Bytes carried;
        uint32_t revision;
    };
    const Case cases[] = {
        { "as carried", carried, {}, carried, kNewRevision },
        // Whole, well-formed packages: only the comparison with the carried firmware sees the change.
        { "one byte altered on the updater's side", altered, {}, carried, kOldRevision },
        { "a package short", shorter, {}, carried, kOldRevision },
        { "damaged on the way", carried, [] (sim::PedalFaults& f) { f.corruptedPackages = { 0 }; }, carried,
          kOldRevision },
        // The damage on the way undoes the updater's: the bytes match, but the pedal saw them damaged.
        { "damaged twice into the carried bytes", undone,
          [] (sim::PedalFaults& f) { f.corruptedPackages = { 0 }; }, carried, kOldRevision },
        { "nothing carried", carried, {}, {}, kOldRevision },
        { "as carried, with a booted revision of its own", carried,
          [] (sim::PedalFaults& f) { f.bootedRevision = 0xFFFFFFFFu; }, carried, 0xFFFFFFFFu },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reception =
            receive (faultsOf (c.faults), optionsCarrying (c.carried), pacedAt (imageOf (c.sent), 10));
        EXPECT_EQ (reception.revision, c.revision);
        // Holds for the refused images too: the EndPackage restarts the pedal either way, and only
        // the revision it comes back with differs.
        EXPECT_EQ (reception.restarts, 1);
    }
}

//==============================================================================
TEST (PedalRules, RestartsForItsPauseAndComesBackAsItsFaultsSay)
{
    struct Case
    {
        const char* what;
        Faults faults;
        std::vector<Event> events;
        std::vector<Action> expected;
        State state;
        // Rises when the pedal is back, not when it leaves: at 2999.5, with the restart still
        // under way, it is 0.
        int restarts;
    };

    // A lone EndPackage is enough to restart the pedal; no StartPackage or DataPackage need come
    // before it. The wake is asked for at once, together with the ports going, and the ports
    // return only when a time at or after it is reported. In the late case 3250 is reported, yet
    // portsPresent carries 3000.
    const Case cases[] = {
        { "restart: gone at the EndPackage, back after the pause under new identifiers",
          {},
          { arrives (2000, end), reaches (3000) },
          { Action::portsGone (2000), Action::wake (3000), Action::portsPresent (3000) },
          State::running,
          1 },
        { "the same-identifiers knob",
          [] (sim::PedalFaults& f) { f.returnsUnderSameIdentifiers = true; },
          { arrives (2000, end), reaches (3000) },
          { Action::portsGone (2000), Action::wake (3000), Action::portsPresent (3000, true) },
          State::running,
          1 },
        { "still restarting just before the pause ends",
          {},
          { arrives (2000, end), reaches (2999.5) },
          { Action::portsGone (2000), Action::wake (3000) },
          State::restarting,
          0 },
        // The ports leave once, though the EndPackage both restarts and unplugs it, and no wake is asked for.
        { "unplugged with the EndPackage",
          [] (sim::PedalFaults& f) { f.unplugAfterPackages = 1; },
          { arrives (2000, end), reaches (3000), arrives (3100, identify) },
          { Action::portsGone (2000) },
          State::gone,
          0 },
        { "unplugged after no package: gone at the first",
          [] (sim::PedalFaults& f) { f.unplugAfterPackages = 0; },
          { arrives (20, start), arrives (40, identify) },
          { Action::portsGone (20) },
          State::gone,
          0 },
        { "no restart",
          [] (sim::PedalFaults& f) { f.restarts = false; },
          { arrives (2000, end), arrives (3100, identify) },
          { Action::portsGone (2000) },
          State::gone,
          0 },
        { "twice",
          {},
          { arrives (2000, end), reaches (3000), arrives (4000, end), reaches (5000) },
          { Action::portsGone (2000), Action::wake (3000), Action::portsPresent (3000),
            Action::portsGone (4000), Action::wake (5000), Action::portsPresent (5000) },
          State::running,
          2 },
        // A driver that reports a time late still gets the restart at its own time.
        { "a late wake",
          {},
          { arrives (2000, end), reaches (3250) },
          { Action::portsGone (2000), Action::wake (3000), Action::portsPresent (3000) },
          State::running,
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh pedal whose first portsPresent is already drained, so the lists begin with the
        // ports going.
        MadePedal pedal (faultsOf (c.faults));
        EXPECT_EQ (actionsAfter (pedal.rules, c.events), c.expected);
        EXPECT_EQ (pedal.rules.getState(), c.state);
        EXPECT_EQ (pedal.rules.getRestartCount(), c.restarts);
    }
}

TEST (PedalRules, AnswersWithTheRevisionItRunsAfterItsRestart)
{
    MadePedal pedal ({});
    std::vector<Event> events;
    for (const auto& arrival : pacedAt (imageOf (firmwareBytes()), 10))
        events.push_back (arrives (arrival.atMs, arrival.package));
    // Taken before more events are added, while the last one is still the EndPackage. Here it is
    // 40, so the pedal is back at 1040 and is asked at 1140.
    const auto endAt = events.back().atMs;
    events.push_back (reaches (endAt + 1000));
    events.push_back (arrives (endAt + 1100, askRevision));

    // No action is expected for the StartPackage and the DataPackages: the pedal takes them in
    // silence, and the driver hears of nothing before the ports go.
    const std::vector<Action> expected { Action::portsGone (endAt), Action::wake (endAt + 1000),
                                         Action::portsPresent (endAt + 1000),
                                         Action::send (endAt + 1100, svnReply (kNewRevision)) };
    EXPECT_EQ (actionsAfter (pedal.rules, events), expected);
}

TEST (PedalRules, AChattyPedalChattersOnlyWhileItRuns)
{
    const auto chatter = [] (int tick) { return PedalRules::chatterMessage (kModelId, tick); };
    const auto chatty = [] (sim::PedalFaults& f) { f.chatty = true; };

    struct Case
    {
        const char* what;
        Faults faults;
        std::vector<Event> events;
        std::vector<Action> expected;
    };

    // The chatter period is 50 ms, and each turn asks for the next. With the restart begun at 60
    // and ended at 160, the turns at 100 and 150 send nothing but still ask for 150 and 200. The
    // turn at 200 then sends tick 1, not tick 3.
    const Case cases[] = {
        { "every period",
          chatty,
          { reaches (50), reaches (100) },
          { Action::send (50, chatter (0)), Action::wake (100), Action::send (100, chatter (1)),
            Action::wake (150) } },
        // Quiet while its ports are gone, the period kept; the ticks count only what was sent.
        { "through a 100 ms restart",
          chatty,
          { reaches (50), arrives (60, end), reaches (100), reaches (150), reaches (160), reaches (200) },
          { Action::send (50, chatter (0)), Action::wake (100), Action::portsGone (60), Action::wake (160),
            Action::wake (150), Action::wake (200), Action::portsPresent (160),
            Action::send (200, chatter (1)), Action::wake (250) } },
        { "silent for good once gone",
          [] (sim::PedalFaults& f)
          {
              f.chatty = true;
              // Without a restart the pedal is gone for good, so its turn at 100 neither sends nor
              // asks for another wake.
              f.restarts = false;
          },
          { arrives (60, end), reaches (100) },
          { Action::portsGone (60) } },
        { "not before it is plugged in",
          [] (sim::PedalFaults& f)
          {
              f.chatty = true;
              // The wake for 120 was asked for at the making and drained there, so the list does
              // not hold it. The turns at 50 and 100 pass silently, and the one at 150 sends tick
              // 0.
              f.plugInAfterMs = 120;
          },
          { reaches (50), reaches (100), reaches (120), reaches (150) },
          { Action::wake (100), Action::wake (150), Action::portsPresent (120),
            Action::send (150, chatter (0)), Action::wake (200) } },
    };

    auto quickRestart = optionsCarrying ({});
    // Short enough for a few chatter turns to cover the whole restart. With the default pause of
    // 1000 ms the ports would still be gone at 200.
    quickRestart.restartPauseMs = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MadePedal pedal (faultsOf (c.faults), quickRestart);
        EXPECT_EQ (actionsAfter (pedal.rules, c.events), c.expected);
    }

    // Made chatty, it asks to be woken for its first turn; without ports it has nobody to chatter to.
    EXPECT_EQ (MadePedal (faultsOf (chatty)).atStart,
               (std::vector<Action> { Action::portsPresent (0), Action::wake (50) }));
    // Without ports not even a wake is asked for, so a driver has nothing to wait for.
    EXPECT_EQ (MadePedal (faultsOf (
                              [] (sim::PedalFaults& f)
                              {
                                  f.chatty = true;
                                  f.hasPorts = false;
                              }))
                   .atStart,
               std::vector<Action> {});

    // A valid header and a command the updater never sends, so that only its length tells it from a reply.
    const auto message = chatter (3);
    // kModelId may stand in this braced list of bytes only because it is a constant that fits in
    // one; a variable int would be a narrowing error.
    EXPECT_EQ (Bytes (message.begin(), message.begin() + 7),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, kModelId, 0x10 }));
    // Leaves out the first and the last byte, F0 and F7, as readSvnNumber is given only what lies
    // between them. A number read here would mean that chatter can pass for a revision reply.
    EXPECT_EQ (proto::readSvnNumber (message.data() + 1, message.size() - 2), std::nullopt);
}

} // namespace
