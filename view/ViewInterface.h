#pragma once

#include "controller/ControllerIF.h"

namespace view
{

/** A view's listener interface. It keeps the controller (not owned), to which the view posts its requests. */
class ViewInterface : public message::Listener
{
public:
    explicit ViewInterface (controller::ControllerIF* controllerToPostTo)
        : controller (controllerToPostTo)
    {
    }
    ~ViewInterface() override = default;

protected:
    controller::ControllerIF* const controller;
};

} // namespace view
