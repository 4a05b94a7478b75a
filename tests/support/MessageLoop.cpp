/*
 * Two ways to wait for a condition with a time limit. One sleeps between looks and leaves the
 * message loop alone; the other runs the loop in short slices, so delivered messages can make the
 * condition true.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace testing_support
{

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeoutMs of 0.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

void pumpMessages (int maxMs)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (maxMs);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

} // namespace testing_support
