// What one whole run of the updater costs, seen from outside: it starts the simulator app with its window
// on the X display in $DISPLAY, plays the user when asked to (manual mode: click "update", wait for the
// verdict, click the close button), and prints one row of figures when the program has exited.
//
//   build/bin/bench_app --header
//   build/bin/bench_app [--manual] [--linger SECONDS] [--no-trace] [--timeout SECONDS] [--log FILE] PROGRAM
//
// Figures: wall time from the fork to the exit; CPU time of the process (user + system, from wait4) as a
// share of that wall time; peak resident memory (ru_maxrss, the kernel's VmHWM); the time from the fork
// to the main window being mapped (X MapNotify, no polling); the time to the device line showing a name
// and to the verdict (from the program's UPDATER_TRACE lines, stamped with the same monotonic clock); in
// manual mode the CPU share between the verdict and the click on close (only meaningful with --linger);
// and the exit status. With --no-trace the program runs without UPDATER_TRACE, which only an automatic
// run can do (nothing would say when to click): that run shows what the tracing itself costs.

#include "view/Layout.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

const char* const windowTitle = view::layout::windowTitle;
const char* const tracePrefix = "updater-trace ";
const char* const verdictMarker = "Firmware upgrade";
// One copy runs per machine (per network namespace), so a copy started by someone else (a test run in
// another checkout) makes ours quit at once; such a run is repeated, not measured.
const char* const refusedMarker = "another copy is already running";
const int maxStarts = 120;

// Window-relative points of the controls, from the view's own layout table.
const int updateButtonX = view::layout::updateButtonInWindow.centreX();
const int updateButtonY = view::layout::updateButtonInWindow.centreY();
const int closeButtonX = view::layout::closeButton.centreX();
const int closeButtonY = view::layout::closeButton.centreY();

// A click that has not disabled the update button within this time is taken as lost and repeated.
const double clickConfirmSeconds = 3.0;
const int maxUpdateClicks = 3;

struct Options
{
    bool manual = false;
    bool trace = true;
    double lingerSeconds = 0.0;
    double timeoutSeconds = 120.0;
    std::string program;
    std::string logFile;
};

double secondsSince (Clock::time_point start, Clock::time_point t)
{
    return std::chrono::duration<double> (t - start).count();
}

/** User plus system CPU seconds of a running process so far, from /proc/PID/stat. */
std::optional<double> cpuSecondsOf (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto end = text.rfind (')'); // the command name may itself hold blanks and parentheses

    if (end == std::string::npos)
        return std::nullopt;

    std::istringstream fields (text.substr (end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;

    // After the name: state is field 3, utime field 14, stime field 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            utime = std::stoull (field);
        else if (index == 15)
            stime = std::stoull (field);
    }

    return double (utime + stime) / double (sysconf (_SC_CLK_TCK));
}

class XWatcher
{
public:
    XWatcher()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        root = DefaultRootWindow (display);
        pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        // Top-level windows are children of the root (there is no window manager under Xvfb), so their
        // mapping is reported here as it happens.
        XSelectInput (display, root, SubstructureNotifyMask);
        XFlush (display);
    }

    ~XWatcher()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }
    int fd() const { return ConnectionNumber (display); }

    /** Reads pending events; returns the updater's main window once it has been mapped. */
    std::optional<Window> takeMappedWindowOf (pid_t pid)
    {
        std::optional<Window> found;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && ownerOf (event.xmap.window) == pid &&
                nameOf (event.xmap.window) == windowTitle)
                found = event.xmap.window;
        }

        return found;
    }

private:
    long ownerOf (Window window)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        long owner = -1;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                &remaining, &data) == Success &&
            data != nullptr && count == 1 && format == 32)
            owner = long (*reinterpret_cast<unsigned long*> (data));

        if (data != nullptr)
            XFree (data);

        return owner;
    }

    std::string nameOf (Window window)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        std::string name;

        // JUCE writes WM_NAME as UTF8_STRING, which XFetchName refuses, and sets no _NET_WM_NAME.
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format,
                                &count, &remaining, &data) == Success &&
            data != nullptr && format == 8)
            name.assign (reinterpret_cast<const char*> (data), count);

        if (data != nullptr)
            XFree (data);

        return name;
    }

    ::Display* display;
    Window root = 0;
    Atom pidAtom = 0;
};

// The pointer rests on the spot before the press, as a hand's would: a press that arrives together with
// the pointer's first entry into the window was seen to go unanswered.
void clickAt (Window window, int x, int y)
{
    const auto command = "xdotool mousemove --window " + std::to_string (window) + ' ' + std::to_string (x) +
                         ' ' + std::to_string (y) + " sleep 0.1 click 1";

    if (std::system (command.c_str()) != 0)
        std::fprintf (stderr, "bench_app: %s failed\n", command.c_str());
}

