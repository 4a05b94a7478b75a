#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The fraction of the whole update done, 0.0 to 1.0. */
class ProgressUpdate final : public BaseMessage
{
public:
    explicit ProgressUpdate (double progress);

    /** The doubles must compare equal, so a NaN equals nothing, not even itself. */
    bool equals (const BaseMessage& other) const override;

    const double progress;
};

} // namespace message
