#pragma once

#include "midi/VirtualPortSystem.h"
#include "sim/Scenario.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sim
{

/** A pedal in update mode on a virtual port system, with the faults of a Scenario.

    It acknowledges IdentifyRequest for its model id, takes StartPackage, the DataPackages and EndPackage,
    reassembles the firmware, and restarts after EndPackage: its ports vanish for restartPauseMs and return
    under the same name. It boots the received firmware only if the transfer was complete and in order and
    the firmware's header, length and CRC hold; otherwise it keeps running what it ran. It answers
    SvnRequest with the revision it runs.

    Messages arrive on the virtual device's thread; restarts and chatter run on the pedal's own thread. The
    queries may be called from any thread. The port system must outlive the pedal; destroying the pedal
    stops both threads' work on it and takes its ports off the list.
*/
class SimulatedPedal
{
public:
    struct Options
    {
        juce::String portName { "Orlix Pedal" };
        int modelId = 0x1B;
        /** What the pedal runs before any transfer. */
        uint32_t initialRevision = 674;
        /** How long the ports are gone while the pedal restarts. */
        int restartPauseMs = 1000;
        /** The period of a chatty pedal's unsolicited replies. */
        int chattyPeriodMs = 50;
    };

    struct Received
    {
        std::chrono::steady_clock::time_point at;
        std::vector<uint8_t> bytes;
    };

    enum class State
    {
        running,
        restarting,
        gone ///< unplugged, or never came back
    };

    SimulatedPedal (midi::VirtualPortSystem& ports, Scenario scenario, Options options);
    SimulatedPedal (midi::VirtualPortSystem& ports, Scenario scenario);
    ~SimulatedPedal();

    /** The revision of the firmware the pedal runs now: the truth against which a verdict is checked. */
    uint32_t getRunningRevision() const;

    /** Every message that reached the pedal's input, in order, with its arrival time. */
    std::vector<Received> getReceived() const;

    State getState() const;

    /** How many times the pedal has come back from a restart. */
    int getRestartCount() const;

    const Scenario& getScenario() const noexcept { return scenario; }
    const Options& getOptions() const noexcept { return options; }

    /** The unsolicited message a chatty pedal sends: a valid header, a status command and one byte. */
    static std::vector<uint8_t> chatterMessage (int modelId, int tick);

private:
    using Clock = std::chrono::steady_clock;

    void receive (const juce::MidiMessage& message);
    void countPackage();
    void takeDataPackage (uint16_t index, uint16_t count, std::vector<uint8_t> firmware);
    void beginRestart();
    void boot();
    void sendToHost (const std::vector<uint8_t>& bytes, int delayMs = 0);
    void run();

    const Scenario scenario;
    const Options options;
    midi::VirtualPortSystem& ports;
    std::shared_ptr<midi::VirtualDevice> twin;
    std::shared_ptr<midi::VirtualDevice> device;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Received> received;
    State state = State::running;
    uint32_t runningRevision;
    int restartCount = 0;
    std::optional<Clock::time_point> restartDue;

    // The transfer being received.
    bool transferStarted = false;
    bool transferIntact = false;
    int expectedIndex = 0;
    int expectedCount = -1;
    std::vector<uint8_t> receivedFirmware;
    int packagesReceived = 0;
    // Identify requests seen since the last restart, for scenarios that answer only a later attempt.
    bool restartedAfterTransfer = false;
    int identifyAttempts = 0;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedPedal)
};

} // namespace sim
