/*
 * Passes accessibility events and announcements to JUCE, then repeats them to the one registered
 * observer, if there is one. An event for a component without a handler reaches neither.
 */
#include "view/AccessibilityEvents.h"

namespace view
{

namespace
{
AccessibilityObserver* observer = nullptr;
}

void notifyAccessibility (juce::Component& component, juce::AccessibilityEvent event)
{
    auto* handler = component.getAccessibilityHandler();
    if (handler == nullptr)
        return;

    handler->notifyAccessibilityEvent (event);

    if (observer != nullptr)
        observer->eventSent (component, event);
}

void announce (const juce::String& text, juce::AccessibilityHandler::AnnouncementPriority priority)
{
    juce::AccessibilityHandler::postAnnouncement (text, priority);

    if (observer != nullptr)
        observer->announcementPosted (text, priority);
}

AccessibilityObserver::AccessibilityObserver()
{
    jassert (observer == nullptr);
    observer = this;
}

AccessibilityObserver::~AccessibilityObserver()
{
    // jassert halts only debug builds; elsewhere a second observer replaces the first, whose
    // destruction must not unregister it.
    if (observer == this)
        observer = nullptr;
}

} // namespace view
