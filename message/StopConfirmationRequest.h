#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Asks the view to have the user confirm that the update under way is to be stopped: the window was
    closed during a manual update. A confirmation comes back as a CloseRequest with stopConfirmed set; a
    refusal sends nothing, and the update goes on.
*/
class StopConfirmationRequest final : public BaseMessage
{
public:
    StopConfirmationRequest()
        : BaseMessage (MessageType::StopConfirmationRequest)
    {
    }
};

} // namespace message
