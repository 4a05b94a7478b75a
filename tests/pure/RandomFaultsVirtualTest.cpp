// The update procedure against the pedal's rules in virtual time, over thousands of fault schedules.
//
// Each seed draws a pedal (sim::randomFaults: the same pedal as the real-time property's random:SEED) and
// the faults of everything between it and the computer: transit latency and jitter, single messages lost
// either way, send durations, a driver that wakes and sends late, restart pauses from none to beyond the
// updater's eight attempts, chatter, a pedal unplugged mid-stream with or without coming back, and other
// devices, of other names or of the pedal's, some of which leave and return. One whole update runs from
// start to verdict on one clock, with no thread and no port, so manual mode's 20 s cost nothing.
//
// Whatever the schedule:
// - success only while the pedal runs the image's revision;
// - a verdict always, within a time and a number of actions worked out from the procedure's own figures;
// - every failure gives one of the causes an update with the right image can end in;
// - no package reaches the pedal sooner after the one before than the pause the procedure promises it,
//   judged at the pedal's input with the transit delays taken out;
// - failure while the pedal does run the new revision only when the updater could not see it: its
//   acknowledgement or its reply lost, late or drowned. The tally counts these runs apart.
//
// UPDATER_VIRTUAL_SEEDS (2000 by default: about 10 s of CPU in a Debug build under ASan) and
// UPDATER_VIRTUAL_FIRST_SEED (1) choose the seeds. A failing seed prints
// its schedule and its run's trace: the procedure's events (>) and actions (<) written as
// tests/tables/procedure.txt writes them, and what the ports and the pedal did as comments (#).
// UPDATER_VIRTUAL_TRACE=1 prints the trace of every seed run, e.g. with UPDATER_VIRTUAL_SEEDS=1 and
// UPDATER_VIRTUAL_FIRST_SEED=SEED to replay one.

#include "downloader/FailureCause.h"
#include "downloader/ProcedureText.h"
#include "downloader/UpdateProcedure.h"
#include "firmware/ImageGenerator.h"
#include "firmware/ImageSplit.h"
#include "firmware/Sha256.h"
#include "midi/SysExProtocol.h"
#include "sim/PedalFaults.h"
#include "sim/PedalRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <sstream>

namespace
{

namespace proto = midi::protocol;
namespace cause = downloader::cause;
using downloader::Action;
using downloader::Bytes;
using downloader::Millis;
using downloader::Port;
using downloader::PortPair;
using downloader::UpdateProcedure;

constexpr uint32_t newRevision = 675;
constexpr int pedalModel = proto::kOrlixModelId;
/** The model of the other devices that answer identification: any model but the pedal's. */
constexpr int otherModel = 0x1C;
const std::string pedalName = "Orlix Pedal";

/** In manual mode the pedal gets 40 pauses of startPackageStep after the StartPackage: 20 s. */
constexpr int startPackageSteps = 40;
/** Times are sums of draws and pauses in double arithmetic: a package counts as early only by more than this.
 */
constexpr Millis rounding = 1e-6;

std::string at (Millis time)
{
    return downloader::exactNumber (time);
}

//==============================================================================
// Draws

/** mt19937's output is fixed by the standard and the distributions of <random> are not, so every draw is
    made by hand: a seed is one run with every standard library.
*/
class Draw
{
public:
    explicit Draw (uint32_t seed)
        : generator (seed)
    {
    }

