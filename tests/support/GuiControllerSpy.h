#pragma once

#include "RecordingListener.h"
#include "controller/ControllerIF.h"

#include <string>
#include <vector>

namespace testing_support
{

/** Stands in for the controller that the views post to: it records every posted message at post time, so
    a test sees what a click produced without running the controller.
*/
class GuiControllerSpy : public controller::ControllerIF
{
public:
    void post (message::BaseMessage* message) override { received.emplace_back (message); }

    void handle (const message::BaseMessage& message) override
    {
        received.emplace_back (const_cast<message::BaseMessage*> (&message));
    }

    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (auto& m : received)
            lines.push_back (describe (*m));
        return lines;
    }

    void clear() { received.clear(); }

    std::vector<juce::ReferenceCountedObjectPtr<message::BaseMessage>> received;
};

} // namespace testing_support
