#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the controller to end the program (the window's close button; automatic mode; the system asking
    the process to end).

    An update cut short can leave the pedal without working firmware, so a close while one runs needs the
    user's word in manual mode: a request that does not carry it gets a StopConfirmationRequest to the view
    instead. stopConfirmed says that it has been given (the user chose to stop) or is not needed (the
    system asked the process to end).
*/
class CloseRequest final : public BaseMessage
{
public:
    explicit CloseRequest (bool stopConfirmedToUse = false)
        : BaseMessage (MessageType::CloseRequest)
        , stopConfirmed (stopConfirmedToUse)
    {
    }

    /** Equal confirmations. */
    bool equals (const BaseMessage& other) const override
    {
        return tagsAndPayloadEqual<CloseRequest> (other, [this] (const CloseRequest& o)
                                                  { return stopConfirmed == o.stopConfirmed; });
    }

    const bool stopConfirmed;
};

} // namespace message