    /** 0 to n - 1; 0 when n is not above 0. */
    int below (int n) { return n <= 0 ? 0 : static_cast<int> (generator() % static_cast<uint32_t> (n)); }
    int between (int low, int high) { return low + below (high - low + 1); }
    bool chance (int percent) { return below (100) < percent; }
    /** 0 to most, to the microsecond. */
    Millis upTo (Millis most)
    {
        return most <= 0.0 ? 0.0 : below (static_cast<int> (most * 1000.0) + 1) / 1000.0;
    }

private:
    std::mt19937 generator;
};

//==============================================================================
// Schedules

/** What a message is, as far as the stack's losses and the pacing are concerned. */
enum class Carried
{
    identify,
    svnRequest,
    start,
    data,
    end,
    ack,
    reply,
    other
};

const char* nameOf (Carried what)
{
    switch (what)
    {
        case Carried::identify:
            return "identify";
        case Carried::svnRequest:
            return "svn-request";
        case Carried::start:
            return "start";
        case Carried::data:
            return "data";
        case Carried::end:
            return "end";
        case Carried::ack:
            return "ack";
        case Carried::reply:
            return "reply";
        case Carried::other:
            return "other";
    }
    return "?";
}

bool isPackage (Carried what)
{
    return what == Carried::start || what == Carried::data || what == Carried::end;
}

/** A message from the computer, read off its command byte; a full decode would unpack every DataPackage. */
Carried carriedToDevice (const Bytes& message)
{
    if (message.size() <= proto::kArgumentOffset)
        return Carried::other;

    switch (message[proto::kCommandOffset])
    {
        case proto::kIdentifyRequest:
            return Carried::identify;
        case proto::kSvnRequest:
            return Carried::svnRequest;
        case proto::kStartPackage:
            return Carried::start;
        case proto::kPackage:
            return message[proto::kArgumentOffset] == proto::kDataPackageArgument ? Carried::data
                                                                                  : Carried::end;
        default:
            return Carried::other;
    }
}

/** A message from a device, as the updater reads it for the model in its header. */
Carried carriedToComputer (const Bytes& message)
{
    const int model = message.size() > proto::kModelIdOffset ? message[proto::kModelIdOffset] : 0;
    switch (proto::recognise (message.data(), message.size(), model))
    {
        case proto::Incoming::acknowledgement:
            return Carried::ack;
        case proto::Incoming::reply:
            return Carried::reply;
        case proto::Incoming::ignored:
            return Carried::other;
    }
    return Carried::other;
}

/** The occurrence-th message of one kind on the pedal's own link is lost on the way. Counting the
   DataPackages this way names their index: the procedure sends each once, in order.
*/
struct Loss
{
    bool toPedal = true;
    Carried what = Carried::identify;
    int occurrence = 1;
};

/** The pedal's cable is pulled once it has taken afterPackages package messages: open ports die, and the
    pedal, on its own power supply, keeps its state. It may be plugged in again.
*/
struct Unplug
{
    int afterPackages = 1;
    std::optional<Millis> backAfterMs;
    bool sameIdentifiers = false;
};

enum class Behaviour
{
    silent,
    acknowledgesAnyModel, ///< answers every identify request with an acknowledgement of its own model
    chatters              ///< sends a status message now and then
};

struct OtherDevice
{
    std::string name;
    bool hasInput = true, hasOutput = true;
    Behaviour behaviour = Behaviour::silent;
    int chatterModel = otherModel;
    Millis chatterPeriodMs = 100;
    bool refusesToOpen = false;
    bool listedBeforePedal = false;
    std::optional<Millis> leavesAtMs;
    std::optional<Millis> backAfterMs;
    bool returnsUnderSameIdentifiers = false;
};

/** Everything one run depends on; the defaults are a healthy pedal on a quick, punctual stack. */
struct Schedule
{
    uint32_t seed = 0;
    sim::PedalFaults faults;
    sim::PedalRules::Options pedal;
    bool automatic = true;
    /** The browser's procedure: every pair that answered is asked again, alone. */
    bool confirmEveryAnswer = false;
    int dataPackages = 2;
    Millis startAtMs = 0;
    /** Each message takes latencyMs plus up to jitterMs on its way, and never overtakes the one before. */
    Millis latencyMs = 0.5, jitterMs = 0;
    /** A send takes sendMsPerByte for each byte plus up to sendExtraMs. */
    Millis sendMsPerByte = 0.0005, sendExtraMs = 0;
    /** The driver wakes, and starts each send, up to this late. */
    Millis lateMs = 0;
    std::vector<Loss> losses;
    std::optional<Unplug> unplug;
    std::vector<OtherDevice> others;
};

Loss drawLoss (Draw& draw, int dataPackages)
{
    Loss loss;
    const int kind = draw.below (100);
    if (kind < 25)
        loss = { true, Carried::identify, draw.between (1, 3) };
    else if (kind < 35)
        loss = { true, Carried::svnRequest, 1 };
    else if (kind < 40)
        loss = { true, Carried::start, 1 };
    else if (kind < 55)
        loss = { true, Carried::data, draw.between (1, std::min (dataPackages, 16)) };
    else if (kind < 60)
        loss = { true, Carried::end, 1 };
    else if (kind < 85)
        loss = { false, Carried::ack, draw.between (1, 3) };
    else
        loss = { false, Carried::reply, 1 };
    return loss;
}

OtherDevice drawOther (Draw& draw)
{
    OtherDevice device;
    const int name = draw.below (100);
    device.name = name < 45   ? pedalName
                  : name < 60 ? "orlix pedal"
                  : name < 75 ? "Orlix Pedal 2"
                              : "Other Synth";

    const int ports = draw.below (100);
    device.hasInput = ports >= 10;
    device.hasOutput = ports < 10 || ports >= 20;

    const int behaviour = draw.below (100);
    device.behaviour = behaviour < 60   ? Behaviour::silent
                       : behaviour < 85 ? Behaviour::acknowledgesAnyModel
                                        : Behaviour::chatters;
    device.chatterModel = draw.chance (50) ? pedalModel : otherModel;
    device.chatterPeriodMs = draw.between (20, 300);
    device.refusesToOpen = draw.chance (10);
    device.listedBeforePedal = draw.chance (50);

    if (draw.chance (25))
    {
        device.leavesAtMs = draw.upTo (30000.0);
        if (draw.chance (70))
            device.backAfterMs = draw.upTo (5000.0);
        device.returnsUnderSameIdentifiers = draw.chance (50);
    }
    return device;
}

Schedule drawSchedule (uint32_t seed)
{
    Schedule s;
    s.seed = seed;
    s.faults = sim::randomFaults (seed);

    // A stream of its own, so that the pedal of a seed stays the real-time property's.
    Draw draw (seed ^ 0x9E3779B9u);

    s.automatic = ! draw.chance (15);

    // Mostly small images, where the faults drawn for small package indices land; now and then the shipped
    // size.
    const int size = draw.below (100);
    const int shipped = static_cast<int> (firmware::shippedDataPackageCount);
    s.dataPackages = size < 70   ? draw.between (1, 4)
                     : size < 90 ? draw.between (5, 32)
                     : size < 97 ? draw.between (33, shipped - 1)
                                 : shipped;
    s.startAtMs = draw.upTo (50.0);

    // The pedal's knobs that randomFaults leaves alone.
    if (draw.chance (2))
        s.faults.hasPorts = false;
    if (draw.chance (2))
        s.faults.acknowledges = false;
    if (draw.chance (4))
        s.faults.plugInAfterMs = draw.between (1, 1000);
    s.faults.returnsUnderSameIdentifiers = draw.chance (20);

    // From at once to beyond the eight searches 2.5 s apart.
    const int restart = draw.below (100);
    s.pedal.restartPauseMs = restart < 45   ? draw.between (200, 3000)
                             : restart < 80 ? draw.between (0, 8000)
                             : restart < 95 ? draw.between (8000, 21000)
                                            : draw.between (21000, 30000);
    s.pedal.chattyPeriodMs = draw.between (15, 200);

    s.latencyMs = draw.upTo (3.0);
    const int jitter = draw.below (100);
    s.jitterMs = jitter < 60 ? 0.0 : jitter < 90 ? draw.upTo (0.5) : draw.upTo (5.0);

    // USB hands a package over in well under a millisecond, a busy system takes longer, and a MIDI cable at
    // 31250 baud takes 0.32 ms a byte: 190 ms for a DataPackage.
    const int link = draw.below (100);
    s.sendMsPerByte = link < 50 ? draw.upTo (0.0002) : link < 97 ? draw.upTo (0.002) : 0.32;
    s.sendExtraMs = draw.chance (20) ? draw.upTo (20.0) : draw.upTo (0.2);

    const int late = draw.below (100);
    s.lateMs = late < 45 ? 0.0 : late < 80 ? 2.0 : late < 96 ? 50.0 : 1000.0;

    if (draw.chance (20))
    {
        const int count = draw.chance (25) ? 2 : 1;
        for (int i = 0; i < count; ++i)
            s.losses.push_back (drawLoss (draw, s.dataPackages));
    }

    if (draw.chance (5))
    {
        Unplug unplug;
        unplug.afterPackages = draw.between (1, s.dataPackages + 2);
        if (draw.chance (70))
            unplug.backAfterMs = draw.chance (15) ? 0.0 : draw.upTo (6000.0);
        unplug.sameIdentifiers = draw.chance (50);
        s.unplug = unplug;
    }

    const int others = draw.chance (50) ? 0 : draw.between (1, 3);
    for (int i = 0; i < others; ++i)
        s.others.push_back (drawOther (draw));

    // Drawn last, so that every seed keeps the schedule it had before the browser's setting existed.
    s.confirmEveryAnswer = draw.chance (30);
    return s;
}

/** One line with everything that differs from a healthy run, for a failure's report. */
std::string describeSchedule (const Schedule& s)
{
    std::ostringstream out;
    const sim::PedalFaults healthy;
    const auto& f = s.faults;
    out << "seed " << s.seed << ": " << (s.automatic ? "automatic" : "manual")
        << (s.confirmEveryAnswer ? " (every answer confirmed, as the browser's)" : "") << ", "
        << s.dataPackages << " DataPackages, start at " << at (s.startAtMs) << " ms; pedal:";
    if (! f.hasPorts)
        out << " no-ports";
    if (! f.acknowledges)
        out << " silent";
    if (! f.restarts)
        out << " no-restart";
    if (f.acknowledgeFromAttempt != 1)
        out << " acknowledge-from-attempt:" << f.acknowledgeFromAttempt;
    if (f.bootedRevision)
        out << " boots:" << static_cast<int32_t> (*f.bootedRevision);
    if (! f.answersRevision)
        out << " no-revision-reply";
    if (f.revisionDelayMs != 0)
        out << " revision-delay:" << f.revisionDelayMs;
    if (f.shortRevision)
        out << " short-revision";
    for (auto index : f.droppedPackages)
        out << " drops:" << index;
    for (auto index : f.corruptedPackages)
        out << " corrupts:" << index;
    if (f.unplugAfterPackages >= 0)
        out << " gone-after:" << f.unplugAfterPackages;
    if (f.silentTwin)
        out << " silent-twin";
    if (f.chatty)
        out << " chatty:" << s.pedal.chattyPeriodMs;
    if (f.writeMs != healthy.writeMs)
        out << " write-ms:" << f.writeMs;
    if (f.acknowledgeDelayMs != healthy.acknowledgeDelayMs)
        out << " ack-ms:" << f.acknowledgeDelayMs;
    if (f.plugInAfterMs > 0)
        out << " plug-in-after:" << f.plugInAfterMs;
    if (f.returnsUnderSameIdentifiers)
        out << " same-ids";
    out << " restart-ms:" << s.pedal.restartPauseMs;
    out << "; stack: latency " << at (s.latencyMs) << " + up to " << at (s.jitterMs) << " ms, send "
        << at (s.sendMsPerByte) << " ms/byte + up to " << at (s.sendExtraMs) << " ms, late up to "
        << at (s.lateMs) << " ms";
    for (const auto& loss : s.losses)
        out << ", loses " << (loss.toPedal ? "to pedal " : "from pedal ") << nameOf (loss.what) << " #"
            << loss.occurrence;
    if (s.unplug)
        out << ", unplugged after " << s.unplug->afterPackages << " packages"
            << (s.unplug->backAfterMs ? ", back after " + at (*s.unplug->backAfterMs) + " ms" : ", for good")
            << (s.unplug->sameIdentifiers ? " under its old identifiers" : "");
    for (const auto& other : s.others)
    {
        out << ", device \"" << other.name << "\"" << (other.hasInput ? "" : " output-only")
            << (other.hasOutput ? "" : " input-only")
            << (other.behaviour == Behaviour::acknowledgesAnyModel ? " acknowledging"
                : other.behaviour == Behaviour::chatters           ? " chattering"
                                                                   : " silent")
            << (other.refusesToOpen ? " refusing" : "") << (other.listedBeforePedal ? " before" : " after");
        if (other.leavesAtMs)
            out << " leaving at " << at (*other.leavesAtMs)
                << (other.backAfterMs ? " back after " + at (*other.backAfterMs) : " for good");
    }
    return out.str();
}

//==============================================================================
// Images

/** The image of a firmware of revision 675 with a valid header, split into its messages, and the digest the
    procedure holds it to. Made once per size: a run only reads it.
*/
struct Image
{
    std::vector<Bytes> messages;
    firmware::Sha256::Digest digest {};
};

const Image& imageWith (int dataPackages)
{
    static std::map<int, std::unique_ptr<Image>> cache;
    auto& slot = cache[dataPackages];
    if (slot == nullptr)
    {
        firmware::ImageParameters parameters;
        parameters.revision = newRevision;
        parameters.dataPackageCount = static_cast<uint32_t> (dataPackages);
        const auto bytes = firmware::generateImage (parameters);
        slot = std::make_unique<Image>();
        slot->messages = firmware::splitMessages (bytes.data(), bytes.size());
        slot->digest = firmware::Sha256::of (bytes.data(), bytes.size());
    }
    return *slot;
}

//==============================================================================
// What a run leaves behind

struct HostSend
{
    Millis at = 0, startedAt = 0, doneAt = 0;
    Carried what = Carried::other;
    std::string input; ///< the input of the pair it went out on
    int device = -1;   ///< the device whose live port took it; -1 for a dead port
    /** The devices whose ports the pair was opened on. */
    int inputDevice = -1, outputDevice = -1;
};

/** A message that reached the computer's inbox. */
struct Arrival
{
    Millis at = 0;
    std::string input;
    int device = 0;
    Bytes bytes;
};

/** A package as it reached the pedal's input: when, how long it was on its way, which send it was. */
struct PackageAtPedal
{
    Millis arrivedAt = 0;
    Millis latency = 0;
    size_t send = 0;
};

struct Record
{
    std::optional<Action> verdict;
    Millis verdictAt = 0;
    uint32_t revisionAtVerdict = 0;
    std::vector<PortPair> openAtVerdict;
    std::optional<PortPair> connectedAtVerdict;
    int actions = 0;
    Millis timeBound = 0;
    int actionBound = 0;
    /** Breaches of the driver's contract, hangs and bounds, as the drivers saw them. */
    std::vector<std::string> violations;

