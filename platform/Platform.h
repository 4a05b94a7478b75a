#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

/** Why the computer's MIDI system itself cannot be used, in the system's own words ("the ALSA sequencer
    could not be opened (Permission denied)", "Windows lists no MIDI devices"); empty when it can. Opens
    and closes the system once, so it costs what that costs: ask when the port lists came back empty, not
    on every listing. Any thread that may use the MIDI system.
*/
std::string midiSystemProblem();

/** The computer's MIDI ports, listed as JUCE lists them (the same ports, order, names and identifiers)
    through one connection to the MIDI system that stays open while this lives. On Linux each of JUCE's
    listings makes an ALSA sequencer client and ends it, and the sequencer announces both to every program
    that listens; a session's one client is announced once when it starts and once when it ends, and has
    no port. Used by one thread at a time.
*/
class MidiListingSession
{
public:
    struct Port
    {
        std::string name;
        std::string identifier;
    };

    virtual ~MidiListingSession() = default;

    virtual std::vector<Port> inputs() = 0;
    virtual std::vector<Port> outputs() = 0;
};

/** Null where a JUCE listing opens nothing that other programs see (Windows), and where the MIDI system
    cannot be opened (then JUCE's listings fail to open it too, which no other program hears of).
*/
std::unique_ptr<MidiListingSession> openMidiListingSession();

/** Another copy of this program connected to the MIDI input or output with these identifiers (as
    MidiListingSession gives them): a client of the system named programName that belongs to another process,
    described as "sequencer client 130, \"NAME\""; empty when there is none, or where the system cannot
    tell (Windows, whose ports one program at a time opens: see midiPortInUse). This process's own
    connections never count, nor do clients of other names (a sound server's bridge connects to every port).
    Asks through session when given, which it uses meanwhile; otherwise through a connection of its own.
*/
std::string otherCopyOnMidiPorts (MidiListingSession* session, const std::string& programName,
                                  const std::string& input, const std::string& output);

/** After JUCE failed to open the MIDI port with this identifier: whether it failed because another
    program has it open. False on systems where several programs share a port (Linux), and when it cannot
    be told.
*/
bool midiPortInUse (const std::string& identifier, bool isOutput);

/** While it lives, a request from outside the windows to end the process (Ctrl+C or SIGTERM on Linux;
    Ctrl+C, Ctrl+Break or the console closed on Windows) no longer ends it on the spot: it is handed to the
    message thread, which ends the program its own way (a transfer stopped between two packages, the ports
    closed, the exit status set). Several requests close together may be told once. Destroying it gives
    those requests back to what handled them before.

    Create and destroy on the message thread, one at a time, while the message loop's system exists.
*/
class StopRequestWatch
{
public:
    StopRequestWatch() = default;
    virtual ~StopRequestWatch() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopRequestWatch)
};

/** Starts watching; onStop runs on the message thread, never inside a signal handler or a system thread.
    Null when the system refuses what the watch needs: the requests then end the process as before.
*/
std::unique_ptr<StopRequestWatch> watchStopRequests (std::function<void()> onStop);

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

/** Held while this process is the one copy of the program on the machine: two copies would talk to the
    pedal at once and interleave their streams. Holds across every account (root or sudo included) and every
    session, and leaves nothing behind however the process ends, so no copy that ran before can block a
    later one or let a second one through. Released when the object is destroyed.
*/
class SingleInstanceGuard
{
public:
    SingleInstanceGuard() = default;
    virtual ~SingleInstanceGuard() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceGuard)
};

/** What claiming the machine-wide name came to. */
struct SingleInstanceClaim
{
    enum class Outcome
    {
        claimed,           // guard holds the name until it is destroyed
        heldByAnotherCopy, // a running copy of any account holds it: this process must not run
        notClaimable       // the system would not provide the guard at all; problem says why
    };

    Outcome outcome = Outcome::notClaimable;
    std::unique_ptr<SingleInstanceGuard> guard;
    /** The system's words for what stood in the way ("Too many open files"); empty unless notClaimable. */
    std::string problem;
};

/** Claims the machine-wide name for this process. A copy that meets notClaimable is not kept from running
    (no other copy is known to run, and a user would be left with no updater at all), but it must say that
    it runs unguarded. Call before opening any MIDI port or window.
*/
SingleInstanceClaim tryClaimSingleInstance (const std::string& name);

/** For a caller that only waits for its turn: the guard, nullptr while another copy holds the name, and a
    guard that holds nothing when the system cannot provide one.
*/
inline std::unique_ptr<SingleInstanceGuard> claimSingleInstance (const std::string& name)
{
    auto claim = tryClaimSingleInstance (name);
    if (claim.outcome == SingleInstanceClaim::Outcome::heldByAnotherCopy)
        return nullptr;
    return claim.guard != nullptr ? std::move (claim.guard) : std::make_unique<SingleInstanceGuard>();
}

/** Shows a box with a title, a text and one button that the user acknowledges (Return, Space, Escape, the
    button or the window's close), as accessible to the keyboard and to screen readers as the system
    allows, and calls onClosed on the message thread once it is gone. Message thread, with a display.
*/
void showNotice (const std::string& title, const std::string& text, std::function<void()> onClosed);

/** The name of the compatibility layer the program runs under (for example "Wine 8.0"), or an empty string
    on the system it was built for.
*/
std::string compatibilityLayer();

} // namespace platform
