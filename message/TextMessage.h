#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** A status text for the status line; empty to clear it. A failure's text comes with its cause, which the
    line offers as its tooltip and accessible description; every other text comes without one and clears
    them.
*/
class TextMessage final : public BaseMessage
{
public:
    explicit TextMessage (const juce::String& text, const juce::String& cause = {});

    /** Exact, case-sensitive comparison of the texts and of the causes. */
    bool equals (const BaseMessage& other) const override;

    const juce::String text;
    const juce::String cause;
};

} // namespace message
