#include "sim/PedalFaults.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace sim
{

bool PedalFaults::operator== (const PedalFaults& other) const
{
    return hasPorts == other.hasPorts && acknowledges == other.acknowledges && restarts == other.restarts &&
           acknowledgeFromAttempt == other.acknowledgeFromAttempt && bootedRevision == other.bootedRevision &&
           answersRevision == other.answersRevision && revisionDelayMs == other.revisionDelayMs &&
           shortRevision == other.shortRevision && droppedPackages == other.droppedPackages &&
           corruptedPackages == other.corruptedPackages && unplugAfterPackages == other.unplugAfterPackages &&
           silentTwin == other.silentTwin && chatty == other.chatty && writeMs == other.writeMs &&
           acknowledgeDelayMs == other.acknowledgeDelayMs && plugInAfterMs == other.plugInAfterMs &&
           returnsUnderSameIdentifiers == other.returnsUnderSameIdentifiers;
}

PedalFaults randomFaults (uint32_t seed)
{
    // mt19937's output is fixed by the standard; the distributions of <random> are not, so the draws are
    // made by hand to give the same faults with every standard library.
    std::mt19937 generator (seed);
    const auto below = [&generator] (uint32_t n) { return static_cast<int> (generator() % n); };
    const auto chance = [&below] (int percent) { return below (100) < percent; };

    PedalFaults faults;

    // Small package indices, so that small test images are hit as well as the shipped one.
    if (chance (20))
        faults.droppedPackages = { below (16) };
    if (chance (15))
        faults.corruptedPackages = { below (16) };

    // The last two attempts drawn lie beyond the updater's.
    if (chance (10))
        faults.restarts = false;
    else if (chance (50))
        faults.acknowledgeFromAttempt = 1 + below (downloader::reconnectAttempts + 2);

    const int revisionFault = below (100);
    if (revisionFault < 10)
        faults.answersRevision = false;
    else if (revisionFault < 20)
        faults.shortRevision = true;
    else if (revisionFault < 30)
        faults.bootedRevision = wrongRevision;
    else if (revisionFault < 35)
        faults.bootedRevision = minusOneRevision;

    if (chance (20))
        faults.revisionDelayMs = below (400);

    faults.chatty = chance (10);
    faults.silentTwin = chance (10);

    if (chance (5))
        faults.unplugAfterPackages = 1 + below (400);

    // Mostly a pedal that keeps up with the automatic pace; now and then one that needs longer, which no
    // automatic update can satisfy. The acknowledgement is mostly prompt, sometimes near or past the
    // updater's 300 ms.
    if (chance (10))
        faults.writeMs = 5 + below (20);
    if (chance (10))
        faults.acknowledgeDelayMs = below (400);

    return faults;
}

namespace
{
/** A whole decimal number in [minimum, maximum], nothing else around it. */
std::optional<int64_t> parseNumber (const std::string& text, int64_t minimum, int64_t maximum)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;

    const auto value = std::stoll (text);
    if (value < minimum || value > maximum)
        return std::nullopt;

    return value;
}

/** One name of a scenario: what it sets on the pedal, and whether it takes a number (and from what). */
struct Knob
{
    const char* name;
    /** The number's placeholder in the list of names ("MS"), or nullptr for a name without a number. */
    const char* number;
    int64_t minimum;
    int64_t maximum;
    void (*apply) (PedalFaults& scenario, int64_t value);
};

constexpr int64_t largestNumber = 1000000;

/** Every scenario name, in the order the error text lists them. A new fault is a row here (and, when it
    needs one, a field of PedalFaults that PedalRules acts on).
*/
const Knob knobs[] = {
    { "healthy", nullptr, 0, 0, [] (PedalFaults&, int64_t) {} },
    { "absent", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.hasPorts = false; } },
    { "silent", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.acknowledges = false; } },
    { "no-restart", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.restarts = false; } },
    // Attempts count from 1; the package numbers and the delays may be 0.
    { "restart-at", "K", 1, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.acknowledgeFromAttempt = static_cast<int> (v); } },
    { "wrong-revision", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.bootedRevision = wrongRevision; } },
    { "mute-revision", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.answersRevision = false; } },
    { "late-revision", "MS", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.revisionDelayMs = static_cast<int> (v); } },
    { "drop-package", "N", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.droppedPackages = { static_cast<int> (v) }; } },
    { "unplug-at", "N", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.unplugAfterPackages = static_cast<int> (v); } },
    { "twin-silent", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.silentTwin = true; } },
    { "chatty", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.chatty = true; } },
    { "short-revision", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.shortRevision = true; } },
    { "minus-one-revision", nullptr, 0, 0,
      [] (PedalFaults& s, int64_t) { s.bootedRevision = minusOneRevision; } },
    { "write-ms", "MS", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.writeMs = static_cast<int> (v); } },
    { "ack-ms", "MS", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.acknowledgeDelayMs = static_cast<int> (v); } },
    { "plug-in-after", "MS", 0, largestNumber,
      [] (PedalFaults& s, int64_t v) { s.plugInAfterMs = static_cast<int> (v); } },
    { "same-ids", nullptr, 0, 0, [] (PedalFaults& s, int64_t) { s.returnsUnderSameIdentifiers = true; } },
    // Draws a whole pedal, so it may only come first (see applyKnob).
    { "random", "SEED", 0, 0xFFFFFFFFLL,
      [] (PedalFaults& s, int64_t v) { s = randomFaults (static_cast<uint32_t> (v)); } },
};

/** Applies one name or knob onto faults; the reason when the text is none. */
std::string applyKnob (const std::string& text, bool first, PedalFaults& faults)
{
    const auto colon = text.find (':');
    const auto key = text.substr (0, colon);
    const bool hasArgument = colon != std::string::npos;
    const auto argument = hasArgument ? text.substr (colon + 1) : std::string();

    const auto knob =
        std::find_if (std::begin (knobs), std::end (knobs), [&key] (const Knob& k) { return key == k.name; });
    if (knob == std::end (knobs))
        return "unknown scenario";

    if (knob->number == nullptr)
    {
        if (hasArgument)
            return "scenario takes no number:";

        knob->apply (faults, 0);
        return {};
    }

    if (! hasArgument)
        return "scenario needs a number:";

    const bool isRandom = key == "random";
    if (isRandom && ! first)
        return "random draws a whole pedal and may only come first:";

    const auto number = parseNumber (argument, knob->minimum, knob->maximum);
    if (! number)
        return isRandom ? "bad seed in" : "bad number in";

    knob->apply (faults, *number);
    return {};
}
} // namespace

std::vector<std::string> knownFaultNames()
{
    std::vector<std::string> names;
    for (const auto& knob : knobs)
        names.push_back (knob.number == nullptr ? std::string (knob.name)
                                                : std::string (knob.name) + ":" + knob.number);
    return names;
}

FaultsParse parseFaults (const std::string& text)
{
    PedalFaults faults;
    std::vector<std::string> names;
    for (size_t start = 0;;)
    {
        const auto comma = text.find (',', start);
        names.push_back (text.substr (start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }

    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto why = applyKnob (names[i], i == 0, faults);
        if (! why.empty())
        {
            std::string known;
            for (const auto& name : knownFaultNames())
                known += (known.empty() ? "" : ", ") + name;
            return { std::nullopt, why + " \"" + names[i] + "\"; known scenarios: " + known };
        }
    }
    return { faults, {} };
}

} // namespace sim
