#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The whole help text for the help window. */
class HelpResponse final : public BaseMessage
{
public:
    explicit HelpResponse (const juce::String& helpText);

    /** Exact, case-sensitive comparison of the texts. */
    bool equals (const BaseMessage& other) const override;

    const juce::String helpText;
};

} // namespace message
