// One update request, one stream. The controller disables the update button only once the first package
// has come back from the model, so a double click can send two update requests, and every request the
// controller passes on also rewinds the model. Whenever the extra request lands, the pedal must receive one
// StartPackage, the DataPackages in index order and one EndPackage, and in manual mode the StartPackage
// that counts keeps its pauses before the first DataPackage (their full 20 s in one case).
// Test labels for this file: realtime long

#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/PedalApplication.h"

#include "firmware/ImageGenerator.h"
#include "message/Messages.h"
#include "midi/SysExProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{
using testing_support::AppRun;
using testing_support::pumpUntil;
using Kind = midi::protocol::HostMessage::Kind;

constexpr int shippedDataPackages = static_cast<int> (firmware::shippedDataPackageCount);

/** Runs action once the message loop has delivered `hops` more messages of its own, each queued behind
    whatever is waiting then. The loop delivers in order, so the action lands at a fixed point of the
    collection's request-and-answer chain.
*/
void runAfterHops (int hops, std::function<void()> action)
{
    juce::MessageManager::callAsync (
        [hops, action = std::move (action)]() mutable
        {
            if (hops <= 0)
                action();
            else
                runAfterHops (hops - 1, std::move (action));
        });
}

/** Hop by hop until condition holds, then as runAfterHops: the hops count from the very message that made
    the condition true.
*/
void runAfterHopsOnceTrue (std::function<bool()> condition, int hops, std::function<void()> action)
{
    juce::MessageManager::callAsync (
        [condition = std::move (condition), hops, action = std::move (action)]() mutable
        {
            if (condition())
                runAfterHops (hops, std::move (action));
            else
                runAfterHopsOnceTrue (std::move (condition), hops, std::move (action));
        });
}

/** The package traffic the pedal received, as a readable verdict: empty when it is one whole stream. */
struct StreamCheck
{
    juce::String fault;
    double startToFirstDataMs = -1.0;
};

StreamCheck checkOneStream (const sim::SimulatedPedal& pedal)
{
    StreamCheck check;
    int position = 0;
    std::chrono::steady_clock::time_point startAt;

    for (const auto& received : pedal.getReceived())
    {
        const auto message = midi::protocol::decodeHostMessage (received.bytes.data(), received.bytes.size(),
                                                                midi::protocol::kOrlixModelId);
        const auto kind = message.kind;
        if (kind != Kind::startPackage && kind != Kind::dataPackage && kind != Kind::endPackage)
            continue;

        const auto expected = position == 0                     ? Kind::startPackage
                              : position <= shippedDataPackages ? Kind::dataPackage
                                                                : Kind::endPackage;
        if (position > shippedDataPackages + 1 || kind != expected ||
            (kind == Kind::dataPackage && message.index != position - 1))
        {
            check.fault << "package " << position << " is not the one a single stream has there; ";
            break;
        }

        if (kind == Kind::startPackage)
            startAt = received.at;
        if (position == 1)
            check.startToFirstDataMs =
                std::chrono::duration<double, std::milli> (received.at - startAt).count();
        ++position;
    }

    if (check.fault.isEmpty() && position != shippedDataPackages + 2)
        check.fault << "the pedal received " << position << " packages";

    return check;
}

struct Case
{
    const char* name;
    bool autoUpdate;
    /** How many of its own messages the loop delivers before the extra request is posted. */
    int hopsBeforeExtraRequest;
    /** Whether the model must have handed out packages (true) or none yet (false) when it lands. */
    bool landsMidCollection;
};

// ctest lists each case by its name instead of its raw bytes.
void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

class StreamPerRequest : public testing::TestWithParam<Case>
{
};

