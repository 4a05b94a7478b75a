#include "downloader/PortWatch.h"

namespace downloader
{

PortWatch::PortWatch (std::function<bool()> turnToTake, std::unique_ptr<midi::ListingSession> sessionToHold)
    : turn (std::move (turnToTake))
    , session (std::move (sessionToHold))
{
    startTimer (intervalMs);
}

PortWatch::~PortWatch()
{
    stop();
}

void PortWatch::stop()
{
    stopTimer();
    session.reset();
}

void PortWatch::timerCallback()
{
    // A probe blocks the message thread for its 300 ms, as the start-up search does; the timer does not
    // pile turns up meanwhile.
    if (turn())
        stop();
}

} // namespace downloader
