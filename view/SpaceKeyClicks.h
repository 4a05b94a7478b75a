#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** Lets the space bar press the focused button, as it does on every desktop. juce::Button answers only the
    return key. Added to a button as a key listener, which JUCE asks before the button itself.

    Message thread only, like the buttons it listens to.
*/
class SpaceKeyClicks : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* button = dynamic_cast<juce::Button*> (origin);
        if (button == nullptr || key != juce::KeyPress (juce::KeyPress::spaceKey))
            return false;

        // The same way as the return key and the accessibility "press" take: a disabled button ignores it.
        if (button->isEnabled())
            button->triggerClick();
        return true;
    }
};

} // namespace view
