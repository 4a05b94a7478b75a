/*
 * Builds the message around its own juce::String, which shares the caller's characters by
 * reference count, so a long help text is not duplicated.
 */
#include "message/HelpResponse.h"

namespace message
{

HelpResponse::HelpResponse (const juce::String& helpTextToUse)
    : BaseMessage (MessageType::HelpResponse)
    , helpText (helpTextToUse)
{
}

bool HelpResponse::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<HelpResponse> (other, [this] (const HelpResponse& o)
                                              { return helpText.compare (o.helpText) == 0; });
}

} // namespace message
