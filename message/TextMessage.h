#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** A status text for the status line; empty to clear it. */
class TextMessage final : public BaseMessage
{
public:
    explicit TextMessage (const juce::String& text);

    /** Exact, case-sensitive comparison of the texts. */
    bool equals (const BaseMessage& other) const override;

    const juce::String text;
};

} // namespace message
