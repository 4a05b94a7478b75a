#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Disables the update button. */
class UpdateButtonDisable final : public BaseMessage
{
public:
    UpdateButtonDisable()
        : BaseMessage (MessageType::UpdateButtonDisable)
    {
    }
};

} // namespace message
