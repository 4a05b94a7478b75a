#include "view/HelpWindow.h"

#include "view/Colours.h"
#include "view/WindowIcon.h"

namespace view
{

namespace
{
const juce::String helpWindowTitle ("Firmware Update Help");
constexpr int helpWindowWidth = 550;
constexpr int helpWindowHeight = 400;
} // namespace

HelpWindow::HelpWindow (juce::String helpText)
    : juce::DocumentWindow (juce::String(), windowBackground, juce::DocumentWindow::closeButton, true)
{
    // The window hands the keyboard focus to the text box whenever it gets it, so that the text scrolls
    // with the keyboard as soon as the window opens.
    setWantsKeyboardFocus (false);
    helpContent = std::make_unique<HelpContent> (std::move (helpText));
    setResizable (true, false);
    // The window's content slot is a safe pointer, so deleting helpContent first leaves the base nothing
    // to delete twice.
    setContentOwned (helpContent.get(), false);
    centreWithSize (helpWindowWidth, helpWindowHeight);
    setName (helpWindowTitle);
    setTitle (helpWindowTitle);
    setVisible (true);
    showWindowIcon (*this);
}

HelpWindow::~HelpWindow()
{
    helpContent.reset();
}

void HelpWindow::closeButtonPressed()
{
    setVisible (false);
}

bool HelpWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

} // namespace view
