#pragma once

#include "ListenerSpy.h"
#include "controller/ControllerIF.h"

namespace testing_support
{

/** Stands in for the controller that the views post to: it records every posted message at post time, so
    a test sees what a click produced without running the controller.
*/
class GuiControllerSpy : public ListenerSpy<controller::ControllerIF>
{
public:
    GuiControllerSpy()
        : ListenerSpy (RecordMode::onPost)
    {
    }
};

} // namespace testing_support
