#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace firmware
{

/** DataPackages in the shipped image, firmware/Orlix-1.1.00.syx. */
constexpr uint32_t shippedDataPackageCount = 365;

/** What a generated image is made from. The defaults make the shipped image, firmware/Orlix-1.1.00.syx. */
struct ImageParameters
{
    uint32_t revision = 675; ///< written into the FirmwareHeader; what the pedal reports once it runs it
    uint32_t dataPackageCount = shippedDataPackageCount; ///< DataPackages, 512 firmware bytes each
    uint8_t modelId = 0x1B;                              ///< byte 5 of every message
    uint32_t seed = 0x4F524C58; ///< start of the xorshift32 stream that fills the firmware after its header
    /** Without it the filler takes the whole payload: firmware whose format the updater knows nothing
        about, which the build must embed all the same.
    */
    bool withHeader = true;
};

/** Why the parameters cannot make an image (a sentence), or nullptr when they can. */
const char* checkParameters (const ImageParameters& parameters) noexcept;

/** The firmware bytes the DataPackages carry: dataPackageCount * 512 bytes, a FirmwareHeader with the
    revision (unless withHeader is off), then filler from the seeded xorshift32 stream, each 32-bit output
    stored least significant byte first. Deterministic: the same parameters always give the same bytes.
    Empty when checkParameters objects.
*/
std::vector<uint8_t> generateFirmware (const ImageParameters& parameters);

/** The complete image: a StartPackage, one DataPackage per 512 firmware bytes (index and count most
    significant byte first, then the firmware bytes, 7-in-8 packed), an EndPackage. Empty when
    checkParameters objects.
*/
std::vector<uint8_t> generateImage (const ImageParameters& parameters);

/** The image size for a number of DataPackages: 9 + count * 599 + 9. */
constexpr size_t getImageSize (size_t dataPackageCount) noexcept
{
    return 9 + dataPackageCount * 599 + 9;
}

} // namespace firmware
