#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The pedal's model id byte, as the firmware image states it; the downloader looks for the pedal with it. */
class ModelIdResponse final : public BaseMessage
{
public:
    explicit ModelIdResponse (juce::uint8 modelId);

    bool equals (const BaseMessage& other) const override;

    const juce::uint8 modelId;
};

} // namespace message
