#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace firmware
{

/** The header at the start of the firmware bytes that the DataPackages carry (the bytes after each
    package's index and count, concatenated in index order). The updater never reads it: it travels as
    opaque payload. A pedal boots received firmware only if the header and its CRC hold.

    Layout, all integers little-endian:
      0  4  magic "ORLX"
      4  4  revision (the SVN number the pedal reports once it runs this firmware)
      8  4  length: the number of firmware bytes after the header
     12  4  CRC-32 (IEEE 802.3, as zlib computes it) of those length bytes
*/
struct FirmwareHeader
{
    static constexpr size_t size = 16;
    static constexpr uint8_t magic[4] = { 'O', 'R', 'L', 'X' };

    uint32_t revision = 0;
    uint32_t length = 0;
    uint32_t crc = 0;

    /** Writes the header into the first 16 bytes of out. */
    void writeTo (uint8_t* out) const noexcept;

    /** Reads a header from the start of data; nothing when the data is shorter than a header or the magic
        differs. Does not check the length or the CRC: see verify.
    */
    static std::optional<FirmwareHeader> readFrom (const uint8_t* data, size_t size) noexcept;

    /** The revision of a complete firmware, when its header, length and CRC all hold; nothing otherwise. */
    static std::optional<uint32_t> verify (const uint8_t* firmware, size_t size) noexcept;
};

/** CRC-32 with the reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF. */
uint32_t crc32 (const uint8_t* data, size_t size) noexcept;

} // namespace firmware
