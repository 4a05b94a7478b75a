/*
 * Takes the fraction as given, neither clamped nor checked for NaN, so keeping it within 0.0 to
 * 1.0 is the sender's part.
 */
#include "message/ProgressUpdate.h"

namespace message
{

ProgressUpdate::ProgressUpdate (double progressToUse)
    : BaseMessage (MessageType::ProgressUpdate)
    , progress (progressToUse)
{
}

bool ProgressUpdate::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<ProgressUpdate> (other, [this] (const ProgressUpdate& o)
                                                { return progress == o.progress; });
}

} // namespace message
