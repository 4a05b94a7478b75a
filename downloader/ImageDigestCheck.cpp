/*
 * Hashes the queued packages under their lock and compares the result with a digest read through a
 * borrowed pointer.
 */
#include "downloader/ImageDigestCheck.h"

namespace downloader
{

ImageDigestCheck::ImageDigestCheck (const firmware::Sha256::Digest* expectedDigest) noexcept
    : expected (expectedDigest)
{
    jassert (expected != nullptr);
}

bool ImageDigestCheck::matches (const PackageQueue& packages) const
{
    firmware::Sha256 hash;
    {
        const juce::ScopedLock lock (packages.getLock());
        // Package boundaries leave no trace in the hash: {1, 2}, {3} gives the same digest as {1},
        // {2, 3}.
        for (const auto& package : packages)
            hash.update (package.begin(), static_cast<size_t> (package.size()));
    }
    return hash.finish() == *expected;
}

} // namespace downloader
