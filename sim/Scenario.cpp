#include "sim/Scenario.h"

#include "downloader/TransferConstants.h"

#include <algorithm>
#include <random>

namespace sim
{

namespace
{
constexpr uint32_t wrongRevision = 676;
constexpr uint32_t minusOneRevision = 0xFFFFFFFFu;

/** A whole decimal number in [minimum, maximum], nothing else around it. */
std::optional<int64_t> parseNumber (const juce::String& text, int64_t minimum, int64_t maximum)
{
    if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    const auto value = text.getLargeIntValue();
    if (value < minimum || value > maximum)
        return std::nullopt;

    return value;
}
} // namespace

bool Scenario::operator== (const Scenario& other) const
{
    return name == other.name && hasPorts == other.hasPorts && acknowledges == other.acknowledges &&
           restarts == other.restarts && acknowledgeFromAttempt == other.acknowledgeFromAttempt &&
           bootedRevision == other.bootedRevision && answersRevision == other.answersRevision &&
           revisionDelayMs == other.revisionDelayMs && shortRevision == other.shortRevision &&
           droppedPackages == other.droppedPackages && corruptedPackages == other.corruptedPackages &&
           unplugAfterPackages == other.unplugAfterPackages && silentTwin == other.silentTwin &&
           chatty == other.chatty && writeMs == other.writeMs &&
           acknowledgeDelayMs == other.acknowledgeDelayMs && plugInAfterMs == other.plugInAfterMs;
}

namespace
{
/** One name of a scenario: what it sets on the pedal, and whether it takes a number (and from what). */
struct Knob
{
    const char* name;
    /** The number's placeholder in the list of names ("MS"), or nullptr for a name without a number. */
    const char* number;
    int64_t minimum;
    int64_t maximum;
    void (*apply) (Scenario& scenario, int64_t value);
};

constexpr int64_t largestNumber = 1000000;

/** Every scenario name, in the order the error text lists them. A new fault is a row here (and, when it
    needs one, a field of Scenario that the pedal acts on).
*/
const Knob knobs[] = {
    { "healthy", nullptr, 0, 0, [] (Scenario&, int64_t) {} },
    { "absent", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.hasPorts = false; } },
    { "silent", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.acknowledges = false; } },
    { "no-restart", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.restarts = false; } },
    // Attempts count from 1; the package numbers and the delays may be 0.
    { "restart-at", "K", 1, largestNumber,
      [] (Scenario& s, int64_t v) { s.acknowledgeFromAttempt = static_cast<int> (v); } },
    { "wrong-revision", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.bootedRevision = wrongRevision; } },
    { "mute-revision", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.answersRevision = false; } },
    { "late-revision", "MS", 0, largestNumber,
      [] (Scenario& s, int64_t v) { s.revisionDelayMs = static_cast<int> (v); } },
    { "drop-package", "N", 0, largestNumber,
      [] (Scenario& s, int64_t v) { s.droppedPackages = { static_cast<int> (v) }; } },
    { "unplug-at", "N", 0, largestNumber,
      [] (Scenario& s, int64_t v) { s.unplugAfterPackages = static_cast<int> (v); } },
    { "twin-silent", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.silentTwin = true; } },
    { "chatty", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.chatty = true; } },
    { "short-revision", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.shortRevision = true; } },
    { "minus-one-revision", nullptr, 0, 0,
      [] (Scenario& s, int64_t) { s.bootedRevision = minusOneRevision; } },
    { "write-ms", "MS", 0, largestNumber, [] (Scenario& s, int64_t v) { s.writeMs = static_cast<int> (v); } },
    { "ack-ms", "MS", 0, largestNumber,
      [] (Scenario& s, int64_t v) { s.acknowledgeDelayMs = static_cast<int> (v); } },
    { "plug-in-after", "MS", 0, largestNumber,
      [] (Scenario& s, int64_t v) { s.plugInAfterMs = static_cast<int> (v); } },
    // Draws a whole pedal, so it may only come first (see applyKnob).
    { "random", "SEED", 0, 0xFFFFFFFFLL,
      [] (Scenario& s, int64_t v) { s = randomScenario (static_cast<uint32_t> (v)); } },
};

/** Applies one name or knob onto scenario; the reason when the text is none. */
juce::String applyKnob (const juce::String& text, bool first, Scenario& scenario)
{
    const auto key = text.upToFirstOccurrenceOf (":", false, false);
    const bool hasArgument = text.containsChar (':');
    const auto argument = text.fromFirstOccurrenceOf (":", false, false);

    const auto knob =
        std::find_if (std::begin (knobs), std::end (knobs), [&key] (const Knob& k) { return key == k.name; });
    if (knob == std::end (knobs))
        return "unknown scenario";

    if (knob->number == nullptr)
    {
        if (hasArgument)
            return "scenario takes no number:";

        knob->apply (scenario, 0);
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

    knob->apply (scenario, *number);
    return {};
}
} // namespace

juce::StringArray knownScenarioNames()
{
    juce::StringArray names;
    for (const auto& knob : knobs)
        names.add (knob.number == nullptr ? juce::String (knob.name)
                                          : juce::String (knob.name) + ":" + knob.number);
    return names;
}

ScenarioParse parseScenario (const juce::String& text)
{
    Scenario scenario;
    auto knobs = juce::StringArray::fromTokens (text, ",", {});
    if (knobs.isEmpty())
        knobs.add (text);

    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto why = applyKnob (knobs[i], i == 0, scenario);
        if (why.isNotEmpty())
            return { std::nullopt, why + " \"" + knobs[i] +
                                       "\"; known scenarios: " + knownScenarioNames().joinIntoString (", ") };
    }

    scenario.name = text;
    return { scenario, {} };
}

Scenario randomScenario (uint32_t seed)
{
    // mt19937's output is fixed by the standard; the distributions of <random> are not, so the draws are
    // made by hand to give the same scenario with every standard library.
    std::mt19937 generator (seed);
    const auto below = [&generator] (uint32_t n) { return static_cast<int> (generator() % n); };
    const auto chance = [&below] (int percent) { return below (100) < percent; };

    Scenario scenario;
    scenario.name = "random:" + juce::String (seed);

    // Small package indices, so that small test images are hit as well as the shipped one.
    if (chance (20))
        scenario.droppedPackages = { below (16) };
    if (chance (15))
        scenario.corruptedPackages = { below (16) };

    // The last two attempts drawn lie beyond the updater's.
    if (chance (10))
        scenario.restarts = false;
    else if (chance (50))
        scenario.acknowledgeFromAttempt = 1 + below (downloader::reconnectAttempts + 2);

    const int revisionFault = below (100);
    if (revisionFault < 10)
        scenario.answersRevision = false;
    else if (revisionFault < 20)
        scenario.shortRevision = true;
    else if (revisionFault < 30)
        scenario.bootedRevision = wrongRevision;
    else if (revisionFault < 35)
        scenario.bootedRevision = minusOneRevision;

    if (chance (20))
        scenario.revisionDelayMs = below (400);

    scenario.chatty = chance (10);
    scenario.silentTwin = chance (10);

    if (chance (5))
        scenario.unplugAfterPackages = 1 + below (400);

    // Mostly a pedal that keeps up with the automatic pace; now and then one that needs longer, which no
    // automatic update can satisfy. The acknowledgement is mostly prompt, sometimes near or past the
    // updater's 300 ms.
    if (chance (10))
        scenario.writeMs = 5 + below (20);
    if (chance (10))
        scenario.acknowledgeDelayMs = below (400);

    return scenario;
}

} // namespace sim
