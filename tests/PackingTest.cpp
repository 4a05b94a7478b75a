/*
 * Checks the packing that carries 8-bit data in 7-bit bytes: a group opens with a byte H holding
 * the top bits, followed by up to seven bytes L with the low bits. Fixed sizes and hand-worked
 * vectors pin the format itself; the round trip then covers the lengths between, which alone would
 * miss a mistake made alike in both directions.
 */
#include "midi/Packing.h"

#include <gtest/gtest.h>

namespace
{
using midi::packing::pack;
using midi::packing::unpack;
using Bytes = std::vector<uint8_t>;

TEST (Packing, PackedSizesUnpackToTheDocumentedLengths)
{
    struct Case
    {
        size_t packed, unpacked;
    };
    // A lone high-bits byte at the end unpacks to nothing: 1 -> 0, 9 -> 7.
    const Case cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 },   { 5, 4 },    { 7, 6 },
                           { 8, 7 }, { 9, 7 }, { 16, 14 }, { 590, 516 } };

    // 590 is 73 full groups and a rest of 6: 73 * 7 + 5 = 516. The predicted size and the real
    // output are checked apart, so they cannot drift from each other.
    for (const auto& c : cases)
    {
        const Bytes packed (c.packed, 0x7F);
        EXPECT_EQ (midi::packing::unpackedSize (c.packed), c.unpacked) << c.packed;
        EXPECT_EQ (unpack (packed.data(), packed.size()).size(), c.unpacked) << c.packed;
    }
}

TEST (Packing, KnownVectors)
{
    struct Case
    {
        const char* what;
        Bytes packed, plain;
    };
    // Bit 6 of H belongs to the first L: 675 is 0x02A3, so A3 travels as 23 with H = 40.
    const Case cases[] = {
        { "revision 675, least significant first",
          { 0x40, 0x23, 0x02, 0x00, 0x00 },
          { 0xA3, 0x02, 0x00, 0x00 } },
        { "all high bits", { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F }, Bytes (7, 0xFF) },
        { "bit 0 of H belongs to L7", { 0x01, 0, 0, 0, 0, 0, 0, 0x05 }, { 0, 0, 0, 0, 0, 0, 0x85 } },
        { "second group has its own H",
          { 0x00, 1, 2, 3, 4, 5, 6, 7, 0x40, 0x08 },
          { 1, 2, 3, 4, 5, 6, 7, 0x88 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (unpack (c.packed.data(), c.packed.size()), c.plain) << c.what;
        EXPECT_EQ (pack (c.plain.data(), c.plain.size()), c.packed) << c.what;
    }
}

TEST (Packing, ReadsMalformedBytesAsThePedalsRepliesAreRead)
{
    // Bit 7 of H is not a flag of any L, and a set bit 7 in an L survives.
    const Bytes highBitInH { 0xC0, 0x23 };
    EXPECT_EQ (unpack (highBitInH.data(), highBitInH.size()), (Bytes { 0xA3 }));

    const Bytes highBitInL { 0x00, 0x85 };
    EXPECT_EQ (unpack (highBitInL.data(), highBitInL.size()), (Bytes { 0x85 }));

    EXPECT_TRUE (unpack (nullptr, 0).empty());
}

TEST (Packing, UnpackUndoesPackForEveryLengthAndByte)
{
    // Up to 40 bytes gives five full groups and every possible length of the last, partial one.
    for (size_t length = 0; length <= 40; ++length)
    {
        Bytes plain (length);
        for (size_t i = 0; i < length; ++i)
            plain[i] = static_cast<uint8_t> (i * 37 + 0x80 * (i % 3 == 0));

        const auto packed = pack (plain.data(), plain.size());
        EXPECT_EQ (packed.size(), midi::packing::packedSize (length));
        // Inside a SysEx message a byte of 0x80 or more would be a status byte and cut the
        // message.
        for (auto b : packed)
            ASSERT_LT (b, 0x80) << "length " << length;

        EXPECT_EQ (unpack (packed.data(), packed.size()), plain) << "length " << length;
    }
}
} // namespace
