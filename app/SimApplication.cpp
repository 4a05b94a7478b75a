#include "app/SimApplication.h"

#include "midi/Midi.h"
#include "midi/SysExProtocol.h"

#include <chrono>
#include <iostream>

namespace
{
/** What reached the pedal, by kind: the black-box tests read from it how far a run had got when it ended
    (a window closed before the StartPackage, in the middle of the stream, before or after the revision
    request). Printed before the truth line, which stays the last line of a run.
*/
juce::String describeTraffic (const sim::SimulatedPedal& pedal)
{
    using Kind = midi::protocol::HostMessage::Kind;
    int identify = 0, start = 0, data = 0, end = 0, revision = 0;

    for (const auto& received : pedal.getReceived())
    {
        switch (midi::protocol::decodeHostMessage (received.bytes.data(), received.bytes.size(),
                                                   pedal.getOptions().modelId)
                    .kind)
        {
            case Kind::identifyRequest:
                ++identify;
                break;
            case Kind::startPackage:
                ++start;
                break;
            case Kind::dataPackage:
                ++data;
                break;
            case Kind::endPackage:
                ++end;
                break;
            case Kind::svnRequest:
                ++revision;
                break;
            case Kind::ignored:
                break;
        }
    }

    return "simulated pedal traffic: identify " + juce::String (identify) + ", start " +
           juce::String (start) + ", data " + juce::String (data) + ", end " + juce::String (end) +
           ", revision " + juce::String (revision) + ", restarts " + juce::String (pedal.getRestartCount()) +
           ", lost " + juce::String (pedal.getLostPackageCount());
}
} // namespace

/** Reports on stderr when the panel's device line, status line or update button changes, each line
    stamped with the steady clock in microseconds (CLOCK_MONOTONIC on Linux, so a watching process can
    compare it with its own clock).

    The panel sets its labels without notifications, so the tracer polls them. It polls often until the
    device line is in, because that moment is what gets measured, and then rarely: the polling itself is
    work that the measurement of the update's CPU cost would otherwise count.

    Thread contract: created, called and destroyed on the message thread.
*/
class SimApplication::PanelTracer : private juce::Timer
{
public:
    explicit PanelTracer (const Application& applicationToWatch)
        : application (applicationToWatch)
    {
        startTimer (startUpIntervalMs);
    }

    ~PanelTracer() override { stopTimer(); }

private:
    static constexpr int startUpIntervalMs = 2;
    static constexpr int laterIntervalMs = 100;

    void timerCallback() override
    {
        const auto* window = application.getMainWindow();

        if (window == nullptr)
            return;

        auto& panel = window->getUpdaterPanel();
        report ("device", panel.getDeviceLabel().getText(), device);
        report ("status", panel.getStatusLabel().getText(), status);
        report ("button", panel.getUpdateButton().isEnabled() ? "enabled" : "disabled", button);

        // The line reads "Device: " alone until the search has ended one way or the other.
        const auto searchEnded = device.fromFirstOccurrenceOf (": ", false, false).isNotEmpty();

        if (searchEnded && getTimerInterval() != laterIntervalMs)
            startTimer (laterIntervalMs);
    }

    static void report (const char* what, const juce::String& now, juce::String& last)
    {
        if (now == last)
            return;

        last = now;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (
            std::chrono::steady_clock::now().time_since_epoch());
        std::cerr << "updater-trace " << micros.count() << ' ' << what << ' ' << now << std::endl;
    }

    const Application& application;
    juce::String device, status, button;
};

SimApplication::SimApplication()
    : ports (std::make_shared<sim::VirtualPortSystem>())
{
}

SimApplication::~SimApplication()
{
    tracer.reset();

    // The transfer thread and the link use the pedal's ports: they go before the pedal does.
    destroyComponents();

    if (pedal != nullptr)
    {
        std::cerr << describeTraffic (*pedal) << std::endl;
        // A revision is a signed 32-bit number: the pedal that reports -1 runs -1, not 4294967295.
        std::cerr << "simulated pedal: " << pedal->getScenario().name << ", runs revision "
                  << static_cast<int32_t> (pedal->getRunningRevision()) << std::endl;
    }
}

bool SimApplication::prepare()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("PEDAL_SIM", "healthy");
    auto parsed = sim::parseScenario (name);

    if (! parsed.scenario)
    {
        std::cerr << "PEDAL_SIM: " << parsed.error << std::endl;
        setApplicationReturnValue (badScenarioStatus);
        quit();
        return false;
    }

    pedal = std::make_unique<sim::SimulatedPedal> (*ports, *parsed.scenario);

    if (juce::SystemStats::getEnvironmentVariable ("UPDATER_TRACE", {}) == "1")
        tracer = std::make_unique<PanelTracer> (*this);

    return true;
}

std::unique_ptr<midi::MidiIf> SimApplication::createMidiLink()
{
    return std::make_unique<midi::Midi> (ports);
}
