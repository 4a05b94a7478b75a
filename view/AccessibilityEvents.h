#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace view
{

/** Tells assistive technology that a component changed, through the component's JUCE accessibility
    handler (UI Automation on Windows; a no-op where JUCE has no backend). Nothing is sent for a component
    that has no handler yet, which is the case until it is inside a window on the desktop.

    Message thread only.
*/
void notifyAccessibility (juce::Component& component, juce::AccessibilityEvent event);

/** Asks a screen reader to speak the text (JUCE's postAnnouncement). */
void announce (const juce::String& text, juce::AccessibilityHandler::AnnouncementPriority priority);

/** Sees what the two functions above hand to JUCE, which keeps no record of it and on Linux passes it to
    nothing. While an observer exists it is told of every event and announcement; one at a time.

    Message thread only.
*/
class AccessibilityObserver
{
public:
    AccessibilityObserver();
    virtual ~AccessibilityObserver();

    virtual void eventSent (juce::Component& component, juce::AccessibilityEvent event) = 0;
    virtual void announcementPosted (const juce::String& text,
                                     juce::AccessibilityHandler::AnnouncementPriority priority) = 0;

    JUCE_DECLARE_NON_COPYABLE (AccessibilityObserver)
};

} // namespace view
