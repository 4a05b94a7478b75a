#pragma once

#include "app/Application.h"
#include "midi/Midi.h"
#include "sim/SimulatedPedal.h"
#include "sim/VirtualPortSystem.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{

/** The application with a simulated pedal on virtual ports instead of the computer's MIDI ports. Its link
    records what a test needs to judge a run: when it was destroyed, and what each revision read returned.
*/
class PedalApplication : public Application
{
public:
    explicit PedalApplication (sim::Scenario scenario, sim::SimulatedPedal::Options options = {});
    ~PedalApplication() override;

    /** One revision request: whether a reply came by the updater's last look, the replies' data bytes back
        to back, when the request went and when that last look came (190 ms later).
    */
    struct RevisionRead
    {
        bool answered = false;
        std::vector<uint8_t> reply;
        std::chrono::steady_clock::time_point startedAt, endedAt;
    };

    std::shared_ptr<sim::VirtualPortSystem> ports;
    sim::SimulatedPedal pedal;
    /** Pauses other than the product's, for runs about order rather than real time; set before assemble. */
    std::optional<downloader::Pauses> pauses;
    std::vector<std::string> destroyed;
    std::vector<RevisionRead> revisionReads;

protected:
    std::unique_ptr<midi::MidiIf> createMidiLink() override;
    std::unique_ptr<downloader::Downloader> createDownloader (controller::ControllerIF* controllerToPostTo,
                                                              midi::MidiIf* link, bool autoUpdate) override;
};

/** JUCE's application base asserts that it is created by START_JUCE_APPLICATION; in the test binary it is
    not, so this pretends for the construction only.
*/
template <typename App, typename... Args>
std::unique_ptr<App> makeApplication (Args&&... args)
{
    auto previous = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    auto app = std::make_unique<App> (std::forward<Args> (args)...);
    juce::JUCEApplicationBase::createInstance = previous;
    return app;
}

/** One run of the assembled application in this process. The controller's quit request is recorded
    instead of ending the test's message loop.
*/
struct AppRun
{
    explicit AppRun (sim::Scenario scenario, sim::SimulatedPedal::Options options = {});

    void start (bool autoUpdate);

    /** Pumps the loop until the first quit request of an automatic run; false on time-out. */
    bool waitForQuit (int timeoutMs);

    view::Updater& panel();
    juce::String device();
    juce::String status();

    std::unique_ptr<PedalApplication> app;
    /** The exit status the process would end with, taken at each quit request. */
    std::vector<int> exitStatusAtQuit;
    /** Every cause the controller reported, in order: what the program prints after "update failed: ". */
    std::vector<juce::String> failures;
};

} // namespace testing_support
