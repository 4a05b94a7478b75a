/*
 * Stores each posted message with its time, thread and sequence number under a mutex, then wakes
 * waiting tests. The readers work on a copy of the list, so posts can go on meanwhile; the waits
 * look at the live list.
 */
#include "RecordingController.h"

#include "FakeMidiLink.h"
#include "ListenerSpy.h"
#include "MessageLoop.h"
#include "message/ProgressUpdate.h"

namespace testing_support
{

void RecordingController::post (message::BaseMessage* message)
{
    // Filled in before the lock is taken, so the time is that of the post and not of a wait for
    // the mutex. Two threads posting at once may therefore be stored in a different order from
    // their sequence numbers.
    Entry entry { juce::ReferenceCountedObjectPtr<message::BaseMessage> (message),
                  juce::Time::getMillisecondCounterHiRes(),
                  juce::MessageManager::getInstance()->isThisTheMessageThread(), nextSequence() };
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (std::move (entry));
    }
    // Notified after the lock is released, so a woken waiter need not block on it again.
    posted.notify_all();
}

std::vector<RecordingController::Entry> RecordingController::entries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

std::vector<RecordingController::Entry> RecordingController::entries (message::MessageType type) const
{
    std::vector<Entry> matching;
    for (auto& entry : entries())
        if (entry.message->getType() == type)
            matching.push_back (entry);
    return matching;
}

std::vector<std::string> RecordingController::log() const
{
    std::vector<std::string> lines;
    for (auto& entry : entries())
        lines.push_back (describe (*entry.message));
    return lines;
}

std::vector<double> RecordingController::progressValues() const
{
    std::vector<double> values;
    // The cast relies on the filter by type just before it.
    for (auto& entry : entries (message::MessageType::ProgressUpdate))
        values.push_back (static_cast<const message::ProgressUpdate&> (*entry.message).progress);
    return values;
}

bool RecordingController::waitFor (const std::function<bool (const std::vector<Entry>&)>& condition,
                                   int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition runs with the lock held and must use only the list it is given: calling
    // entries(), count() or log() from it would lock the same non-recursive mutex again. It is
    // tested once before any waiting, so earlier posts count.
    return posted.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                            [&] { return condition (recorded); });
}

bool RecordingController::waitFor (message::MessageType type, int timeoutMs) const
{
    return waitFor (
        [type] (const std::vector<Entry>& all)
        {
            for (auto& entry : all)
                if (entry.message->getType() == type)
                    return true;
            return false;
        },
        timeoutMs);
}

} // namespace testing_support
