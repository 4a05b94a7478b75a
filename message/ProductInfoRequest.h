#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the model for the product sentence. */
class ProductInfoRequest final : public BaseMessage
{
public:
    ProductInfoRequest()
        : BaseMessage (MessageType::ProductInfoRequest)
    {
    }
};

} // namespace message
