// The link and its driver before a pedal that someone else has: the port system's answer after an open
// reaches the procedure, the update fails with its own cause, and the pedal receives nothing at all (not
// even the identify request), while a free pedal on the same ports is updated.

#include "support/TestImage.h"

#include "downloader/FailureCause.h"
#include "downloader/ProcedureRunner.h"
#include "firmware/Sha256.h"
#include "midi/Midi.h"
#include "sim/SimulatedPedal.h"
#include "sim/VirtualPortSystem.h"

#include <gtest/gtest.h>

namespace
{

/** The virtual ports as another program or another copy of the updater would leave them: forwards every
    call, and answers the two questions about the pedal's ports as told.
*/
class TakenPorts : public midi::PortSystem
{
public:
    TakenPorts (std::shared_ptr<sim::VirtualPortSystem> portsToForward, std::string holderToReport,
                bool outputHeldOpen)
        : ports (std::move (portsToForward))
        , holder (std::move (holderToReport))
        , outputInUse (outputHeldOpen)
    {
    }

    juce::Array<juce::MidiDeviceInfo> getInputs() override { return ports->getInputs(); }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return ports->getOutputs(); }

    std::unique_ptr<midi::InputPort> openInput (const juce::String& identifier,
                                                juce::MidiInputCallback& callback) override
    {
        return ports->openInput (identifier, callback);
    }

    std::unique_ptr<midi::OutputPort> openOutput (const juce::String& identifier) override
    {
        return outputInUse ? nullptr : ports->openOutput (identifier);
    }

    bool isInUseElsewhere (const juce::String&, bool isOutput) override { return isOutput && outputInUse; }

    std::string anotherCopyOn (const juce::String&, const juce::String&) override { return holder; }

private:
    std::shared_ptr<sim::VirtualPortSystem> ports;
    std::string holder;
    bool outputInUse;
};

struct Verdict : downloader::ProcedureRunner::Outcomes
{
    void verdict (const downloader::Action& action) override { given = action; }
    std::optional<downloader::Action> given;
};

/** One automatic update of a small image over ports, to completion. */
Verdict updateOver (std::shared_ptr<midi::PortSystem> ports)
{
    std::vector<downloader::Bytes> image;
    downloader::Bytes joined;
    for (const auto& package : testing_support::makeImagePackages (4))
    {
        image.emplace_back (package.begin(), package.end());
        joined.insert (joined.end(), package.begin(), package.end());
    }

    downloader::UpdateProcedure::Settings settings;
    settings.expectedRevision = 675;
    settings.automatic = true;
    settings.digest = firmware::Sha256::of (joined.data(), joined.size());
    using std::chrono::milliseconds;
    // The pedal's own pace between packages; a short wait at the start and for its restart (1 s).
    settings.pauses = { milliseconds (5), milliseconds (50), milliseconds (10), milliseconds (1200) };
    downloader::UpdateProcedure procedure (settings);

    midi::Midi link (std::move (ports));
    downloader::ProcedureRunner runner (link);
    Verdict outcome;
    procedure.start (midi::MidiIf::now(), image);
    runner.run (procedure, outcome);
    return outcome;
}

TEST (HeldPedal, APedalSomeoneElseHasIsSentNothingAndTheUpdateSaysWhoHasIt)
{
    const std::string holder = "sequencer client 130, \"Quillamar by Brovanta\"";
    struct Case
    {
        const char* what;
        std::string holder;
        bool outputInUse;
        std::string cause;
    };
    const Case cases[] = {
        { "another copy on its ports", holder, false, downloader::cause::heldByAnotherCopy (holder) },
        { "its output open in another program", "", true, downloader::cause::portInUse() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto virtualPorts = std::make_shared<sim::VirtualPortSystem>();
        sim::SimulatedPedal pedal (*virtualPorts, sim::Scenario());

        const auto outcome =
            updateOver (std::make_shared<TakenPorts> (virtualPorts, c.holder, c.outputInUse));

        ASSERT_TRUE (outcome.given.has_value());
        EXPECT_FALSE (outcome.given->success);
        EXPECT_EQ (outcome.given->text, c.cause);
        EXPECT_TRUE (pedal.getReceived().empty());
        EXPECT_EQ (pedal.getRunningRevision(), 674u);
    }
}

TEST (HeldPedal, APedalNobodyElseHasIsUpdated)
{
    auto virtualPorts = std::make_shared<sim::VirtualPortSystem>();
    sim::SimulatedPedal pedal (*virtualPorts, sim::Scenario());

    const auto outcome = updateOver (std::make_shared<TakenPorts> (virtualPorts, "", false));

    ASSERT_TRUE (outcome.given.has_value());
    EXPECT_TRUE (outcome.given->success) << outcome.given->text;
    EXPECT_EQ (pedal.getRunningRevision(), 675u);
}

} // namespace
