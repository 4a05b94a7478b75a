#pragma once

#include "downloader/UpdateProcedure.h"
#include "midi/MidiIf.h"
#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace downloader
{

/** Drives an UpdateProcedure with a device link in real time: performs each action it gives, sleeps to the
    times it names, and feeds it back what happened, stamped on the link's clock.

    Sends never leave before the time the procedure gave them: a pause is slept out to its end, the last
    20 ms in one precise sleep on a thread that holds a TransferThreadScope. A wake-up comes early only for a
    message that arrived, which the procedure may want to look at before its time (a revision reply on the
    10 ms grid).

    Thread contract: run is called by one thread at a time; stop and the link's arrival callback may come
    from any thread. The link must outlive this.
*/
class ProcedureRunner
{
public:
    /** What the procedure's results become; called on the running thread. */
    struct Outcomes
    {
        virtual ~Outcomes() = default;
        virtual void found (const PortPair&, const std::string& /*name*/) {}
        virtual void notFound (const std::string& /*cause*/) {}
        virtual void progress (double) {}
        virtual void revision (int32_t) {}
        virtual void verdict (const Action&) {}
    };

    explicit ProcedureRunner (midi::MidiIf& link);
    ~ProcedureRunner();

    /** Works through the procedure's actions, and waits where it asks, until it has nothing left to do. On
        stop it interrupts the procedure instead of waiting, performs what that gives, and returns false.
        precise, when given, sleeps the end of each pause.
    */
    bool run (UpdateProcedure& procedure, Outcomes& outcomes,
              platform::TransferThreadScope* precise = nullptr);

    /** Makes the run in progress, and every later one, end at its next wait. */
    void stop();

    bool isStopped() const noexcept { return stopping.load(); }

private:
    /** False when a stop came first; true at the deadline, or at an arrival when wakeOnArrival. */
    bool waitUntil (Millis deadline, bool wakeOnArrival, platform::TransferThreadScope* precise);
    void deliverArrivals (UpdateProcedure& procedure);
    bool perform (UpdateProcedure& procedure, const Action& action, Outcomes& outcomes,
                  platform::TransferThreadScope* precise);

    midi::MidiIf& link;
    juce::WaitableEvent wakeUp;
    std::atomic<bool> stopping { false };
    std::atomic<bool> arrivalPending { false };
    std::optional<Millis> wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcedureRunner)
};

} // namespace downloader
