#pragma once

#include <chrono>

namespace downloader
{

/** What a transfer promises the pedal, shared by the downloader and by the simulated pedal that holds it to
    these figures. Nothing here depends on the rest of the downloader.
*/

/** How many searches for the restarted pedal fail before the update does. */
constexpr int reconnectAttempts = 8;

/** The pause before each of those searches: the pedal gets reconnectAttempts of them to come back. */
constexpr std::chrono::milliseconds reconnectPause { 2500 };

/** The pause after each package in automatic mode: the shortest the updater makes, so the write time a
    pedal may take at most.
*/
constexpr std::chrono::milliseconds automaticPackagePause { 10 };

} // namespace downloader
