#include "PedalApplication.h"

#include "MessageLoop.h"
#include "firmware/EmbeddedImageRecord.h"

namespace testing_support
{

namespace
{
class RecordedLink final : public midi::Midi
{
public:
    RecordedLink (std::shared_ptr<midi::PortSystem> ports, PedalApplication& ownerToTell)
        : midi::Midi (std::move (ports))
        , owner (ownerToTell)
    {
    }

    ~RecordedLink() override { owner.destroyed.push_back ("midi link"); }

    bool sendAndWaitForReply (const juce::Array<juce::uint8>& request, juce::Array<juce::uint8>& reply,
                              int numberOfPolls) override
    {
        const auto startedAt = std::chrono::steady_clock::now();
        const bool answered = midi::Midi::sendAndWaitForReply (request, reply, numberOfPolls);
        const auto endedAt = std::chrono::steady_clock::now();
        // Written on the transfer thread and read by the test only after the run has ended.
        owner.revisionReads.push_back (
            { answered, std::vector<uint8_t> (reply.begin(), reply.end()), startedAt, endedAt });
        return answered;
    }

private:
    PedalApplication& owner;
};
} // namespace

PedalApplication::PedalApplication (sim::Scenario scenario, sim::SimulatedPedal::Options options)
    : ports (std::make_shared<sim::VirtualPortSystem>())
    , pedal (*ports, std::move (scenario), options)
{
}

PedalApplication::~PedalApplication()
{
    // The transfer thread and the link use the pedal's ports: they go before the pedal does.
    destroyComponents();
}

std::unique_ptr<midi::MidiIf> PedalApplication::createMidiLink()
{
    return std::make_unique<RecordedLink> (ports, *this);
}

std::unique_ptr<downloader::Downloader>
PedalApplication::createDownloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link,
                                    bool autoUpdate)
{
    if (! pauses.has_value())
        return Application::createDownloader (controllerToPostTo, link, autoUpdate);

    return std::make_unique<downloader::Downloader> (controllerToPostTo, link, autoUpdate, *pauses,
                                                     &firmware::getEmbeddedImageRecord().digest);
}

AppRun::AppRun (sim::Scenario scenario, sim::SimulatedPedal::Options options)
    : app (makeApplication<PedalApplication> (std::move (scenario), options))
{
}

void AppRun::start (bool autoUpdate)
{
    app->assemble (autoUpdate);
    app->getController()->setQuitRequest ([this] { exitStatusAtQuit.push_back (app->getExitStatus()); });
    app->getController()->setFailureReport ([this] (const juce::String& cause)
                                            { failures.push_back (cause); });
    app->getController()->start (autoUpdate ? 0 : 1);
}

bool AppRun::waitForQuit (int timeoutMs)
{
    return pumpUntil ([this] { return ! exitStatusAtQuit.empty(); }, timeoutMs);
}

view::Updater& AppRun::panel()
{
    return app->getMainWindow()->getUpdaterPanel();
}

juce::String AppRun::device()
{
    return panel().getDeviceLabel().getText();
}

juce::String AppRun::status()
{
    return panel().getStatusLabel().getText();
}

} // namespace testing_support
