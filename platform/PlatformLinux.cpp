#include "platform/Platform.h"
#include "platform/XResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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
/** A name in the abstract Unix socket namespace, bound by the running copy. The kernel frees it when the
    last descriptor closes, crash or kill included; it is no file, so no account's permissions apply to it.
    The namespace is per network namespace, which is what lets tests run side by side in private ones.
*/
class AbstractSocketGuard : public SingleInstanceGuard
{
public:
    explicit AbstractSocketGuard (int socketToHold)
        : heldSocket (socketToHold)
    {
    }

    ~AbstractSocketGuard() override
    {
        if (heldSocket >= 0)
            close (heldSocket);
    }

private:
    int heldSocket;
};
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

std::unique_ptr<SingleInstanceGuard> claimSingleInstance (const std::string& name)
{
    // Not inherited by programs this one might start: they would keep the name after this copy ended.
    const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::make_unique<AbstractSocketGuard> (-1);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A leading NUL selects the abstract namespace; the name is the bytes after it, not NUL-terminated.
    const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, name.data(), length);
    const auto addressLength = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + length);

    if (bind (fd, reinterpret_cast<const sockaddr*> (&address), addressLength) == 0)
        return std::make_unique<AbstractSocketGuard> (fd);

    const auto error = errno;
    close (fd);

    if (error == EADDRINUSE)
        return nullptr;

    return std::make_unique<AbstractSocketGuard> (-1);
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
