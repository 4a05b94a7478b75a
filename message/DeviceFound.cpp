/*
 * Builds the message from a text fixed at construction; equals passes tagsAndPayloadEqual a lambda
 * that compares the two names.
 */
#include "message/DeviceFound.h"

namespace message
{

DeviceFound::DeviceFound (const juce::String& deviceNameToUse)
    : BaseMessage (MessageType::DeviceFound)
    , deviceName (deviceNameToUse)
{
}

bool DeviceFound::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<DeviceFound> (other, [this] (const DeviceFound& o)
                                             { return deviceName.compare (o.deviceName) == 0; });
}

} // namespace message
