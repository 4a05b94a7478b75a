#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace view
{

/** The help window's content: one read-only, word-wrapped, scrollable text box filling the component.

    Message thread only.
*/
class HelpContent : public juce::Component
{
public:
    explicit HelpContent (juce::String helpText);
    ~HelpContent() override;

    void resized() override;

    /** The arrow, page, Home and End keys scroll the text: a read-only juce::TextEditor passes every key
        on, so they come here.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** For tests and snapshots; the content stays the owner. */
    juce::TextEditor& getTextEditor() const noexcept { return *textEditor; }

private:
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpContent)
};

} // namespace view