TEST_P (StreamPerRequest, ThePedalReceivesOneStream)
{
    SKIP_WITHOUT_DISPLAY();
    const auto& c = GetParam();

    AppRun run (sim::Scenario {});
    // The StartPackage's 20 s is what one manual case checks; the others are about the stream's order
    // and give the pedal 40 shorter pauses, which it takes as readily.
    const auto fullSettle = ! c.autoUpdate && c.hopsBeforeExtraRequest == 0;
    const std::chrono::milliseconds settleStep { 25 };
    if (! c.autoUpdate && ! fullSettle)
    {
        downloader::Pauses pauses;
        pauses.startPackageStep = settleStep;
        run.app->pauses = pauses;
    }
    run.start (c.autoUpdate);
    auto* controller = run.app->getController();

    int handedOutWhenItLanded = -1;
    bool collectingWhenItLanded = false;
    auto extraRequest = [&]
    {
        handedOutWhenItLanded = run.app->getModel()->getPackagesHandedOut();
        collectingWhenItLanded =
            ! run.app->getDownloader()->isTransferring() && handedOutWhenItLanded <= shippedDataPackages + 1;
        controller->post (new message::UpdateRequest());
    };

    if (c.autoUpdate)
    {
        // The controller itself asks for the update in the same turn as it shows the pedal it found; the
        // extra request counts its hops from there.
        runAfterHopsOnceTrue ([&] { return run.device() == "Device: Orlix Pedal"; }, c.hopsBeforeExtraRequest,
                              extraRequest);
    }
    else
    {
        ASSERT_TRUE (pumpUntil ([&] { return run.panel().getUpdateButton().isEnabled(); }, 5000));
        // A double click: the panel posts one request per click.
        controller->post (new message::UpdateRequest());
        runAfterHops (c.hopsBeforeExtraRequest, extraRequest);
    }

    // Manual: the settle after the StartPackage, 366 packages 50 ms apart, the restart.
    ASSERT_TRUE (pumpUntil ([&] { return run.status().contains ("Firmware upgrade"); }, 90000))
        << "no verdict; the pedal got " << run.app->pedal.getReceived().size() << " messages";
    ASSERT_GE (handedOutWhenItLanded, 0) << "the extra request was posted";
    EXPECT_TRUE (collectingWhenItLanded) << "the extra request landed before the stream began";
    if (c.landsMidCollection)
    {
        EXPECT_GT (handedOutWhenItLanded, 0) << "the extra request landed in the middle of the collection";
    }

    const auto check = checkOneStream (run.app->pedal);
    EXPECT_TRUE (check.fault.isEmpty()) << check.fault;
    if (fullSettle)
    {
        EXPECT_GE (check.startToFirstDataMs, 20000.0) << "the StartPackage keeps its 20 s";
    }
    else if (! c.autoUpdate)
    {
        EXPECT_GE (check.startToFirstDataMs, 40.0 * settleStep.count())
            << "the StartPackage keeps its pauses";
    }

    EXPECT_EQ (run.status(), "Status: Firmware upgrade successfull")
        << (run.failures.empty() ? juce::String() : run.failures.back());
    EXPECT_EQ (run.app->pedal.getRunningRevision(), 675u);
}

/** The request-and-answer chain of the collection has four stages (request to the controller, to the
    model, answer to the controller, to the downloader); four consecutive hop counts land the extra request
    at each of them. Right after the first request, and well into the image (about five hops a package).
*/
std::vector<Case> cases()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> all;
        for (const auto* mode : { "Manual", "Automatic" })
            for (int hops : { 0, 1, 2, 3, 200, 201, 202, 203 })
                all.push_back (std::string (mode) +
                               (hops < 200 ? "RightAfterTheFirstRequest" : "InTheMiddleOfTheCollection") +
                               "Hop" + std::to_string (hops));
        return all;
    }();

    std::vector<Case> all;
    size_t i = 0;
    for (bool autoUpdate : { false, true })
        for (int hops : { 0, 1, 2, 3, 200, 201, 202, 203 })
            all.push_back ({ names[i++].c_str(), autoUpdate, hops, hops >= 200 });
    return all;
}

INSTANTIATE_TEST_SUITE_P (Requests, StreamPerRequest, testing::ValuesIn (cases()),
                          [] (const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
