#pragma once

#include "midi/SysExProtocol.h"
#include "sim/PedalFaults.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim
{

/** What a pedal in update mode does, with the faults of a PedalFaults, and nothing else: no ports, no clock,
    no thread. A driver feeds it events (a message arrived, a time it asked for was reached) and, after every
    event, drains the actions it wants done with next() and performs them in order: send bytes to the
    computer at a time, show or hide the ports, wake it at a time. Times are milliseconds on the driver's
    clock, counted from the moment the pedal was made; messages come in the order they arrived.

    It holds the updater to what a real pedal relies on:
    - it answers only exact requests (header, its model id, the command, nothing more), and acknowledges
      identification after the faults' latency;
    - it takes one StartPackage, then the DataPackages in index order, then the EndPackage. A second
      StartPackage, or a DataPackage before the first, leaves the reception corrupt;
    - after each DataPackage and the EndPackage it needs the faults' write time; a package that arrives
      sooner is lost, and counted. A lost DataPackage breaks the reception; a lost EndPackage starts no
      restart. Arrival is the time given with the message;
    - after the EndPackage it restarts: its ports vanish for restartPauseMs and return.
    It boots the received firmware only if the reception was complete, in order and unbroken, and then only
    when the firmware's header, length and CRC hold or, for firmware without a header, when no byte was
    damaged on the way and it is byte for byte the carried firmware of its Options; otherwise it keeps
    running what it ran. It answers SvnRequest with the revision it runs.

    A silent twin is a second device that never answers: the driver lists it, the rules never see it.

    REQUIRES: external synchronization.
*/
class PedalRules
{
public:
    using Bytes = std::vector<uint8_t>;

    struct Options
    {
        int modelId = midi::protocol::kOrlixModelId;
        /** What the pedal runs before any transfer. */
        uint32_t initialRevision = 674;
        /** How long the ports are gone while the pedal restarts. */
        int restartPauseMs = 1000;
        /** The period of a chatty pedal's unsolicited replies. */
        int chattyPeriodMs = 50;
        /** The only firmware without a header that boots: such firmware cannot vouch for itself, so the
            pedal compares it whole with this. Empty: none boots.
        */
        Bytes carriedFirmware;
        /** What the carried firmware runs as. */
        uint32_t carriedRevision = 0;
    };

    struct Action
    {
        enum class Kind
        {
            send,         ///< bytes to the computer, leaving at atMs
            portsPresent, ///< the ports appear (plugged in, back from a restart)
            portsGone,    ///< the ports vanish (restarting, unplugged)
            wake          ///< call timeReached (atMs) once the driver's clock gets there
        };

        Kind kind = Kind::wake;
        double atMs = 0;
        /** send: one whole message, F0 to F7. */
        Bytes bytes;
        /** portsPresent: listed under the identifiers of their last appearance instead of new ones. */
        bool sameIdentifiers = false;

        static Action send (double atMs, Bytes bytes);
        static Action portsPresent (double atMs, bool sameIdentifiers = false);
        static Action portsGone (double atMs);
        static Action wake (double atMs);

        bool operator== (const Action& other) const;
        bool operator!= (const Action& other) const { return ! operator== (other); }
    };

    struct Message
    {
        double atMs = 0;
        Bytes bytes;
    };

    enum class State
    {
        running,
        restarting,
        gone ///< unplugged, or never came back
    };

    /** The pedal made at time 0: the first actions say when its ports appear. */
    PedalRules (PedalFaults faults, Options options);

    /** A raw message from the computer, as it reached the pedal's input at atMs. */
    void received (double atMs, Bytes message);

    /** The driver's clock reached dueMs, a time a wake action asked for; whatever fell due by then happens
        now.
    */
    void timeReached (double dueMs);

    /** The next action to perform, oldest first; nothing once all are drained. */
    std::optional<Action> next();

    /** The revision of the firmware the pedal runs now: the truth against which a verdict is checked. */
    uint32_t getRunningRevision() const noexcept { return runningRevision; }

    /** Every message that reached the pedal's input, in order, with its arrival time. */
    const std::vector<Message>& getReceived() const noexcept { return receivedMessages; }

    /** Every message the pedal sent, in the order sent, with the time it left: for a delayed answer, when
        its delay ran out.
    */
    const std::vector<Message>& getSent() const noexcept { return sentMessages; }

    State getState() const noexcept { return state; }

    /** How many times the pedal has come back from a restart. */
    int getRestartCount() const noexcept { return restartCount; }

    /** Packages that arrived while the pedal was still writing the previous one, and were lost. */
    int getLostPackageCount() const noexcept { return lostPackages; }

    const PedalFaults& getFaults() const noexcept { return faults; }
    const Options& getOptions() const noexcept { return options; }

    /** The unsolicited message a chatty pedal sends: a valid header, a status command and one byte. */
    static Bytes chatterMessage (int modelId, int tick);

private:
    /** A time at which something falls due, and whether the driver has been asked to wake for it. */
    struct Timer
    {
        std::optional<double> dueMs;
        bool announced = false;

        void set (double atMs) { *this = { atMs, false }; }
        void clear() { *this = {}; }
        bool isDueBy (double ms) const { return dueMs && *dueMs <= ms; }
    };

    void sendToHost (double atMs, Bytes bytes);
    void showPorts (double atMs, bool sameIdentifiers);
    void hidePorts (double atMs);
    /** False when the package arrived inside the write time of the one before and is lost. */
    bool takePackage (double arrivedMs, bool needsWriteTime);
    void countPackage (double arrivedMs);
    void takeDataPackage (uint16_t index, uint16_t count, Bytes firmware);
    void beginRestart (double atMs);
    void boot (double atMs);
    void chatter (double atMs);
    /** Asks for a wake at each timer set since the last event, soonest first. */
    void announceTimers();

    const PedalFaults faults;
    const Options options;

    std::deque<Action> actions;
    std::vector<Message> receivedMessages;
    std::vector<Message> sentMessages;
    State state = State::running;
    bool portsShown = false;
    uint32_t runningRevision;
    int restartCount = 0;
    Timer restartTimer;
    /** Until it falls due the pedal is not plugged in yet (PedalFaults::plugInAfterMs). */
    Timer plugInTimer;
    Timer chatterTimer;
    int chatterTick = 0;

    // The transfer being received.
    bool transferStarted = false;
    bool transferIntact = false;
    /** A second StartPackage, or DataPackages before the first: nothing received until the restart boots. */
    bool receptionCorrupt = false;
    /** Firmware bytes damaged on the way, which firmware without a header cannot reveal by itself. */
    bool firmwareDamaged = false;
    /** Until then the pedal is writing the last DataPackage or the EndPackage. */
    std::optional<double> writingUntilMs;
    int lostPackages = 0;
    int expectedIndex = 0;
    int expectedCount = -1;
    Bytes receivedFirmware;
    int packagesReceived = 0;
    // Identify requests seen since the last restart, for faults that answer only a later attempt.
    bool restartedAfterTransfer = false;
    int identifyAttempts = 0;
};

} // namespace sim
