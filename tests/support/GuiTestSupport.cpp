/*
 * Saves component snapshots and answers questions about the screen and PATH; a failed write or a
 * missing display comes back as an empty File or the origin.
 */
#include "GuiTestSupport.h"
#include "ChildProgram.h"

namespace testing_support
{

juce::File snapshotDirectory()
{
    return testBuild().getChildFile ("snapshots");
}

juce::File saveSnapshot (juce::Component& component, const juce::String& fileStem)
{
    auto directory = snapshotDirectory();
    if (! directory.createDirectory())
        return {};

    auto file = directory.getChildFile (fileStem + ".png");
    // FileOutputStream appends to an existing file, so an old snapshot left here would stay in
    // front of the new one.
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

bool programIsInstalled (const juce::String& name)
{
    // command is built into the shell, hence sh; its exit status is 0 when the name is found.
    return ChildProgram::run ({ { "sh", "-c", "command -v " + name.quoted ('\'') } }, 5000).status == 0;
}

} // namespace testing_support
