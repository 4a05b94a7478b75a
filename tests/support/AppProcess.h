#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace testing_support
{

/** One run of a program of build/bin as a child process, for the black-box tests. */
class AppProcess
{
public:
    /** Starts build/bin/<program> (or the program at an absolute path) with the arguments and the extra
        environment entries ("NAME=value"). */
    AppProcess (const juce::String& program, const juce::StringArray& arguments,
                const juce::StringArray& environment = {});
    ~AppProcess();

    /** The exit status once the process has ended within timeoutMs; nothing if it still runs. */
    std::optional<int> waitForExit (int timeoutMs);

    bool isRunning();

    /** Asks the program to quit the way a desktop does (SIGINT: JUCE quits its loop and runs shutdown). */
    void interrupt();

    /** Everything the process wrote to stderr so far (read once it has ended). */
    juce::String readStderr() const;

    double millisecondsSinceStart() const;

    /** Clicks the close button in the title bar of the program's main window, as a user would; false when
        the window cannot be found within timeoutMs (or xdotool is missing).
    */
    bool clickCloseButton (int timeoutMs = 5000);

    /** Clicks a point given relative to the main window's top-left corner. */
    bool clickInWindow (int x, int y, int timeoutMs = 5000);

private:
    pid_t pid = -1;
    std::optional<int> status;
    juce::File stderrFile;
    double startedAt = 0;
};

} // namespace testing_support
