/*
 * Builds firmware with a valid header and wraps it in SysEx packages. Each function builds on the
 * one before: firmware bytes, then the list of packages, then the same packages joined into one
 * block.
 */
#include "tests/support/TestImage.h"

#include "firmware/FirmwareHeader.h"
#include "midi/SysExProtocol.h"

namespace testing_support
{

namespace proto = midi::protocol;

std::vector<uint8_t> makeFirmware (int dataPackages, uint32_t revision, uint32_t seed)
{
    // At least one data package is needed, or there is no room for the header.
    std::vector<uint8_t> bytes (static_cast<size_t> (dataPackages) * proto::kFirmwareBytesPerPackage);
    jassert (bytes.size() >= firmware::FirmwareHeader::size);

    // The generator is seeded by the caller, so equal arguments give equal bytes and a test can
    // build the same image twice.
    juce::Random random (static_cast<juce::int64> (seed));
    for (size_t i = firmware::FirmwareHeader::size; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t> (random.nextInt (256));

    firmware::FirmwareHeader header;
    header.revision = revision;
    // Length and CRC cover only the bytes after the header, so those must be final before the
    // header is written in front of them.
    header.length = static_cast<uint32_t> (bytes.size() - firmware::FirmwareHeader::size);
    header.crc = firmware::crc32 (bytes.data() + firmware::FirmwareHeader::size, header.length);
    header.writeTo (bytes.data());
    return bytes;
}

std::vector<juce::Array<juce::uint8>> makeImagePackages (int dataPackages, uint32_t revision, int modelId,
                                                         uint32_t seed)
{
    return imagePackagesOf (makeFirmware (dataPackages, revision, seed), modelId);
}

std::vector<juce::Array<juce::uint8>> imagePackagesOf (const std::vector<uint8_t>& firmwareBytes, int modelId)
{
    // The division below rounds down, so the firmware must fill its last package: of 1300 bytes
    // only 1024 would be packed.
    jassert (firmwareBytes.size() % proto::kFirmwareBytesPerPackage == 0);
    const auto toArray = [] (const std::vector<uint8_t>& bytes)
    { return juce::Array<juce::uint8> (bytes.data(), static_cast<int> (bytes.size())); };

    const auto dataPackages = static_cast<int> (firmwareBytes.size() / proto::kFirmwareBytesPerPackage);
    std::vector<juce::Array<juce::uint8>> packages;
    packages.push_back (toArray (proto::buildStartPackage (modelId)));

    // For 1536 bytes the indexes are 0, 1 and 2, each sent with the count 3 and read from offsets
    // 0, 512 and 1024. With the start and end packages the image has five messages.
    for (int index = 0; index < dataPackages; ++index)
        packages.push_back (toArray (proto::buildDataPackage (
            modelId, static_cast<uint16_t> (index), static_cast<uint16_t> (dataPackages),
            firmwareBytes.data() + static_cast<size_t> (index) * proto::kFirmwareBytesPerPackage)));

    packages.push_back (toArray (proto::buildEndPackage (modelId)));
    return packages;
}

std::vector<uint8_t> makeImageBytes (int dataPackages, uint32_t revision, int modelId, uint32_t seed)
{
    std::vector<uint8_t> bytes;
    for (const auto& package : makeImagePackages (dataPackages, revision, modelId, seed))
        bytes.insert (bytes.end(), package.begin(), package.end());
    return bytes;
}

} // namespace testing_support
