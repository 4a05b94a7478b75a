#include "AppProcess.h"
#include "GuiTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{

AppProcess::AppProcess (const juce::String& program, const juce::StringArray& arguments,
                        const juce::StringArray& environment)
    : stderrFile (juce::File::createTempFile ("stderr.txt"))
    , startedAt (juce::Time::getMillisecondCounterHiRes())
{
    for (auto& e : environment)
        if (e.startsWith ("DISPLAY="))
            display = e.fromFirstOccurrenceOf ("=", false, false);

    const auto path = juce::File (UPDATER_BIN_DIR).getChildFile (program).getFullPathName();

    std::vector<std::string> args { path.toStdString() };
    for (auto& a : arguments)
        args.push_back (a.toStdString());

    pid = fork();
    if (pid == 0)
    {
        const int err = open (stderrFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open ("/dev/null", O_RDWR);
        dup2 (null, 0);
        dup2 (null, 1);
        dup2 (err, 2);

        for (auto& e : environment)
            setenv (e.upToFirstOccurrenceOf ("=", false, false).toRawUTF8(),
                    e.fromFirstOccurrenceOf ("=", false, false).toRawUTF8(), 1);

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        execv (argv[0], argv.data());
        _exit (127);
    }
}

AppProcess::~AppProcess()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    stderrFile.deleteFile();
}

bool AppProcess::isRunning()
{
    if (status || pid <= 0)
        return false;

    int raw = 0;
    if (waitpid (pid, &raw, WNOHANG) == pid)
    {
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return false;
    }
    return true;
}

std::optional<int> AppProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);
    return status;
}

void AppProcess::interrupt()
{
    if (isRunning())
        kill (pid, SIGINT);
}

juce::String AppProcess::readStderr() const
{
    return stderrFile.loadFileAsString();
}

juce::String AppProcess::findWindow (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < deadline && isRunning())
    {
        const auto window = xdotool ({ "search", "--onlyvisible", "--pid", juce::String (pid), "--name",
                                       "^Firmware Updater$" })
                                .trim()
                                .upToFirstOccurrenceOf ("\n", false, false);
        if (window.isNotEmpty())
            return window;

        juce::Thread::sleep (20);
    }
    return {};
}

juce::String AppProcess::xdotool (const juce::StringArray& arguments) const
{
    juce::StringArray command;
    if (display.isNotEmpty())
        command.addArray ({ "env", "DISPLAY=" + display });
    command.add ("xdotool");
    command.addArray (arguments);

    int exitCode = 0;
    return runProgram (command, exitCode);
}

bool AppProcess::waitForWindow (int timeoutMs)
{
    return findWindow (timeoutMs).isNotEmpty();
}

bool AppProcess::clickInWindow (int x, int y, int timeoutMs)
{
    return clickInWindow (std::vector<juce::Point<int>> { { x, y } }, timeoutMs);
}

bool AppProcess::clickInWindow (const std::vector<juce::Point<int>>& points, int timeoutMs)
{
    const auto window = findWindow (timeoutMs);
    if (window.isEmpty())
        return false;

    const auto geometry = juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", window }));
    const int left = geometry[1].fromFirstOccurrenceOf ("X=", false, false).getIntValue();
    const int top = geometry[2].fromFirstOccurrenceOf ("Y=", false, false).getIntValue();

    juce::StringArray command;
    for (auto point : points)
        command.addArray (
            { "mousemove", juce::String (left + point.x), juce::String (top + point.y), "click", "1" });

    lastClickAt = millisecondsSinceStart();
    xdotool (command);
    return true;
}

void AppProcess::nudgePointer()
{
    nudgedRight = ! nudgedRight;
    xdotool ({ "mousemove_relative", "--", nudgedRight ? "1" : "-1", "0" });
}

void AppProcess::pauseWithPointerMoving (double ms)
{
    const auto until = millisecondsSinceStart() + ms;
    while (isRunning() && millisecondsSinceStart() < until)
    {
        juce::Thread::sleep (juce::jlimit (0, 40, juce::roundToInt (until - millisecondsSinceStart())));
        nudgePointer();
    }
}

std::optional<int> AppProcess::waitForExitWithPointerMoving (int timeoutMs)
{
    pauseWithPointerMoving (timeoutMs);
    return waitForExit (0);
}

juce::Point<int> AppProcess::closeButtonCentre()
{
    // JUCE draws the title bar itself: 26 pixels high inside a 4-pixel border, the close button at its
    // right end, 23 pixels wide with a gap of 5 before the border.
    return { 650 - 4 - 5 - 12, 4 + 13 };
}

bool AppProcess::clickCloseButton (int timeoutMs)
{
    return clickInWindow (std::vector<juce::Point<int>> { closeButtonCentre() }, timeoutMs);
}

double AppProcess::millisecondsSinceStart() const
{
    return juce::Time::getMillisecondCounterHiRes() - startedAt;
}

} // namespace testing_support
