#pragma once

#include "firmware/Sha256.h"

#include <juce_core/juce_core.h>

namespace downloader
{

/** The last look at the image before any of it reaches the pedal. The pedal flashes whatever arrives, and
    the transfer cannot be taken back once the StartPackage has gone out; so the packages collected from
    the model, joined in order, must be byte for byte the image whose digest the build recorded. A package
    damaged, lost, repeated or out of place on its way through the messages fails the check.
*/
class ImageDigestCheck
{
public:
    using PackageQueue = juce::Array<juce::Array<juce::uint8>, juce::CriticalSection>;

    /** expectedDigest is not owned and is read at each check: it must outlive this object (the product's
        is the embedded image's record, which lives as long as the program).
    */
    explicit ImageDigestCheck (const firmware::Sha256::Digest* expectedDigest) noexcept;

    /** True when the queued packages, joined in order, have the expected digest. Holds the queue's lock
        while it reads. Costs one pass of SHA-256 over the image: a few milliseconds for the shipped one.
    */
    bool matches (const PackageQueue& packages) const;

private:
    const firmware::Sha256::Digest* const expected;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageDigestCheck)
};

} // namespace downloader
