// The procedure over a whole update in virtual time, where a table would be too long to read: the 40 steps
// of the manual wait, and the progress over an image of the shipped shape. The ideal driver below performs
// every action on time and plays a healthy pedal on one pair of ports.

#include "downloader/UpdateProcedure.h"
#include "firmware/ImageGenerator.h"
#include "midi/SysExProtocol.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

namespace proto = midi::protocol;
using downloader::Action;
using downloader::Bytes;
using downloader::Millis;
using downloader::UpdateProcedure;

struct Sent
{
    Millis at;
    Bytes bytes;
};

struct Run
{
    std::vector<Sent> sent;
    std::vector<std::pair<Millis, double>> progress;
    std::optional<Action> verdict;
};

std::vector<Bytes> imageOf (int dataPackages)
{
    std::vector<Bytes> image { proto::buildStartPackage (proto::kOrlixModelId) };
    for (int index = 0; index < dataPackages; ++index)
    {
        const Bytes firmware (proto::kFirmwareBytesPerPackage, static_cast<uint8_t> (index));
        image.push_back (proto::buildDataPackage (proto::kOrlixModelId, static_cast<uint16_t> (index),
                                                  static_cast<uint16_t> (dataPackages), firmware.data()));
    }
    image.push_back (proto::buildEndPackage (proto::kOrlixModelId));
    return image;
}

/** A whole update from start to verdict; every send takes sendMs, the pedal answers 1 ms after a request. */
Run update (bool automatic, int dataPackages, Millis sendMs = 0.0)
{
    const auto image = imageOf (dataPackages);
    Bytes joined;
    for (const auto& package : image)
        joined.insert (joined.end(), package.begin(), package.end());

    UpdateProcedure::Settings settings;
    settings.modelId = proto::kOrlixModelId;
    settings.expectedRevision = 675;
    settings.automatic = automatic;
    settings.digest = firmware::Sha256::of (joined.data(), joined.size());
    UpdateProcedure procedure (settings);

    const midi::Port input { "P", "in" }, output { "P", "out" };
    Millis now = 0.0;
    std::optional<Millis> wake;
    std::multimap<Millis, Bytes> answers;
    Run run;

    procedure.start (now, image);
    for (int guard = 0; guard < 100000 && ! run.verdict; ++guard)
    {
        if (auto action = procedure.next())
        {
            switch (action->kind)
            {
                case Action::Kind::listPorts:
                    procedure.portsListed (now, { input }, { output });
                    break;
                case Action::Kind::send:
                {
                    now = std::max (now, action->at) + sendMs;
                    run.sent.push_back ({ now - sendMs, action->bytes });
                    const auto decoded = proto::decodeHostMessage (action->bytes.data(), action->bytes.size(),
                                                                   proto::kOrlixModelId);
                    if (decoded.kind == proto::HostMessage::Kind::identifyRequest)
                        answers.emplace (now + 1.0, proto::buildIdentifyAck (proto::kOrlixModelId));
                    if (decoded.kind == proto::HostMessage::Kind::svnRequest)
                        answers.emplace (now + 1.0, proto::buildSvnReply (proto::kOrlixModelId, 675));
                    procedure.sent (now);
                    break;
                }
                case Action::Kind::wakeAt:
                    wake = action->at;
                    break;
                case Action::Kind::progress:
                    run.progress.emplace_back (now, action->progress);
                    break;
                case Action::Kind::verdict:
                    run.verdict = action;
                    break;
                default:
                    break;
            }
            continue;
        }

        if (! answers.empty() && (! wake || answers.begin()->first <= *wake))
        {
            now = std::max (now, answers.begin()->first);
            procedure.received (answers.begin()->first, input.identifier, answers.begin()->second);
            answers.erase (answers.begin());
            continue;
        }

        if (! wake)
            break;
        now = std::max (now, *wake);
        const auto due = *wake;
        wake.reset();
        procedure.timeReached (due);
    }
    return run;
}

TEST (Procedure, ManualModeWaitsTwentySecondsInFortyStepsBeforeTheSecondPackage)
{
    // Each send takes 3 ms, so a pause that counted from the wrong origin would show.
    const auto run = update (false, 3, 3.0);
    ASSERT_TRUE (run.verdict && run.verdict->success);
    ASSERT_EQ (run.sent.size(), 8u); // identify, start, 3 data, end, identify, svn-request

    const auto startSent = run.sent[1].at + 3.0;
    for (int step = 0; step < 40; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (run.progress[static_cast<size_t> (step)].first, startSent + 500.0 * step);
        EXPECT_NEAR (run.progress[static_cast<size_t> (step)].second, 0.0025 * (step + 1), 1e-15);
    }
    EXPECT_EQ (run.progress[39].second, 0.10000000000000005);

    // The 40 pauses count from each other's planned ends: exactly 20 s after the StartPackage went.
    EXPECT_EQ (run.sent[2].at, startSent + 20000.0);
    // After it, 50 ms from the end of each send.
    for (size_t i = 3; i <= 5; ++i)
        EXPECT_EQ (run.sent[i].at, run.sent[i - 1].at + 3.0 + 50.0) << "package " << i - 1;
}

TEST (Procedure, AutomaticModeOverTheShippedShape)
{
    const auto run = update (true, static_cast<int> (firmware::shippedDataPackageCount));
    ASSERT_TRUE (run.verdict && run.verdict->success);
    EXPECT_EQ (run.verdict->revision, 675);

    // No wait after the StartPackage: the first report comes with the first DataPackage, ≈ 0.1027.
    ASSERT_EQ (run.progress.size(),
               firmware::shippedDataPackageCount + 1 + 1); // + EndPackage + verdict's 1.0
    EXPECT_NEAR (run.progress.front().second, (60.0 - 365.0 * 50.0 / 367.0) / 100.0, 1e-15);
    EXPECT_EQ (run.progress[run.progress.size() - 2].second, 0.6);
    EXPECT_EQ (run.progress.back().second, 1.0);
    EXPECT_EQ (run.sent[2].at, run.sent[1].at);
    for (size_t i = 3; i < run.sent.size() - 2; ++i)
        EXPECT_EQ (run.sent[i].at, run.sent[i - 1].at + 10.0) << "package " << i - 1;
}

} // namespace
