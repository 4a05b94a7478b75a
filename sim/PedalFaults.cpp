#include "sim/PedalFaults.h"

#include <random>

namespace sim
{

bool PedalFaults::operator== (const PedalFaults& other) const
{
    return hasPorts == other.hasPorts && acknowledges == other.acknowledges && restarts == other.restarts &&
           acknowledgeFromAttempt == other.acknowledgeFromAttempt && bootedRevision == other.bootedRevision &&
           answersRevision == other.answersRevision && revisionDelayMs == other.revisionDelayMs &&
           shortRevision == other.shortRevision && droppedPackages == other.droppedPackages &&
           corruptedPackages == other.corruptedPackages && unplugAfterPackages == other.unplugAfterPackages &&
           silentTwin == other.silentTwin && chatty == other.chatty && writeMs == other.writeMs &&
           acknowledgeDelayMs == other.acknowledgeDelayMs && plugInAfterMs == other.plugInAfterMs &&
           returnsUnderSameIdentifiers == other.returnsUnderSameIdentifiers;
}

PedalFaults randomFaults (uint32_t seed)
{
    // mt19937's output is fixed by the standard; the distributions of <random> are not, so the draws are
    // made by hand to give the same faults with every standard library.
    std::mt19937 generator (seed);
    const auto below = [&generator] (uint32_t n) { return static_cast<int> (generator() % n); };
    const auto chance = [&below] (int percent) { return below (100) < percent; };

    PedalFaults faults;

    // Small package indices, so that small test images are hit as well as the shipped one.
    if (chance (20))
        faults.droppedPackages = { below (16) };
    if (chance (15))
        faults.corruptedPackages = { below (16) };

    // The last two attempts drawn lie beyond the updater's.
    if (chance (10))
        faults.restarts = false;
    else if (chance (50))
        faults.acknowledgeFromAttempt = 1 + below (downloader::reconnectAttempts + 2);

    const int revisionFault = below (100);
    if (revisionFault < 10)
        faults.answersRevision = false;
    else if (revisionFault < 20)
        faults.shortRevision = true;
    else if (revisionFault < 30)
        faults.bootedRevision = wrongRevision;
    else if (revisionFault < 35)
        faults.bootedRevision = minusOneRevision;

    if (chance (20))
        faults.revisionDelayMs = below (400);

    faults.chatty = chance (10);
    faults.silentTwin = chance (10);

    if (chance (5))
        faults.unplugAfterPackages = 1 + below (400);

    // Mostly a pedal that keeps up with the automatic pace; now and then one that needs longer, which no
    // automatic update can satisfy. The acknowledgement is mostly prompt, sometimes near or past the
    // updater's 300 ms.
    if (chance (10))
        faults.writeMs = 5 + below (20);
    if (chance (10))
        faults.acknowledgeDelayMs = below (400);

    return faults;
}

} // namespace sim
