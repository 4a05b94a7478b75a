/*
 * Stores one byte, const from construction on, and compares by it; every value from 0 to 255 is
 * accepted without a check.
 */
#include "message/ModelIdResponse.h"

namespace message
{

ModelIdResponse::ModelIdResponse (juce::uint8 modelIdToUse)
    : BaseMessage (MessageType::ModelIdResponse)
    , modelId (modelIdToUse)
{
}

bool ModelIdResponse::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<ModelIdResponse> (other, [this] (const ModelIdResponse& o)
                                                 { return modelId == o.modelId; });
}

} // namespace message
