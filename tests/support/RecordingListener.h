#pragma once

#include "ListenerSpy.h"

namespace testing_support
{

/** A bare listener that keeps every message delivered to it, in order. */
class RecordingListener : public ListenerSpy<message::Listener>
{
public:
    using ListenerSpy::ListenerSpy;
};

} // namespace testing_support
