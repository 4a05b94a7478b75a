#include "view/HelpContent.h"

namespace view
{

HelpContent::HelpContent (juce::String helpText)
{
    textEditor = std::make_unique<juce::TextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    addAndMakeVisible (*textEditor);
    textEditor->setMultiLine (true, true);
    // The user may scroll, select and copy, but the text is the model's and stays as it came.
    textEditor->setReadOnly (true);
    textEditor->setText (helpText, true);
}

HelpContent::~HelpContent() = default;

bool HelpContent::keyPressed (const juce::KeyPress& key)
{
    // The text box scrolls in a viewport of its own, which answers these keys as a scroll bar does.
    for (auto* child : textEditor->getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport->keyPressed (key);
    return false;
}

void HelpContent::resized()
{
    textEditor->setBounds (getLocalBounds());
}

} // namespace view
