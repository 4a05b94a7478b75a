#include "platform/Platform.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <mmsystem.h>
#include <sddl.h>

#include <map>
#include <thread>

namespace platform
{

namespace
{
/** Declared here: older SDK headers lack it. Windows 10 1803 and later accept it. */
constexpr DWORD highResolutionTimerFlag = 0x00000002;

/** How often the hand-over looks at the windows, and hands their pending repaints to the system where
    JUCE cannot: about a display's refresh rate.
*/
constexpr int repaintIntervalMs = 16;

/** How long a window may go without a vertical blank before the hand-over repaints it: several frames of
    the slowest display, short enough that a user sees no stalled window.
*/
constexpr double vblankGraceMs = 100.0;

/** Run before any C++ static initialiser, so before JUCE or anything else can load a library: a library
    loaded by name at run time then comes from System32 only, never from the folder the program was started
    in or from the program's own folder, where a downloaded DLL can lie beside a portable copy.
*/
__attribute__ ((constructor (101))) void limitLibrarySearchToSystem()
{
    SetDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32);
}

/** "Wine 8.0" when ntdll is Wine's, which exports its version; empty on Windows. */
std::string wineVersion()
{
    auto* ntdll = GetModuleHandleW (L"ntdll.dll");
    if (ntdll == nullptr)
        return {};

    using GetVersion = const char* (*) ();
    auto* getVersion =
        reinterpret_cast<GetVersion> (reinterpret_cast<void*> (GetProcAddress (ntdll, "wine_get_version")));
    return getVersion != nullptr ? std::string ("Wine ") + getVersion() : std::string();
}

/** When one window last had a vertical blank from JUCE, or since when it has waited for one. */
struct VBlankWatch : juce::ComponentPeer::VBlankListener
{
    explicit VBlankWatch (juce::ComponentPeer& p)
        : peer (&p)
    {
        peer->addVBlankListener (this);
    }

    void onVBlank() override { lastVBlankMs = juce::Time::getMillisecondCounterHiRes(); }

    juce::ComponentPeer* peer;
    double lastVBlankMs = juce::Time::getMillisecondCounterHiRes();
};

/** JUCE 7 hands a window's repaints to the system only on a vertical blank of its display
    (IDXGIOutput::WaitForVBlank). Where none comes (Wine implements no such wait; on Windows, a remote or
    virtual display that no DXGI output matches), the window would draw once and never again. This timer
    does the same hand-over for every window that has gone without a vertical blank for longer than
    vblankGraceMs, and leaves alone those that get one, so that JUCE's own path stays in force there.
*/
class RepaintHandOver : public WindowSupport, private juce::Timer
{
public:
    RepaintHandOver() { startTimer (repaintIntervalMs); }

    ~RepaintHandOver() override
    {
        stopTimer();
        for (auto& [peer, watch] : watches)
            if (juce::ComponentPeer::isValidPeer (peer))
                peer->removeVBlankListener (watch.get());
    }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        std::map<juce::ComponentPeer*, std::unique_ptr<VBlankWatch>> current;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (peer == nullptr)
                continue;

            // A peer that went away took its listener list with it; a new one gets a new watch.
            auto found = watches.find (peer);
            auto watch =
                found != watches.end() ? std::move (found->second) : std::make_unique<VBlankWatch> (*peer);

            if (now - watch->lastVBlankMs > vblankGraceMs)
                peer->performAnyPendingRepaintsNow();

            current.emplace (peer, std::move (watch));
        }

        watches = std::move (current);
    }

    std::map<juce::ComponentPeer*, std::unique_ptr<VBlankWatch>> watches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintHandOver)
};
} // namespace

struct TransferThreadScope::Native
{
    /** A high-resolution waitable timer keeps 1 ms precision even when Windows lowers the timer resolution
        of a process whose window is minimised or hidden; null where the system offers none.
    */
    HANDLE timer = nullptr;
    bool raisedPriority = false;
};

