#include "ChildProgram.h"

namespace testing_support
{

const char* const ChildProgram::alsaIsolation = "ALSA_CONFIG_PATH=/dev/null";

ChildProgram::Result ChildProgram::run (const Command& command, int timeoutMs)
{
    ChildProgram child (command);
    Result result;
    result.status = child.waitForExit (timeoutMs);
    result.output = child.readOutput();
    return result;
}

juce::String ChildProgram::readOutput() const
{
    return outputFile.getFile().loadFileAsString();
}

juce::String builtProgram (const juce::String& name)
{
    return juce::File (UPDATER_BIN_DIR).getChildFile (name).getFullPathName();
}

} // namespace testing_support