    std::vector<HostSend> sends;
    std::vector<Arrival> arrivals;
    std::vector<PackageAtPedal> packagesAtPedal;
    /** What the drawn losses took from the pedal's link. */
    std::vector<Carried> lostToPedal, lostFromPedal;
    /** Identify requests the pedal took after it first came back from its restart. */
    int identifiesAfterRestart = 0;
    std::optional<Millis> pedalBackAt;
    bool pedalUnplugged = false;
};

//==============================================================================
// The figures a run may not exceed

/** The longest a send can take under the schedule: the biggest message is a DataPackage. */
Millis longestSend (const Schedule& s)
{
    return s.sendMsPerByte * static_cast<Millis> (proto::kDataPackageMessageSize) + s.sendExtraMs;
}

int deviceCount (const Schedule& s)
{
    return 1 + (s.faults.silentTwin ? 1 : 0) + static_cast<int> (s.others.size());
}

/** A search probes each pair of equal names once, in rounds of pairs that share no port: at most every input
    with every output, one pair a round, each round its sends (each up to lateMs late and longestSend long)
    and the probe window from the last of them, whose end the driver sees up to lateMs late. The pair that
    answered may be asked once more, alone: one send and one window more.
*/
Millis longestSearch (const Schedule& s)
{
    const int devices = deviceCount (s);
    const int pairs = devices * devices;
    const Millis window = UpdateProcedure::probeWindow + s.lateMs;
    return pairs * (devices * (s.lateMs + longestSend (s)) + window) + s.lateMs + longestSend (s) + window;
}

/** From start to verdict: the search, the stream (each package up to lateMs late, longestSend long and
    followed by its pause; manual mode's 40 pauses count from their planned ends, so they are late once),
    the look at the ports before the EndPackage, every search for the restarted pedal after its pause, and
    the revision read.
*/
Millis timeBound (const Schedule& s)
{
    const downloader::Pauses pauses;
    const auto ms = [] (std::chrono::milliseconds length) { return static_cast<Millis> (length.count()); };
    const int packages = s.dataPackages + 2;
    const Millis pause = ms (s.automatic ? pauses.packageAutomatic : pauses.packageManual);
    const Millis wait = s.automatic ? 0.0 : startPackageSteps * ms (pauses.startPackageStep) + s.lateMs;
    const Millis stream = wait + packages * (s.lateMs + longestSend (s) + pause) + s.lateMs;
    const Millis restart =
        downloader::reconnectAttempts * (ms (pauses.beforeReconnect) + s.lateMs + longestSearch (s));
    const Millis revision = s.lateMs + longestSend (s) + UpdateProcedure::revisionDeadline + s.lateMs;
    return s.startAtMs + longestSearch (s) + stream + restart + revision;
}

/** A search lists once and, per pair, opens, sends and closes, with one wake a round; the stream sends and
    reports each package (the StartPackage unreported), wakes and lists before the EndPackage and wakes for
    the restart; manual mode adds 40 reports and wakes. Each search for the restarted pedal adds a close, a
    report and a wake; the revision read a send, a wake per look the replies bring forward (at most one per
    10 ms of the 190) and the deadline's, the last report and the verdict.
*/
int actionBound (const Schedule& s)
{
    const int devices = deviceCount (s);
    // Listing, then per pair an open, a send, its report and a close or a wake; the second ask of the pair
    // that answered is a send, its report and a wake.
    const int search = 1 + 4 * devices * devices + 3;
    const int packages = s.dataPackages + 2;
    const int stream = 2 * packages + 3 + (s.automatic ? 0 : 2 * startPackageSteps);
    const int restart = downloader::reconnectAttempts * (3 + search);
    const int looks =
        static_cast<int> (UpdateProcedure::revisionDeadline / UpdateProcedure::revisionPollInterval) + 1;
    const int revision = 1 + looks + 1 + 2;
    return search + stream + restart + revision;
}

//==============================================================================
// The run

/** The two cores and a MIDI stack between them on one virtual clock.

    The computer's side drives the procedure as a driver thread would: it performs each action as it takes
    it, sends no sooner than asked (up to lateMs later), gives every event's actions a full drain before the
    next event, and, while waiting, wakes for the time asked (up to lateMs late) or for arrivals, which it
    hands over stamped with their arrival, oldest first, before a time reached. A send blocks it for the
    send's duration; what arrives meanwhile waits in the inbox, as with the real driver.

    The stack lists devices in their order, with identifiers per appearance; a port opened before its
    device left stays dead, and a message sent to a device or from it is lost when the device leaves first.
    Each direction of each device is first in, first out.
*/
class VirtualUpdate
{
public:
    VirtualUpdate (const Schedule& scheduleToUse, std::vector<std::string>* traceToFill)
        : schedule (scheduleToUse)
        , image (imageWith (schedule.dataPackages))
        , procedure (settingsFor (schedule, image))
        , pedal (schedule.faults, schedule.pedal)
        , runDraws (schedule.seed ^ 0x85EBCA6Bu)
        , trace (traceToFill)
    {
        record.timeBound = timeBound (schedule);
        record.actionBound = actionBound (schedule);
        makeDevices();
    }

