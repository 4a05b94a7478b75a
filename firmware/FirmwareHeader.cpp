/*
 * Converts a firmware header to and from its 16 bytes and checks a complete firmware against it.
 * Writing and reading go through a pair of shift-based helpers, so the stored byte order does not
 * depend on the host. verify builds on readFrom, then compares the length and the checksum.
 */
#include "firmware/FirmwareHeader.h"

#include <array>
#include <cstring>

namespace firmware
{

namespace
{
void putLittleEndian (uint8_t* out, uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t> (value >> (8 * i));
}

uint32_t getLittleEndian (const uint8_t* in) noexcept
{
    return static_cast<uint32_t> (in[0]) | static_cast<uint32_t> (in[1]) << 8 |
           static_cast<uint32_t> (in[2]) << 16 | static_cast<uint32_t> (in[3]) << 24;
}

std::array<uint32_t, 256> makeCrcTable() noexcept
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        // One step per bit of n, lowest first. For n = 128 seven plain shifts leave 1, and the
        // eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
} // namespace

uint32_t crc32 (const uint8_t* data, size_t size) noexcept
{
    // Built on the first call and shared by later ones.
    static const auto table = makeCrcTable();

    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void FirmwareHeader::writeTo (uint8_t* out) const noexcept
{
    std::memcpy (out, magic, sizeof (magic));
    putLittleEndian (out + 4, revision);
    putLittleEndian (out + 8, length);
    putLittleEndian (out + 12, crc);
}

std::optional<FirmwareHeader> FirmwareHeader::readFrom (const uint8_t* data, size_t size) noexcept
{
    if (data == nullptr || size < FirmwareHeader::size || std::memcmp (data, magic, sizeof (magic)) != 0)
        return std::nullopt;

    FirmwareHeader header;
    header.revision = getLittleEndian (data + 4);
    header.length = getLittleEndian (data + 8);
    header.crc = getLittleEndian (data + 12);
    return header;
}

std::optional<uint32_t> FirmwareHeader::verify (const uint8_t* firmware, size_t size) noexcept
{
    const auto header = readFrom (firmware, size);

    // The order matters: a header that was read proves size is at least 16, so the subtraction
    // cannot wrap, and the length must match before crc32 reads that many bytes. A 528-byte
    // firmware needs length 512.
    if (! header || header->length != size - FirmwareHeader::size ||
        crc32 (firmware + FirmwareHeader::size, header->length) != header->crc)
        return std::nullopt;

    return header->revision;
}

} // namespace firmware
