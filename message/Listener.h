#pragma once

#include "message/BaseMessage.h"

#include <juce_events/juce_events.h>

namespace message
{

/** The shape shared by every component's listener interface.

    post may be called from any thread; handle always runs on the message thread, one message at a time.
*/
class Listener : public juce::MessageListener
{
public:
    ~Listener() override;

    /** Delivers a message of this system to handle; anything else is ignored. */
    void handleMessage (const juce::Message& message) final;

    /** Queues the message for this listener. The framework owns it from here on: if it can no longer
        deliver (a quit has been requested), the message is deleted at once.
    */
    virtual void post (BaseMessage* message);

    /** The component's own handler, called on the message thread for each delivered message. */
    virtual void handle (const BaseMessage& message) = 0;

protected:
    Listener() = default;

    /** Posts a delivered message on to another listener. The very object travels on: the framework's
        reference count keeps it alive for the second delivery, so nothing is copied.
    */
    static void forward (const BaseMessage& message, Listener& to);

private:
    JUCE_DECLARE_NON_COPYABLE (Listener)
};

} // namespace message
