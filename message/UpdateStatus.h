#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The result of an update: 0 success, any other value failure (the program uses 1). A failure carries its
    cause, one line for a person ("the pedal did not report its firmware revision"); a success carries none.
*/
class UpdateStatus final : public BaseMessage
{
public:
    explicit UpdateStatus (int status, const juce::String& cause = {});

    /** Equal status and exactly equal cause. */
    bool equals (const BaseMessage& other) const override;

    const int status;
    const juce::String cause;
};

} // namespace message
