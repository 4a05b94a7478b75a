#include "firmware/FirmwareClass.h"

// Both made at build time: the descriptor values from the cache variables, the array from the image file.
#include "EmbeddedImage.h"
#include "ImageDescriptor.h"

#include <climits>

namespace
{
/** The image length as the descriptor states it; it must be the length of the array actually embedded. */
constexpr juce::int64 embeddedImageSize = firmware::descriptor::imageSize;

static_assert (embeddedImageSize == static_cast<juce::int64> (sizeof (firmware::embeddedImage)),
               "UPDATER_FIRMWARE_SIZE differs from the length of the embedded image file");
static_assert (embeddedImageSize <= INT_MAX, "getSize reports the length as a 32-bit int");
} // namespace

FirmwareClass::FirmwareClass()
    : FirmwareBaseClass (juce::String::fromUTF8 (firmware::descriptor::productName),
                         juce::String::fromUTF8 (firmware::descriptor::version),
                         firmware::descriptor::revision)
{
    imageData = firmware::embeddedImage;
    imageSize = embeddedImageSize;
}

FirmwareClass::~FirmwareClass() = default;
