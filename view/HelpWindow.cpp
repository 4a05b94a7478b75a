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
    helpContent = std::make_unique<HelpContent> (std::move (helpText));
    setResizable (true, false);
    // The window's content slot is a safe pointer, so deleting helpContent first leaves the base nothing
    // to delete twice.
    setContentOwned (helpContent.get(), false);
    centreWithSize (helpWindowWidth, helpWindowHeight);
    setName (helpWindowTitle);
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

} // namespace view
