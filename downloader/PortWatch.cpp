#include "downloader/PortWatch.h"

namespace downloader
{

PortWatch::PortWatch (std::function<bool()> turnToTake)
    : turn (std::move (turnToTake))
{
    startTimer (intervalMs);
}

PortWatch::~PortWatch()
{
    stopTimer();
}

void PortWatch::timerCallback()
{
    // A probe blocks the message thread for its 300 ms, as the start-up search does; the timer does not
    // pile turns up meanwhile.
    if (turn())
        stopTimer();
}

} // namespace downloader
