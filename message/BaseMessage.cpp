/*
 * Fixes a message's tag at construction and supplies the base comparison, by tag alone.
 */
#include "message/BaseMessage.h"

namespace message
{

BaseMessage::BaseMessage (MessageType typeToUse)
    : type (typeToUse)
{
}

BaseMessage::~BaseMessage() = default;

bool BaseMessage::equals (const BaseMessage& other) const
{
    return type == other.type;
}

} // namespace message
