/*
 * Computes SHA-256 over a message that arrives in pieces. Whole 64-byte blocks go straight into
 * the running state, and a remainder waits in a buffer for the next call. Finishing feeds the
 * padding through the same path, reads the digest out of the state and resets the object for
 * another message.
 */
#include "firmware/Sha256.h"

#include <algorithm>
#include <cstring>

namespace firmware
{

namespace
{
// FIPS 180-4, 4.2.2: the first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

// FIPS 180-4, 5.3.3: the first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr uint32_t initialState[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined.
constexpr uint32_t rotateRight (uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

uint32_t readBigEndian (const uint8_t* in) noexcept
{
    return static_cast<uint32_t> (in[0]) << 24 | static_cast<uint32_t> (in[1]) << 16 |
           static_cast<uint32_t> (in[2]) << 8 | static_cast<uint32_t> (in[3]);
}
} // namespace

Sha256::Sha256() noexcept
{
    reset();
}

void Sha256::reset() noexcept
{
    // Old bytes stay in pending; with pendingSize at 0 they are overwritten before they can be
    // hashed.
    std::memcpy (state.data(), initialState, sizeof (initialState));
    pendingSize = 0;
    messageBytes = 0;
}

void Sha256::compress (const uint8_t* block) noexcept
{
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = readBigEndian (block + 4 * t);

    // Each new word draws only on words 2, 7, 15 and 16 places back, so one ascending pass fills
    // the schedule. Sums wrap modulo 2^32, as the algorithm requires.
    for (int t = 16; t < 64; ++t)
    {
        const auto s0 = rotateRight (w[t - 15], 7) ^ rotateRight (w[t - 15], 18) ^ (w[t - 15] >> 3);
        const auto s1 = rotateRight (w[t - 2], 17) ^ rotateRight (w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    auto e = state[4], f = state[5], g = state[6], h = state[7];

    for (int t = 0; t < 64; ++t)
    {
        const auto sum1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choose = (e & f) ^ (~e & g);
        const auto t1 = h + sum1 + choose + roundConstants[t] + w[t];
        const auto sum0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = sum0 + majority;

        // The shift runs from h up to a so that each variable takes its neighbour's old value; t1
        // and t2 were computed before any of them changed.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    // Adding to the previous state, rather than replacing it, chains this block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Between calls pendingSize stays below blockSize. With 10 bytes pending and 100 arriving, 54
// complete the buffer, which is compressed, and the other 46 become the new remainder.
void Sha256::update (const uint8_t* data, size_t size) noexcept
{
    if (size == 0)
        return;

    messageBytes += size;

    if (pendingSize > 0)
    {
        const auto taken = std::min (size, blockSize - pendingSize);
        std::memcpy (pending.data() + pendingSize, data, taken);
        pendingSize += taken;
        data += taken;
        size -= taken;

        // Here size is already 0; going on would set pendingSize to 0 and lose the buffered bytes.
        if (pendingSize < blockSize)
            return;

        compress (pending.data());
        pendingSize = 0;
    }

    for (; size >= blockSize; data += blockSize, size -= blockSize)
        compress (data);

    if (size > 0)
        std::memcpy (pending.data(), data, size);
    pendingSize = size;
}

Sha256::Digest Sha256::finish() noexcept
{
    // The message, one 1 bit, zeros up to 8 bytes short of a block boundary, then the length in bits.
    const uint64_t messageBits = messageBytes * 8;

    uint8_t tail[2 * blockSize] {};
    tail[0] = 0x80;
    // The 1 bit and the length need 9 bytes, so a remainder of 56 or more spills into a second
    // block. With 3 pending, zeros is 52 and the tail 61 bytes, filling 64; with 56 pending, zeros
    // is 63 and the tail 72, filling 128.
    const size_t zeros = (pendingSize < blockSize - 8 ? blockSize - 8 : 2 * blockSize - 8) - pendingSize - 1;
    for (int i = 0; i < 8; ++i)
        tail[1 + zeros + i] = static_cast<uint8_t> (messageBits >> (56 - 8 * i));

    // update counts the padding into messageBytes too, which is why messageBits was taken earlier.
    // The tail ends on a block boundary, so nothing stays pending and state is final.
    update (tail, 1 + zeros + 8);

    Digest digest;
    // Words are written most significant byte first: 0x6a09e667 becomes 6a 09 e6 67.
    for (size_t i = 0; i < state.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<uint8_t> (state[i] >> (24 - 8 * k));

    reset();
    return digest;
}

Sha256::Digest Sha256::of (const uint8_t* data, size_t size) noexcept
{
    Sha256 hash;
    hash.update (data, size);
    return hash.finish();
}

std::string Sha256::toHex (const Digest& digest)
{
    static const char* digits = "0123456789abcdef";

    std::string hex;
    hex.reserve (2 * digest.size());
    for (auto byte : digest)
    {
        // The high half goes first, so 0x6a prints as "6a".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

} // namespace firmware
