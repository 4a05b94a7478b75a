#pragma once

#include "midi/SysExProtocol.h"
#include "sim/PedalRules.h"
#include "sim/Scenario.h"
#include "sim/VirtualPortSystem.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sim
{

/** A pedal in update mode on a virtual port system, with the faults of a Scenario: the rules of PedalRules
    driven by the virtual ports and a clock.

    Messages arrive on the virtual device's thread and reach the rules with the moment the updater sent them,
    so the pedal's own threads being late never makes a package lost. The pedal's own thread sleeps until the
    next time the rules asked to be woken (a restart, a late plug-in, chatter). The replies leave through the
    device when their time comes.

    The queries may be called from any thread. The port system must outlive the pedal; destroying the pedal
    stops both threads' work on it and takes its ports off the list.
*/
class SimulatedPedal
{
public:
    struct Options
    {
        juce::String portName { "Orlix Pedal" };
        int modelId = midi::protocol::kOrlixModelId;
        /** What the pedal runs before any transfer. */
        uint32_t initialRevision = 674;
        /** How long the ports are gone while the pedal restarts. */
        int restartPauseMs = 1000;
        /** The period of a chatty pedal's unsolicited replies. */
        int chattyPeriodMs = 50;
        /** What firmware without a header runs as; by default the revision of the image the program carries.
         */
        std::optional<uint32_t> headerlessRevision;
        /** The only firmware without a header that boots; by default the firmware inside the image the
            program carries. Such firmware cannot vouch for itself, so the pedal compares it whole.
        */
        std::optional<std::vector<uint8_t>> headerlessFirmware;
    };

    struct Received
    {
        std::chrono::steady_clock::time_point at;
        std::vector<uint8_t> bytes;
    };

    using State = PedalRules::State;

    SimulatedPedal (VirtualPortSystem& ports, Scenario scenario, Options options);
    SimulatedPedal (VirtualPortSystem& ports, Scenario scenario);
    ~SimulatedPedal();

    /** The revision of the firmware the pedal runs now: the truth against which a verdict is checked. */
    uint32_t getRunningRevision() const;

    /** Every message that reached the pedal's input, in order, with its arrival time. */
    std::vector<Received> getReceived() const;

    /** Every message the pedal sent to the computer, in the order sent, with the moment it left: for a
        delayed answer, when its delay ran out.
    */
    std::vector<Received> getSent() const;

    State getState() const;

    /** How many times the pedal has come back from a restart. */
    int getRestartCount() const;

    /** Packages that arrived while the pedal was still writing the previous one, and were lost. */
    int getLostPackageCount() const;

    const Scenario& getScenario() const noexcept { return scenario; }
    const Options& getOptions() const noexcept { return options; }

    /** The unsolicited message a chatty pedal sends: a valid header, a status command and one byte. */
    static std::vector<uint8_t> chatterMessage (int modelId, int tick);

private:
    using Clock = std::chrono::steady_clock;

    static PedalRules::Options rulesOptions (const Options& options);
    double millisecondsAt (Clock::time_point time) const;
    Clock::time_point timeAt (double milliseconds) const;
    std::vector<Received> timed (const std::vector<PedalRules::Message>& messages) const;

    void receive (const juce::MidiMessage& message);
    /** Does what the rules asked for since the last event. Called with the mutex held. */
    void perform();
    void run();

    const Scenario scenario;
    const Options options;
    VirtualPortSystem& ports;
    /** Time 0 of the rules. */
    const Clock::time_point origin;
    std::shared_ptr<VirtualDevice> twin;
    std::shared_ptr<VirtualDevice> device;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    PedalRules rules;
    /** The times the rules asked to be woken at, in their milliseconds. */
    std::multiset<double> wakes;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedPedal)
};

} // namespace sim
