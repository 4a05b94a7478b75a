#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace firmware
{

/** The image as the pedal receives it: one SysEx message after another, each running up to and including
    the next F7. Bytes after the last F7 make a last, unterminated message of their own, so that splitting
    and joining give back every byte of any input. Never reads beyond size.
*/

/** Where the message that starts at start ends: one past its F7, or size when no F7 follows. */
size_t messageEnd (const uint8_t* image, size_t size, size_t start) noexcept;

/** Every message of the image, in order. */
std::vector<std::vector<uint8_t>> splitMessages (const uint8_t* image, size_t size);

} // namespace firmware
