#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** No pedal answered at start-up. */
class DeviceNotFound final : public BaseMessage
{
public:
    DeviceNotFound()
        : BaseMessage (MessageType::DeviceNotFound)
    {
    }
};

} // namespace message
