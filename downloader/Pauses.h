#pragma once

#include "downloader/TransferConstants.h"

#include <chrono>

namespace downloader
{

/** In manual mode the pedal gets this many pauses of Pauses::startPackageStep after the StartPackage. */
constexpr int startPackageSteps = 40;

/** How long the transfer thread pauses in each of its steps. The pedal needs these pauses because nothing
    it receives is acknowledged: the only flow control is time. The product always uses the defaults; tests
    that check order and arithmetic rather than real time shorten them.
*/
struct Pauses
{
    /** Each of the 40 pauses after the StartPackage in manual mode: the pedal gets 20 s to prepare. */
    std::chrono::milliseconds startPackageStep { 500 };

    /** After each further package, manual mode. */
    std::chrono::milliseconds packageManual { 50 };

    /** After each further package, automatic mode. */
    std::chrono::milliseconds packageAutomatic { automaticPackagePause };

    /** Before each search for the restarted pedal. */
    std::chrono::milliseconds beforeReconnect { reconnectPause };
};

} // namespace downloader
