#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Enables the update button. */
class UpdateButtonEnable final : public BaseMessage
{
public:
    UpdateButtonEnable()
        : BaseMessage (MessageType::UpdateButtonEnable)
    {
    }
};

} // namespace message