    Record run()
    {
        performPedal();
        for (size_t i = 0; i < devices.size(); ++i)
        {
            const auto& d = devices[i];
            if (d.drawn == nullptr)
                continue;
            if (d.drawn->behaviour == Behaviour::chatters)
                push (Event (d.drawn->chatterPeriodMs, EventKind::chatter, static_cast<int> (i)));
            if (d.drawn->leavesAtMs)
                push (Event (*d.drawn->leavesAtMs, EventKind::leaves, static_cast<int> (i)));
        }
        push (Event (schedule.startAtMs, EventKind::start));

        while (! finished && ! events.empty())
        {
            auto event = events.top();
            events.pop();
            if (event.at > record.timeBound)
            {
                violation ("no verdict within " + at (record.timeBound) + " ms");
                break;
            }
            now = event.at;
            handle (event);
        }

        if (! record.verdict && record.violations.empty())
            violation ("nothing left to happen, and no verdict");
        return std::move (record);
    }

private:
    enum class EventKind
    {
        start,
        host,       ///< the computer's driver wakes (token says for which plan)
        sendDone,   ///< the send under way has been handed over
        toDevice,   ///< a message reaches a device's input
        fromDevice, ///< a device's message leaves it
        toHost,     ///< a message reaches the computer's input port
        pedalTime,  ///< a time the pedal's rules asked for
        chatter,
        leaves,
        returns
    };

    struct Event
    {
        Event (Millis atToUse, EventKind kindToUse, int deviceToUse = 0, int generationToUse = 0)
            : at (atToUse)
            , kind (kindToUse)
            , device (deviceToUse)
            , generation (generationToUse)
        {
        }

        Millis at;
        EventKind kind;
        int device;
        /** The device's generation when the message set off: it dies with a departure after that. */
        int generation;
        int token = 0;
        Bytes bytes;
        size_t send = 0;
        Millis latency = 0;
        uint64_t order = 0;
    };

    struct Later
    {
        bool operator() (const Event& a, const Event& b) const
        {
            return a.at != b.at ? a.at > b.at : a.order > b.order;
        }
    };

    struct Device
    {
        std::string name;
        char letter = 'p';
        bool hasInput = true, hasOutput = true;
        /** The other device as the schedule drew it; null for the pedal and its silent twin. */
        const OtherDevice* drawn = nullptr;
        bool present = false;
        /** Departures so far: a port opened, or a message under way, in an earlier one is dead. */
        int generation = 0;
        int appearance = 0;
        int appearances = 0;
        Millis lastToDevice = 0, lastToHost = 0;
        int chatterTick = 0;

        std::string input() const { return letter + std::to_string (appearance) + "in"; }
        std::string output() const { return letter + std::to_string (appearance) + "out"; }
    };

    struct OpenPair
    {
        PortPair pair;
        int inputDevice = -1, inputGeneration = 0;
        int outputDevice = -1, outputGeneration = 0;
    };

    enum class Host
    {
        waiting, ///< for a time or an arrival
        toSend,  ///< for a send's time
        sending,
        done
    };

    static UpdateProcedure::Settings settingsFor (const Schedule& s, const Image& image)
    {
        UpdateProcedure::Settings settings;
        settings.modelId = pedalModel;
        settings.expectedRevision = static_cast<int32_t> (newRevision);
        settings.digest = image.digest;
        settings.automatic = s.automatic;
        settings.confirmEveryAnswer = s.confirmEveryAnswer;
        return settings;
    }

    bool tracing() const { return trace != nullptr; }
    void note (std::string line)
    {
        if (trace != nullptr)
            trace->push_back (std::move (line));
    }
    void violation (std::string what)
    {
        note ("# VIOLATION at " + at (now) + ": " + what);
        record.violations.push_back (std::move (what));
        finished = true;
    }

    void push (Event event)
    {
        event.order = ++order;
        events.push (std::move (event));
    }

    //==========================================================================
    // Devices and ports

    void makeDevices()
    {
        // The pedal is device 0; its ports appear when its rules plug it in.
        devices.push_back ({ pedalName, 'p' });
        std::vector<int> before, after;
        if (schedule.faults.silentTwin)
        {
            // Present from the start and listed first, so every search has to move past its silence.
            Device twin { pedalName, 't' };
            devices.push_back (twin);
            before.push_back (1);
            setPresent (1, true, false);
        }
        char letter = 'a';
        for (const auto& drawn : schedule.others)
        {
            Device d { drawn.name, letter++ };
            d.hasInput = drawn.hasInput;
            d.hasOutput = drawn.hasOutput;
            d.drawn = &drawn;
            devices.push_back (d);
            const int index = static_cast<int> (devices.size()) - 1;
            (drawn.listedBeforePedal ? before : after).push_back (index);
            setPresent (index, true, false);
        }
        listOrder = before;
        listOrder.push_back (0);
        listOrder.insert (listOrder.end(), after.begin(), after.end());
    }

    void setPresent (int index, bool present, bool sameIdentifiers)
    {
        auto& d = devices[static_cast<size_t> (index)];
        if (d.present == present)
            return;

        d.present = present;
        if (! present)
        {
            ++d.generation;
            if (tracing())
                note ("# " + at (now) + " " + d.input() + "/" + d.output() + " leave");
            return;
        }

        if (! sameIdentifiers || d.appearances == 0)
            d.appearance = ++d.appearances;
        if (tracing())
            note ("# " + at (now) + " " + d.input() + "/" + d.output() + " appear");
    }

    std::pair<std::vector<Port>, std::vector<Port>> listing() const
    {
        std::vector<Port> inputs, outputs;
        for (const auto index : listOrder)
        {
            const auto& d = devices[static_cast<size_t> (index)];
            if (! d.present)
                continue;
            if (d.hasInput)
                inputs.push_back ({ d.name, d.input() });
            if (d.hasOutput)
                outputs.push_back ({ d.name, d.output() });
        }
        return { inputs, outputs };
    }

