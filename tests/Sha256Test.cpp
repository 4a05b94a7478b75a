#include "firmware/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using firmware::Sha256;

std::string hexOf (const std::string& message)
{
    return Sha256::toHex (Sha256::of (reinterpret_cast<const uint8_t*> (message.data()), message.size()));
}

TEST (Sha256, GivesTheStandardsDigests)
{
    struct Case
    {
        const char* name;
        std::string message;
        const char* digest;
    };

    // FIPS 180-4's examples and NIST's long-message test: one block, a block whose padding needs a second
    // one (56 bytes), two blocks, the empty message, and a million bytes fed at once.
    const Case cases[] = {
        { "abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "896 bits",
          "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmn"
          "opqrstnopqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { "empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "a million a", std::string (1000000, 'a'),
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (hexOf (c.message), c.digest);
    }
}

TEST (Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    // Long enough that every piece size below crosses block boundaries at every offset in a block.
    std::vector<uint8_t> message (1000);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t> (i * 7 + 3);

    const auto whole = Sha256::of (message.data(), message.size());

    for (size_t piece = 1; piece <= 130; ++piece)
    {
        SCOPED_TRACE ("pieces of " + std::to_string (piece));
        Sha256 hash;
        for (size_t at = 0; at < message.size(); at += piece)
            hash.update (message.data() + at, std::min (piece, message.size() - at));
        EXPECT_EQ (hash.finish(), whole);
    }

    // finish starts a new message: the same object gives the same digest again.
    Sha256 reused;
    reused.update (message.data(), message.size());
    reused.finish();
    reused.update (message.data(), message.size());
    EXPECT_EQ (reused.finish(), whole);
}

} // namespace
