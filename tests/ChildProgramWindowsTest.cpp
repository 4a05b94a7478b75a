// On Windows a test's child runs in a job object of its own: ending the child ends whatever it started,
// so a timed-out build or shell leaves nothing behind.

#ifdef _WIN32

#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

using testing_support::ChildProgram;

TEST (ChildProgramWindows, KillingAChildEndsTheProcessesItStarted)
{
    juce::TemporaryFile pidFile;
    ChildProgram child ({ { testing_support::builtProgram ("CommandLineLauncher.exe"),
                            "--start-child-and-wait", pidFile.getFile().getFullPathName() } });
    ASSERT_TRUE (child.started());

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (pidFile.getFile().loadFileAsString().trim().isEmpty() &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    const auto grandchildId =
        static_cast<DWORD> (pidFile.getFile().loadFileAsString().trim().getLargeIntValue());
    ASSERT_NE (grandchildId, 0u) << child.readOutput();

    auto* grandchild = OpenProcess (SYNCHRONIZE, FALSE, grandchildId);
    ASSERT_NE (grandchild, nullptr);
    // Still running before the kill: the wait below tells a killed tree from one that ended by itself.
    EXPECT_EQ (WaitForSingleObject (grandchild, 0), static_cast<DWORD> (WAIT_TIMEOUT));

    child.kill();
    EXPECT_EQ (WaitForSingleObject (grandchild, 10000), static_cast<DWORD> (WAIT_OBJECT_0));
    CloseHandle (grandchild);
}

#endif
