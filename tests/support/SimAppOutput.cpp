/*
 * Parses the simulator's stderr text by searching lines from the end, so the latest matching line
 * wins. Missing lines show as an empty string or an empty optional.
 */
#include "SimAppOutput.h"

namespace testing_support
{

SimAppOutput::SimAppOutput (juce::String stderrText)
    : text (std::move (stderrText))
{
}

juce::String SimAppOutput::lastLineStartingWith (const juce::String& prefix) const
{
    const auto lines = juce::StringArray::fromLines (text);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith (prefix))
            return lines[i];
    return {};
}

juce::String SimAppOutput::pedalLine() const
{
    return lastLineStartingWith ("simulated pedal: ");
}

std::optional<juce::int64> SimAppOutput::runningRevision() const
{
    const auto line = pedalLine();
    // "simulated pedal: X, runs revision 675" gives 675, the text after the last space.
    if (! line.contains (", runs revision "))
        return std::nullopt;
    return line.fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
}

juce::String SimAppOutput::trafficLine() const
{
    return lastLineStartingWith ("simulated pedal traffic: ");
}

std::optional<SimAppOutput::Traffic> SimAppOutput::traffic() const
{
    const auto line = trafficLine();
    if (line.isEmpty())
        return std::nullopt;

    const auto count = [&line] (const char* kind)
    {
        const auto key = juce::String (kind) + " ";
        // In "data 12, end 1" the key "data " leads to "12, end 1", and getIntValue stops at the
        // comma: 12. A kind the line does not name gives -1.
        return line.contains (key) ? line.fromFirstOccurrenceOf (key, false, false).getIntValue() : -1;
    };
    return Traffic { count ("identify"), count ("start"),    count ("data"),
                     count ("end"),      count ("revision"), count ("lost") };
}

juce::String SimAppOutput::lastTrace (const juce::String& what) const
{
    auto lines = juce::StringArray::fromLines (text);
    for (int i = lines.size(); --i >= 0;)
    {
        auto tokens = juce::StringArray::fromTokens (lines[i], " ", "");
        // The second token is the stamp and may be anything. "updater-trace 120 status All done"
        // asked for "status" gives "All done".
        if (tokens.size() >= 3 && tokens[0] == "updater-trace" && tokens[2] == what)
            return lines[i].fromFirstOccurrenceOf (" " + what + " ", false, false);
    }
    return {};
}

} // namespace testing_support
