#pragma once

#include "message/Listener.h"

namespace controller
{

/** The controller's listener interface: the hub to which every other component posts. */
class ControllerIF : public message::Listener
{
public:
    ~ControllerIF() override = default;
};

} // namespace controller
