#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** The result of an update: 0 success, any other value failure (the program uses 1). */
class UpdateStatus final : public BaseMessage
{
public:
    explicit UpdateStatus (int status);

    bool equals (const BaseMessage& other) const override;

    const int status;
};

} // namespace message
