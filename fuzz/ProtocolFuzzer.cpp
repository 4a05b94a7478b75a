// Feeds arbitrary bytes to everything that reads what a device sends: the link's bounded inbox, recognition,
// SVN reading and unpacking, and the pedal-side decoder. The first input byte is the model id the readers
// expect; the rest is one raw MIDI message.

#include "midi/Inbox.h"
#include "midi/Packing.h"
#include "midi/SysExProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
namespace proto = midi::protocol;

// Aborting makes the fuzzer report the current input as a crash, so a broken invariant cannot pass
// unnoticed.
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Needs at least one byte, because message[0] is read without a check. The inbox is static and
// outlives the call, so each run has to leave it empty: the byte count checked below assumes that
// nothing was held before this arrival.
void checkInboxArrival (const uint8_t* message, size_t size)
{
    static midi::Inbox inbox;
    const midi::Inbox::Received arrival { 0.0, "in", std::vector<uint8_t> (message, message + size) };
    // Worked out apart from add, so that its answer is compared with an independent one: a message
    // is to be accepted exactly when it starts with F0 and its cost is within maxBytes.
    const bool fits = midi::Inbox::cost (arrival) <= midi::Inbox::maxBytes;
    const bool added = inbox.add (arrival);
    check (added == (message[0] == proto::kSysExStart && fits),
           "a SysEx message joins the inbox, nothing else does");
    check (inbox.bytes() == (added ? midi::Inbox::cost (arrival) : 0), "the inbox counts what it holds");

    const auto taken = inbox.take();
    check (taken.size() == (added ? 1u : 0u) && inbox.bytes() == 0, "taking empties the inbox");
    if (added)
        check (taken[0].input == "in" && taken[0].bytes == arrival.bytes,
               "the inbox holds the message whole, as it came");
}

// Holds the classification against the raw header. An ignored message has to meet only the size
// bound; any other kind must also show the full header for modelId.
void checkRecognition (const uint8_t* message, size_t size, int modelId)
{
    const auto kind = proto::recognise (message, size, modelId);
    const auto data = proto::sysExData (message, size);

    // The leading F0 is not data, hence size - 1; the empty message is treated apart because that
    // subtraction would wrap.
    check (data.size <= (size > 0 ? size - 1 : 0), "data bytes within the message");

    if (kind == proto::Incoming::ignored)
        return;

    check (size > 0 && message[0] == proto::kSysExStart, "only SysEx is recognised");
    // Has to come before the header comparison, which indexes into the data bytes.
    check (data.size >= proto::kHeaderSize, "a recognised message holds a whole header");
    check (data.data[0] == proto::kManufacturerId0 && data.data[1] == proto::kManufacturerId1 &&
               data.data[2] == proto::kManufacturerId2 && data.data[3] == proto::kHeaderReserved &&
               data.data[4] == (modelId & 0xFF),
           "a recognised message carries the expected header");
    // Comparing two booleans tests both directions: an acknowledgement without the command fails,
    // and so does the command under another kind. The size test comes first so that a message
    // ending at its header is not read past its end.
    check ((kind == proto::Incoming::acknowledgement) ==
               (data.size > proto::dataOffset (proto::kCommandOffset) &&
                data.data[proto::dataOffset (proto::kCommandOffset)] == proto::kIdentifyAck),
           "acknowledgement exactly when the command is 01");
}

// Recomputes the number from the unpacked bytes and compares it with what the reader returned,
// including the cases where it must return nothing.
void checkSvnReading (const uint8_t* bytes, size_t size)
{
    const auto number = proto::readSvnNumber (bytes, size);

    // The definition: skip header and command, unpack the rest, take four bytes least significant first.
    if (size < proto::kReplyPrefixSize)
    {
        check (! number.has_value(), "no number from a reply shorter than header and command");
        return;
    }

    // The early return above keeps this subtraction from wrapping.
    const auto plain =
        midi::packing::unpack (bytes + proto::kReplyPrefixSize, size - proto::kReplyPrefixSize);
    check (number.has_value() == (plain.size() >= 4), "a number exactly when four bytes unpack");

    if (number)
    {
        // Unpacked bytes 39 30 00 00 give 0x3039, which is 12345. Widening before the shift keeps
        // a top byte of 80 or more out of the sign bit of an int.
        const uint32_t expected = static_cast<uint32_t> (plain[0]) | static_cast<uint32_t> (plain[1]) << 8 |
                                  static_cast<uint32_t> (plain[2]) << 16 |
                                  static_cast<uint32_t> (plain[3]) << 24;
        check (static_cast<uint32_t> (*number) == expected, "the number is the first four unpacked bytes");
    }
}

// Uses the same input twice: first as packed data, where only the unpacked size is checked, then
// as plain data, which must survive packing and unpacking unchanged.
void checkPacking (const uint8_t* bytes, size_t size)
{
    const auto plain = midi::packing::unpack (bytes, size);
    check (plain.size() == midi::packing::unpackedSize (size), "unpacked size as the formula says");

    const auto packed = midi::packing::pack (bytes, size);
    check (packed.size() == midi::packing::packedSize (size), "packed size as the formula says");
    for (auto b : packed)
        check (b < 0x80, "packed bytes are MIDI data bytes");

    const auto back = midi::packing::unpack (packed.data(), packed.size());
    // The size is compared first because std::equal reads as many input bytes as back holds.
    check (back.size() == size && std::equal (back.begin(), back.end(), bytes), "unpack undoes pack");
}

// Checks the pedal-side decoder: firmware comes with a DataPackage and with no other kind, and
// whatever is not ignored must be a complete message.
void checkHostDecoding (const uint8_t* message, size_t size, int modelId)
{
    const auto decoded = proto::decodeHostMessage (message, size, modelId);

    if (decoded.kind == proto::HostMessage::Kind::dataPackage)
        check (decoded.firmware.size() == proto::kFirmwareBytesPerPackage, "a DataPackage carries 512 bytes");
    else
        check (decoded.firmware.empty(), "only a DataPackage carries firmware");

    if (decoded.kind == proto::HostMessage::Kind::ignored)
        return;

    // The pedal reads nothing but one whole message: its F7 last, no other byte with bit 7 set after the F0.
    check (size >= 2 && message[0] == proto::kSysExStart && message[size - 1] == proto::kSysExEnd,
           "a message the pedal reads runs from F0 to F7");
    // F0 and F7 are the two bytes left out, so a 9-byte message must have 7 data bytes. The check
    // above has already ensured that size is at least 2.
    check (proto::sysExData (message, size).size == size - 2, "nothing follows the F7");

    const bool isRequest = decoded.kind == proto::HostMessage::Kind::identifyRequest ||
                           decoded.kind == proto::HostMessage::Kind::svnRequest;
    // With no argument, the F7 sits at kArgumentOffset itself, which makes the length one more
    // than that offset.
    if (isRequest)
        check (size == proto::kArgumentOffset + 1, "a request is its header, its command and F7");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // Taking the id from the input lets the fuzzer vary it from 0 to 255 and match it to the
    // header bytes that follow.
    const int modelId = data[0];
    const uint8_t* message = data + 1;
    const size_t messageSize = size - 1;

    checkRecognition (message, messageSize, modelId);
    checkSvnReading (message, messageSize);
    checkPacking (message, messageSize);
    checkHostDecoding (message, messageSize, modelId);

    // A one-byte input leaves an empty message; the other checks accept that, but the inbox check
    // reads the first byte.
    if (messageSize > 0)
        checkInboxArrival (message, messageSize);

    return 0;
}
