#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace midi
{

/** The 7-in-8 packing that carries 8-bit values in 7-bit MIDI data bytes.

    A packed stream is a series of groups: a high-bits byte H, then up to seven 7-bit bytes L1..L7. Byte k
    of a group unpacks to Lk with bit 7 added when bit (7 - k) of H is set. Only the last group may be
    shorter; a last group of H alone unpacks to nothing.
*/
namespace packing
{

/** How many bytes n packed bytes unpack to: 7 * (n / 8) + max (0, n % 8 - 1). */
constexpr size_t unpackedSize (size_t packedSize) noexcept
{
    return 7 * (packedSize / 8) + (packedSize % 8 > 1 ? packedSize % 8 - 1 : 0);
}

/** How many bytes n plain bytes pack to. */
constexpr size_t packedSize (size_t plainSize) noexcept
{
    return plainSize + (plainSize + 6) / 7;
}

/** Packs plain bytes; every output byte is below 0x80. */
std::vector<uint8_t> pack (const uint8_t* data, size_t size);

/** Unpacks a packed run. Never reads beyond size bytes; bit 7 of the packed bytes themselves is ignored
    for H and kept for L, exactly as the pedal's replies are read.
*/
std::vector<uint8_t> unpack (const uint8_t* data, size_t size);

} // namespace packing
} // namespace midi
