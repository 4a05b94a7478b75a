#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace firmware
{

/** SHA-256 as FIPS 180-4 defines it, fed in pieces of any size.

    Free of JUCE so that the build-time embedding tool, which records the embedded image's digest, and the
    program, which checks the image against that record before sending it, share one implementation. The
    tests hold it to the standard's own examples, so that the two cannot agree on a wrong digest.
*/
class Sha256
{
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256() noexcept;

    /** Adds size bytes to the message. */
    void update (const uint8_t* data, size_t size) noexcept;

    /** Pads the message, returns its digest and starts over with an empty message. */
    Digest finish() noexcept;

    /** The digest of one whole message. */
    static Digest of (const uint8_t* data, size_t size) noexcept;

    /** Lower-case hex, 64 characters, as sha256sum prints it. */
    static std::string toHex (const Digest& digest);

private:
    static constexpr size_t blockSize = 64;

    void reset() noexcept;
    void compress (const uint8_t* block) noexcept;

    std::array<uint32_t, 8> state {};
    std::array<uint8_t, blockSize> pending {};
    size_t pendingSize = 0;
    uint64_t messageBytes = 0;
};

} // namespace firmware
