/*
 * Turns pedal commands into SysEx byte sequences and turns received bytes back into meanings,
 * keeping no state between calls. Every builder starts from the same header, and packed payloads
 * go through the packing functions so that 8-bit values fit in data bytes. Both readers, the
 * updater's and the pedal's, first cut out the data bytes and then compare the header. The
 * updater's reader accepts a message without its F7, while the pedal's demands one complete
 * message. The SVN reader works on data bytes alone, with the F0 already gone.
 */
#include "midi/SysExProtocol.h"

#include "midi/Packing.h"

namespace midi::protocol
{

namespace
{
// Model ids that differ only above bit 7 are the same here: 0x11B and 0x1B both give 0x1B.
uint8_t lowByte (int value) noexcept
{
    return static_cast<uint8_t> (value & 0xFF);
}

Bytes header (int modelId)
{
    return { kSysExStart,      kManufacturerId0, kManufacturerId1,
             kManufacturerId2, kHeaderReserved,  lowByte (modelId) };
}

Bytes message (int modelId, std::initializer_list<uint8_t> commandAndArguments)
{
    auto bytes = header (modelId);
    bytes.insert (bytes.end(), commandAndArguments);
    bytes.push_back (kSysExEnd);
    return bytes;
}

// Compares from the first data byte, so the F0 that header() puts in front is absent from the
// expected bytes.
bool headerMatches (const DataBytes& data, int modelId) noexcept
{
    const uint8_t expected[kHeaderSize] = { kManufacturerId0, kManufacturerId1, kManufacturerId2,
                                            kHeaderReserved, lowByte (modelId) };

    // Must come before the loop, which reads five bytes without checking the size again.
    if (data.size < kHeaderSize)
        return false;

    for (size_t i = 0; i < kHeaderSize; ++i)
        if (data.data[i] != expected[i])
            return false;

    return true;
}
} // namespace

Bytes buildRequest (int modelId, uint8_t command)
{
    return message (modelId, { command });
}

DataBytes sysExData (const uint8_t* message, size_t size) noexcept
{
    if (message == nullptr || size == 0 || message[0] != kSysExStart)
        return {};

    // Starting after the F0 keeps its own set bit 7 from ending the scan. A lone F0 gives a
    // non-null pointer with size 0, which tells it apart from input that is not SysEx.
    size_t end = 1;
    while (end < size && (message[end] & 0x80) == 0)
        ++end;

    return { message + 1, end - 1 };
}

Incoming recognise (const uint8_t* message, size_t size, int modelId) noexcept
{
    const auto data = sysExData (message, size);

    // A message shorter than the header cannot be told apart from a fragment of anything else, so it is
    // dropped; exactly five header bytes still end a wait, as the pedal's shortest answers do.
    if (! headerMatches (data, modelId))
        return Incoming::ignored;

    // The size test guards the read: F0 00 6A 3D 00 1B F7 has five data bytes, so index 5 does not
    // exist and the message counts as a reply. Bytes after an acknowledgement's command are not
    // examined.
    if (data.size > dataOffset (kCommandOffset) && data.data[dataOffset (kCommandOffset)] == kIdentifyAck)
        return Incoming::acknowledgement;

    return Incoming::reply;
}

std::optional<int32_t> readSvnNumber (const uint8_t* reply, size_t size) noexcept
{
    // At least 6 + 5 = 11 bytes are needed.
    if (reply == nullptr || size < kReplyPrefixSize + kPackedSvnSize)
        return std::nullopt;

    // Only the first group matters: the first four unpacked bytes come from its first five packed bytes,
    // however much else the buffer holds.
    uint8_t plain[4];
    const uint8_t* packed = reply + kReplyPrefixSize;
    const uint8_t high = packed[0];

    for (size_t k = 0; k < 4; ++k)
    {
        // The mask walks down from bit 6, one bit per byte. For revision 200 the group is 40 48 00
        // 00 00: bit 6 of 40 is set, so 48 becomes C8, which is 200.
        const uint8_t mask = static_cast<uint8_t> (0x40 >> k);
        plain[k] = (high & mask) != 0 ? static_cast<uint8_t> (packed[1 + k] | 0x80) : packed[1 + k];
    }

    // Widening to unsigned before shifting keeps a top byte of 0x80 or more out of the sign bit of
    // an int.
    const uint32_t value = static_cast<uint32_t> (plain[0]) | static_cast<uint32_t> (plain[1]) << 8 |
                           static_cast<uint32_t> (plain[2]) << 16 | static_cast<uint32_t> (plain[3]) << 24;
    return static_cast<int32_t> (value);
}

Bytes buildIdentifyAck (int modelId)
{
    return message (modelId, { kIdentifyAck });
}

Bytes buildSvnReply (int modelId, uint32_t revision, uint8_t command)
{
    // Least significant byte first, the order readSvnNumber expects; index and count in a
    // DataPackage go the other way round.
    const uint8_t plain[4] = { static_cast<uint8_t> (revision), static_cast<uint8_t> (revision >> 8),
                               static_cast<uint8_t> (revision >> 16), static_cast<uint8_t> (revision >> 24) };
    const auto packed = packing::pack (plain, sizeof (plain));

    auto bytes = header (modelId);
    bytes.push_back (command);
    bytes.insert (bytes.end(), packed.begin(), packed.end());
    bytes.push_back (kSysExEnd);
    return bytes;
}

Bytes buildStartPackage (int modelId)
{
    return message (modelId, { kStartPackage, kStartPackageArgument });
}

Bytes buildEndPackage (int modelId)
{
    return message (modelId, { kPackage, kEndPackageArgument });
}

Bytes buildDataPackage (int modelId, uint16_t index, uint16_t count, const uint8_t* firmware)
{
    Bytes plain;
    plain.reserve (kDataPackageUnpackedSize);
    plain.push_back (static_cast<uint8_t> (index >> 8));
    plain.push_back (static_cast<uint8_t> (index));
    plain.push_back (static_cast<uint8_t> (count >> 8));
    plain.push_back (static_cast<uint8_t> (count));
    // Always copies 512 bytes, so a shorter last block must be padded by the caller.
    plain.insert (plain.end(), firmware, firmware + kFirmwareBytesPerPackage);

    // 516 plain bytes need 74 high-bits bytes, giving 590 packed bytes and a message of 599.
    const auto packed = packing::pack (plain.data(), plain.size());

    auto bytes = header (modelId);
    bytes.reserve (kDataPackageMessageSize);
    bytes.push_back (kPackage);
    bytes.push_back (kDataPackageArgument);
    bytes.insert (bytes.end(), packed.begin(), packed.end());
    bytes.push_back (kSysExEnd);
    return bytes;
}

HostMessage decodeHostMessage (const uint8_t* raw, size_t size, int modelId)
{
    HostMessage result;
    const auto data = sysExData (raw, size);

    // A pedal reads a message only when it is exactly one SysEx message: its F7 right after the data bytes,
    // nothing after the F7.
    const bool wholeMessage = data.data != nullptr && size == data.size + 2 && raw[size - 1] == kSysExEnd;

    // Once this passes there are at least six data bytes, so the subtraction for argumentCount
    // cannot wrap below zero.
    if (! wholeMessage || ! headerMatches (data, modelId) || data.size <= dataOffset (kCommandOffset))
        return result;

    const uint8_t command = data.data[dataOffset (kCommandOffset)];
    const size_t argumentCount = data.size - dataOffset (kArgumentOffset);
    const uint8_t* arguments = data.data + dataOffset (kArgumentOffset);

    switch (command)
    {
        // A request is the header and its command, nothing more: one with bytes missing or added is not
        // one the pedal knows.
        case kIdentifyRequest:
            if (argumentCount == 0)
                result.kind = HostMessage::Kind::identifyRequest;
            break;

        case kSvnRequest:
            if (argumentCount == 0)
                result.kind = HostMessage::Kind::svnRequest;
            break;

        case kStartPackage:
            if (argumentCount == 1 && arguments[0] == kStartPackageArgument)
                result.kind = HostMessage::Kind::startPackage;
            break;

        case kPackage:
            // The exact argument count separates the two messages that share this command, and is
            // tested before arguments[0] is read.
            if (argumentCount == 1 && arguments[0] == kEndPackageArgument)
            {
                result.kind = HostMessage::Kind::endPackage;
            }
            else if (argumentCount == 1 + kDataPackagePackedSize && arguments[0] == kDataPackageArgument)
            {
                // The length check guarantees 516 unpacked bytes, so the four index and count
                // bytes exist and exactly 512 remain for the firmware.
                const auto plain = packing::unpack (arguments + 1, kDataPackagePackedSize);
                result.kind = HostMessage::Kind::dataPackage;
                // Most significant byte first: 01 02 reads as 258.
                result.index = static_cast<uint16_t> (plain[0] << 8 | plain[1]);
                result.count = static_cast<uint16_t> (plain[2] << 8 | plain[3]);
                result.firmware.assign (plain.begin() + 4, plain.end());
            }
            break;

        default:
            break;
    }

    return result;
}

} // namespace midi::protocol
