// The runner every test starts programs with: what it ends, and what it does not touch.
// Test labels for this file: linux-only

#if defined(__linux__)

#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using testing_support::ChildProgram;

/** True while the process exists and has not ended: a zombie nobody reaped yet counts as ended. */
bool isAlive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return state.isNotEmpty() && state[0] != 'Z' && state[0] != 'X';
}

/** Waits until the process has ended; false if it still runs after timeoutMs. */
bool endsWithin (int pid, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (isAlive (pid))
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

/** Waits until the child has printed a whole line, and returns it as a number. */
int firstLineAsNumber (ChildProgram& child)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;
    while (! child.readOutput().containsChar ('\n') && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);
    return child.readOutput().upToFirstOccurrenceOf ("\n", false, false).getIntValue();
}

TEST (ChildProgram, WhatTheChildStartedEndsWithIt)
{
    struct Case
    {
        const char* name;
        const char* script; // prints the id of the sleep it leaves running
    };
    const Case cases[] = {
        { "killed while it waits for what it started", "sleep 60 & echo $!; wait" },
        { "ended by itself, with a background job left behind", "sleep 60 & echo $!" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int grandchild = 0;
        {
            ChildProgram child ({ { "/bin/sh", "-c", c.script } });
            ASSERT_TRUE (child.started());
            grandchild = firstLineAsNumber (child);
            ASSERT_GT (grandchild, 0) << child.readOutput();
            ASSERT_TRUE (isAlive (grandchild));
        }
        EXPECT_TRUE (endsWithin (grandchild, 5000)) << "sleep " << grandchild << " outlived the runner";
        if (isAlive (grandchild))
            ::kill (grandchild, SIGKILL);
    }
}

TEST (ChildProgram, AChildThatIsNoLongerOursIsNotWaitedFor)
{
    ChildProgram child ({ { "/bin/sh", "-c", "exit 3" } });
    ASSERT_TRUE (child.started());

    // Someone else reaps it: from then on waitpid fails for this id, which may go to another process.
    int raw = 0;
    ASSERT_EQ (waitpid (child.processId(), &raw, 0), child.processId());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto status = child.waitForExit (5000);
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_FALSE (child.isRunning());
    EXPECT_TRUE (status.has_value());
    EXPECT_LT (waitedMs, 2500.0) << "waited out the time-out for a process that was gone";
}

TEST (ChildProgram, ReportsTheExitStatusAsAShellDoes)
{
    struct Case
    {
        const char* script;
        int status;
    };
    const Case cases[] = { { "exit 0", 0 }, { "exit 3", 3 }, { "kill -TERM $$", 128 + SIGTERM } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        EXPECT_EQ (ChildProgram::run ({ { "/bin/sh", "-c", c.script } }, 10000).status,
                   std::optional<int> (c.status));
    }
}

} // namespace

#endif
