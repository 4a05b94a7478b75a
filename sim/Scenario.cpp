#include "sim/Scenario.h"

#include <algorithm>

namespace sim
{

namespace
{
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
    return name == other.name && PedalFaults::operator== (other);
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
    needs one, a field of PedalFaults that PedalRules acts on).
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
    { "same-ids", nullptr, 0, 0, [] (Scenario& s, int64_t) { s.returnsUnderSameIdentifiers = true; } },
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
    Scenario scenario;
    static_cast<PedalFaults&> (scenario) = randomFaults (seed);
    scenario.name = "random:" + juce::String (seed);
    return scenario;
}

} // namespace sim
