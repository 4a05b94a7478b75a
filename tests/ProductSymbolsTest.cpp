// The simulated pedal and its virtual ports are test doubles: the product must never carry them, or a
// product run could end up talking to a pedal that does not exist. The build keeps them in a library the
// product does not link; this reads the symbols of what was built, so that simulator code that reaches the
// product by any other way (its sources compiled into the core, the simulator app linked in) fails here.
// The simulator's own program and library are read the same way, so that the test cannot pass because the
// names it looks for went out of date.
// Test labels for this file: linux-only

#if defined(__linux__)

#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::ChildProgram;

namespace
{

bool isIdentifierCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

/** Whether a demangled symbol belongs to the simulator: its namespace, or the simulator app's class. */
bool isSimulatorSymbol (const juce::String& line)
{
    if (line.contains ("SimApplication"))
        return true;

    for (int at = line.indexOf ("sim::"); at >= 0; at = line.indexOf (at + 1, "sim::"))
        if (at == 0 || ! isIdentifierCharacter (line[at - 1]))
            return true;

    return false;
}

} // namespace

TEST (ProductSymbols, OnlyTheSimulatorsProgramAndLibraryCarryItsCode)
{
    struct Case
    {
        const char* what;
        juce::String file;
        bool carriesSimulator;
    };
    const Case cases[] = {
        { "the product", testing_support::builtProgram ("FirmwareUpdater"), false },
        { "the library the product is made of", UPDATER_CORE_ARCHIVE, false },
        { "the simulator app", testing_support::builtProgram ("FirmwareUpdaterSim"), true },
        { "the simulator's library", UPDATER_SIM_ARCHIVE, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.file);
        const auto nm = ChildProgram::run ({ { "nm", "-C", c.file } });
        ASSERT_EQ (nm.status, std::optional<int> (0)) << nm.output;

        juce::StringArray found;
        bool readMidiCode = false;
        for (auto& line : juce::StringArray::fromLines (nm.output))
        {
            readMidiCode = readMidiCode || line.contains ("midi::");
            if (isSimulatorSymbol (line))
                found.add (line);
        }

        // Every one of them uses the MIDI link's code: without it, nm read no symbols (a stripped file), and
        // finding no simulator code would prove nothing.
        EXPECT_TRUE (readMidiCode) << "no symbol of midi:: read";
        if (c.carriesSimulator)
            EXPECT_FALSE (found.isEmpty()) << "no simulator symbol found";
        else
            EXPECT_TRUE (found.isEmpty())
                << found.size() << " simulator symbols, such as:\n"
                << juce::StringArray (found.begin(), std::min (found.size(), 5)).joinIntoString ("\n");
    }
}

#endif
