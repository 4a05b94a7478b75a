#include "firmware/EmbeddedImageRecord.h"

// Made at build time: the digest and the header flag by the embedding tool, the revision from the cache.
#include "EmbeddedImage.h"
#include "ImageDescriptor.h"

#include <algorithm>

namespace firmware
{

namespace
{
EmbeddedImageRecord makeRecord() noexcept
{
    EmbeddedImageRecord record {};
    static_assert (sizeof (embeddedImageSha256) == std::tuple_size<Sha256::Digest>::value);
    std::copy (std::begin (embeddedImageSha256), std::end (embeddedImageSha256), record.digest.begin());
    record.revision = descriptor::revision;
    record.hasFirmwareHeader = embeddedImageHasFirmwareHeader;
    return record;
}
} // namespace

const EmbeddedImageRecord& getEmbeddedImageRecord() noexcept
{
    static const EmbeddedImageRecord record = makeRecord();
    return record;
}

} // namespace firmware
