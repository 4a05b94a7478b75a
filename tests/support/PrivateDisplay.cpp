#include "PrivateDisplay.h"

namespace testing_support
{

// -displayfd lets the server pick a free number itself and write it once it accepts connections, so two
// tests starting servers at once cannot race for the same number. Its stdout is the child's output file.
// -noreset keeps what one client leaves on the server (the resource database that xrdb sets, for one) for
// the next: by default Xvfb starts afresh whenever its last client has gone.
PrivateDisplay::PrivateDisplay (const juce::String& screen)
    : server (std::make_unique<ChildProgram> (
          Command { { "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp" } }))
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;

    while (server->isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // Only whole lines: the number may still be half written. Warnings on stderr share the file.
        auto lines =
            juce::StringArray::fromLines (server->readOutput().upToLastOccurrenceOf ("\n", false, false));
        for (auto& line : lines)
        {
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
            {
                name = ":" + line;
                return;
            }
        }
        juce::Thread::sleep (10);
    }
}

PrivateDisplay::~PrivateDisplay()
{
    // Asked to quit, the server removes its lock file and socket; killed, it would leave them behind.
    server->interrupt();
    server->waitForExit (5000);
}

ChildProgram::Result PrivateDisplay::runClient (const juce::StringArray& arguments, int timeoutMs) const
{
    return ChildProgram::run ({ arguments, { environmentEntry() } }, timeoutMs);
}

juce::String PrivateDisplay::findShownWindow (const juce::String& title) const
{
    return runClient ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }, 5000)
        .output.trim()
        .upToFirstOccurrenceOf ("\n", false, false);
}

} // namespace testing_support
