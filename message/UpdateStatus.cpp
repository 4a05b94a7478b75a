#include "message/UpdateStatus.h"

namespace message
{

UpdateStatus::UpdateStatus (int statusToUse)
    : BaseMessage (MessageType::UpdateStatus)
    , status (statusToUse)
{
}

bool UpdateStatus::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<UpdateStatus> (other,
                                              [this] (const UpdateStatus& o) { return status == o.status; });
}

} // namespace message
