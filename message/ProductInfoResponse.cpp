/*
 * Holds the product sentence in a const member, so it stays the same while handlers read or
 * forward the message; an empty sentence is accepted too.
 */
#include "message/ProductInfoResponse.h"

namespace message
{

ProductInfoResponse::ProductInfoResponse (const juce::String& productInfoToUse)
    : BaseMessage (MessageType::ProductInfoResponse)
    , productInfo (productInfoToUse)
{
}

bool ProductInfoResponse::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<ProductInfoResponse> (other, [this] (const ProductInfoResponse& o)
                                                     { return productInfo.compare (o.productInfo) == 0; });
}

} // namespace message
