/*
 * Records an update's result; equality needs status and cause to match, so two failures with
 * status 1 but different causes are unequal.
 */
#include "message/UpdateStatus.h"

namespace message
{

UpdateStatus::UpdateStatus (int statusToUse, const juce::String& causeToUse)
    : BaseMessage (MessageType::UpdateStatus)
    , status (statusToUse)
    , cause (causeToUse)
{
}

bool UpdateStatus::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<UpdateStatus> (other, [this] (const UpdateStatus& o)
                                              { return status == o.status && cause.compare (o.cause) == 0; });
}

} // namespace message
