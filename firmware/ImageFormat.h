#pragma once

#include "midi/SysExProtocol.h"

#include <cstddef>
#include <cstdint>

namespace firmware
{

/** The container layout of a firmware image: SysEx messages laid end to end, one StartPackage, the
    DataPackages in index order, one EndPackage. Byte offsets count from a message's F0.

    Kept free of JUCE so that the build-time tools can share it with the program. The bytes themselves are
    the protocol's; this adds where they stand in a message of the image.
*/
namespace format
{

namespace protocol = midi::protocol;

constexpr uint8_t sysExStart = protocol::kSysExStart;
constexpr uint8_t sysExEnd = protocol::kSysExEnd;

/** Every byte between a message's F0 and its F7 lies below this, so the first F7 ends the message. */
constexpr uint8_t dataByteLimit = 0x80;

/** Bytes 1 to 4 of every message: the three-byte manufacturer id, then a byte that is always 00. */
constexpr uint8_t headerPrefix[] = { protocol::kManufacturerId0, protocol::kManufacturerId1,
                                     protocol::kManufacturerId2, protocol::kHeaderReserved };
constexpr size_t headerPrefixOffset = protocol::kManufacturerIdOffset;

constexpr size_t modelIdOffset = protocol::kModelIdOffset;
constexpr size_t commandOffset = protocol::kCommandOffset;
constexpr size_t subCommandOffset = protocol::kArgumentOffset;
constexpr size_t payloadOffset = protocol::kPayloadOffset;

/** F0, the header prefix, the model id, the command and F7: the least a package message can hold. */
constexpr size_t minimumMessageLength = commandOffset + 2;

constexpr uint8_t startPackageCommand = protocol::kStartPackage;
constexpr uint8_t packageCommand = protocol::kPackage;
constexpr uint8_t startPackageSubCommand = protocol::kStartPackageArgument;
constexpr uint8_t dataPackageSubCommand = protocol::kDataPackageArgument;
constexpr uint8_t endPackageSubCommand = protocol::kEndPackageArgument;

/** StartPackage and EndPackage: header, command, sub-command, F7. */
constexpr size_t controlPackageLength = 9;

/** A DataPackage's payload unpacks to its index and count (two bytes each, most significant first), then
    the firmware bytes it carries.
*/
constexpr size_t packageFieldsLength = 4;
constexpr size_t firmwareBytesPerPackage = protocol::kFirmwareBytesPerPackage;
constexpr size_t unpackedPayloadLength = packageFieldsLength + firmwareBytesPerPackage;
constexpr size_t packedPayloadLength = protocol::kDataPackagePackedSize;
constexpr size_t dataPackageLength = payloadOffset + packedPayloadLength + 1;
static_assert (dataPackageLength == protocol::kDataPackageMessageSize);
static_assert (unpackedPayloadLength == protocol::kDataPackageUnpackedSize);

/** The packed bytes that hold index and count: one high-bits byte and four 7-bit bytes. */
constexpr size_t packedFieldsLength = 5;

/** Index and count are 16-bit fields. */
constexpr size_t maximumDataPackages = 0xFFFF;

/** The model id travels as a MIDI data byte. */
constexpr uint8_t maximumModelId = 0x7F;

} // namespace format
} // namespace firmware
