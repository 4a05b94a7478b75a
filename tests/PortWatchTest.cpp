// The port watch lists in one listing session from the start-up search until it ends: a real port system
// opens the MIDI system once for all its turns (on Linux one sequencer client, which every other program
// that listens to the sequencer hears of), instead of once a listing. The transfer never lists in it.
// Test labels for this file: realtime

#include "support/CountingPortSystem.h"
#include "support/MessageLoop.h"
#include "support/PedalRig.h"

#include "downloader/PortWatch.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using testing_support::BasicDownloaderRig;
using testing_support::CountingPortSystem;
using testing_support::PedalSide;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

/** Later than any test here waits. */
const char* const neverPluggedIn = "plug-in-after:600000";

struct CountedPorts
{
    explicit CountedPorts (std::shared_ptr<midi::PortSystem> ports)
        : counted (std::make_shared<CountingPortSystem> (std::move (ports)))
    {
    }

    std::shared_ptr<CountingPortSystem> counted;
};

/** The downloader with the real link over a simulated pedal's virtual ports, counted. */
struct CountedRig : PedalSide, CountedPorts, BasicDownloaderRig<midi::Midi>
{
    CountedRig (const char* scenario, bool autoUpdate)
        : PedalSide (scenario, 1000)
        , CountedPorts (ports)
        , BasicDownloaderRig (autoUpdate, testing_support::quickPauses(), counted)
    {
    }

    CountingPortSystem& count() { return *counted; }
};
} // namespace

TEST (PortWatch, ListsInOneSessionFromTheStartUpSearchUntilItEnds)
{
    struct Case
    {
        const char* scenario;
        bool found;
    };
    const Case cases[] = { { neverPluggedIn, false }, { "plug-in-after:1500", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        CountedRig rig (c.scenario, false);
        auto& count = rig.count();

        rig.findPedal();
        ASSERT_TRUE (rig.downloader->isWatchingForPedal());
        EXPECT_EQ (count.sessionsOpen, 1) << "the start-up search lists in the watch's session";

        if (c.found)
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! rig.downloader->isWatchingForPedal(); },
                                    1500 + 4 * downloader::PortWatch::intervalMs));
            EXPECT_EQ (count.sessionsOpen, 0) << "the session ends with the watch";
        }
        else
        {
            pumpMessages (3 * downloader::PortWatch::intervalMs + 500);
            EXPECT_TRUE (rig.downloader->isWatchingForPedal());
            // Inputs and outputs for the search and for each of three turns, at least.
            EXPECT_GE (count.listingsInSession, 2 * (1 + 3));
            EXPECT_EQ (count.sessionsOpen, 1);
        }

        EXPECT_EQ (count.sessionsOpened, 1);
        EXPECT_EQ (count.listingsOutsideSession, 0);

        rig.destroy();
        EXPECT_EQ (count.sessionsOpen, 0);
    }
}

TEST (PortWatch, AnAutomaticRunOpensNoSession)
{
    CountedRig rig (neverPluggedIn, true);

    rig.findPedal();
    pumpMessages (downloader::PortWatch::intervalMs + 500);

    EXPECT_FALSE (rig.downloader->isWatchingForPedal());
    EXPECT_EQ (rig.count().sessionsOpened, 0);
    EXPECT_GT (rig.count().listingsOutsideSession, 0);
}

// A transfer started while the watch still runs (an update requested before the pedal was found) lists on
// its own thread. The watch's session must be gone by then: the platform's is not made to be shared with
// another thread, and the watch's next turn, which would end it, comes on the message thread meanwhile.
TEST (PortWatch, ATransferStartedDuringTheWatchListsOutsideItsSession)
{
    CountedRig rig (neverPluggedIn, false);
    auto& count = rig.count();

    rig.findPedal();
    pumpMessages (downloader::PortWatch::intervalMs + 500);
    ASSERT_TRUE (rig.downloader->isWatchingForPedal());

    rig.requestUpdate (testing_support::makeImage (3));
    EXPECT_FALSE (rig.downloader->isWatchingForPedal());
    EXPECT_EQ (count.sessionsOpen, 0);
    ASSERT_TRUE (rig.waitForResults());

    EXPECT_EQ (count.listingsFromAnotherThread, 0);
    EXPECT_GT (count.listingsOutsideSession, 0) << "the transfer searched for the pedal";
    EXPECT_EQ (count.sessionsOpened, 1);
}
