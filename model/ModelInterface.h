#pragma once

#include "message/Listener.h"

namespace model
{

/** The model's listener interface. The model keeps its controller among its own fields. */
class ModelInterface : public message::Listener
{
public:
    ~ModelInterface() override = default;
};

} // namespace model