    static std::string portsText (const std::vector<Port>& ports)
    {
        std::string text;
        for (const auto& port : ports)
            text += " \"" + port.name + "\"=" + port.identifier;
        return text;
    }

    int listedInput (const std::string& identifier) const
    {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].present && devices[i].hasInput && devices[i].input() == identifier)
                return static_cast<int> (i);
        return -1;
    }

    int listedOutput (const std::string& identifier) const
    {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].present && devices[i].hasOutput && devices[i].output() == identifier)
                return static_cast<int> (i);
        return -1;
    }

    std::vector<OpenPair>::iterator openPair (const PortPair& pair)
    {
        return std::find_if (openPairs.begin(), openPairs.end(),
                             [&] (const OpenPair& open) { return open.pair == pair; });
    }

    bool openPorts (const PortPair& pair)
    {
        const bool inUse = std::any_of (openPairs.begin(), openPairs.end(),
                                        [&] (const OpenPair& open)
                                        {
                                            return open.pair.input.identifier == pair.input.identifier ||
                                                   open.pair.output.identifier == pair.output.identifier;
                                        });
        if (inUse)
        {
            // The link gives each port to one open pair at a time; the procedure's rounds are made so.
            violation ("opened " + pair.input.identifier + " " + pair.output.identifier +
                       ", a port of which is already open");
            return false;
        }

        const int input = listedInput (pair.input.identifier);
        const int output = listedOutput (pair.output.identifier);
        if (input < 0 || output < 0)
            return false;
        const auto refuses = [&] (int index)
        {
            const auto* drawn = devices[static_cast<size_t> (index)].drawn;
            return drawn != nullptr && drawn->refusesToOpen;
        };
        if (refuses (input) || refuses (output))
            return false;

        openPairs.push_back ({ pair, input, devices[static_cast<size_t> (input)].generation, output,
                               devices[static_cast<size_t> (output)].generation });
        return true;
    }

    Millis transit() { return schedule.latencyMs + runDraws.upTo (schedule.jitterMs); }
    Millis late() { return runDraws.upTo (schedule.lateMs); }

    bool lose (bool toPedal, Carried what)
    {
        auto& counts = toPedal ? sentToPedal : sentFromPedal;
        const int occurrence = ++counts[what];
        for (const auto& loss : schedule.losses)
        {
            if (loss.toPedal == toPedal && loss.what == what && loss.occurrence == occurrence)
            {
                (toPedal ? record.lostToPedal : record.lostFromPedal).push_back (what);
                note ("# " + at (now) + " lost on the way " + (toPedal ? "to" : "from") +
                      " the pedal: " + nameOf (what) + " #" + std::to_string (occurrence));
                return true;
            }
        }
        return false;
    }

    //==========================================================================
    // The computer's side

    void handle (const Event& event)
    {
        switch (event.kind)
        {
            case EventKind::start:
                if (tracing())
                    note ("> start " + at (now));
                procedure.start (now, image.messages);
                drain();
                planHost();
                return;

            case EventKind::host:
                if (event.token == hostToken)
                    hostWakes();
                return;

            case EventKind::sendDone:
                sendDone();
                return;

            case EventKind::toDevice:
                toDevice (event);
                return;

            case EventKind::fromDevice:
                fromDevice (event.device, event.generation, event.bytes);
                return;

            case EventKind::toHost:
                toHost (event);
                return;

            case EventKind::pedalTime:
                pedalTime (event.at);
                return;

            case EventKind::chatter:
            {
                auto& d = devices[static_cast<size_t> (event.device)];
                auto message = sim::PedalRules::chatterMessage (d.drawn->chatterModel, d.chatterTick++);
                fromDevice (event.device, d.generation, message);
                push (Event (now + d.drawn->chatterPeriodMs, EventKind::chatter, event.device));
                return;
            }

            case EventKind::leaves:
            {
                setPresent (event.device, false, false);
                const auto* drawn = devices[static_cast<size_t> (event.device)].drawn;
                if (drawn->backAfterMs)
                    push (Event (now + *drawn->backAfterMs, EventKind::returns, event.device));
                return;
            }

            case EventKind::returns:
                if (event.device == 0)
                {
                    // Plugged in again: present once its rules show the ports too.
                    pedalUnplugged = false;
                    if (pedalShown)
                        setPresent (0, true, schedule.unplug->sameIdentifiers);
                }
                else
                {
                    setPresent (
                        event.device, true,
                        devices[static_cast<size_t> (event.device)].drawn->returnsUnderSameIdentifiers);
                }
                return;
        }
    }

    /** Takes every action the last event gave and performs it, until one is a send to wait for. */
    void drain()
    {
        while (host == Host::waiting && ! finished)
        {
            auto action = procedure.next();
            if (! action)
                return;

            if (++record.actions > record.actionBound)
            {
                violation ("more than " + std::to_string (record.actionBound) + " actions without a verdict");
                return;
            }
            if (tracing())
                note ("< " + downloader::describe (*action));
            perform (*action);
        }
    }

    void perform (const Action& action)
    {
        using Kind = Action::Kind;
        switch (action.kind)
        {
            case Kind::listPorts:
            {
                const auto [inputs, outputs] = listing();
                if (tracing())
                    note ("> ports " + at (now) + " in:" + portsText (inputs) +
                          " out:" + portsText (outputs));
                procedure.portsListed (now, inputs, outputs);
                return;
            }

            case Kind::open:
                if (! openPorts (action.pair) && ! finished)
                {
                    note ("> open-failed " + at (now) + " " + action.pair.input.identifier + " " +
                          action.pair.output.identifier);
                    procedure.openFailed (now, action.pair);
                }
                return;

            case Kind::close:
            {
                const auto open = openPair (action.pair);
                if (open != openPairs.end())
                    openPairs.erase (open);
                return;
            }

            case Kind::send:
                pendingSend = action;
                host = Host::toSend;
                scheduleHost (std::max (now, action.at) + late());
                return;

            case Kind::wakeAt:
                wake = action.at;
                wakeFiresAt.reset();
                return;

            case Kind::verdict:
                record.verdict = action;
                record.verdictAt = now;
                record.revisionAtVerdict = pedal.getRunningRevision();
                record.connectedAtVerdict = procedure.connectedPair();
                for (const auto& open : openPairs)
                    record.openAtVerdict.push_back (open.pair);
                host = Host::done;
                finished = true;
                return;

            case Kind::found:
            case Kind::notFound:
            case Kind::progress:
            case Kind::revision:
                return;
        }
    }

    void scheduleHost (Millis when)
    {
        Event event (when, EventKind::host);
        event.token = ++hostToken;
        push (std::move (event));
    }

    /** Waiting: the driver sleeps until the time asked, up to lateMs late, or until an arrival wakes it. */
    void planHost()
    {
        if (host != Host::waiting || finished)
            return;

        if (! wake && inbox.empty())
        {
            violation ("the procedure waits for nothing, and gave no verdict");
            return;
        }

        if (wake && ! wakeFiresAt)
            wakeFiresAt = std::max (now, *wake) + late();
        if (! inbox.empty() && ! deliverAt)
            deliverAt = now;

        auto when = wake ? *wakeFiresAt : *deliverAt;
        if (deliverAt)
            when = std::min (when, *deliverAt);
        scheduleHost (when);
    }

    void hostWakes()
    {
        if (host == Host::toSend)
        {
            host = Host::sending;
            const auto& bytes = pendingSend->bytes;
            const Millis duration = schedule.sendMsPerByte * static_cast<Millis> (bytes.size()) +
                                    runDraws.upTo (schedule.sendExtraMs);
            HostSend send;
            send.at = pendingSend->at;
            send.startedAt = now;
            send.doneAt = now + duration;
            send.what = carriedToDevice (bytes);
            send.input = pendingSend->pair.input.identifier;
            record.sends.push_back (send);
            push (Event (send.doneAt, EventKind::sendDone));
            return;
        }

        if (host != Host::waiting)
            return;

        deliverAt.reset();
        while (! inbox.empty() && host == Host::waiting && ! finished)
        {
            const auto arrival = std::move (inbox.front());
            inbox.pop_front();
            if (tracing())
                note ("> received " + at (arrival.at) + " " + arrival.input + " " +
                      receivedText (arrival.bytes));
            procedure.received (arrival.at, arrival.input, arrival.bytes);
            drain();
        }

        if (host == Host::waiting && ! finished && wake && now >= *wake)
        {
            const auto due = *wake;
            wake.reset();
            wakeFiresAt.reset();
            if (tracing())
                note ("> time " + at (due));
            procedure.timeReached (due);
            drain();
        }
        planHost();
    }

    void sendDone()
    {
        auto& send = record.sends.back();
        const auto action = std::move (*pendingSend);
        pendingSend.reset();

        const auto open = openPair (action.pair);
        if (open == openPairs.end())
        {
            violation ("sent on " + action.pair.input.identifier + " " + action.pair.output.identifier +
                       ", which it has not opened");
            return;
        }

        send.inputDevice = open->inputDevice;
        send.outputDevice = open->outputDevice;
        auto& d = devices[static_cast<size_t> (open->outputDevice)];
        if (! d.present || d.generation != open->outputGeneration)
        {
            if (tracing())
                note ("# " + at (now) + " sent into the dead port " + action.pair.output.identifier);
        }
        else if (! (open->outputDevice == 0 && lose (true, send.what)))
        {
            send.device = open->outputDevice;
            const Millis arrival = std::max (now + transit(), d.lastToDevice);
            d.lastToDevice = arrival;
            Event event (arrival, EventKind::toDevice, open->outputDevice, d.generation);
            event.bytes = action.bytes;
            event.send = record.sends.size() - 1;
            event.latency = arrival - now;
            push (std::move (event));
        }

        host = Host::waiting;
        if (tracing())
            note ("> sent " + at (now));
        procedure.sent (now);
        drain();
        planHost();
    }

    void toHost (const Event& event)
    {
        const auto& d = devices[static_cast<size_t> (event.device)];
        if (! d.present || d.generation != event.generation)
            return;

        const auto open =
            std::find_if (openPairs.begin(), openPairs.end(),
                          [&] (const OpenPair& o)
                          { return o.inputDevice == event.device && o.inputGeneration == event.generation; });
        if (open == openPairs.end())
            return;

        Arrival arrival { now, open->pair.input.identifier, event.device, event.bytes };
        record.arrivals.push_back (arrival);
        inbox.push_back (std::move (arrival));

        // A waiting driver is woken by the arrival, up to lateMs later; a sending one sees it afterwards.
        if (host == Host::waiting && ! deliverAt)
        {
            deliverAt = now + late();
            planHost();
        }
    }

    static std::string receivedText (const Bytes& message)
    {
        const int model = message.size() > proto::kModelIdOffset ? message[proto::kModelIdOffset] : 0;
        char hex[4];
        if (message == proto::buildIdentifyAck (model))
        {
            std::snprintf (hex, sizeof (hex), "%02X", model);
            return model == pedalModel ? "ack" : "ack " + std::string (hex);
        }

        const auto data = proto::sysExData (message.data(), message.size());
        if (const auto revision = proto::readSvnNumber (data.data, data.size))
            if (model == pedalModel &&
                message == proto::buildSvnReply (model, static_cast<uint32_t> (*revision)))
                return "svn " + std::to_string (*revision);

        std::string text = "hex";
        for (const auto byte : message)
        {
            std::snprintf (hex, sizeof (hex), "%02X", byte);
            text += " " + std::string (hex);
        }
        return text;
    }

    //==========================================================================
    // The devices' side

    void toDevice (const Event& event)
    {
        auto& d = devices[static_cast<size_t> (event.device)];
        if (! d.present || d.generation != event.generation)
        {
            if (tracing())
                note ("# " + at (now) + " lost: " + d.name + "'s port left before it arrived");
            return;
        }

        if (event.device != 0)
        {
            // Whatever model it is asked for, it answers with its own.
            if (d.drawn != nullptr && d.drawn->behaviour == Behaviour::acknowledgesAnyModel &&
                carriedToDevice (event.bytes) == Carried::identify)
            {
                Event answer (now + 1.0 + runDraws.upTo (20.0), EventKind::fromDevice, event.device,
                              d.generation);
                answer.bytes = proto::buildIdentifyAck (otherModel);
                push (std::move (answer));
            }
            return;
        }

        const auto what = carriedToDevice (event.bytes);
        if (tracing())
            note ("# " + at (now) + " pedal takes " + downloader::describeMessage (event.bytes, pedalModel));
        if (what == Carried::identify && pedal.getRestartCount() > 0)
            ++record.identifiesAfterRestart;

        pedal.received (now, event.bytes);
        if (isPackage (what))
        {
            record.packagesAtPedal.push_back ({ now, event.latency, event.send });
            ++packagesTaken;
        }
        performPedal();

        if (schedule.unplug && ! record.pedalUnplugged && isPackage (what) &&
            packagesTaken == schedule.unplug->afterPackages)
        {
            record.pedalUnplugged = true;
            pedalUnplugged = true;
            note ("# " + at (now) + " the pedal's cable is pulled");
            setPresent (0, false, false);
            if (schedule.unplug->backAfterMs)
                push (Event (now + *schedule.unplug->backAfterMs, EventKind::returns, 0));
        }
    }

    void fromDevice (int index, int generation, const Bytes& bytes)
    {
        auto& d = devices[static_cast<size_t> (index)];
        if (! d.present || d.generation != generation)
            return;
        if (index == 0 && lose (false, carriedToComputer (bytes)))
            return;

        const Millis arrival = std::max (now + transit(), d.lastToHost);
        d.lastToHost = arrival;
        Event event (arrival, EventKind::toHost, index, generation);
        event.bytes = bytes;
        push (std::move (event));
    }

    void pedalTime (Millis due)
    {
        const auto restarts = pedal.getRestartCount();
        pedal.timeReached (due);
        if (pedal.getRestartCount() != restarts)
        {
            if (! record.pedalBackAt)
                record.pedalBackAt = due;
            note ("# " + at (due) + " the pedal is back, running " +
                  std::to_string (static_cast<int32_t> (pedal.getRunningRevision())));
        }
        performPedal();
    }

    void performPedal()
    {
        using Kind = sim::PedalRules::Action::Kind;
        while (auto action = pedal.next())
        {
            switch (action->kind)
            {
                case Kind::send:
                    // Leaves at its time if the pedal's ports are still the ones of now.
                    {
                        Event leaving (action->atMs, EventKind::fromDevice, 0, devices[0].generation);
                        leaving.bytes = std::move (action->bytes);
                        push (std::move (leaving));
                        break;
                    }
                case Kind::portsPresent:
                    pedalShown = true;
                    if (! pedalUnplugged)
                        setPresent (0, true, action->sameIdentifiers);
                    break;
                case Kind::portsGone:
                    pedalShown = false;
                    setPresent (0, false, false);
                    break;
                case Kind::wake:
                    push (Event (action->atMs, EventKind::pedalTime));
                    break;
            }
        }
    }

    const Schedule& schedule;
    const Image& image;
    UpdateProcedure procedure;
    sim::PedalRules pedal;
    Draw runDraws;
    std::vector<std::string>* trace;

    Record record;
    Millis now = 0;
    bool finished = false;
    std::priority_queue<Event, std::vector<Event>, Later> events;
    uint64_t order = 0;

    std::vector<Device> devices;
    std::vector<int> listOrder;
    std::vector<OpenPair> openPairs;
    bool pedalShown = false, pedalUnplugged = false;
    int packagesTaken = 0;
    std::map<Carried, int> sentToPedal, sentFromPedal;

    Host host = Host::waiting;
    int hostToken = 0;
    std::optional<Action> pendingSend;
    std::optional<Millis> wake, wakeFiresAt, deliverAt;
    std::deque<Arrival> inbox;
};

