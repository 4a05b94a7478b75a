#pragma once

#include <cstddef>
#include <cstdint>

namespace firmware
{

/** The container layout of a firmware image: SysEx messages laid end to end, one StartPackage, the
    DataPackages in index order, one EndPackage. Byte offsets count from a message's F0.

    Kept free of JUCE so that the build-time tools can share it with the program.
*/
namespace format
{

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;

/** Every byte between a message's F0 and its F7 lies below this, so the first F7 ends the message. */
constexpr uint8_t dataByteLimit = 0x80;

/** Bytes 1 to 4 of every message: the three-byte manufacturer id, then a byte that is always 00. */
constexpr uint8_t headerPrefix[] = { 0x00, 0x6A, 0x3D, 0x00 };
constexpr size_t headerPrefixOffset = 1;

constexpr size_t modelIdOffset = 5;
constexpr size_t commandOffset = 6;
constexpr size_t subCommandOffset = 7;
constexpr size_t payloadOffset = 8;

/** F0, the header prefix, the model id, the command and F7: the least a package message can hold. */
constexpr size_t minimumMessageLength = commandOffset + 2;

constexpr uint8_t startPackageCommand = 0x51;
constexpr uint8_t packageCommand = 0x52;
constexpr uint8_t startPackageSubCommand = 0x01;
constexpr uint8_t dataPackageSubCommand = 0x00;
constexpr uint8_t endPackageSubCommand = 0x01;

/** StartPackage and EndPackage: header, command, sub-command, F7. */
constexpr size_t controlPackageLength = 9;

/** A DataPackage's payload unpacks to its index and count (two bytes each, most significant first), then
    the firmware bytes it carries.
*/
constexpr size_t packageFieldsLength = 4;
constexpr size_t firmwareBytesPerPackage = 512;
constexpr size_t unpackedPayloadLength = packageFieldsLength + firmwareBytesPerPackage;
constexpr size_t packedPayloadLength = 590;
constexpr size_t dataPackageLength = payloadOffset + packedPayloadLength + 1;

/** The packed bytes that hold index and count: one high-bits byte and four 7-bit bytes. */
constexpr size_t packedFieldsLength = 5;

/** Index and count are 16-bit fields. */
constexpr size_t maximumDataPackages = 0xFFFF;

/** The model id travels as a MIDI data byte. */
constexpr uint8_t maximumModelId = 0x7F;

} // namespace format
} // namespace firmware