/** What the run saw, in seconds from the fork; negative where it did not happen. */
struct Observations
{
    double window = -1, device = -1, verdict = -1, closeClick = -1;
    double cpuAtVerdict = -1, cpuAtClose = -1;
    bool timedOut = false, refused = false;
};

class Run
{
public:
    Run (const Options& optionsToUse, XWatcher& displayToWatch, FILE* logToWrite)
        : options (optionsToUse)
        , display (displayToWatch)
        , log (logToWrite)
    {
    }

    /** Returns the process's exit status, or -1 when it could not be started. */
    int execute()
    {
        int pipeEnds[2];

        if (pipe (pipeEnds) != 0)
            return -1;

        start = Clock::now();
        pid = fork();

        if (pid == 0)
        {
            dup2 (pipeEnds[1], STDERR_FILENO);
            close (pipeEnds[0]);
            close (pipeEnds[1]);

            if (options.trace)
                setenv ("UPDATER_TRACE", "1", 1);
            else
                unsetenv ("UPDATER_TRACE");

            const char* arguments[] = { options.program.c_str(), options.manual ? nullptr : "--autoupdate",
                                        nullptr };
            execv (options.program.c_str(), const_cast<char* const*> (arguments));
            _exit (127);
        }

        close (pipeEnds[1]);

        if (pid < 0)
        {
            close (pipeEnds[0]);
            return -1;
        }

        watch (pipeEnds[0]);
        close (pipeEnds[0]);

        int status = 0;
        wait4 (pid, &status, 0, &usage);
        wall = secondsSince (start, Clock::now());
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    const Observations& getObservations() const { return seen; }
    const rusage& getUsage() const { return usage; }
    double getWallSeconds() const { return wall; }

private:
    /** Follows the program until it closes its end of the pipe, which it does by exiting. */
    void watch (int stderrPipe)
    {
        std::string pending;
        bool interrupted = false;

        for (;;)
        {
            pollfd fds[] = { { stderrPipe, POLLIN, 0 }, { display.fd(), POLLIN, 0 } };
            poll (fds, 2, 20);
            const auto now = Clock::now();

            if (auto window = display.takeMappedWindowOf (pid); window && seen.window < 0)
            {
                mainWindow = *window;
                seen.window = secondsSince (start, now);
            }

            if ((fds[0].revents & (POLLIN | POLLHUP)) != 0)
            {
                char buffer[4096];
                const auto got = read (stderrPipe, buffer, sizeof (buffer));

                if (got <= 0)
                    return;

                pending.append (buffer, size_t (got));

                for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
                {
                    takeLine (pending.substr (0, end));
                    pending.erase (0, end + 1);
                }
            }

            if (options.manual)
                playUser (secondsSince (start, now));

            const auto elapsed = secondsSince (start, now);

            if (! interrupted && elapsed > options.timeoutSeconds)
            {
                // SIGINT makes the application quit through its own shutdown.
                seen.timedOut = true;
                interrupted = true;
                kill (pid, SIGINT);
            }
            else if (interrupted && elapsed > options.timeoutSeconds + 5.0)
            {
                kill (pid, SIGKILL);
            }
        }
    }

    void takeLine (const std::string& line)
    {
        if (log != nullptr)
            std::fprintf (log, "%s\n", line.c_str());

        if (line.find (refusedMarker) != std::string::npos)
            seen.refused = true;

        if (line.rfind (tracePrefix, 0) != 0)
            return;

        std::istringstream fields (line.substr (std::strlen (tracePrefix)));
        long long micros = 0;
        std::string what;
        fields >> micros >> what;
        std::string text;
        std::getline (fields, text);

        if (! text.empty() && text.front() == ' ')
            text.erase (0, 1);

        const auto at = secondsSince (start, Clock::time_point (std::chrono::microseconds (micros)));

        // The line reads "Device: " alone until the search has ended; "Device: Not found" is no name either.
        const auto colon = text.find (": ");
        const auto named = colon != std::string::npos && colon + 2 < text.size() &&
                           text.find ("Not found") == std::string::npos;

        if (what == "device" && seen.device < 0 && named)
        {
            seen.device = at;
        }
        else if (what == "status" && seen.verdict < 0 && text.find (verdictMarker) != std::string::npos)
        {
            seen.verdict = at;
            seen.cpuAtVerdict = cpuSecondsOf (pid).value_or (-1);
        }
        else if (what == "button")
        {
            buttonEnabled = text == "enabled";

            if (! buttonEnabled && updateClicks > 0)
                updateConfirmed = true;
        }
    }

    /** Puts the harness's own actions in the log, on the program's clock, among the program's lines. */
    void note (const char* what)
    {
        if (log == nullptr)
            return;

        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds> (Clock::now().time_since_epoch());
        std::fprintf (log, "bench_app %lld %s\n", (long long) micros.count(), what);
    }

    void playUser (double now)
    {
        if (mainWindow == 0)
            return;

        const auto mayClickUpdate = buttonEnabled && ! updateConfirmed && seen.verdict < 0 &&
                                    updateClicks < maxUpdateClicks &&
                                    (updateClicks == 0 || now - lastUpdateClick > clickConfirmSeconds);

        if (mayClickUpdate)
        {
            note ("click update");
            clickAt (mainWindow, updateButtonX, updateButtonY);
            lastUpdateClick = now;
            ++updateClicks;
        }

        if (seen.verdict >= 0 && seen.closeClick < 0 && now >= seen.verdict + options.lingerSeconds)
        {
            seen.cpuAtClose = cpuSecondsOf (pid).value_or (-1);
            seen.closeClick = now;
            note ("click close");
            clickAt (mainWindow, closeButtonX, closeButtonY);
        }
    }

    const Options& options;
    XWatcher& display;
    FILE* log;
    Clock::time_point start;
    pid_t pid = -1;
    Window mainWindow = 0;
    bool buttonEnabled = false, updateConfirmed = false;
    int updateClicks = 0;
    double lastUpdateClick = 0;
    Observations seen;
    rusage usage {};
    double wall = 0;
};

std::string millis (double seconds)
{
    return seconds < 0 ? "-" : std::to_string (int (seconds * 1000.0 + 0.5));
}

void printHeader()
{
    std::printf ("%-8s %8s %7s %9s %10s %10s %10s %8s %5s\n", "mode", "wall s", "cpu %", "peak MiB",
                 "window ms", "device ms", "verdict s", "idle %", "exit");
}

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--manual")
            options.manual = true;
        else if (argument == "--no-trace")
            options.trace = false;
        else if (argument == "--linger" && i + 1 < argc)
            options.lingerSeconds = std::atof (argv[++i]);
        else if (argument == "--timeout" && i + 1 < argc)
            options.timeoutSeconds = std::atof (argv[++i]);
        else if (argument == "--log" && i + 1 < argc)
            options.logFile = argv[++i];
        else if (argument.rfind ("--", 0) == 0 || ! options.program.empty())
            return false;
        else
            options.program = argument;
    }

    return ! options.program.empty() && (options.trace || ! options.manual);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--header") == 0)
    {
        printHeader();
        return 0;
    }

    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr,
                      "usage: bench_app --header\n"
                      "       bench_app [--manual] [--linger SECONDS] [--no-trace] [--timeout SECONDS] "
                      "[--log FILE] PROGRAM\n");
        return 2;
    }

    XWatcher display;

    if (! display.isOpen())
    {
        std::fprintf (stderr, "bench_app: cannot open the X display\n");
        return 2;
    }

    FILE* log = options.logFile.empty() ? nullptr : std::fopen (options.logFile.c_str(), "a");
    std::optional<Run> run;
    int status = -1;

    for (int starts = 0; starts < maxStarts; ++starts)
    {
        run.emplace (options, display, log);
        status = run->execute();

        if (status < 0 || ! run->getObservations().refused)
            break;

        if (starts == 0)
            std::fprintf (stderr, "bench_app: another copy of the updater is running; waiting for it\n");

        sleep (1);
    }

    if (log != nullptr)
        std::fclose (log);

    if (status < 0)
    {
        std::fprintf (stderr, "bench_app: cannot start %s\n", options.program.c_str());
        return 2;
    }

    if (run->getObservations().refused)
    {
        std::fprintf (stderr, "bench_app: another copy of the updater kept running; nothing measured\n");
        return 1;
    }

    const auto& usage = run->getUsage();
    const auto& seen = run->getObservations();
    const auto cpu = double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const auto wall = run->getWallSeconds();
    const auto lingered = seen.closeClick - seen.verdict;
    char idle[32] = "-";

    if (seen.cpuAtVerdict >= 0 && seen.cpuAtClose >= 0 && lingered > 0.5)
        std::snprintf (idle, sizeof (idle), "%.1f", 100.0 * (seen.cpuAtClose - seen.cpuAtVerdict) / lingered);

    char verdict[32] = "-";

    if (seen.verdict >= 0)
        std::snprintf (verdict, sizeof (verdict), "%.2f", seen.verdict);

    std::printf ("%-8s %8.2f %7.2f %9.1f %10s %10s %10s %8s %5d\n",
                 options.manual  ? "manual"
                 : options.trace ? "auto"
                                 : "auto-nt",
                 wall, 100.0 * cpu / wall, double (usage.ru_maxrss) / 1024.0, millis (seen.window).c_str(),
                 millis (seen.device).c_str(), verdict, idle, status);

    if (seen.timedOut)
        std::fprintf (stderr, "bench_app: the run did not end within %.0f s and was interrupted\n",
                      options.timeoutSeconds);

    std::fflush (stdout);
    return seen.timedOut ? 1 : 0;
}
