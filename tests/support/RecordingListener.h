#pragma once

#include "message/Listener.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{

/** A listener that keeps every message delivered to it, in order, so a test can compare the sequence. */
class RecordingListener : public message::Listener
{
public:
    enum class Mode
    {
        onDelivery, ///< records what the real message loop delivers
        onPost      ///< records at post time, without queueing: for tests that call handle directly
    };

    explicit RecordingListener (Mode modeToUse = Mode::onDelivery)
        : mode (modeToUse)
    {
    }

    void post (message::BaseMessage* message) override;
    void handle (const message::BaseMessage& message) override;

    /** The delivered messages, each kept alive by a reference. */
    std::vector<juce::ReferenceCountedObjectPtr<message::BaseMessage>> received;

    /** One line per delivered message, as describe() writes it. */
    std::vector<std::string> log() const;
    void clear() { received.clear(); }

private:
    const Mode mode;
};

/** "ProgressUpdate(0.6)", "TextMessage(\"...\")", "NextPackageResponse(3, 367, 599 bytes)" and so on. */
std::string describe (const message::BaseMessage& message);

/** Runs a function on a thread of its own, as the transfer thread posts; joined when this goes away.
    (juce::Thread::launch deletes its thread object while startThread may still hold that object's lock.)
*/
class OtherThread
{
public:
    explicit OtherThread (std::function<void()> work)
        : thread (std::move (work))
    {
    }
    ~OtherThread() { thread.join(); }

private:
    std::thread thread;
};

/** Waits, without running the message loop, until the condition holds or timeoutMs pass: for tests of
    threads that do not go through the loop. Returns the condition.
*/
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 3000);

/** Runs the real message loop for maxMs. */
void pumpMessages (int maxMs = 200);

/** Runs the message loop until the condition holds or timeoutMs pass; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

} // namespace testing_support
