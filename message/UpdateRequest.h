#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Starts an update: from the update button to the controller, then to the downloader and the model. */
class UpdateRequest final : public BaseMessage
{
public:
    UpdateRequest()
        : BaseMessage (MessageType::UpdateRequest)
    {
    }
};

} // namespace message