TransferThreadScope::TransferThreadScope()
    : native (std::make_unique<Native>())
{
    native->timer = CreateWaitableTimerExW (nullptr, nullptr, highResolutionTimerFlag, TIMER_ALL_ACCESS);

    // Any process may raise its own threads within its priority class; the thread mostly sleeps, so the
    // priority only decides who runs first when it wakes up.
    native->raisedPriority = SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;

    // Held by this thread until it resets it: no system sleep and no display sleep during a flash.
    SetThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

TransferThreadScope::~TransferThreadScope()
{
    SetThreadExecutionState (ES_CONTINUOUS);

    if (native->timer != nullptr)
        CloseHandle (native->timer);
}

void TransferThreadScope::sleepUntil (Clock::time_point deadline)
{
    // The timer's clock and the steady clock are not the same clock: check against the steady clock and
    // wait again for what is left, so that a pause never ends early.
    for (auto remaining = deadline - Clock::now(); remaining > Clock::duration::zero();
         remaining = deadline - Clock::now())
    {
        if (native->timer == nullptr)
        {
            std::this_thread::sleep_for (remaining);
            continue;
        }

        // A negative due time is relative, in 100 ns units; round up so as not to wake early.
        const auto ticks =
            (std::chrono::duration_cast<std::chrono::nanoseconds> (remaining).count() + 99) / 100;
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG> (ticks);

        if (SetWaitableTimer (native->timer, &due, 0, nullptr, nullptr, FALSE) == 0 ||
            WaitForSingleObject (native->timer, INFINITE) != WAIT_OBJECT_0)
        {
            CloseHandle (native->timer);
            native->timer = nullptr;
        }
    }
}

bool TransferThreadScope::hasRaisedPriority() const noexcept
{
    return native->raisedPriority;
}

void silenceMidiLibraryNoise()
{
    // Windows' MIDI services print nothing.
}

std::string midiSystemProblem()
{
    // Windows has no MIDI service to open: with no device at all, neither list can ever hold the pedal.
    if (midiInGetNumDevs() == 0 && midiOutGetNumDevs() == 0)
        return "Windows lists no MIDI devices";

    return {};
}

std::string otherCopyOnMidiPorts (MidiListingSession*, const std::string&, const std::string&,
                                  const std::string&)
{
    // Windows gives a port to one program at a time, so another copy on the pedal's ports makes the open
    // fail instead (midiPortInUse).
    return {};
}

bool midiPortInUse (const std::string& identifier, bool isOutput)
{
    // JUCE 7.0.5 (juce_win32_Midi.cpp) numbers the devices in its list as winmm does and swallows the
    // open's error (openDevice gives null): the same open again says whether the device is allocated to
    // another program. It opens nothing when that is so, and closes at once what it opens otherwise.
    const auto devices =
        isOutput ? juce::MidiOutput::getAvailableDevices() : juce::MidiInput::getAvailableDevices();
    for (int i = 0; i < devices.size(); ++i)
    {
        if (devices[i].identifier.toStdString() != identifier)
            continue;

        const auto id = static_cast<UINT> (i);
        if (isOutput)
        {
            HMIDIOUT handle = nullptr;
            const auto result = midiOutOpen (&handle, id, 0, 0, CALLBACK_NULL);
            if (result == MMSYSERR_NOERROR)
                midiOutClose (handle);
            return result == MMSYSERR_ALLOCATED;
        }

        HMIDIIN handle = nullptr;
        const auto result = midiInOpen (&handle, id, 0, 0, CALLBACK_NULL);
        if (result == MMSYSERR_NOERROR)
            midiInClose (handle);
        return result == MMSYSERR_ALLOCATED;
    }
    return false;
}

std::unique_ptr<MidiListingSession> openMidiListingSession()
{
    // JUCE's listing through winmm opens nothing and announces nothing: it asks midiInGetNumDevs and
    // midiOutGetNumDevs, then each device's caps (midiInGetDevCaps, midiOutGetDevCaps) and its interface
    // path (DRV_QUERYDEVICEINTERFACE), queries of the drivers inside this process that no other program
    // sees. The watch keeps them to one listing of each kind a second.
    return nullptr;
}

namespace
{
class ConsoleStopWatch;

/** The watch that is told; read and written on the message thread only. */
ConsoleStopWatch* currentStopWatch = nullptr;

/** Told of Ctrl+C, Ctrl+Break and the console's closing, when the program has a console (started from one,
    or given one) and was not started with Ctrl+C disabled.
*/
class ConsoleStopWatch : public StopRequestWatch
{
public:
    explicit ConsoleStopWatch (std::function<void()> onStopToCall)
        : onStop (std::move (onStopToCall))
    {
        currentStopWatch = this;
        SetConsoleCtrlHandler (handleConsoleEvent, TRUE);
    }

    ~ConsoleStopWatch() override
    {
        SetConsoleCtrlHandler (handleConsoleEvent, FALSE);
        currentStopWatch = nullptr;
    }

private:
    static BOOL WINAPI handleConsoleEvent (DWORD event)
    {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
            return FALSE;

        // The system calls this on a thread of its own: hand the request over, touch nothing else.
        juce::MessageManager::callAsync (
            []
            {
                if (currentStopWatch != nullptr)
                    currentStopWatch->onStop();
            });

        // Once this returns from a close event the system ends the process on the spot, ports open and
        // transfer thread running. Waiting lets the program end its own way; the system still ends it after
        // its own time-out (about 5 s), and the program's end ends this thread with it.
        if (event == CTRL_CLOSE_EVENT)
            Sleep (INFINITE);

        return TRUE;
    }

    const std::function<void()> onStop;
};
} // namespace

std::unique_ptr<StopRequestWatch> watchStopRequests (std::function<void()> onStop)
{
    return std::make_unique<ConsoleStopWatch> (std::move (onStop));
}

std::unique_ptr<WindowSupport> startWindowSupport()
{
    return std::make_unique<RepaintHandOver>();
}

namespace
{
/** A named mutex in the Global namespace, which every session shares: an elevated copy and a copy in
    another user's session see the same object. The kernel deletes it when the last handle closes.
*/
class GlobalMutexGuard : public SingleInstanceGuard
{
public:
    explicit GlobalMutexGuard (HANDLE mutexToHold)
        : mutex (mutexToHold)
    {
    }

    ~GlobalMutexGuard() override
    {
        if (mutex != nullptr)
            CloseHandle (mutex);
    }

private:
    HANDLE mutex;
};
} // namespace

namespace
{
/** The system's own words for an error code, without the line break it ends them with. */
std::string systemErrorText (DWORD error)
{
    wchar_t* text = nullptr;
    const auto length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    auto words = length > 0 ? juce::String (text, length).trim() : juce::String();
    if (text != nullptr)
        LocalFree (text);

    if (words.isEmpty())
        words = "error " + juce::String (static_cast<juce::int64> (error));
    return words.toStdString();
}
} // namespace

SingleInstanceClaim tryClaimSingleInstance (const std::string& name)
{
    using Outcome = SingleInstanceClaim::Outcome;

    // The default DACL of an elevated process's object would keep an ordinary user's copy from opening it,
    // and that copy could not tell "running" from "not allowed": every user may open this one.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                              nullptr) == 0)
        descriptor = nullptr;

    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = sizeof (attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;

    const auto globalName = juce::String ("Global\\") + juce::String (name);
    auto* mutex = CreateMutexW (&attributes, FALSE, globalName.toWideCharPointer());
    const auto error = GetLastError();

    if (descriptor != nullptr)
        LocalFree (descriptor);

    if (mutex != nullptr && error == ERROR_ALREADY_EXISTS)
    {
        CloseHandle (mutex);
        return { Outcome::heldByAnotherCopy, nullptr, {} };
    }

    // A copy whose mutex this process may not open (made before its DACL was open to all) is a copy too.
    if (mutex == nullptr && error == ERROR_ACCESS_DENIED)
        return { Outcome::heldByAnotherCopy, nullptr, {} };

    // Another kind of object under the name (ERROR_INVALID_HANDLE), or no resources: no copy is known.
    if (mutex == nullptr)
        return { Outcome::notClaimable, nullptr, systemErrorText (error) };

    return { Outcome::claimed, std::make_unique<GlobalMutexGuard> (mutex), {} };
}

void showNotice (const std::string& title, const std::string& text, std::function<void()> onClosed)
{
    // The system's own box: screen readers announce it with its text as they do every system dialog, and
    // with an OK button alone Return, Space and Escape all close it. JUCE's native box would be a task
    // dialog without a cancel, which Escape does not close. Shown from the loop, so that the box's own loop
    // runs inside JUCE's, as a modal window's does.
    juce::MessageManager::callAsync (
        [title, text, onClosed]
        {
            MessageBoxW (nullptr, juce::String (text).toWideCharPointer(),
                         juce::String (title).toWideCharPointer(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
            onClosed();
        });
}

std::string compatibilityLayer()
{
    return wineVersion();
}

double extraDisplayScale()
{
    // JUCE follows each monitor's scale itself (the manifest declares the program per-monitor aware).
    return 1.0;
}

std::string displayProblem()
{
    // Every interactive session has a display; even a service's hidden desktop reports one monitor.
    if (GetSystemMetrics (SM_CMONITORS) < 1)
        return "no display: this session has no monitor; run it from a desktop session";

    return {};
}

} // namespace platform
