#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <string>

/** What the program needs from the operating system beyond what JUCE gives it. This header is the whole
    interface; each system has one file behind it (PlatformLinux.cpp, PlatformWindows.cpp), and the build
    compiles the one for its target. Components call this instead of testing for a platform themselves.
*/
namespace platform
{

using Clock = std::chrono::steady_clock;

/** Held by the transfer thread while it streams to the pedal, created and destroyed on that thread.

    While it lives the thread is as hard to delay as the process is allowed to make it (timer slack on
    Linux, a raised scheduling priority where the system grants one, quietly none where it does not), and
    neither the computer nor its display goes to sleep in the middle of a flash.
*/
class TransferThreadScope
{
public:
    TransferThreadScope();
    ~TransferThreadScope();

    /** Pauses the calling thread until the deadline, never less, with millisecond precision even when the
        program's window is minimised or hidden. Sleeps; never spins.
    */
    void sleepUntil (Clock::time_point deadline);

    /** Whether the system granted the thread a higher scheduling priority than its process's default. */
    bool hasRaisedPriority() const noexcept;

    struct Native;

private:
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferThreadScope)
};

/** Stops the MIDI library from writing to stderr about ports that do not exist; missing ports already show
    as empty lists. Safe to call more than once, from the message thread.
*/
void silenceMidiLibraryNoise();

/** Whatever the windows of this process need beyond JUCE, for as long as the returned object lives.
    Create it on the message thread before the first window and destroy it after the last.
*/
class WindowSupport
{
public:
    WindowSupport() = default;
    virtual ~WindowSupport() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowSupport)
};

std::unique_ptr<WindowSupport> startWindowSupport();

/** How much larger than JUCE would by itself the windows must be drawn to suit the display: the scale that
    the desktop states in a way JUCE does not read, or 1.0. On Linux JUCE reads the scale of GNOME's
    XSETTINGS, gsettings and RandR; a desktop that says 2x only through the X resource Xft.dpi (192) would
    otherwise get windows of half the size it asks for. Call on the message thread, before the first window.
*/
double extraDisplayScale();

/** Why this process can show no window at all, as one sentence that also says what to do about it; an
    empty string when the system has a display for it. Asks the system itself, before JUCE has tried (JUCE
    goes on without a display and then crashes in the first window it makes). Message thread, before the
    first window.
*/
std::string displayProblem();

/** The name of the compatibility layer the program runs under (for example "Wine 8.0"), or an empty string
    on the system it was built for.
*/
std::string compatibilityLayer();

} // namespace platform
