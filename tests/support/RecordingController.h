#pragma once

#include "controller/ControllerIF.h"
#include "message/MessageType.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{

/** A controller that keeps every message posted to it, at post time and from any thread, without queueing
    it: tests of a component with a thread of its own see the order of its posts, when and from which
    thread each came.
*/
class RecordingController : public controller::ControllerIF
{
public:
    struct Entry
    {
        juce::ReferenceCountedObjectPtr<message::BaseMessage> message;
        double timeMs = 0.0;          ///< juce::Time::getMillisecondCounterHiRes at the post
        bool onMessageThread = false; ///< posted from the message thread
        long sequence = 0;            ///< shared with FakeMidiLink, to order posts against link calls
    };

    void post (message::BaseMessage* message) override;

    /** Nothing is delivered here: every post is recorded instead. */
    void handle (const message::BaseMessage&) override {}

    std::vector<Entry> entries() const;
    std::vector<Entry> entries (message::MessageType type) const;
    size_t count (message::MessageType type) const { return entries (type).size(); }

    /** describe() of every entry, in order. */
    std::vector<std::string> log() const;

    /** The progress values of the ProgressUpdates, in order. */
    std::vector<double> progressValues() const;

    /** Blocks the calling thread until the condition holds on the entries, or timeoutMs pass. */
    bool waitFor (const std::function<bool (const std::vector<Entry>&)>& condition,
                  int timeoutMs = 10000) const;

    /** Waits until a message of that type has been posted. */
    bool waitFor (message::MessageType type, int timeoutMs = 10000) const;

private:
    mutable std::mutex lock;
    mutable std::condition_variable posted;
    std::vector<Entry> recorded;
};

} // namespace testing_support
