#pragma once

#include "downloader/TransferConstants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim
{

/** What a pedal with the wrong-revision fault boots instead of the image's revision, and the revision that
    reads as -1, which the updater takes for "no revision".
*/
constexpr uint32_t wrongRevision = 676;
constexpr uint32_t minusOneRevision = 0xFFFFFFFFu;

/** The faults a simulated pedal shows, as plain knobs; the default is a healthy pedal. Free of JUCE, so that
    the pedal's rules (PedalRules) build without it; Scenario adds the name the knobs were read from.
*/
struct PedalFaults
{
    /** False: the pedal shows no ports at all. */
    bool hasPorts = true;
    /** False: the ports are there but identify requests go unanswered. */
    bool acknowledges = true;
    /** False: after the EndPackage the ports vanish and never return. */
    bool restarts = true;
    /** After a restart, the identify request that is first answered: 1 answers the first reconnect attempt.
     */
    int acknowledgeFromAttempt = 1;
    /** When set, the revision the pedal runs after booting received firmware, whatever the firmware says. */
    std::optional<uint32_t> bootedRevision;
    /** False: SvnRequest goes unanswered. */
    bool answersRevision = true;
    /** The SvnReply leaves this long after the request. */
    int revisionDelayMs = 0;
    /** The SvnReply is too short to hold an SVN number. */
    bool shortRevision = false;
    /** DataPackage indices the pedal misses. */
    std::vector<int> droppedPackages;
    /** DataPackage indices whose firmware bytes arrive damaged. */
    std::vector<int> corruptedPackages;
    /** When not negative, the ports vanish for good right after this many package messages (StartPackage,
        DataPackage and EndPackage all count).
    */
    int unplugAfterPackages = -1;
    /** A silent port pair of the same name is listed before the pedal. */
    bool silentTwin = false;
    /** The pedal sends unsolicited replies with a valid header, periodically. */
    bool chatty = false;
    /** After a DataPackage or the EndPackage the pedal writes for this long; a package that arrives sooner
        is lost. The default is the automatic mode's pause, the shortest the updater makes.
    */
    int writeMs = static_cast<int> (downloader::automaticPackagePause.count());
    /** The IdentifyAck leaves this long after the request: a USB round trip and the firmware's reaction. */
    int acknowledgeDelayMs = 5;
    /** When above 0, the pedal's ports appear only this long after the pedal is made: plugged in after the
        updater has started. A silent twin is there from the start.
    */
    int plugInAfterMs = 0;
    /** Back from a restart, the ports are listed under the identifiers they had before, as on a system that
        gives a returning device its old address; by default they come back under new ones. Ports opened
        before the restart stay dead either way.
    */
    bool returnsUnderSameIdentifiers = false;

    bool operator== (const PedalFaults& other) const;
};

/** A combination of faults drawn from the seed, the same with every standard library: the one draw behind
    both the randomised pedal on real threads (randomScenario) and the virtual-time fault schedules.
*/
PedalFaults randomFaults (uint32_t seed);

/** Faults read from a scenario's text, or why the text names none. */
struct FaultsParse
{
    std::optional<PedalFaults> faults;
    std::string error;
};

/** Reads faults from one name or knob, or several separated by commas, applied left to right onto a healthy
    pedal ("restart-at:3,write-ms:40"). The names are knownFaultNames(); random:SEED draws a whole pedal, so
    it may only come first. An unknown name or a bad number gives an error that lists the known names.
*/
FaultsParse parseFaults (const std::string& text);

/** The names parseFaults knows, numbers shown as placeholders ("restart-at:K"), from its one table. */
std::vector<std::string> knownFaultNames();

} // namespace sim
