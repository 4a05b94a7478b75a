#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the model for the pedal's model id. */
class ModelIdRequest final : public BaseMessage
{
public:
    ModelIdRequest()
        : BaseMessage (MessageType::ModelIdRequest)
    {
    }
};

} // namespace message
