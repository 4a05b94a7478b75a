// How closely the transfer keeps its pauses: whole automatic transfers of the embedded image against the
// simulated pedal, timed by the pedal's arrival times, beside a plain sleep-per-pause loop over the same
// link as the baseline.
//
//   build/bin/bench_pacing [rounds]
//
// Each round runs both methods, one after the other, and the next round swaps their order, so that a stall
// of the machine lands in either column alike. Per method it prints the median and the range over the
// rounds of: the time from the StartPackage to the SvnRequest over the floor that the pauses and the probe
// mandate, the gaps shorter than their pause (and how many of those left the sender on time, so that the
// transport shortened them), the departures that left before their pause, and the median, 99th percentile
// and largest lateness of a gap over its pause. The exit status is 1 when a downloader departure left early
// or a conversation was incomplete.

#include "downloader/Downloader.h"
#include "downloader/UpdateProcedure.h"
#include "firmware/EmbeddedImageRecord.h"
#include "firmware/FirmwareClass.h"
#include "message/Messages.h"
#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "platform/Platform.h"
#include "sim/SimulatedPedal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

namespace proto = midi::protocol;
using Clock = std::chrono::steady_clock;
using Package = juce::Array<juce::uint8>;

/** The pauses of an automatic transfer, as the product runs it. */
const downloader::Pauses productPauses;

/** Takes what the downloader posts, keeps nothing but whether the result is in. */
class ResultWaiter : public controller::ControllerIF
{
public:
    void post (message::BaseMessage* message) override
    {
        const juce::ReferenceCountedObjectPtr<message::BaseMessage> owned (message);
        const auto type = message->getType();

        if (type == message::MessageType::SVNUpdate || type == message::MessageType::UpdateStatus)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                done = true;
            }
            finished.notify_all();
        }
    }

    void handle (const message::BaseMessage&) override {}

    bool wait (std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> guard (lock);
        return finished.wait_for (guard, timeout, [this] { return done; });
    }

private:
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

/** The embedded image cut at each F7: the packages as the model hands them out. */
std::vector<Package> embeddedPackages()
{
    FirmwareClass firmware;
    std::vector<Package> packages;
    Package current;

    for (int i = 0; i < firmware.getSize(); ++i)
    {
        current.add (firmware.getData()[i]);
        if (firmware.getData()[i] == proto::kSysExEnd)
        {
            packages.push_back (current);
            current.clearQuick();
        }
    }

    return packages;
}

/** The link, with the times at which each package left: a send's start and end, and the start of the
    close that follows the pause before the search. Everything else passes through untouched.
*/
class DepartureLog : public midi::MidiIf
{
public:
    explicit DepartureLog (midi::MidiIf& linkToUse)
        : link (linkToUse)
    {
    }

    struct Send
    {
        Clock::time_point start, end;
    };

    Listing listPorts() override { return link.listPorts(); }

    bool open (const midi::PortPair& pair) override { return link.open (pair); }

    void close (const midi::PortPair& pair) override
    {
        // The first close once packages have gone out: the silent pairs of the first search close earlier.
        if (! sends.empty() && ! disconnectedAt)
            disconnectedAt = Clock::now();
        link.close (pair);
    }

    void closeAll() override { link.closeAll(); }

    bool send (const midi::PortPair& pair, const Bytes& message) override
    {
        const auto start = Clock::now();
        const bool sent = link.send (pair, message);
        if (isPackage (message))
            sends.push_back ({ start, Clock::now() });
        return sent;
    }

    std::vector<Received> takeReceived() override { return link.takeReceived(); }

    void setArrivalCallback (std::function<void()> callback) override
    {
        link.setArrivalCallback (std::move (callback));
    }

    // Written by the one thread that drives the link, read after it has finished.
    std::vector<Send> sends;
    std::optional<Clock::time_point> disconnectedAt;

private:
    /** Everything the image holds; the searches' identify requests and the revision request are not. */
    static bool isPackage (const Bytes& message)
    {
        const auto command = message.size() > proto::kCommandOffset ? message[proto::kCommandOffset] : 0xff;
        return command != proto::kIdentifyRequest && command != proto::kSvnRequest;
    }

