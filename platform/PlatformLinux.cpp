#include "platform/Platform.h"
#include "platform/XResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace platform
{

namespace
{
/** Nice value tried when the process may not take a real-time policy. */
constexpr int raisedNiceValue = -10;

/** Asks for the lowest real-time priority, which already runs ahead of every ordinary thread (a CPU hog
    included), then for a better nice value. Unprivileged processes usually get neither; that is fine, the
    pauses stay correct, only more exposed to a busy machine.
*/
bool raiseCurrentThreadPriority()
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min (SCHED_FIFO);
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0)
        return true;

    const auto threadId = static_cast<id_t> (syscall (SYS_gettid));
    return setpriority (PRIO_PROCESS, threadId, raisedNiceValue) == 0;
}

void setScreenSaverEnabled (bool enabled)
{
    // Desktop belongs to the message thread. Posted after a quit, the call is dropped with its message,
    // which is what the end of the program wants anyway.
    // Without an X display (a headless test) there is no screen saver, and JUCE would hand Xlib a null
    // display.
    juce::MessageManager::callAsync (
        [enabled]
        {
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                juce::Desktop::setScreenSaverEnabled (enabled);
        });
}

void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}

/** The X server's resource database (what `xrdb -query` prints), or an empty string without a display. */
std::string readXResourceDatabase()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    // Read when the connection opened; owned by Xlib.
    const auto* text = XResourceManagerString (display);
    std::string database = text != nullptr ? text : "";
    XCloseDisplay (display);
    return database;
}
} // namespace

struct TransferThreadScope::Native
{
    bool raisedPriority = false;
};

TransferThreadScope::TransferThreadScope()
    : native (std::make_unique<Native>())
{
    // By default the kernel may wake a sleeping thread up to 50 us late, to gather wake-ups; over the
    // hundreds of pauses of a transfer that slack alone would eat a good part of the pacing budget.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    native->raisedPriority = raiseCurrentThreadPriority();

    // JUCE keeps the display awake (the X screen saver); suspending the whole system is the desktop
    // session's business, which JUCE does not reach.
    setScreenSaverEnabled (false);
}

TransferThreadScope::~TransferThreadScope()
{
    setScreenSaverEnabled (true);
}

void TransferThreadScope::sleepUntil (Clock::time_point deadline)
{
    // clock_nanosleep on the monotonic clock: never early, and with the slack above, prompt.
    std::this_thread::sleep_until (deadline);
}

bool TransferThreadScope::hasRaisedPriority() const noexcept
{
    return native->raisedPriority;
}

void silenceMidiLibraryNoise()
{
    // Without a sequencer device every ALSA call prints "cannot open /dev/snd/seq" to stderr.
    static const bool silenced = []
    {
        snd_lib_error_set_handler (ignoreAlsaError);
        return true;
    }();
    juce::ignoreUnused (silenced);
}

std::unique_ptr<WindowSupport> startWindowSupport()
{
    return std::make_unique<WindowSupport>();
}

double extraDisplayScale()
{
    // Where JUCE found a scale of its own, the desktop said so in a way JUCE follows.
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || display->scale != 1.0)
        return 1.0;

    return scaleFromXResources (readXResourceDatabase());
}

std::string compatibilityLayer()
{
    return {};
}

std::string displayProblem()
{
    static const std::string advice =
        "run it from a desktop session, or set DISPLAY to a running X display (for example DISPLAY=:0)";

    // JUCE falls back to ":0.0" when DISPLAY is unset; an X program's convention is that no DISPLAY means
    // no display, and a program started from cron or ssh must not reach for someone else's screen.
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "no display: DISPLAY is not set; " + advice;

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return "no display: cannot open the X display \"" + std::string (name) + "\"; " + advice;

    XCloseDisplay (display);
    return {};
}

} // namespace platform