//==============================================================================
// The property

/** The causes an update of the right image that nobody interrupts can end in; an image cause or the
    interruption's here would be the procedure's fault.
*/
bool isKnownCause (const std::string& text, const std::optional<int32_t>& revision)
{
    if (text == cause::pedalLeft() || text == cause::noAnswerAfterRestart() || text == cause::noRevision())
        return true;

    std::vector<long long> numbers;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool sign =
            text[i] == '-' && i + 1 < text.size() && std::isdigit (static_cast<unsigned char> (text[i + 1]));
        if (sign || std::isdigit (static_cast<unsigned char> (text[i])))
        {
            size_t used = 0;
            numbers.push_back (std::stoll (text.substr (i), &used));
            i += used - 1;
        }
    }
    if (numbers.empty())
        return false;

    const auto first = static_cast<int> (numbers.front());
    if (text == cause::noPedal (first))
        return true;
    return revision && *revision == first &&
           text == cause::wrongRevision (first, static_cast<int> (newRevision));
}

/** The pause the procedure promises after a package of this kind. */
Millis pauseAfter (Carried what, bool automatic)
{
    const downloader::Pauses pauses;
    if (what == Carried::start)
        return automatic ? 0.0 : startPackageSteps * static_cast<Millis> (pauses.startPackageStep.count());
    return static_cast<Millis> ((automatic ? pauses.packageAutomatic : pauses.packageManual).count());
}

