#include "sim/Scenario.h"

#include "downloader/Downloader.h"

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
           acknowledgeDelayMs == other.acknowledgeDelayMs;
}

juce::StringArray knownScenarioNames()
{
    return { "healthy",        "absent",        "silent",           "no-restart",         "restart-at:K",
             "wrong-revision", "mute-revision", "late-revision:MS", "drop-package:N",     "unplug-at:N",
             "twin-silent",    "chatty",        "short-revision",   "minus-one-revision", "write-ms:MS",
             "ack-ms:MS",      "random:SEED" };
}

namespace
{
/** Applies one name or knob onto scenario; the reason when the text is none. */
juce::String applyKnob (const juce::String& text, bool first, Scenario& scenario)
{
    const auto key = text.upToFirstOccurrenceOf (":", false, false);
    const bool hasArgument = text.containsChar (':');
    const auto argument = text.fromFirstOccurrenceOf (":", false, false);

    static const juce::StringArray plainNames { "healthy",           "absent",         "silent",
                                                "no-restart",        "wrong-revision", "mute-revision",
                                                "twin-silent",       "chatty",         "short-revision",
                                                "minus-one-revision" };
    static const juce::StringArray numberedNames { "restart-at", "late-revision", "drop-package", "unplug-at",
                                                   "write-ms",   "ack-ms",        "random" };

    if (plainNames.contains (key))
    {
        if (hasArgument)
            return "scenario takes no number:";

        if (key == "absent")
            scenario.hasPorts = false;
        else if (key == "silent")
            scenario.acknowledges = false;
        else if (key == "no-restart")
            scenario.restarts = false;
        else if (key == "wrong-revision")
            scenario.bootedRevision = wrongRevision;
        else if (key == "mute-revision")
            scenario.answersRevision = false;
        else if (key == "twin-silent")
            scenario.silentTwin = true;
        else if (key == "chatty")
            scenario.chatty = true;
        else if (key == "short-revision")
            scenario.shortRevision = true;
        else if (key == "minus-one-revision")
            scenario.bootedRevision = minusOneRevision;

        return {};
    }

    if (! numberedNames.contains (key))
        return "unknown scenario";

    if (! hasArgument)
        return "scenario needs a number:";

    if (key == "random")
    {
        if (! first)
            return "random draws a whole pedal and may only come first:";

        const auto seed = parseNumber (argument, 0, 0xFFFFFFFFLL);
        if (! seed)
            return "bad seed in";

        scenario = randomScenario (static_cast<uint32_t> (*seed));
        return {};
    }

    // restart-at counts attempts from 1; the package numbers and the delays may be 0.
    const auto number = parseNumber (argument, key == "restart-at" ? 1 : 0, 1000000);
    if (! number)
        return "bad number in";

    const auto value = static_cast<int> (*number);

    if (key == "restart-at")
        scenario.acknowledgeFromAttempt = value;
    else if (key == "late-revision")
        scenario.revisionDelayMs = value;
    else if (key == "drop-package")
        scenario.droppedPackages = { value };
    else if (key == "unplug-at")
        scenario.unplugAfterPackages = value;
    else if (key == "write-ms")
        scenario.writeMs = value;
    else if (key == "ack-ms")
        scenario.acknowledgeDelayMs = value;

    return {};
}
} // namespace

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
        scenario.acknowledgeFromAttempt = 1 + below (downloader::Downloader::reconnectAttempts + 2);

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
