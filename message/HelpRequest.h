#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the model for the help text (update panel's help button). */
class HelpRequest final : public BaseMessage
{
public:
    HelpRequest()
        : BaseMessage (MessageType::HelpRequest)
    {
    }
};

} // namespace message