/** Each package at the pedal, with its time on the way taken out, against the one before it: at least the
    pauses and the send durations of every package sent between them (one lost on the way included).
*/
std::vector<std::string> earlyPackages (const Record& r, bool automatic)
{
    std::vector<std::string> early;
    for (size_t i = 1; i < r.packagesAtPedal.size(); ++i)
    {
        const auto& before = r.packagesAtPedal[i - 1];
        const auto& package = r.packagesAtPedal[i];
        Millis needed = 0;
        size_t previous = before.send;
        for (size_t s = before.send + 1; s <= package.send && s < r.sends.size(); ++s)
        {
            if (! isPackage (r.sends[s].what))
                continue;
            needed +=
                pauseAfter (r.sends[previous].what, automatic) + (r.sends[s].doneAt - r.sends[s].startedAt);
            previous = s;
        }

        const Millis gap = (package.arrivedAt - package.latency) - (before.arrivedAt - before.latency);
        if (gap < needed - rounding)
            early.push_back ("package " + std::to_string (i) + " reached the pedal " + at (needed - gap) +
                             " ms early: " + at (gap) + " ms after the one before, transit taken out; due " +
                             at (needed));
    }
    return early;
}

/** The look on the procedure's 10 ms grid from the request's completion that first sees a reply. */
Millis seenAt (Millis arrived, Millis requestDone)
{
    if (arrived <= requestDone)
        return requestDone;
    return requestDone + std::ceil ((arrived - requestDone) / UpdateProcedure::revisionPollInterval) *
                             UpdateProcedure::revisionPollInterval;
}

/** Why the updater could not see that the pedal runs the new revision, from what reached it; empty when it
    could have: an acknowledgement of the restarted pedal within a probe window of its request, or its
    reply intact and alone within the revision wait.
*/
std::string whyTheNewRevisionWasNotSeen (const Record& r, const Schedule& s)
{
    const auto& verdictCause = r.verdict->text;
    const auto end = std::find_if (r.sends.rbegin(), r.sends.rend(),
                                   [] (const HostSend& send) { return send.what == Carried::end; });
    if (end == r.sends.rend())
        return {};
    const Millis endSent = end->doneAt;

    const auto fromPedal = [&] (const Arrival& a, Carried what)
    { return a.device == 0 && carriedToComputer (a.bytes) == what; };
    const auto lostFrom = [&] (Carried what)
    { return std::count (r.lostFromPedal.begin(), r.lostFromPedal.end(), what) > 0; };
    const auto lostTo = [&] (Carried what)
    { return std::count (r.lostToPedal.begin(), r.lostToPedal.end(), what) > 0; };

    const bool reconnect =
        verdictCause == cause::noAnswerAfterRestart() || verdictCause == cause::pedalLeft();
    const bool read = verdictCause == cause::noRevision() || r.verdict->revision.has_value();
    if (! reconnect && ! read)
        return {};

    if (reconnect)
    {
        for (const auto& send : r.sends)
        {
            if (send.what != Carried::identify || send.device != 0 || send.doneAt < endSent)
                continue;
            for (const auto& a : r.arrivals)
                if (fromPedal (a, Carried::ack) && a.at >= send.doneAt &&
                    a.at <= send.doneAt + UpdateProcedure::probeWindow)
                    return {};
        }

        if (! r.pedalBackAt)
            return "it was not back yet";
        if (r.identifiesAfterRestart < s.faults.acknowledgeFromAttempt)
            return "it answers identification only from a later attempt";
        if (s.faults.acknowledgeDelayMs + s.latencyMs >= UpdateProcedure::probeWindow)
            return "its acknowledgement comes after the probe window";
        if (lostFrom (Carried::ack) || lostTo (Carried::identify))
            return "an identify request or its acknowledgement was lost on the way";
        if (r.pedalUnplugged)
            return "it was unplugged";
        return "no acknowledgement reached the updater within a probe window";
    }

    // The revision read.
    const auto request =
        std::find_if (r.sends.rbegin(), r.sends.rend(),
                      [] (const HostSend& send) { return send.what == Carried::svnRequest; });
    if (request == r.sends.rend())
        return "no revision request went out";

    std::vector<const Arrival*> replies;
    for (const auto& a : r.arrivals)
        if (a.input == request->input && a.at >= request->at && carriedToComputer (a.bytes) == Carried::reply)
            replies.push_back (&a);

    if (! replies.empty())
    {
        const auto& first = *replies.front();
        const auto data = proto::sysExData (first.bytes.data(), first.bytes.size());
        const auto number = proto::readSvnNumber (data.data, data.size);
        const auto look = seenAt (first.at, request->doneAt);
        const bool alone = replies.size() == 1 || replies[1]->at > look;
        const bool intact =
            first.device == 0 && first.bytes == proto::buildSvnReply (pedalModel, newRevision);
        if (intact && alone && look <= request->doneAt + UpdateProcedure::revisionDeadline && number &&
            *number == static_cast<int32_t> (newRevision))
            return {};

        if (! intact && ! (first.device == 0 && s.faults.shortRevision))
            return "an unsolicited message came first in the revision wait";
        if (! intact)
            return "its reply is too short to hold a number";
        if (! alone)
            return "an unsolicited message came with its reply";
        return "its reply came after the 190 ms deadline";
    }

    if (! s.faults.answersRevision)
        return "it does not answer the revision request";
    if (lostTo (Carried::svnRequest) || lostFrom (Carried::reply))
        return "the revision request or its reply was lost on the way";
    if (r.pedalUnplugged)
        return "it was unplugged";
    return "no reply reached the updater";
}

