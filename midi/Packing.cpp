/*
 * Converts between 8-bit data and the 7-bit bytes SysEx allows. Each run of up to seven bytes
 * travels behind one byte that collects their top bits, and unpack reverses what pack produced.
 */
#include "midi/Packing.h"

namespace midi::packing
{

std::vector<uint8_t> pack (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> packed;
    packed.reserve (packedSize (size));

    for (size_t start = 0; start < size; start += 7)
    {
        const size_t run = size - start < 7 ? size - start : 7;
        uint8_t high = 0;

        // The run's first byte owns bit 0x40, the seventh 0x01: 81 02 FF gives 0x40 | 0x10 = 0x50
        // and packs to 50 01 02 7F.
        for (size_t k = 0; k < run; ++k)
            if ((data[start + k] & 0x80) != 0)
                high |= static_cast<uint8_t> (0x40 >> k);

        packed.push_back (high);

        for (size_t k = 0; k < run; ++k)
            packed.push_back (static_cast<uint8_t> (data[start + k] & 0x7f));
    }

    return packed;
}

std::vector<uint8_t> unpack (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> plain;
    plain.reserve (unpackedSize (size));

    size_t position = 0;
    while (position < size)
    {
        const uint8_t high = data[position++];

        // A short last group ends with the data; a lone leading byte yields nothing.
        for (uint8_t mask = 0x40; mask != 0 && position < size; mask >>= 1)
        {
            const uint8_t low = data[position++];
            plain.push_back ((high & mask) != 0 ? static_cast<uint8_t> (low | 0x80) : low);
        }
    }

    return plain;
}

} // namespace midi::packing
