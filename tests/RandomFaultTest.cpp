// Randomised faults: each seed draws a schedule of pedal faults (dropped or damaged packages, a late restart
// or none, late, short, wrong or missing revision replies, a chatty or unplugged device, combinations) and
// runs a whole automatic update in this process. Whatever the schedule, the verdict must never say success
// unless the pedal really runs the image's revision, and must say it whenever the pedal's answer reached the
// updater intact. UPDATER_RANDOM_SEEDS sets how many seeds run (50 by default; scripts/random-faults runs
// more).

#include "midi/SysExProtocol.h"
#include "support/GuiTestSupport.h"
#include "support/PedalApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr uint32_t imageRevision = 675;

/** How often the updater looks for the restarted pedal before it gives up. */
constexpr int maxReconnectAttempts = 8;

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

/** Why a pedal that runs the new firmware may still be reported as failed: it did not come back within the
    updater's attempts, or its answer never reached the updater intact within the 190 ms the read allows.
*/
juce::String whyTheTruthWasNotSeen (const testing_support::PedalApplication& app, int modelId)
{
    const auto& s = app.pedal.getScenario();
    if (app.revisionReads.empty())
        return s.acknowledgeFromAttempt > maxReconnectAttempts
                   ? "it came back only after the updater's last attempt"
                   : "";

    const auto& read = app.revisionReads.back();
    if (! read.answered)
        return (! s.answersRevision || s.revisionDelayMs >= 120) ? "no reply within the wait" : "";

    const auto number = midi::protocol::readSvnNumber (read.reply.data(), read.reply.size());
    if (number && (uint32_t) *number == imageRevision)
        return {};
    if (s.chatty && read.reply.size() > 5 && read.reply[5] == 0x10 && read.reply[4] == modelId)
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
    const auto excuse = whyTheTruthWasNotSeen (*run.app, 0x1b);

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
