#include "platform/Platform.h"
#include "platform/XResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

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

/** The write end of the pipe that carries stop signals out of the handler, or -1: all the handler reads.
    Set before the handler is installed and cleared after it is removed.
*/
volatile sig_atomic_t stopSignalPipe = -1;

/** What travels through the pipe: a signal came, or the watch is going. */
constexpr char stopByte = 1;
constexpr char endByte = 0;

void writeStopSignal (int)
{
    // Only async-signal-safe calls in here. The write end never blocks: when the pipe is full, a stop is
    // waiting in it already. errno belongs to whatever code the signal interrupted.
    const auto savedErrno = errno;
    [[maybe_unused]] const auto written = write (stopSignalPipe, &stopByte, 1);
    errno = savedErrno;
}

class SignalStopWatch;

/** The watch that is told; read and written on the message thread only. */
SignalStopWatch* currentStopWatch = nullptr;

/** A self-pipe read by a relay thread of its own, which posts each stop to the message thread. Posted, the
    stop takes its turn among the messages already queued: the message loop would serve a descriptor of its
    own only once its queue ran empty, which an update's chain of messages can keep from happening for a
    while. JUCE's own SIGINT handler (a flag that quits the loop at once) and SIGTERM's default (death
    without shutdown) come back when the watch goes.
*/
class SignalStopWatch : public StopRequestWatch
{
public:
    SignalStopWatch (int readEndToUse, int writeEndToUse, std::function<void()> onStopToCall)
        : readEnd (readEndToUse)
        , writeEnd (writeEndToUse)
        , onStop (std::move (onStopToCall))
    {
        currentStopWatch = this;
        stopSignalPipe = writeEnd;
        relay = std::thread ([this] { relayStops(); });

        struct sigaction action = {};
        action.sa_handler = writeStopSignal;
        sigemptyset (&action.sa_mask);
        // Other threads' system calls go on instead of failing with EINTR.
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < signals.size(); ++i)
            sigaction (signals[i], &action, &previous[i]);
    }

    ~SignalStopWatch() override
    {
        for (size_t i = 0; i < signals.size(); ++i)
            sigaction (signals[i], &previous[i], nullptr);

        stopSignalPipe = -1;
        // Behind every stop already in the pipe, so each of those is still posted (and then finds no
        // watch).
        while (write (writeEnd, &endByte, 1) < 0 && errno == EAGAIN)
            std::this_thread::yield();
        relay.join();

        currentStopWatch = nullptr;
        close (readEnd);
        close (writeEnd);
    }

private:
    void relayStops()
    {
        for (;;)
        {
            char byte = endByte;
            const auto got = read (readEnd, &byte, 1);

            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || byte == endByte)
                return;

            juce::MessageManager::callAsync (
                []
                {
                    if (currentStopWatch != nullptr)
                        currentStopWatch->onStop();
                });
        }
    }

    static constexpr std::array<int, 2> signals { SIGINT, SIGTERM };

    const int readEnd;
    const int writeEnd;
    const std::function<void()> onStop;
    std::array<struct sigaction, 2> previous {};
    std::thread relay;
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

std::string midiSystemProblem()
{
    // The same open that JUCE's ports make first, so a system that fails here fails them too.
    silenceMidiLibraryNoise();
    snd_seq_t* sequencer = nullptr;
    const int error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0);

    if (error < 0)
        return std::string ("the ALSA sequencer could not be opened (") + snd_strerror (error) + ")";

    snd_seq_close (sequencer);
    return {};
}

namespace
{
/** JUCE 7 keeps its own sequencer client only while one of its ports exists, and its API makes a port only
    by opening a listed port (there may be none: JUCE does not list the system's) or as a virtual device,
    which every other program is offered. So the session has a client of its own, with no port, and lists
    as JUCE 7.0.5 does (juce_linux_Midi.cpp): every client after the system's, in the sequencer's order,
    and of each the ports that others may subscribe to in the direction asked, named by the port and
    identified as "client-port", the form JUCE opens by.
*/
class AlsaListingSession : public MidiListingSession
{
public:
    explicit AlsaListingSession (snd_seq_t* sequencerToClose)
        : sequencer (sequencerToClose)
    {
    }

    ~AlsaListingSession() override { snd_seq_close (sequencer); }