    midi::MidiIf& link;
};

/** A healthy pedal on its own virtual ports, and the real link to it. */
struct Bench
{
    std::shared_ptr<sim::VirtualPortSystem> ports = std::make_shared<sim::VirtualPortSystem>();
    sim::SimulatedPedal pedal { *ports, sim::Scenario() };
    midi::Midi midiLink { ports };
    DepartureLog link { midiLink };
};

struct Transfer
{
    std::vector<sim::SimulatedPedal::Received> arrivals;
    std::vector<DepartureLog::Send> sends;
    std::optional<Clock::time_point> disconnectedAt;
};

Transfer recordOf (const Bench& bench)
{
    return { bench.pedal.getReceived(), bench.link.sends, bench.link.disconnectedAt };
}

Transfer transferWithDownloader (const std::vector<Package>& image)
{
    Bench bench;
    ResultWaiter controller;
    downloader::Downloader downloader (&controller, &bench.link, true, productPauses,
                                       &firmware::getEmbeddedImageRecord().digest);

    downloader.handle (message::ModelIdResponse (proto::kOrlixModelId));
    const auto count = static_cast<juce::uint32> (image.size());
    downloader.handle (message::UpdateRequest());
    for (juce::uint32 index = 0; index < count; ++index)
        downloader.handle (message::NextPackageResponse (index, count, image[index]));
    downloader.handle (message::NextPackageResponse (count, count, {}));

    if (! controller.wait (std::chrono::seconds (60)))
        std::fprintf (stderr, "the transfer did not end within a minute\n");

    return recordOf (bench);
}

midi::MidiIf::Bytes toBytes (const Package& package)
{
    return midi::MidiIf::Bytes (package.begin(), package.end());
}

/** The search as a plain loop: every pair of equal names in list order gets the identify request, one plain
    pause of the probe window and one look; the first that acknowledges stays open.
*/
std::optional<midi::PortPair> searchWithSleeps (midi::MidiIf& link)
{
    const auto listing = link.listPorts();

    for (const auto& input : listing.inputs)
    {
        for (const auto& output : listing.outputs)
        {
            const midi::PortPair pair { input, output };
            if (input.name != output.name || ! link.open (pair))
                continue;

            link.send (pair, proto::buildIdentifyRequest (proto::kOrlixModelId));
            juce::Thread::sleep (static_cast<int> (downloader::UpdateProcedure::probeWindow));

            for (const auto& message : link.takeReceived())
                if (message.input == input.identifier &&
                    proto::recognise (message.bytes.data(), message.bytes.size(), proto::kOrlixModelId) ==
                        proto::Incoming::acknowledgement)
                    return pair;

            link.close (pair);
        }
    }

    return std::nullopt;
}

/** The same conversation as a plain loop: send, then sleep the pause. */
Transfer transferWithSleeps (const std::vector<Package>& image)
{
    Bench bench;
    auto pair = searchWithSleeps (bench.link);
    if (! pair)
        return recordOf (bench);

    const auto packageMs = static_cast<int> (productPauses.packageAutomatic.count());
    bench.link.send (*pair, toBytes (image.front()));
    for (size_t i = 1; i < image.size(); ++i)
    {
        bench.link.send (*pair, toBytes (image[i]));
        juce::Thread::sleep (packageMs);
    }

    juce::Thread::sleep (static_cast<int> (productPauses.beforeReconnect.count()));
    bench.link.close (*pair);
    pair = searchWithSleeps (bench.link);
    if (! pair)
        return recordOf (bench);

    // The revision read: the request, then a look every 10 ms until the reply is in or 20 looks have passed.
    bench.link.takeReceived();
    bench.link.send (*pair, proto::buildSvnRequest (proto::kOrlixModelId));
    for (int look = 0; look < 20 && bench.link.takeReceived().empty(); ++look)
        juce::Thread::sleep (static_cast<int> (downloader::UpdateProcedure::revisionPollInterval));

    return recordOf (bench);
}

