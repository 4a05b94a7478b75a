#include "message/Listener.h"

namespace message
{

Listener::~Listener() = default;

void Listener::handleMessage (const juce::Message& message)
{
    if (auto* ours = dynamic_cast<const BaseMessage*> (&message))
        handle (*ours);
}

void Listener::post (BaseMessage* message)
{
    postMessage (message);
}

void Listener::forward (const BaseMessage& message, Listener& to)
{
    // The delivered object is only const towards the handler; the framework holds it by reference count
    // and re-posting just takes another reference.
    to.post (const_cast<BaseMessage*> (&message));
}

} // namespace message
