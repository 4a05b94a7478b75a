#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the model for the next package of the image. */
class NextPackageRequest final : public BaseMessage
{
public:
    NextPackageRequest()
        : BaseMessage (MessageType::NextPackageRequest)
    {
    }
};

} // namespace message
