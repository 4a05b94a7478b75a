#include "GuiTestSupport.h"

namespace testing_support
{

juce::File snapshotDirectory()
{
    return juce::File (UPDATER_BIN_DIR "/../snapshots");
}

juce::File saveSnapshot (juce::Component& component, const juce::String& fileStem)
{
    auto directory = snapshotDirectory();
    if (! directory.createDirectory())
        return {};

    auto file = directory.getChildFile (fileStem + ".png");
    file.deleteFile();

    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return {};

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return {};

    stream.flush();
    return file;
}

juce::Point<int> primaryDisplayCentre()
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->userArea.getCentre() : juce::Point<int>();
}

juce::String runProgram (const juce::StringArray& arguments, int& exitCode, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
    {
        exitCode = -1;
        return {};
    }

    auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        exitCode = -1;
        return output;
    }

    exitCode = static_cast<int> (process.getExitCode());
    return output;
}

bool programIsInstalled (const juce::String& name)
{
    int exitCode = 0;
    runProgram ({ "sh", "-c", "command -v " + name.quoted ('\'') }, exitCode);
    return exitCode == 0;
}

} // namespace testing_support
