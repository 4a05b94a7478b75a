// How long the search for the pedal takes among other MIDI devices: N pairs of equal names on virtual ports,
// N - 1 of them other devices that stay silent and listed before the pedal, so that the pedal is found last.
// The search is the product's: the update procedure driven by the real-time runner over the link, as at
// start-up and after the pedal's restart.
//
//   build/bin/bench_search [rounds]
//
// Prints, per number of pairs, the median and the range over the rounds of the time from the search's start
// to the pedal found. The exit status is 1 when a search did not find the pedal.

#include "downloader/ProcedureRunner.h"
#include "downloader/UpdateProcedure.h"
#include "midi/Midi.h"
#include "sim/SimulatedPedal.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

struct Found : downloader::ProcedureRunner::Outcomes
{
    void found (const downloader::PortPair&, const std::string& name) override { foundName = name; }
    std::string foundName;
};

/** One search among pairs pairs; the milliseconds it took, or a negative number when it found nothing. */
double searchOnce (int pairs)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    std::vector<std::shared_ptr<sim::VirtualDevice>> others;
    for (int i = 1; i < pairs; ++i)
        others.push_back (ports->addDevice ("Other Device " + juce::String (i)));

    sim::SimulatedPedal pedal (*ports, sim::Scenario());
    midi::Midi link (ports);

    downloader::UpdateProcedure::Settings settings;
    settings.modelId = midi::protocol::kOrlixModelId;
    downloader::UpdateProcedure procedure (settings);
    downloader::ProcedureRunner runner (link);
    Found outcome;

    const auto started = midi::MidiIf::now();
    procedure.search (started);
    runner.run (procedure, outcome);
    const auto took = midi::MidiIf::now() - started;

    link.closeAll();
    for (auto& other : others)
        ports->removeDevice (other);
    return outcome.foundName == "Orlix Pedal" ? took : -1.0;
}

} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    const juce::ScopedJuceInitialiser_GUI juce;
    int status = 0;

    std::printf ("time to find the pedal among equal-named port pairs, the pedal's pair listed last\n");
    std::printf ("%6s  %s\n", "pairs", "median [range] over the rounds");
    for (const int pairs : { 1, 8, 32 })
    {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round)
        {
            const auto took = searchOnce (pairs);
            if (took < 0.0)
                status = 1;
            times.push_back (took);
        }
        std::sort (times.begin(), times.end());
        std::printf ("%6d  %8.1f ms [%.1f .. %.1f]\n", pairs, times[times.size() / 2], times.front(),
                     times.back());
    }
    return status;
}
