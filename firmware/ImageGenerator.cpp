/*
 * Builds a firmware image from a few parameters. generateFirmware checks them and lays out the
 * plain firmware bytes; generateImage cuts that block into 512-byte pieces, packs each behind its
 * index and count, and frames them between a StartPackage and an EndPackage. A rejected parameter
 * set travels as an empty vector from the first to the second.
 */
#include "firmware/ImageGenerator.h"

#include "firmware/FirmwareHeader.h"
#include "firmware/ImageFormat.h"
#include "midi/Packing.h"

#include <iterator>

namespace firmware
{

static_assert (midi::packing::packedSize (format::unpackedPayloadLength) == format::packedPayloadLength);
// Ties the literal 9 and 599 in getImageSize to the format's constants: one DataPackage makes 617
// bytes.
static_assert (getImageSize (1) == 2 * format::controlPackageLength + format::dataPackageLength);

namespace
{
/** Marsaglia's xorshift32: cheap, fixed, and the same on every compiler, which is all the filler needs. */
class XorShift32
{
public:
    explicit XorShift32 (uint32_t seed) noexcept
        : state (seed)
    {
    }

    // A nonzero state never becomes zero, and zero never changes, hence the seed check in
    // checkParameters.
    uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    uint32_t state;
};

void appendHeader (std::vector<uint8_t>& out, uint8_t modelId, uint8_t command, uint8_t subCommand)
{
    out.push_back (format::sysExStart);
    out.insert (out.end(), std::begin (format::headerPrefix), std::end (format::headerPrefix));
    out.push_back (modelId);
    out.push_back (command);
    out.push_back (subCommand);
}

void appendControlPackage (std::vector<uint8_t>& out, uint8_t modelId, uint8_t command, uint8_t subCommand)
{
    appendHeader (out, modelId, command, subCommand);
    out.push_back (format::sysExEnd);
}

// Reads exactly 512 bytes from firmwareBytes, so the caller must have that many left.
void appendDataPackage (std::vector<uint8_t>& out, uint8_t modelId, uint32_t index, uint32_t count,
                        const uint8_t* firmwareBytes)
{
    // Index 300 is 0x012C and is stored as 01 2C.
    uint8_t plain[format::unpackedPayloadLength];
    plain[0] = static_cast<uint8_t> (index >> 8);
    plain[1] = static_cast<uint8_t> (index);
    plain[2] = static_cast<uint8_t> (count >> 8);
    plain[3] = static_cast<uint8_t> (count);
    std::copy (firmwareBytes, firmwareBytes + format::firmwareBytesPerPackage,
               plain + format::packageFieldsLength);

    // Bytes between F0 and F7 must stay below 0x80, so the high bits travel separately: 516 plain
    // bytes become 590.
    const auto packed = midi::packing::pack (plain, sizeof (plain));

    appendHeader (out, modelId, format::packageCommand, format::dataPackageSubCommand);
    out.insert (out.end(), packed.begin(), packed.end());
    out.push_back (format::sysExEnd);
}
} // namespace

const char* checkParameters (const ImageParameters& parameters) noexcept
{
    if (parameters.dataPackageCount == 0)
        return "an image needs at least one DataPackage to carry the firmware header";

    if (parameters.dataPackageCount > format::maximumDataPackages)
        return "index and count are 16-bit fields: at most 65535 DataPackages";

    if (parameters.modelId > format::maximumModelId)
        return "the model id is a MIDI data byte: at most 0x7F";

    if (parameters.seed == 0)
        return "xorshift32 stays at zero forever from a seed of 0";

    return nullptr;
}

std::vector<uint8_t> generateFirmware (const ImageParameters& parameters)
{
    if (checkParameters (parameters) != nullptr)
        return {};

    std::vector<uint8_t> firmware (size_t (parameters.dataPackageCount) * format::firmwareBytesPerPackage);

    XorShift32 filler (parameters.seed);
    // With a header, the first filler word lands at byte 16; without one, the same stream starts
    // at byte 0.
    for (size_t i = parameters.withHeader ? FirmwareHeader::size : 0; i < firmware.size(); i += 4)
    {
        const auto word = filler.next();
        for (size_t k = 0; k < 4 && i + k < firmware.size(); ++k)
            firmware[i + k] = static_cast<uint8_t> (word >> (8 * k));
    }

    if (! parameters.withHeader)
        return firmware;

    // The header comes last because its CRC covers the finished filler. One DataPackage gives a
    // length of 512 - 16 = 496; the count check ensures there is room for the 16 bytes.
    FirmwareHeader header;
    header.revision = parameters.revision;
    header.length = static_cast<uint32_t> (firmware.size() - FirmwareHeader::size);
    header.crc = crc32 (firmware.data() + FirmwareHeader::size, header.length);
    header.writeTo (firmware.data());

    return firmware;
}

std::vector<uint8_t> generateImage (const ImageParameters& parameters)
{
    const auto firmware = generateFirmware (parameters);
    // Accepted parameters give at least 512 bytes, so empty can only mean that they were rejected.
    if (firmware.empty())
        return {};

    const auto count = parameters.dataPackageCount;

    std::vector<uint8_t> image;
    image.reserve (getImageSize (count));

    appendControlPackage (image, parameters.modelId, format::startPackageCommand,
                          format::startPackageSubCommand);

    // Indices run from 0 to count - 1, and every package repeats the total count.
    for (uint32_t index = 0; index < count; ++index)
        appendDataPackage (image, parameters.modelId, index, count,
                           firmware.data() + size_t (index) * format::firmwareBytesPerPackage);

    appendControlPackage (image, parameters.modelId, format::packageCommand, format::endPackageSubCommand);

    return image;
}

} // namespace firmware
