/*
 * Carries a status text with its cause; both must match for equality, so the same text with and
 * without a cause makes unequal messages.
 */
#include "message/TextMessage.h"

namespace message
{

TextMessage::TextMessage (const juce::String& textToUse, const juce::String& causeToUse)
    : BaseMessage (MessageType::TextMessage)
    , text (textToUse)
    , cause (causeToUse)
{
}

bool TextMessage::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<TextMessage> (
        other,
        [this] (const TextMessage& o) { return text.compare (o.text) == 0 && cause.compare (o.cause) == 0; });
}

} // namespace message
