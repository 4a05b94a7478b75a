#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <thread>

namespace platform
{

namespace
{
/** Declared here: older SDK headers lack it. Windows 10 1803 and later accept it. */
constexpr DWORD highResolutionTimerFlag = 0x00000002;

/** How often the windows' pending repaints are handed to the system where JUCE cannot wait for the
    display's vertical blank: about a display's refresh rate.
*/
constexpr int repaintIntervalMs = 16;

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

/** JUCE 7 hands a window's repaints to the system on each vertical blank of its display
    (IDXGIOutput::WaitForVBlank). Wine does not implement that wait, so under Wine a window would draw once
    and then never again. This timer does the same hand-over at the display's pace; on Windows it is never
    started and JUCE's own path stays in force.
*/
class RepaintPump : public WindowSupport, private juce::Timer
{
public:
    RepaintPump() { startTimer (repaintIntervalMs); }
    ~RepaintPump() override { stopTimer(); }

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintPump)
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

std::unique_ptr<WindowSupport> startWindowSupport()
{
    if (wineVersion().empty())
        return std::make_unique<WindowSupport>();

    return std::make_unique<RepaintPump>();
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
