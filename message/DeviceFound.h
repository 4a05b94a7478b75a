#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The pedal answered; carries the name of the MIDI device it was found under. */
class DeviceFound final : public BaseMessage
{
public:
    explicit DeviceFound (const juce::String& deviceName);

    /** Exact, case-sensitive comparison of the texts. */
    bool equals (const BaseMessage& other) const override;

    const juce::String deviceName;
};

} // namespace message