struct Figures
{
    bool complete = false;
    double floorMs = 0.0;
    double measuredMs = 0.0;
    int earlyGaps = 0;
    int earlyGapsAfterTimelyDeparture = 0;
    int earlyDepartures = 0;
    double medianLatenessMs = 0.0;
    double p99LatenessMs = 0.0;
    double maxLatenessMs = 0.0;
};

uint8_t commandOf (const std::vector<uint8_t>& bytes)
{
    return bytes.size() > proto::kCommandOffset ? bytes[proto::kCommandOffset] : 0xff;
}

double milliseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::milli> (d).count();
}

/** Reads the gaps off the pedal's arrival times: after each package but the StartPackage one package
    pause; after the EndPackage's pause the pause before the search; the probe of the one pair that
    answers before the SvnRequest. The same gaps on the sending side (from the end of one send to the start
    of the next, or of the disconnect before the search) tell whether a short gap at the pedal left short
    or was shortened on its way.
*/
Figures analyse (const Transfer& transfer)
{
    std::vector<Clock::time_point> packages;
    std::optional<Clock::time_point> identify, svnRequest;

    for (auto& message : transfer.arrivals)
    {
        const auto command = commandOf (message.bytes);

        if (command == proto::kStartPackage || command == proto::kPackage)
            packages.push_back (message.at);
        else if (! packages.empty() && ! identify && command == proto::kIdentifyRequest)
            identify = message.at;
        else if (identify && ! svnRequest && command == proto::kSvnRequest)
            svnRequest = message.at;
    }

    Figures figures;
    const auto& sends = transfer.sends;
    if (packages.size() < 2 || packages.size() != sends.size() || ! identify || ! svnRequest ||
        ! transfer.disconnectedAt)
        return figures;

    struct Gap
    {
        double arrivalMs, pauseMs;
        std::optional<double> departureMs; ///< what the sender controls, where it is one pause
    };
    std::vector<Gap> gaps;

    const auto packageMs = static_cast<double> (productPauses.packageAutomatic.count());
    const auto searchMs = packageMs + static_cast<double> (productPauses.beforeReconnect.count());

    gaps.push_back (
        { milliseconds (packages[1] - packages[0]), 0.0, milliseconds (sends[1].start - sends[0].end) });
    for (size_t i = 2; i < packages.size(); ++i)
        gaps.push_back ({ milliseconds (packages[i] - packages[i - 1]), packageMs,
                          milliseconds (sends[i].start - sends[i - 1].end) });
    gaps.push_back ({ milliseconds (*identify - packages.back()), searchMs,
                      milliseconds (*transfer.disconnectedAt - sends.back().end) });
    gaps.push_back ({ milliseconds (*svnRequest - *identify), downloader::UpdateProcedure::probeWindow, {} });

    std::vector<double> lateness;
    for (auto& gap : gaps)
    {
        figures.floorMs += gap.pauseMs;
        lateness.push_back (gap.arrivalMs - gap.pauseMs);

        const bool leftEarly = gap.departureMs.has_value() && *gap.departureMs < gap.pauseMs;
        if (leftEarly)
            ++figures.earlyDepartures;

        if (gap.arrivalMs < gap.pauseMs)
        {
            ++figures.earlyGaps;
            if (gap.departureMs.has_value() && ! leftEarly)
                ++figures.earlyGapsAfterTimelyDeparture;
        }
    }

    std::sort (lateness.begin(), lateness.end());
    auto at = [&lateness] (double fraction)
    { return lateness[static_cast<size_t> (fraction * static_cast<double> (lateness.size() - 1) + 0.5)]; };

    figures.complete = true;
    figures.measuredMs = milliseconds (*svnRequest - packages.front());
    figures.medianLatenessMs = at (0.5);
    figures.p99LatenessMs = at (0.99);
    figures.maxLatenessMs = lateness.back();
    return figures;
}

double overheadPercent (const Figures& f)
{
    return 100.0 * (f.measuredMs - f.floorMs) / f.floorMs;
}

/** One figure over the rounds: its median and its range. */
struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    const auto median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return { median, values.front(), values.back() };
}

using Figure = std::function<double (const Figures&)>;

