// Randomised faults: each seed draws a schedule of pedal faults (dropped or damaged packages, a late restart
// or none, late, short, wrong or missing revision replies, a chatty or unplugged device, combinations) and
// runs a whole automatic update in this process. Whatever the schedule, the verdict must never say success
// unless the pedal really runs the image's revision, and must say it whenever the pedal's answer reached the
// updater intact. UPDATER_RANDOM_SEEDS sets how many seeds run (50 by default; scripts/random-faults runs
// more).
// Test labels for this file: realtime long
// Rerun excuse for this file: Expected: (took) < (45000.0)

#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "support/GuiTestSupport.h"
#include "support/PedalApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
namespace proto = midi::protocol;
using Clock = std::chrono::steady_clock;

constexpr uint32_t imageRevision = 675;

/** Seeds that once broke the property, kept as named cases. 90: the pedal boots the new firmware but answers
    identification only from the ninth attempt on, after the updater has given up; the test had no excuse
    for a truth the updater could not see.
*/
const std::vector<uint32_t> regressionSeeds { 90 };

int seedCount()
{
    if (const char* text = std::getenv ("UPDATER_RANDOM_SEEDS"))
        return std::max (1, std::atoi (text));
    return 50;
}

std::vector<uint32_t> seeds()
{
    std::vector<uint32_t> all;
    for (auto seed : regressionSeeds)
        if (seed > (uint32_t) seedCount())
            all.push_back (seed);
    for (int i = 1; i <= seedCount(); ++i)
        all.push_back ((uint32_t) i);
    return all;
}

uint8_t commandOf (const std::vector<uint8_t>& message)
{
    const auto data = proto::sysExData (message.data(), message.size());
    const auto at = proto::dataOffset (proto::kCommandOffset);
    return data.size > at ? data.data[at] : 0xFF;
}

/** Whether, after its restart, the pedal ever acknowledged a search within the time the probe waits. */
bool acknowledgedASearchInTime (const sim::SimulatedPedal& pedal)
{
    const auto received = pedal.getReceived();
    const auto sent = pedal.getSent();

    const auto end = std::find_if (
        received.begin(), received.end(),
        [&] (auto& r)
        {
            return proto::decodeHostMessage (r.bytes.data(), r.bytes.size(), proto::kOrlixModelId).kind ==
                   proto::HostMessage::Kind::endPackage;
        });
    if (end == received.end())
        return false;

    const auto probeTime =
        std::chrono::milliseconds (static_cast<int> (downloader::UpdateProcedure::probeWindow));
    for (auto request = end; request != received.end(); ++request)
    {
        if (proto::decodeHostMessage (request->bytes.data(), request->bytes.size(), proto::kOrlixModelId)
                .kind != proto::HostMessage::Kind::identifyRequest)
            continue;

        for (const auto& answer : sent)
            if (commandOf (answer.bytes) == proto::kIdentifyAck && answer.at >= request->at &&
                answer.at < request->at + probeTime)
                return true;
    }
    return false;
}

/** Why a pedal that runs the new firmware may still be reported as failed, read from the pedal's own record
    against the updater's: nothing of the pedal's that the updater could have seen said so in time. Empty
    when there is no such cause, and the failure is the updater's.
*/
juce::String whyTheTruthWasNotSeen (const testing_support::PedalApplication& app)
{
    const auto& pedal = app.pedal;

    if (app.revisionReads.empty())
        return acknowledgedASearchInTime (pedal)
                   ? ""
                   : "no search after the restart was acknowledged within the probe";

    const auto& read = app.revisionReads.back();
    if (! read.answered)
    {
        // The first reply of the pedal's that left after the request; the updater's last look at its input
        // comes just before the read returns.
        for (const auto& answer : pedal.getSent())
            if (answer.at >= read.startedAt && commandOf (answer.bytes) != proto::kIdentifyAck)
                return answer.at >= read.endedAt ? "its reply left after the updater's last poll" : "";

        return "it sent no reply at all";
    }

    const auto number = proto::readSvnNumber (read.reply.data(), read.reply.size());
    if (number && (uint32_t) *number == imageRevision)
        return {};

    const auto& s = pedal.getScenario();
    const auto chatter = commandOf (sim::SimulatedPedal::chatterMessage (proto::kOrlixModelId, 0));
    const auto commandAt = proto::dataOffset (proto::kCommandOffset);
    if (s.chatty && read.reply.size() > commandAt && read.reply[commandAt] == chatter)
        return "an unsolicited message landed inside the revision wait";
    if (s.shortRevision)
        return "a reply too short to hold a number";
    return {};
}
} // namespace

class RandomFaults : public testing::TestWithParam<uint32_t>
{
};

TEST_P (RandomFaults, SuccessExactlyWhenThePedalRunsTheNewFirmware)
{
    SKIP_WITHOUT_DISPLAY();

    const auto scenario = sim::randomScenario (GetParam());
    testing_support::AppRun run (scenario);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    run.start (true);

    // The longest schedule: probing a silent twin, the stream, eight reconnect attempts 2.5 s apart with a
    // probe each, a late reply.
    ASSERT_TRUE (run.waitForQuit (60000)) << scenario.name << " hung";
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    const int status = run.exitStatusAtQuit.front();
    const auto truth = run.app->pedal.getRunningRevision();
    const auto excuse = whyTheTruthWasNotSeen (*run.app);

    // One line per seed, for the tally of outcomes that scripts/random-faults prints: the cause is the one
    // the program prints after "update failed: ".
    const auto cause = run.failures.empty() ? juce::String() : run.failures.back();
    std::cout << "outcome " << scenario.name << ": status " << status << ", pedal runs " << truth
              << (cause.isNotEmpty() ? ", cause: " + cause : juce::String())
              << (status != 0 && truth == imageRevision ? ", excused: " + excuse : juce::String())
              << std::endl;

    // A failure always says why, once; a success says nothing.
    EXPECT_EQ (run.failures.size(), status != 0 ? 1u : 0u) << scenario.name;

    if (status == 0)
    {
        EXPECT_EQ (truth, imageRevision)
            << scenario.name << ": success reported, but the pedal runs " << truth;
    }
    else if (truth == imageRevision)
    {
        EXPECT_TRUE (excuse.isNotEmpty()) << scenario.name << ": the pedal runs the new firmware and said so";
        RecordProperty ("unseen_truth", excuse.toStdString());
        std::cout << scenario.name << ": failure reported although the pedal runs " << truth << ": " << excuse
                  << std::endl;
    }
    EXPECT_LT (took, 45000.0) << scenario.name;
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomFaults, testing::ValuesIn (seeds()),
                          [] (const testing::TestParamInfo<uint32_t>& info)
                          { return "seed" + std::to_string (info.param); });
