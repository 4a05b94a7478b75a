#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace midi
{

/** The SysEx conversation with the pedal, as pure functions over bytes.

    Every message is F0, the header 00 6A 3D 00 <model id>, a command byte, command data, F7. Only the low
    eight bits of a model id are used. "Data bytes" are the bytes between F0 and F7.
*/
namespace protocol
{

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

constexpr uint8_t kManufacturerId0 = 0x00;
constexpr uint8_t kManufacturerId1 = 0x6A;
constexpr uint8_t kManufacturerId2 = 0x3D;
/** Byte 4: always 00 in everything built, expected or carried. */
constexpr uint8_t kHeaderReserved = 0x00;

/** Where each field stands in a message, counted from its F0 (byte 0), as the image stores messages and the
    pedal receives them: the manufacturer id and the reserved byte from byte 1, then these.
*/
constexpr size_t kManufacturerIdOffset = 1;
constexpr size_t kModelIdOffset = 5;
constexpr size_t kCommandOffset = 6;
/** The byte after the command: the StartPackage's 01, a DataPackage's 00 or the EndPackage's 01. */
constexpr size_t kArgumentOffset = 7;
/** A DataPackage's packed index, count and firmware bytes. */
constexpr size_t kPayloadOffset = 8;

/** The same field among a message's data bytes (the message without its F0), which is what the link hands
    over as a reply and what sysExData points at.
*/
constexpr size_t dataOffset (size_t messageOffset) noexcept
{
    return messageOffset - 1;
}

/** Header data bytes: manufacturer id, reserved byte, model id; the command byte follows them. */
constexpr size_t kHeaderSize = dataOffset (kCommandOffset);
/** Header and command: what a reader skips before the packed SVN number. */
constexpr size_t kReplyPrefixSize = dataOffset (kArgumentOffset);

constexpr uint8_t kIdentifyRequest = 0x00;
constexpr uint8_t kIdentifyAck = 0x01;
constexpr uint8_t kSvnRequest = 0x03;
/** The pedal answers SvnRequest with the request's command, though the updater never looks at it. */
constexpr uint8_t kSvnReply = kSvnRequest;
constexpr uint8_t kStartPackage = 0x51;
constexpr uint8_t kStartPackageArgument = 0x01;
/** DataPackage and EndPackage share one command and differ in the byte after it. */
constexpr uint8_t kPackage = 0x52;
constexpr uint8_t kDataPackageArgument = 0x00;
constexpr uint8_t kEndPackageArgument = 0x01;

/** A DataPackage carries index (2 bytes), count (2 bytes, both MSB first) and 512 firmware bytes, packed. */
constexpr size_t kFirmwareBytesPerPackage = 512;
constexpr size_t kDataPackageUnpackedSize = 4 + kFirmwareBytesPerPackage;
constexpr size_t kDataPackagePackedSize = 590;
constexpr size_t kDataPackageMessageSize = kPayloadOffset + kDataPackagePackedSize + 1;
/** Four packed SVN bytes take a high-bits byte and four 7-bit bytes. */
constexpr size_t kPackedSvnSize = 5;

/** The model id of the one product the embedded image serves. */
constexpr uint8_t kOrlixModelId = 0x1B;

using Bytes = std::vector<uint8_t>;

//==============================================================================
// Updater side

/** F0 00 6A 3D 00 <model id> <command> F7. */
Bytes buildRequest (int modelId, uint8_t command);
inline Bytes buildIdentifyRequest (int modelId)
{
    return buildRequest (modelId, kIdentifyRequest);
}
inline Bytes buildSvnRequest (int modelId)
{
    return buildRequest (modelId, kSvnRequest);
}

/** What an incoming message is to the updater. */
enum class Incoming
{
    ignored,
    acknowledgement,
    reply
};

/** The data bytes of a raw MIDI message (F0 ... F7): those after the F0 up to, not including, the first byte
    with bit 7 set (normally the F7). Empty for anything that is not SysEx.
*/
struct DataBytes
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};
DataBytes sysExData (const uint8_t* message, size_t size) noexcept;

/** Recognises a raw incoming message for the link that expects modelId. Not SysEx, fewer than five data
    bytes, or a header other than 00 6A 3D 00 <model id>: ignored. Command 01: an acknowledgement.
    Anything else, a message of exactly the five header bytes included: a reply, whose data bytes the
    link keeps. Never reads beyond size.
*/
Incoming recognise (const uint8_t* message, size_t size, int modelId) noexcept;

/** The SVN number in a reply buffer (the data bytes of replies, back to back): the six header and command
    bytes skipped, the rest unpacked, the first four unpacked bytes least significant first. Nothing when
    the buffer is too short to hold a whole number.
*/
std::optional<int32_t> readSvnNumber (const uint8_t* reply, size_t size) noexcept;

//==============================================================================
// Pedal side: what a pedal sends, and how it reads what the updater sends. The updater never builds
// packages (they come ready-made in the image); a simulated pedal and the test images do.

Bytes buildIdentifyAck (int modelId);
/** Header, command, the packed four bytes of revision least significant first. */
Bytes buildSvnReply (int modelId, uint32_t revision, uint8_t command = kSvnReply);
Bytes buildStartPackage (int modelId);
Bytes buildEndPackage (int modelId);
/** firmware points at kFirmwareBytesPerPackage bytes. */
Bytes buildDataPackage (int modelId, uint16_t index, uint16_t count, const uint8_t* firmware);

struct HostMessage
{
    enum class Kind
    {
        ignored, ///< not for this model, not SysEx, or not understood
        identifyRequest,
        svnRequest,
        startPackage,
        dataPackage,
        endPackage
    };

    Kind kind = Kind::ignored;
    uint16_t index = 0; ///< dataPackage only
    uint16_t count = 0; ///< dataPackage only
    Bytes firmware;     ///< dataPackage only: the 512 firmware bytes
};

/** Reads a raw message from the updater as a pedal of modelId does. Only one exact SysEx message counts
    (F0, data bytes, F7 and nothing after it). A request with bytes after its command, and a DataPackage of
    the wrong length, are ignored, as a pedal cannot tell what they are.
*/
HostMessage decodeHostMessage (const uint8_t* message, size_t size, int modelId);

} // namespace protocol
} // namespace midi