    std::vector<Port> inputs() override { return portsThatOthersMay (SND_SEQ_PORT_CAP_SUBS_READ); }
    std::vector<Port> outputs() override { return portsThatOthersMay (SND_SEQ_PORT_CAP_SUBS_WRITE); }

private:
    std::vector<Port> portsThatOthersMay (unsigned int subscription)
    {
        snd_seq_client_info_t* client = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_t* port = nullptr;
        snd_seq_port_info_alloca (&port);

        std::vector<Port> found;
        snd_seq_client_info_set_client (client, SND_SEQ_CLIENT_SYSTEM);
        while (snd_seq_query_next_client (sequencer, client) == 0)
        {
            const int clientId = snd_seq_client_info_get_client (client);
            snd_seq_port_info_set_client (port, clientId);
            snd_seq_port_info_set_port (port, -1);

            while (snd_seq_query_next_port (sequencer, port) == 0)
            {
                if ((snd_seq_port_info_get_capability (port) & subscription) == 0)
                    continue;

                found.push_back (
                    { snd_seq_port_info_get_name (port),
                      std::to_string (clientId) + "-" + std::to_string (snd_seq_port_info_get_port (port)) });
            }
        }
        return found;
    }

public:
    snd_seq_t* const sequencer;
};

/** "130-0" as a sequencer address; nullopt for anything else. */
std::optional<snd_seq_addr_t> addressOf (const std::string& identifier)
{
    const auto dash = identifier.find ('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == identifier.size())
        return std::nullopt;

    const auto number = [] (const std::string& text) -> int
    {
        if (text.size() > 3 ||
            ! std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            return -1;
        return std::stoi (text);
    };
    const int client = number (identifier.substr (0, dash));
    const int port = number (identifier.substr (dash + 1));
    if (client < 0 || client > 255 || port < 0 || port > 255)
        return std::nullopt;

    snd_seq_addr_t address {};
    address.client = static_cast<unsigned char> (client);
    address.port = static_cast<unsigned char> (port);
    return address;
}

/** A sequencer client connected to a port, with the process id the sequencer gives for it. */
struct Connected
{
    int client = 0;
    int pid = 0;
};

/** Every client connected to port in the direction given that carries programName, added to found once, in
    the order the sequencer lists the connections.
*/
void addClientsConnectedTo (snd_seq_t* sequencer, const snd_seq_addr_t& port, snd_seq_query_subs_type_t type,
                            const std::string& programName, std::vector<Connected>& found)
{
    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca (&query);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca (&client);

    snd_seq_query_subscribe_set_root (query, &port);
    snd_seq_query_subscribe_set_type (query, type);
    snd_seq_query_subscribe_set_index (query, 0);

    while (snd_seq_query_port_subscribers (sequencer, query) >= 0)
    {
        const int id = snd_seq_query_subscribe_get_addr (query)->client;
        const bool known =
            std::any_of (found.begin(), found.end(), [id] (const Connected& c) { return c.client == id; });
        if (! known && snd_seq_get_any_client_info (sequencer, id, client) == 0 &&
            programName == snd_seq_client_info_get_name (client))
            found.push_back ({ id, snd_seq_client_info_get_pid (client) });
        snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
    }
}

/** Whether pid is a thread of this process. The sequencer gives the id of the thread that opened a client
    (JUCE opens its own on whichever thread opens the first port), as this process's namespace numbers it.
*/
bool isOwnThread (int pid)
{
    return pid > 0 && access (("/proc/self/task/" + std::to_string (pid)).c_str(), F_OK) == 0;
}

std::string otherCopyOnPorts (snd_seq_t* sequencer, const std::string& programName, const std::string& input,
                              const std::string& output)
{
    // A copy reads from the pedal's input port and writes to its output port; either is enough to stream.
    const auto inputPort = addressOf (input);
    const auto outputPort = addressOf (output);
    std::vector<Connected> writers;
    if (outputPort)
        addClientsConnectedTo (sequencer, *outputPort, SND_SEQ_QUERY_SUBS_WRITE, programName, writers);

    auto found = writers;
    if (outputPort)
        addClientsConnectedTo (sequencer, *outputPort, SND_SEQ_QUERY_SUBS_READ, programName, found);
    if (inputPort)
    {
        addClientsConnectedTo (sequencer, *inputPort, SND_SEQ_QUERY_SUBS_READ, programName, found);
        addClientsConnectedTo (sequencer, *inputPort, SND_SEQ_QUERY_SUBS_WRITE, programName, found);
    }

    // The pair is open, so this process's own client (JUCE has one, whatever it has open) is among them:
    // only a second one is another copy.
    if (found.size() < 2)
        return {};

    // Two copies that open the pedal together each see the other. The sequencer lists a port's connections
    // in the order they were made, the same list for both: the copy that connected to the pedal's output
    // first goes on, and any later one gives way, so a copy that is streaming is never joined. Where our own
    // client cannot be told (the thread that opened it has ended), this copy gives way too.
    if (! writers.empty() && isOwnThread (writers.front().pid))
        return {};

    const auto other =
        std::find_if (found.begin(), found.end(), [] (const Connected& c) { return ! isOwnThread (c.pid); });
    const auto& named = other != found.end() ? *other : found.front();
    return "sequencer client " + std::to_string (named.client) + ", \"" + programName + "\"";
}
} // namespace

std::string otherCopyOnMidiPorts (MidiListingSession* session, const std::string& programName,
                                  const std::string& input, const std::string& output)
{
    snd_seq_t* sequencer = nullptr;
    if (auto* alsa = dynamic_cast<AlsaListingSession*> (session))
        sequencer = alsa->sequencer;

    std::unique_ptr<MidiListingSession> ownSession;
    if (sequencer == nullptr)
    {
        ownSession = openMidiListingSession();
        if (auto* alsa = dynamic_cast<AlsaListingSession*> (ownSession.get()))
            sequencer = alsa->sequencer;
    }
    return sequencer != nullptr ? otherCopyOnPorts (sequencer, programName, input, output) : std::string();
}

bool midiPortInUse (const std::string&, bool)
{
    // The sequencer lets any number of programs connect to one port: otherCopyOnMidiPorts says who does.
    return false;
}

std::unique_ptr<MidiListingSession> openMidiListingSession()
{
    silenceMidiLibraryNoise();

    // Output only: the client queries and never receives, so it needs no input pool.
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return nullptr;

    // The name other programs show for it, as they show JUCE's own client.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        snd_seq_set_client_name (sequencer, app->getApplicationName().toRawUTF8());

    return std::make_unique<AlsaListingSession> (sequencer);
}

std::unique_ptr<StopRequestWatch> watchStopRequests (std::function<void()> onStop)
{
    // Not inherited by programs this one starts. The relay blocks on the read end; the write end, the
    // handler's, never blocks.
    int ends[2];
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return nullptr;

    if (fcntl (ends[1], F_SETFL, O_NONBLOCK) != 0)
    {
        close (ends[0]);
        close (ends[1]);
        return nullptr;
    }

    return std::make_unique<SignalStopWatch> (ends[0], ends[1], std::move (onStop));
}

namespace
{
/** A transfer cut short by the program's end (a close, a signal) hands the screen saver back from its
    thread after the quit, when the message that would do it is dropped; JUCE's Desktop would then do it
    at the very end, after it has taken the X connection down, and make a new one that is never closed.
    Handed back here instead, on the message thread, after the transfer thread has ended.
*/
class ScreenSaverHandBack : public WindowSupport
{
public:
    ~ScreenSaverHandBack() override
    {
        if (! juce::Desktop::isScreenSaverEnabled() &&
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::Desktop::setScreenSaverEnabled (true);
    }
};
} // namespace

std::unique_ptr<WindowSupport> startWindowSupport()
{
    return std::make_unique<ScreenSaverHandBack>();
}

double extraDisplayScale()
{
    // Where JUCE found a scale of its own, the desktop said so in a way JUCE follows.
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || display->scale != 1.0)
        return 1.0;

    return scaleFromXResources (readXResourceDatabase());
}

SingleInstanceClaim tryClaimSingleInstance (const std::string& name)
{
    using Outcome = SingleInstanceClaim::Outcome;

    // Not inherited by programs this one might start: they would keep the name after this copy ended.
    const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return { Outcome::notClaimable, nullptr, std::strerror (errno) };

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A leading NUL selects the abstract namespace; the name is the bytes after it, not NUL-terminated.
    const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, name.data(), length);
    const auto addressLength = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + length);

