#pragma once

#include "midi/SysExProtocol.h"
#include "sim/Scenario.h"
#include "sim/VirtualPortSystem.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sim
{

/** A pedal in update mode on a virtual port system, with the faults of a Scenario.

    It holds the updater to what a real pedal relies on:
    - it answers only exact requests (header, its model id, the command, nothing more), and acknowledges
      identification after the scenario's latency;
    - it takes one StartPackage, then the DataPackages in index order, then the EndPackage. A second
      StartPackage, or a DataPackage before the first, leaves the reception corrupt;
    - after each DataPackage and the EndPackage it needs the scenario's write time; a package that arrives
      sooner is lost, and counted. Arrival is the moment the updater sent the package, so the pedal's own
      thread being late never makes a package lost;
    - after the EndPackage it restarts: its ports vanish for restartPauseMs and return under the same name.
    It boots the received firmware only if the reception was complete, in order and unbroken, and then only
    when the firmware's header, length and CRC hold or, for firmware without a header, when no byte was
    damaged on the way and it is byte for byte the firmware the program carries; otherwise it keeps running
    what it ran. It answers SvnRequest with the revision it
    runs.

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

    enum class State
    {
        running,
        restarting,
        gone ///< unplugged, or never came back
    };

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

    void receive (const juce::MidiMessage& message);
    /** False when the package arrived inside the write time of the one before and is lost. */
    bool takePackage (Clock::time_point arrived, bool needsWriteTime);
    void countPackage();
    void takeDataPackage (uint16_t index, uint16_t count, std::vector<uint8_t> firmware);
    void beginRestart();
    void boot();
    void sendToHost (const std::vector<uint8_t>& bytes, int delayMs = 0);
    void run();

    const Scenario scenario;
    const Options options;
    VirtualPortSystem& ports;
    std::shared_ptr<VirtualDevice> twin;
    std::shared_ptr<VirtualDevice> device;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Received> received;
    std::vector<Received> sent;
    State state = State::running;
    uint32_t runningRevision;
    int restartCount = 0;
    std::optional<Clock::time_point> restartDue;
    /** Until then the pedal is not plugged in yet (Scenario::plugInAfterMs). */
    std::optional<Clock::time_point> plugInDue;

    // The transfer being received.
    bool transferStarted = false;
    bool transferIntact = false;
    /** A second StartPackage, or DataPackages before the first: nothing received until the restart boots. */
    bool receptionCorrupt = false;
    /** Firmware bytes damaged on the way, which firmware without a header cannot reveal by itself. */
    bool firmwareDamaged = false;
    /** Until then the pedal is writing the last DataPackage or the EndPackage. */
    std::optional<Clock::time_point> writingUntil;
    int lostPackages = 0;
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
