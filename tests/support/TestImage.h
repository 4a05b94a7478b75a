#pragma once

#include "midi/SysExProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace testing_support
{

/** Firmware of dataPackages x 512 bytes that starts with a valid header (magic, revision, length, CRC) and
    continues with bytes drawn from the seed.
*/
std::vector<uint8_t> makeFirmware (int dataPackages, uint32_t revision, uint32_t seed = 1);

/** An image as the model hands it out: StartPackage, one DataPackage per 512 firmware bytes (index, count,
    bytes, packed), EndPackage; each package a whole SysEx message from F0 to F7.
*/
std::vector<juce::Array<juce::uint8>> makeImagePackages (int dataPackages, uint32_t revision = 675,
                                                         int modelId = midi::protocol::kOrlixModelId,
                                                         uint32_t seed = 1);

/** The image of any firmware, whole packages of it: StartPackage, DataPackages, EndPackage. */
std::vector<juce::Array<juce::uint8>> imagePackagesOf (const std::vector<uint8_t>& firmware,
                                                       int modelId = midi::protocol::kOrlixModelId);

/** The same packages laid end to end, as the image is stored. */
std::vector<uint8_t> makeImageBytes (int dataPackages, uint32_t revision = 675,
                                     int modelId = midi::protocol::kOrlixModelId, uint32_t seed = 1);

} // namespace testing_support
