#pragma once

#include "ChildProgram.h"
#include "view/Layout.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace testing_support
{

/** One run of a program of build/bin as a child process (see ChildProgram: no real MIDI port reachable),
    for the black-box tests, with the clicks a user would make into its main window (xdotool, X11 only).
*/
class AppProcess
{
public:
    /** Starts build/bin/<program> (or the program at an absolute path) with the arguments and the extra
        environment entries ("NAME=value"). A DISPLAY entry among them is also the display that the
        clicks go to.
    */
    AppProcess (const juce::String& program, const juce::StringArray& arguments,
                const juce::StringArray& environment = {});
    ~AppProcess();

    /** The exit status once the process has ended within timeoutMs; nothing if it still runs. */
    std::optional<int> waitForExit (int timeoutMs);

    bool isRunning();

    /** Asks the program to quit the way a desktop does (SIGINT: JUCE quits its loop and runs shutdown). */
    void interrupt();

    /** Everything the process wrote to stdout and stderr so far (read once it has ended). */
    juce::String readOutput() const { return child.readOutput(); }

    double millisecondsSinceStart() const;

    /** Clicks the close button in the title bar of the program's main window, as a user would; false when
        the window cannot be found within timeoutMs (or xdotool is missing).
    */
    bool clickCloseButton (int timeoutMs = 5000);

    /** Moves the pointer by a pixel, back and forth on successive calls, as a hand on the mouse does.

        JUCE 7.0.5 on X11 can leave a click in Xlib's queue, unhandled, until the next event arrives from
        the X server: a paint's XCheckTypedWindowEvent reads the socket empty, and the message loop looks
        at the queue only when the socket has more. A real pointer is rarely still for long; a test that
        clicks with xdotool and then waits keeps the pointer moving with this, or measures that stall.
    */
    void nudgePointer();

    /** Pauses for ms, or until the program has ended, while the pointer keeps moving (see nudgePointer). */
    void pauseWithPointerMoving (double ms);

    /** The exit status once the program has ended within timeoutMs, the pointer moving meanwhile. */
    std::optional<int> waitForExitWithPointerMoving (int timeoutMs);

    /** Clicks the close button as a user would, again if a click goes unanswered for answerMs, and waits
        for the program to end: its status, nothing if it still runs after the last click's answerMs and a
        further 10 s. A click that X never hands to the program (one sent while the window is still being
        mapped, or one JUCE leaves in Xlib's queue, see nudgePointer) is not the program's doing; a user
        would click again. millisecondsAtLastClick then tells when the click that counted went out.
    */
    std::optional<int> closeAndWaitForExit (double answerMs, int clicks = 3);

    /** Waits for the program to end after a close click already made, clicking again as above. */
    std::optional<int> waitForExitAfterClose (double answerMs, int clicks = 3);

    /** Where clickCloseButton clicks, relative to the window's top-left corner. */
    static juce::Point<int> closeButtonCentre();

    /** Clicks a point given relative to the main window's top-left corner. */
    bool clickInWindow (int x, int y, int timeoutMs = 5000);

    /** Clicks the points one after another with a single xdotool call, so that they reach the program
        within a millisecond or so of each other (two clicks in separate calls are tens of ms apart).
    */
    bool clickInWindow (const std::vector<juce::Point<int>>& points, int timeoutMs = 5000);

    /** Waits until the program's main window is on screen; false when it is not there within timeoutMs. */
    bool waitForWindow (int timeoutMs = 5000);

    /** Answers the question that closing the window during a manual update asks, with the keyboard as a
        user would: Tab to "Stop" and Return, or Escape to keep updating. False when the question is not on
        screen within timeoutMs. The answer counts as the last click (millisecondsAtLastClick).
    */
    bool answerStopQuestion (bool stop, int timeoutMs = 5000);

    /** Presses a key (xdotool's name for it) in the program's window of that title once it shows, as a user
        would; false when it is not on screen within timeoutMs.
    */
    bool pressKeyInWindow (const juce::String& title, const juce::String& key, int timeoutMs = 10000);

    /** When the last click went out, in milliseconds since the start; nothing before the first click. A
        click's xdotool calls take tens of milliseconds under load, so this is the moment to measure a
        reaction from, rather than the return from clickInWindow.
    */
    std::optional<double> millisecondsAtLastClick() const { return lastClickAt; }

private:
    /** The X window id of the program's window of that title (the main window by default), or empty when
        it is not on screen within timeoutMs.
    */
    juce::String findWindow (int timeoutMs, const juce::String& title = view::layout::windowTitle);

    /** Runs xdotool with the arguments on the program's display; its output. */
    juce::String xdotool (const juce::StringArray& arguments) const;

    // In this order: the clock starts before the program does.
    double startedAt = 0;
    juce::String display;
    ChildProgram child;
    std::optional<double> lastClickAt;
    bool nudgedRight = false;
};

} // namespace testing_support
