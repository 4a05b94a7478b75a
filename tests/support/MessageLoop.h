#pragma once

#include <functional>
#include <thread>

namespace testing_support
{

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
