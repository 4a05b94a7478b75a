#pragma once

#include "sim/PedalRules.h"

#include <memory>
#include <string>

namespace web
{

/** The simulated pedal's rules for the browser tests: the same PedalRules that the desktop's simulated
    pedal drives, so that the page meets exactly as strict a pedal. The tests' MIDIAccess stand-in feeds it
    what the page sends and performs its actions (replies, ports shown and hidden, wakes).

    Never part of the site: it is built beside it, for the tests only. The C functions at the end of
    PedalWeb.cpp (pedal_*) work on one instance, made by pedal_create.
*/
class PedalWeb
{
public:
    /** Faults read from a scenario text, as the desktop simulator reads PEDAL_SIM. */
    explicit PedalWeb (const sim::PedalFaults& faults);

    sim::PedalRules& getRules() noexcept { return rules; }

    /** The next action as a JSON object, or an empty text when there is none. */
    std::string nextAction();

    /** What the pedal is and holds now: its state, running revision, restarts, lost packages and every
        message it received with its arrival time.
    */
    std::string reportJson() const;

private:
    sim::PedalRules rules;
};

} // namespace web
