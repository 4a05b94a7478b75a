#include "message/TextMessage.h"

namespace message
{

TextMessage::TextMessage (const juce::String& textToUse)
    : BaseMessage (MessageType::TextMessage)
    , text (textToUse)
{
}

bool TextMessage::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<TextMessage> (other, [this] (const TextMessage& o)
                                             { return text.compare (o.text) == 0; });
}

} // namespace message
