#pragma once

#include "view/HelpContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace view
{

/** A top-level, non-modal window showing one help text for its whole life. Closing it only hides it: the
    main window, its owner, deletes it when the next help text arrives or when it is destroyed itself.

    Message thread only.
*/
class HelpWindow : public juce::DocumentWindow
{
public:
    explicit HelpWindow (juce::String helpText);
    ~HelpWindow() override;

    void closeButtonPressed() override;

    /** Escape closes the window, as its close button does. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** For tests and snapshots; the window stays the owner. */
    HelpContent& getHelpContent() const noexcept { return *helpContent; }

private:
    std::unique_ptr<HelpContent> helpContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindow)
};

} // namespace view
