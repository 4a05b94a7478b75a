/*
 * Runs the whole application in the test process against a simulated pedal. The factory overrides
 * put a recording link on the virtual ports and, if pauses are set, a downloader with those
 * pauses. The link passes traffic through unchanged and notes revision requests, their replies and
 * its own destruction in the application's lists. AppRun assembles the application, hooks its
 * lists to the controller's callbacks, starts it and pumps the message loop until a quit request
 * is recorded.
 */
#include "PedalApplication.h"

#include "MessageLoop.h"
#include "firmware/EmbeddedImageRecord.h"
#include "midi/SysExProtocol.h"

namespace testing_support
{

namespace
{
// Holds a plain reference to the application and writes to its lists, even from the destructor, so
// the application's members must outlive the link.
class RecordedLink final : public midi::Midi
{
public:
    RecordedLink (std::shared_ptr<midi::PortSystem> ports, PedalApplication& ownerToTell)
        : midi::Midi (std::move (ports))
        , owner (ownerToTell)
    {
    }

    ~RecordedLink() override { owner.destroyed.push_back ("midi link"); }

    bool send (const midi::PortPair& pair, const Bytes& message) override
    {
        namespace proto = midi::protocol;
        // Taken before the send, so a reply that arrives while send is still running falls inside
        // the window. A send that fails leaves no entry.
        const auto startedAt = std::chrono::steady_clock::now();
        const bool sent = midi::Midi::send (pair, message);
        const auto kind =
            proto::decodeHostMessage (message.data(), message.size(), proto::kOrlixModelId).kind;

        // Written on the transfer thread and read by the test only after the run has ended. The updater's
        // last look at the reply comes 190 ms after the request.
        if (sent && kind == proto::HostMessage::Kind::svnRequest)
            owner.revisionReads.push_back (
                { false, {}, startedAt, startedAt + std::chrono::milliseconds (190) });
        return sent;
    }

    // Hands on exactly what the base class returned; the replies are only copied on the way.
    std::vector<Received> takeReceived() override
    {
        namespace proto = midi::protocol;
        auto received = midi::Midi::takeReceived();

        // The replies to the last revision request, as the updater's buffer collects them by its last look.
        if (! owner.revisionReads.empty())
        {
            // Only the newest request collects replies. A request at 1000 ms takes replies stamped
            // from 1000 to 1190 ms, both ends included; one stamped 999 or 1191 is passed on but
            // not recorded.
            auto& read = owner.revisionReads.back();
            for (const auto& message : received)
            {
                // The stamp is a count of milliseconds with a fraction. It is turned into a
                // steady_clock time point so that it can be compared with the window's ends.
                const auto at = std::chrono::steady_clock::time_point (
                    std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                        std::chrono::duration<double, std::milli> (message.at)));
                if (at < read.startedAt || at > read.endedAt ||
                    proto::recognise (message.bytes.data(), message.bytes.size(), proto::kOrlixModelId) !=
                        proto::Incoming::reply)
                    continue;

                const auto data = proto::sysExData (message.bytes.data(), message.bytes.size());
                // Appended, not assigned: two replies with 3 and 4 data bytes leave 7 bytes in
                // reply, with no mark between them.
                read.reply.insert (read.reply.end(), data.data, data.data + data.size);
                read.answered = true;
            }
        }
        return received;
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

// The link's destructor appends to destroyed, so it has to run here, while this class's members
// still exist.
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
    // Without pauses of the test's own, the application builds its usual downloader. With them,
    // the embedded image's digest must be passed explicitly as well.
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
    // Both callbacks are set before start, so that a quit or failure during the start is recorded
    // too. They capture this, so the AppRun must stay at its address while the controller can call
    // them.
    app->getController()->setQuitRequest ([this] { exitStatusAtQuit.push_back (app->getExitStatus()); });
    app->getController()->setFailureReport ([this] (const juce::String& cause)
                                            { failures.push_back (cause); });
    app->getController()->start (autoUpdate ? 0 : 1);
}

bool AppRun::waitForQuit (int timeoutMs)
{
    // The list is never cleared here, so once a quit has been recorded every later call returns
    // true at once.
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
