// The image split into the messages the pedal receives: each up to and including its F7, what follows the
// last F7 a message of its own, nothing lost or added.

#include "firmware/ImageSplit.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

TEST (ImageSplit, EveryByteLandsInExactlyOneMessageEndingAtItsF7)
{
    struct Case
    {
        const char* what;
        Bytes image;
        std::vector<Bytes> messages;
    };
    const Case cases[] = {
        { "empty", {}, {} },
        { "one message", { 0xF0, 0x01, 0xF7 }, { { 0xF0, 0x01, 0xF7 } } },
        { "two messages",
          { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x03, 0xF7 },
          { { 0xF0, 0x01, 0xF7 }, { 0xF0, 0x02, 0x03, 0xF7 } } },
        { "bytes after the last F7", { 0xF0, 0xF7, 0x05, 0x06 }, { { 0xF0, 0xF7 }, { 0x05, 0x06 } } },
        { "no F7 at all", { 0xF0, 0x01 }, { { 0xF0, 0x01 } } },
        { "an F7 alone", { 0xF7, 0xF7 }, { { 0xF7 }, { 0xF7 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (firmware::splitMessages (c.image.data(), c.image.size()), c.messages);
    }
}

TEST (ImageSplit, AMessageEndIsNeverBeyondTheImage)
{
    const Bytes image { 0xF0, 0x01, 0xF7, 0xF0, 0x02 };
    EXPECT_EQ (firmware::messageEnd (image.data(), image.size(), 0), 3u);
    EXPECT_EQ (firmware::messageEnd (image.data(), image.size(), 3), 5u);
    EXPECT_EQ (firmware::messageEnd (image.data(), image.size(), 5), 5u);
    EXPECT_EQ (firmware::messageEnd (image.data(), image.size(), 99), 5u);
    EXPECT_EQ (firmware::messageEnd (nullptr, 0, 0), 0u);
}

} // namespace
