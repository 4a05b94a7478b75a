#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** No pedal answered at start-up; carries why, as one line for a person ("no pedal found (...)"). */
class DeviceNotFound final : public BaseMessage
{
public:
    explicit DeviceNotFound (const juce::String& causeToUse = {})
        : BaseMessage (MessageType::DeviceNotFound)
        , cause (causeToUse)
    {
    }

    /** Exactly equal causes. */
    bool equals (const BaseMessage& other) const override
    {
        return tagsAndPayloadEqual<DeviceNotFound> (other, [this] (const DeviceNotFound& o)
                                                    { return cause.compare (o.cause) == 0; });
    }

    const juce::String cause;
};

} // namespace message