struct Judgement
{
    std::vector<std::string> failures;
    /** The run's line in the tally: verdict, cause, whether the pedal runs the new revision, and why not
     * seen. */
    std::string outcome;
};

Judgement judge (const Record& r, const Schedule& s)
{
    Judgement j;
    j.failures = r.violations;

    for (auto& early : earlyPackages (r, s.automatic))
        j.failures.push_back (std::move (early));

    // Only the pedal acknowledges its model, so a pair that answered is the pedal's input and output. A
    // pair of two devices can only have been credited with an acknowledgement that another pair's request
    // provoked.
    const auto stream = std::find_if (r.sends.begin(), r.sends.end(),
                                      [] (const HostSend& send) { return isPackage (send.what); });
    if (stream != r.sends.end() && stream->inputDevice != stream->outputDevice)
        j.failures.push_back ("streamed into the output of device " + std::to_string (stream->outputDevice) +
                              " while holding the input of device " + std::to_string (stream->inputDevice) +
                              " (device 0 is the pedal)");

    if (! r.verdict)
    {
        j.outcome = "no verdict";
        return j;
    }

    const auto& v = *r.verdict;
    const bool runsNew = r.revisionAtVerdict == newRevision;
    const auto truth = runsNew ? std::string ("pedal runs 675") : std::string ("pedal runs another revision");

    if (v.success)
    {
        j.outcome = "success; " + truth;
        if (! runsNew || v.revision != static_cast<int32_t> (newRevision))
            j.failures.push_back ("success, but the pedal runs " +
                                  std::to_string (static_cast<int32_t> (r.revisionAtVerdict)));
    }
    else
    {
        j.outcome = "failure: " + v.text + "; " + truth;
        if (v.text.empty())
            j.failures.push_back ("a failure without a cause");
        else if (! isKnownCause (v.text, v.revision))
            j.failures.push_back ("a failure with a cause no such update ends in: " + v.text);

        if (runsNew)
        {
            const auto why = whyTheNewRevisionWasNotSeen (r, s);
            if (why.empty())
                j.failures.push_back (
                    "failure, though the pedal's answer that it runs 675 reached the updater in time");
            else
                j.outcome += " (not seen: " + why + ")";
        }
    }

    // What the procedure opened it closes again, but for the pedal it holds after finding it.
    for (const auto& open : r.openAtVerdict)
        if (! r.connectedAtVerdict || open != *r.connectedAtVerdict)
            j.failures.push_back ("left " + open.input.identifier + " " + open.output.identifier + " open");
    return j;
}

Record runSchedule (const Schedule& s, std::vector<std::string>* trace = nullptr)
{
    return VirtualUpdate (s, trace).run();
}

//==============================================================================
// The seeds

uint32_t environmentNumber (const char* name, uint32_t fallback)
{
    const char* text = std::getenv (name);
    if (text == nullptr || *text == '\0')
        return fallback;
    return static_cast<uint32_t> (std::strtoul (text, nullptr, 10));
}

std::string traceText (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST (RandomFaultsVirtual, NeverSuccessWithoutTheNewRevisionNeverAHangNeverEarly)
{
    const auto seeds = std::max<uint32_t> (1, environmentNumber ("UPDATER_VIRTUAL_SEEDS", 2000));
    const auto first = environmentNumber ("UPDATER_VIRTUAL_FIRST_SEED", 1);
    const bool traceAll = environmentNumber ("UPDATER_VIRTUAL_TRACE", 0) != 0;

    std::map<std::string, int> tally;
    std::vector<std::pair<uint32_t, std::string>> failing;
    int manual = 0;
    const auto started = std::chrono::steady_clock::now();

    for (uint32_t seed = first; seed != first + seeds; ++seed)
    {
        const auto schedule = drawSchedule (seed);
        manual += schedule.automatic ? 0 : 1;
        std::vector<std::string> trace;
        const auto record = runSchedule (schedule, traceAll ? &trace : nullptr);
        const auto judgement = judge (record, schedule);
        ++tally[judgement.outcome];

        if (traceAll)
            std::cout << describeSchedule (schedule) << "\n"
                      << traceText (trace) << "outcome: " << judgement.outcome << "\n";

        if (judgement.failures.empty())
            continue;

        failing.emplace_back (seed, judgement.failures.front());
        // The first few in full; a seed is the same run again, so the trace comes from a second run.
        if (failing.size() <= 3)
        {
            std::vector<std::string> replay;
            runSchedule (schedule, &replay);
            std::string failures;
            for (const auto& failure : judgement.failures)
                failures += "  " + failure + "\n";
            ADD_FAILURE() << describeSchedule (schedule) << "\n"
                          << failures << "outcome: " << judgement.outcome << "\ntrace of seed " << seed
                          << ":\n"
                          << traceText (replay);
        }
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    std::vector<std::pair<int, std::string>> lines;
    for (const auto& [outcome, count] : tally)
        lines.emplace_back (count, outcome);
    std::sort (lines.begin(), lines.end(),
               [] (const auto& a, const auto& b)
               { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    std::ostringstream summary;
    char figures[96];
    std::snprintf (figures, sizeof (figures), " in %.2f s, %.0f seeds/s\n", seconds,
                   seeds / std::max (seconds, 1e-9));
    summary << "virtual-time faults: " << seeds << " seeds from " << first << " (" << manual
            << " in manual mode)" << figures;
    for (const auto& [count, outcome] : lines)
    {
        char countText[16];
        std::snprintf (countText, sizeof (countText), "%7d  ", count);
        summary << countText << outcome << "\n";
    }
    std::cout << summary.str() << std::flush;

    if (! failing.empty())
    {
        std::string list;
        for (const auto& [seed, failure] : failing)
            list += "\n  seed " + std::to_string (seed) + ": " + failure;
        ADD_FAILURE() << failing.size() << " seeds broke the property; each with its first failure:" << list;
    }

    // Over many seeds the schedules reach every way an update ends; a change that made them stop reaching
    // one would leave that way untested without anyone noticing.
    if (seeds >= 2000)
    {
        const auto reached = [&] (const std::string& part)
        {
            return std::any_of (tally.begin(), tally.end(),
                                [&] (const auto& entry)
                                { return entry.first.find (part) != std::string::npos; });
        };
        for (const auto& part :
             { std::string ("success; pedal runs 675"), "failure: " + cause::pedalLeft(),
               "failure: " + cause::noAnswerAfterRestart(), "failure: " + cause::noRevision(),
               std::string ("failure: no pedal found"), std::string ("failure: the pedal runs revision"),
               std::string ("(not seen: ") })
            EXPECT_TRUE (reached (part)) << "no run ended in: " << part;
    }
}

} // namespace
