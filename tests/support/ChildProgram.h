#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace testing_support
{

/** What a test needs to start a program: the command (the program first), extra environment entries
    ("NAME=value", on top of the test's own environment) and, when not empty, the folder it runs in.
*/
struct Command
{
    juce::StringArray arguments;
    juce::StringArray environment = {};
    juce::File workingDirectory = {};
};

/** The one way the tests run another program: as a child process whose standard output and error go,
    together, to a file that the test reads whenever it likes (so a chatty child never stalls on a full
    pipe), with bounded waits, and killed if it still runs when this object goes away.

    Every child runs with ALSA pointed at an empty configuration, so that the programs the tests start can
    open no real MIDI port: on a developer's machine with a pedal attached, the suite must never reach it.
    The programs themselves read no environment for this; ALSA's library does.

    Thread contract: one thread at a time per object.
*/
class ChildProgram
{
public:
    /** Starts the program; started() says whether that worked. */
    explicit ChildProgram (const Command& command);
    ~ChildProgram();

    /** Runs the program to its end: its exit status (nothing when it did not start, or still ran after
        timeoutMs and was killed) and everything it wrote.
    */
    struct Result
    {
        std::optional<int> status;
        juce::String output;
    };
    static Result run (const Command& command, int timeoutMs = 60000);

    bool started() const;
    bool isRunning();

    /** The exit status once the program has ended within timeoutMs; nothing if it still runs. A program
        ended by a signal reports 128 + the signal's number, as a shell does.
    */
    std::optional<int> waitForExit (int timeoutMs);

    /** Asks the program to quit as a desktop would (SIGINT on Linux: JUCE quits its loop and shuts down). */
    void interrupt();

    /** Ends the program at once. */
    void kill();

    /** Everything the program wrote to its standard output and error so far. */
    juce::String readOutput() const;

    /** The process id, for tools that find the program's windows by it. */
    int processId() const;

    /** The environment entry every child gets: ALSA reads its configuration from an empty file. */
    static const char* const alsaIsolation;

    /** From now on SIGINT, SIGTERM and SIGHUP end every live child's whole process group before the test
        process dies of that signal. Each child leads a group of its own, which a terminal's Ctrl+C does not
        reach, and a test process that dies by a signal runs no destructor: its Xvfb servers and app copies
        (holding the single-instance lock) would live on. On Windows each child's job object already ends
        with the test process. Called once, by main, before any child starts.
    */
    static void endChildrenOnFatalSignals();

private:
    struct Platform;
    std::unique_ptr<Platform> platform;
    juce::TemporaryFile outputFile;
    std::optional<int> status;

    JUCE_DECLARE_NON_COPYABLE (ChildProgram)
};

/** The build tree whose programs the tests start, and where they leave what they make (snapshots, packages):
    the one named by UPDATER_TEST_BUILD when it is set, else the tree these tests were built in. Through it
    scripts/test --release runs the tests that start programs against the Release tree that is packaged, with
    no second build of the tests themselves.
*/
juce::File testBuild();

/** The full path of a program in the bin folder of testBuild(); an absolute path is returned as it is. */
juce::String builtProgram (const juce::String& name);

} // namespace testing_support
