#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** One package of the image: a complete SysEx message from its F0 through its F7.

    A response whose index is not below count carries no bytes and means that no package is left.
*/
class NextPackageResponse final : public BaseMessage
{
public:
    NextPackageResponse (juce::uint32 index, juce::uint32 count, const juce::Array<juce::uint8>& data);

    /** Index, count and length first, then every byte. */
    bool equals (const BaseMessage& other) const override;

    const juce::uint32 index;
    const juce::uint32 count;
    const juce::Array<juce::uint8> data;
};

} // namespace message