void printRow (const char* name, const char* unit, const std::vector<Figures>& ours,
               const std::vector<Figures>& baseline, const Figure& figure)
{
    auto column = [&] (const std::vector<Figures>& rounds)
    {
        std::vector<double> values;
        for (auto& f : rounds)
            values.push_back (figure (f));
        return spreadOf (values);
    };

    const auto a = column (ours), b = column (baseline);
    std::printf ("%-30s %9.3f %-2s [%8.3f .. %8.3f]   %9.3f %-2s [%8.3f .. %8.3f]\n", name, a.median, unit,
                 a.low, a.high, b.median, unit, b.low, b.high);
}

void print (const std::vector<Figures>& ours, const std::vector<Figures>& baseline)
{
    std::printf ("\n%-30s %-32s   %-32s\n", "median [range] over the rounds", "downloader", "sleep loop");
    printRow ("floor (pauses + probe)", "ms", ours, baseline, [] (auto& f) { return f.floorMs; });
    printRow ("StartPackage to SvnRequest", "ms", ours, baseline, [] (auto& f) { return f.measuredMs; });
    printRow ("overhead over the floor", "%", ours, baseline, overheadPercent);
    printRow ("gaps shorter than pause", "", ours, baseline, [] (auto& f) { return f.earlyGaps; });
    printRow ("  of these, left on time", "", ours, baseline,
              [] (auto& f) { return f.earlyGapsAfterTimelyDeparture; });
    printRow ("departures before pause", "", ours, baseline, [] (auto& f) { return f.earlyDepartures; });
    printRow ("lateness median", "ms", ours, baseline, [] (auto& f) { return f.medianLatenessMs; });
    printRow ("lateness p99", "ms", ours, baseline, [] (auto& f) { return f.p99LatenessMs; });
    printRow ("lateness max", "ms", ours, baseline, [] (auto& f) { return f.maxLatenessMs; });

    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back (overheadPercent (ours[i]) / overheadPercent (baseline[i]));
    const auto ratio = spreadOf (ratios);
    std::printf ("overhead ratio downloader/loop, per round: median %.2f [%.2f .. %.2f]\n", ratio.median,
                 ratio.low, ratio.high);
}

/** Whether the system grants a transfer thread its raised priority here; asked on a thread of its own. */
bool transferThreadGetsRaisedPriority()
{
    bool raised = false;
    std::thread probe ([&raised] { raised = platform::TransferThreadScope().hasRaisedPriority(); });
    probe.join();
    return raised;
}

} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = embeddedPackages();
    const auto layer = platform::compatibilityLayer();
    std::printf (
        "pacing of an automatic transfer of %d packages, from the simulated pedal's arrival times%s%s\n",
        static_cast<int> (image.size()), layer.empty() ? "" : ", under ", layer.c_str());
    std::printf ("transfer thread priority: %s\n",
                 transferThreadGetsRaisedPriority() ? "raised" : "the default (the system refused more)");

    std::vector<Figures> ours, baseline;
    for (int round = 1; round <= rounds; ++round)
    {
        const bool downloaderFirst = round % 2 == 1;
        std::printf ("round %d of %d: %s first\n", round, rounds,
                     downloaderFirst ? "downloader" : "sleep loop");
        std::fflush (stdout);

        if (downloaderFirst)
        {
            ours.push_back (analyse (transferWithDownloader (image)));
            baseline.push_back (analyse (transferWithSleeps (image)));
        }
        else
        {
            baseline.push_back (analyse (transferWithSleeps (image)));
            ours.push_back (analyse (transferWithDownloader (image)));
        }

        if (! ours.back().complete || ! baseline.back().complete)
        {
            std::printf ("incomplete conversation at the pedal: downloader %s, baseline %s\n",
                         ours.back().complete ? "complete" : "incomplete",
                         baseline.back().complete ? "complete" : "incomplete");
            return 1;
        }
    }

    print (ours, baseline);

    const bool anyEarly =
        std::any_of (ours.begin(), ours.end(), [] (auto& f) { return f.earlyDepartures > 0; });
    return anyEarly ? 1 : 0;
}
