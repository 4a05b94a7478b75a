#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the model for the image's revision. */
class SVNNumberRequest final : public BaseMessage
{
public:
    SVNNumberRequest()
        : BaseMessage (MessageType::SVNNumberRequest)
    {
    }
};

} // namespace message
