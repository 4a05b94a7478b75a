#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace firmware
{

/** The firmware bytes an image carries: the 512 bytes after index and count of each DataPackage,
    unpacked and joined in index order. This is what a pedal assembles and checks before it boots.
    Nothing when the image breaks a container rule (see validateImage).

    The updater itself never looks inside the packages; the build and the tests do, to check that an
    image carries the revision its descriptor claims.
*/
std::optional<std::vector<uint8_t>> extractFirmware (const uint8_t* image, size_t size);

} // namespace firmware
