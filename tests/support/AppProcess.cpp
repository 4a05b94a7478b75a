#include "AppProcess.h"

#include "view/Layout.h"

namespace testing_support
{

namespace
{
/** How long a window given the X focus takes to pass it on to its focused component, with room to spare. */
constexpr int focusSettleMs = 200;

juce::String displayIn (const juce::StringArray& environment)
{
    // "DISPLAY=:99" gives ":99". Without such an entry the result is empty, and xdotool then
    // inherits the test's own display.
    for (auto& e : environment)
        if (e.startsWith ("DISPLAY="))
            return e.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

Command commandFor (const juce::String& program, const juce::StringArray& arguments,
                    const juce::StringArray& environment)
{
    juce::StringArray command { builtProgram (program) };
    command.addArray (arguments);
    return { command, environment };
}
} // namespace

AppProcess::AppProcess (const juce::String& program, const juce::StringArray& arguments,
                        const juce::StringArray& environment)
    : startedAt (juce::Time::getMillisecondCounterHiRes())
    , display (displayIn (environment))
    , child (commandFor (program, arguments, environment))
{
}

AppProcess::~AppProcess() = default;

bool AppProcess::isRunning()
{
    return child.isRunning();
}

std::optional<int> AppProcess::waitForExit (int timeoutMs)
{
    return child.waitForExit (timeoutMs);
}

void AppProcess::interrupt()
{
    child.interrupt();
}

juce::String AppProcess::findWindow (int timeoutMs, const juce::String& title)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // A program that has ended stops the search early. The deadline is checked only between
    // searches, so a slow xdotool call can overrun it.
    while (juce::Time::getMillisecondCounterHiRes() < deadline && isRunning())
    {
        // xdotool takes the name as a regular expression: the anchors exclude longer titles, and a
        // question mark must be escaped. Of several matches the first id is taken.
        const auto window = xdotool ({ "search", "--onlyvisible", "--pid", juce::String (child.processId()),
                                       "--name", "^" + title.replace ("?", "\\?") + "$" })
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
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return ChildProgram::run ({ command, display.isNotEmpty() ? juce::StringArray { "DISPLAY=" + display }
                                                              : juce::StringArray {} },
                              5000)
        .output;
}

bool AppProcess::waitForWindow (int timeoutMs)
{
    return findWindow (timeoutMs).isNotEmpty();
}

bool AppProcess::answerStopQuestion (bool stop, int timeoutMs)
{
    const auto question = findWindow (timeoutMs, view::layout::stopQuestionTitle);
    if (question.isEmpty())
        return false;

    // The question opens with the focus on "Keep updating"; Tab moves it to "Stop". The X focus is the
    // question's once windowfocus returns, but JUCE hands its component the keyboard focus only when it has
    // handled the focus event: a key sent at once can arrive before, and a Tab lost so turns "stop" into
    // "keep updating" (seen on a machine with many cores, every time). The keys wait for that.
    xdotool ({ "windowfocus", "--sync", question });
    juce::Thread::sleep (focusSettleMs);
    juce::StringArray command { "key", "--delay", "100" };
    command.addArray (stop ? juce::StringArray { "Tab", "Return" } : juce::StringArray { "Escape" });
    xdotool (command);
    lastClickAt = millisecondsSinceStart();
    return true;
}

bool AppProcess::pressKeyInWindow (const juce::String& title, const juce::String& key, int timeoutMs)
{
    const auto window = findWindow (timeoutMs, title);
    if (window.isEmpty())
        return false;

    // A key can arrive before the window has passed the X focus on to its component and go unheard, so a key
    // that left the window standing is pressed again, as a user would, at most three times. The focus and
    // the key go in one call, so that nothing can take the focus between them.
    const auto shown = [this, &title]
    {
        return xdotool ({ "search", "--onlyvisible", "--pid", juce::String (child.processId()), "--name",
                          "^" + title.replace ("?", "\\?") + "$" })
            .trim()
            .isNotEmpty();
    };
    for (int press = 0; press < 3; ++press)
    {
        xdotool ({ "windowfocus", "--sync", window, "key", key });
        lastClickAt = millisecondsSinceStart();
        for (int step = 0; step < 30; ++step)
        {
            if (! isRunning() || ! shown())
                return true;
            juce::Thread::sleep (100);
        }
    }
    return true;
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

    // The shell format prints WINDOW, X and Y on its first three lines, hence the indices 1 and 2.
    // With the window at 100,50 the point 20,10 is clicked at 120,60.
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
    // The double dash keeps xdotool from reading -1 as an option.
    xdotool ({ "mousemove_relative", "--", nudgedRight ? "1" : "-1", "0" });
}

void AppProcess::pauseWithPointerMoving (double ms)
{
    const auto until = millisecondsSinceStart() + ms;
    while (isRunning() && millisecondsSinceStart() < until)
    {
        // Steps of at most 40 ms; the lower limit of 0 covers time running out between the loop's
        // test and this subtraction.
        juce::Thread::sleep (juce::jlimit (0, 40, juce::roundToInt (until - millisecondsSinceStart())));
        nudgePointer();
    }
}

std::optional<int> AppProcess::waitForExitWithPointerMoving (int timeoutMs)
{
    pauseWithPointerMoving (timeoutMs);
    return waitForExit (0);
}

std::optional<int> AppProcess::closeAndWaitForExit (double answerMs, int clicks)
{
    // No click went out, which also happens when the program has already ended: its status is
    // returned in that case.
    if (! clickCloseButton())
        return waitForExit (0);
    return waitForExitAfterClose (answerMs, clicks);
}

std::optional<int> AppProcess::waitForExitAfterClose (double answerMs, int clicks)
{
    // The first click is already made, so at most clicks - 1 follow. With answerMs 2000 and clicks
    // 3, a program that never ends gets 2 s, a click, 2 s, a click, 2 s and the final 10 s.
    auto status = waitForExitWithPointerMoving (juce::roundToInt (answerMs));
    for (int click = 1; click < clicks && ! status.has_value(); ++click)
    {
        clickCloseButton();
        status = waitForExitWithPointerMoving (juce::roundToInt (answerMs));
    }
    return status.has_value() ? status : waitForExitWithPointerMoving (10000);
}

juce::Point<int> AppProcess::closeButtonCentre()
{
    return { view::layout::closeButton.centreX(), view::layout::closeButton.centreY() };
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
