/*
 * Runs a command to its end within a time limit, reads back what a child wrote, and locates the
 * programs of the build tree.
 */
#include "ChildProgram.h"

namespace testing_support
{

const char* const ChildProgram::alsaIsolation = "ALSA_CONFIG_PATH=/dev/null";

ChildProgram::Result ChildProgram::run (const Command& command, int timeoutMs)
{
    ChildProgram child (command);
    Result result;
    // On a timeout the status stays empty and the output is read while the child still runs;
    // leaving this scope kills it.
    result.status = child.waitForExit (timeoutMs);
    result.output = child.readOutput();
    return result;
}

juce::String ChildProgram::readOutput() const
{
    return outputFile.getFile().loadFileAsString();
}

juce::File testBuild()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("UPDATER_TEST_BUILD", {});
    if (named.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (named);
    return juce::File (UPDATER_BIN_DIR).getParentDirectory();
}

juce::String builtProgram (const juce::String& name)
{
    return testBuild().getChildFile ("bin").getChildFile (name).getFullPathName();
}

} // namespace testing_support
