#pragma once

#include "message/MessageType.h"

#include <juce_events/juce_events.h>

namespace message
{

/** The base of every message the components exchange.

    A message is created with new by its sender and handed to a listener's post; from then on the
    framework's reference count owns it, and neither sender nor receiver deletes it.
*/
class BaseMessage : public juce::Message
{
public:
    ~BaseMessage() override;

    MessageType getType() const noexcept { return type; }

    /** True when the tags are equal and, for a message with a payload, the payloads are too. */
    virtual bool equals (const BaseMessage& other) const;

protected:
    /** Only the message classes set a tag, so a tag always names the class of the object that carries it. */
    explicit BaseMessage (MessageType type);

    /** The payload is compared only once the tags are known to be equal. */
    template <typename Derived, typename Compare>
    bool tagsAndPayloadEqual (const BaseMessage& other, Compare samePayload) const
    {
        if (! BaseMessage::equals (other))
            return false;

        auto* same = dynamic_cast<const Derived*> (&other);
        return same != nullptr && samePayload (*same);
    }

private:
    const MessageType type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseMessage)
};

} // namespace message
