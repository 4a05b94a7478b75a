#include "downloader/ProcedureRunner.h"

namespace downloader
{

namespace
{
/** The end of every pause is slept to its deadline in one go; a stop is seen after at most this long. */
constexpr Millis precisePauseSlice = 20.0;

platform::Clock::time_point toTimePoint (Millis at)
{
    return platform::Clock::time_point (std::chrono::duration_cast<platform::Clock::duration> (
        std::chrono::duration<double, std::milli> (at)));
}
} // namespace

ProcedureRunner::ProcedureRunner (midi::MidiIf& linkToUse)
    : link (linkToUse)
{
    link.setArrivalCallback (
        [this]
        {
            arrivalPending = true;
            wakeUp.signal();
        });
}

ProcedureRunner::~ProcedureRunner()
{
    // Waits for a callback in progress: none runs, or comes, once this has returned.
    link.setArrivalCallback ({});
}

void ProcedureRunner::stop()
{
    stopping = true;
    wakeUp.signal();
}

bool ProcedureRunner::run (UpdateProcedure& procedure, Outcomes& outcomes,
                           platform::TransferThreadScope* precise)
{
    wake.reset();
    deliverArrivals (procedure);

    for (;;)
    {
        if (auto action = procedure.next())
        {
            if (! perform (procedure, *action, outcomes, precise))
                break;
            continue;
        }

        if (! wake)
            return ! stopping;

        if (! waitUntil (*wake, true, precise))
            break;

        // What arrived counts before the time is declared reached: it may move the wake-up earlier.
        deliverArrivals (procedure);
        if (wake && midi::MidiIf::now() >= *wake)
        {
            const auto due = *wake;
            wake.reset();
            procedure.timeReached (due);
        }
    }

    // Stopped: whatever the procedure was waiting for will not come. What it gives now (closing what it
    // opened, the verdict of an interrupted update) is done without waiting.
    procedure.interrupt (midi::MidiIf::now());
    while (auto action = procedure.next())
        if (action->kind != Action::Kind::send && action->kind != Action::Kind::wakeAt)
            perform (procedure, *action, outcomes, precise);
    return false;
}

bool ProcedureRunner::perform (UpdateProcedure& procedure, const Action& action, Outcomes& outcomes,
                               platform::TransferThreadScope* precise)
{
    using Kind = Action::Kind;

    switch (action.kind)
    {
        case Kind::listPorts:
        {
            const auto listing = link.listPorts();
            if (! listing.unavailable.empty())
                procedure.midiSystemUnavailable (midi::MidiIf::now(), listing.unavailable);
            else
                procedure.portsListed (midi::MidiIf::now(), listing.inputs, listing.outputs);
            return true;
        }

        case Kind::open:
        {
            if (! link.open (action.pair))
            {
                if (link.inUseElsewhere (action.pair))
                    procedure.portInUse (midi::MidiIf::now(), action.pair);
                else
                    procedure.openFailed (midi::MidiIf::now(), action.pair);
                return true;
            }

            // Asked once our own connection exists: of two copies opening together, the later one's
            // question sees the earlier one's connection, so they cannot both go on.
            const auto holder = link.anotherCopyOn (action.pair);
            if (! holder.empty())
                procedure.heldByAnotherCopy (midi::MidiIf::now(), action.pair, holder);
            return true;
        }

        case Kind::close:
            link.close (action.pair);
            return true;

        case Kind::send:
            if (! waitUntil (action.at, false, precise))
                return false;
            link.send (action.pair, action.bytes);
            procedure.sent (midi::MidiIf::now());
            return true;

        case Kind::wakeAt:
            wake = action.at;
            return true;

        case Kind::found:
            outcomes.found (action.pair, action.text);
            return true;

        case Kind::notFound:
            outcomes.notFound (action.text);
            return true;

        case Kind::progress:
            outcomes.progress (action.progress);
            return true;

        case Kind::revision:
            outcomes.revision (action.revision.value_or (-1));
            return true;

        case Kind::verdict:
            outcomes.verdict (action);
            return true;
    }
    return true;
}

void ProcedureRunner::deliverArrivals (UpdateProcedure& procedure)
{
    arrivalPending = false;
    for (const auto& message : link.takeReceived())
        procedure.received (message.at, message.input, message.bytes);
}

bool ProcedureRunner::waitUntil (Millis deadline, bool wakeOnArrival, platform::TransferThreadScope* precise)
{
    for (;;)
    {
        if (stopping)
            return false;

        if (wakeOnArrival && arrivalPending)
            return true;

        const auto remaining = deadline - midi::MidiIf::now();
        if (remaining <= 0.0)
            return true;

        // The wait ends early on a stop or an arrival but counts whole milliseconds; the last stretch is
        // slept to the deadline in one go, short enough for a stop to wait for it.
        if (precise != nullptr && remaining <= precisePauseSlice)
            precise->sleepUntil (toTimePoint (deadline));
        else
            wakeUp.wait (
                std::max (1, static_cast<int> (remaining - (precise != nullptr ? precisePauseSlice : 0.0))));
    }
}

} // namespace downloader
