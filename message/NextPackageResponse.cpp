/*
 * Copies the package's bytes into the message, so the caller's array may change or go away while
 * the message is queued; index is not checked against count here.
 */
#include "message/NextPackageResponse.h"

namespace message
{

NextPackageResponse::NextPackageResponse (juce::uint32 indexToUse, juce::uint32 countToUse,
                                          const juce::Array<juce::uint8>& dataToCopy)
    : BaseMessage (MessageType::NextPackageResponse)
    , index (indexToUse)
    , count (countToUse)
    , data (dataToCopy)
{
}

bool NextPackageResponse::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<NextPackageResponse> (
        other, [this] (const NextPackageResponse& o)
        { return index == o.index && count == o.count && data == o.data; });
}

} // namespace message