    if (bind (fd, reinterpret_cast<const sockaddr*> (&address), addressLength) == 0)
        return { Outcome::claimed, std::make_unique<AbstractSocketGuard> (fd), {} };

    const auto error = errno;
    close (fd);

    // The abstract namespace knows no owners: a name bound by any process of the network namespace, of
    // whatever account, is in use. Anything else (a security module's refusal, a sandbox) says nothing
    // about another copy.
    if (error == EADDRINUSE)
        return { Outcome::heldByAnotherCopy, nullptr, {} };

    return { Outcome::notClaimable, nullptr, std::strerror (error) };
}

// Xlib names a key event KeyPress, as a macro.
#pragma push_macro("KeyPress")
#undef KeyPress

namespace
{
/** JUCE's message box on Linux is this window with Return and Escape as the button's keys; a focused button
    answers Return alone, so Space, which presses a focused button everywhere else, would do nothing.
*/
class NoticeBox : public juce::AlertWindow
{
public:
    NoticeBox (const std::string& title, const std::string& text)
        : juce::AlertWindow (juce::String (title), juce::String (text), juce::MessageBoxIconType::WarningIcon)
    {
        addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                   juce::KeyPress (juce::KeyPress::spaceKey));
        setEscapeKeyCancels (true);
    }
};
} // namespace

#pragma pop_macro("KeyPress")

void showNotice (const std::string& title, const std::string& text, std::function<void()> onClosed)
{
    // JUCE 7 has no screen-reader backend on Linux (no AT-SPI): a reader gets at most the window's title,
    // which the X server holds, from the desktop. The text is on stderr as well.
    auto* box = new NoticeBox (title, text);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([onClosed] (int) { onClosed(); }), true);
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
