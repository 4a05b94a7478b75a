#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the controller to end the program (window close button; automatic mode). */
class CloseRequest final : public BaseMessage
{
public:
    CloseRequest()
        : BaseMessage (MessageType::CloseRequest)
    {
    }
};

} // namespace message
