#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The sentence naming the product and the firmware version that will be installed. */
class ProductInfoResponse final : public BaseMessage
{
public:
    explicit ProductInfoResponse (const juce::String& productInfo);

    /** Exact, case-sensitive comparison of the texts. */
    bool equals (const BaseMessage& other) const override;

    const juce::String productInfo;
};

} // namespace message
