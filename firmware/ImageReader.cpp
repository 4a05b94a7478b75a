/*
 * Recovers the plain firmware from an image. Validation comes first and fixes the layout, so each
 * DataPackage is found by arithmetic, unpacked and appended without its leading fields.
 */
#include "firmware/ImageReader.h"

#include "firmware/ImageFormat.h"
#include "firmware/ImageValidator.h"
#include "midi/Packing.h"

namespace firmware
{

std::optional<std::vector<uint8_t>> extractFirmware (const uint8_t* image, size_t size)
{
    // Must precede the size arithmetic: a size below two control packages would wrap the
    // subtraction. A StartPackage and EndPackage alone yield an empty vector, not nullopt.
    if (! validateImage (image, size).isValid())
        return std::nullopt;

    // A valid image is a StartPackage, DataPackages of fixed length, an EndPackage: no scan is needed.
    const size_t dataPackages = (size - 2 * format::controlPackageLength) / format::dataPackageLength;

    std::vector<uint8_t> firmware;
    firmware.reserve (dataPackages * format::firmwareBytesPerPackage);

    for (size_t i = 0; i < dataPackages; ++i)
    {
        const uint8_t* message = image + format::controlPackageLength + i * format::dataPackageLength;
        const auto plain =
            midi::packing::unpack (message + format::payloadOffset, format::packedPayloadLength);
        firmware.insert (firmware.end(), plain.begin() + format::packageFieldsLength, plain.end());
    }

    return firmware;
}

} // namespace firmware
