/*
 * Pins the SysEx messages exchanged with the pedal, byte for byte, in both directions. Messages
 * built for the pedal are compared with literal bytes and then decoded as the pedal would; the
 * pedal's replies are classified first, then stripped of their F0 and F7, and their number is read
 * from the packed bytes after the command. The literal vectors matter because builder and reader
 * could otherwise share a mistake and still agree with each other.
 */
#include "midi/Packing.h"
#include "midi/SysExProtocol.h"

#include <gtest/gtest.h>

namespace
{
namespace proto = midi::protocol;
using Bytes = std::vector<uint8_t>;
using proto::Incoming;

TEST (Protocol, BuildsTheTwoRequestsWithTheLowByteOfTheModelId)
{
    EXPECT_EQ (proto::buildIdentifyRequest (0x1B),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x00, 0xF7 }));
    EXPECT_EQ (proto::buildSvnRequest (0x1B), (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0xF7 }));
    // 0x31B and 0x1B share the low byte 1B, so both give the same message.
    EXPECT_EQ (proto::buildSvnRequest (0x31B), proto::buildSvnRequest (0x1B));
}

TEST (Protocol, RecognisesIncomingMessages)
{
    struct Case
    {
        const char* what;
        Bytes message;
        // The id the caller expects; it may be wider than the one byte the message carries.
        int modelId;
        Incoming expected;
    };

    // Once F0 and the five header bytes match, the command decides: 01 is an acknowledgement, with
    // or without data, and another command, or none at all, counts as a reply. A mismatch in the
    // header, the model's byte included, makes the message ignored.
    const Case cases[] = {
        { "acknowledgement",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x01, 0xF7 },
          0x1B,
          Incoming::acknowledgement },
        { "acknowledgement with data",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x01, 0x11, 0x22, 0xF7 },
          0x1B,
          Incoming::acknowledgement },
        { "acknowledgement, model id's low byte",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x01, 0xF7 },
          0x21B,
          Incoming::acknowledgement },
        { "SVN reply",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00, 0xF7 },
          0x1B,
          Incoming::reply },
        { "reply with command 7F",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x7F, 0x40, 0x23, 0x02, 0x00, 0x00, 0xF7 },
          0x1B,
          Incoming::reply },
        { "the five header bytes alone",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0xF7 },
          0x1B,
          Incoming::reply },
        { "no F7: data runs to the end",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x01 },
          0x1B,
          Incoming::acknowledgement },
        { "model id 1C while 1B is expected",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1C, 0x01, 0xF7 },
          0x1B,
          Incoming::ignored },
        { "reply for model 1C",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1C, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00, 0xF7 },
          0x1B,
          Incoming::ignored },
        { "byte 4 other than 00",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x01, 0x1B, 0x01, 0xF7 },
          0x1B,
          Incoming::ignored },
        { "other manufacturer", { 0xF0, 0x00, 0x6A, 0x3E, 0x00, 0x1B, 0x01, 0xF7 }, 0x1B, Incoming::ignored },
        { "three bytes that differ from the header",
          { 0xF0, 0x00, 0x6A, 0x3E, 0xF7 },
          0x1B,
          Incoming::ignored },
        { "four bytes equal to the header's start",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0xF7 },
          0x1B,
          Incoming::ignored },
        { "F0 F7", { 0xF0, 0xF7 }, 0x1B, Incoming::ignored },
        { "F0 alone", { 0xF0 }, 0x1B, Incoming::ignored },
        { "empty", {}, 0x1B, Incoming::ignored },
        { "note on", { 0x90, 0x40, 0x7F }, 0x1B, Incoming::ignored },
        { "header cut by a status byte",
          { 0xF0, 0x00, 0x6A, 0x3D, 0x90, 0x00, 0x1B, 0x01, 0xF7 },
          0x1B,
          Incoming::ignored },
    };

    for (const auto& c : cases)
        EXPECT_EQ (proto::recognise (c.message.data(), c.message.size(), c.modelId), c.expected) << c.what;
}

TEST (Protocol, RecognitionReadsNoByteBeyondTheMessage)
{
    // The header is compared inside a larger buffer whose tail would make it match: only size counts.
    const Bytes buffer { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x01, 0xF7 };
    // Sizes 0 to 5 hold at most F0 and four of the five header bytes, so the model's byte 1B is
    // still outside the message.
    for (size_t size = 0; size < 6; ++size)
        EXPECT_EQ (proto::recognise (buffer.data(), size, 0x1B), Incoming::ignored) << size;

    // Six bytes complete the header but hold no command, hence a reply; the seventh brings in
    // command 01 and turns the same buffer into an acknowledgement.
    EXPECT_EQ (proto::recognise (buffer.data(), 6, 0x1B), Incoming::reply);
    EXPECT_EQ (proto::recognise (buffer.data(), 7, 0x1B), Incoming::acknowledgement);
    EXPECT_EQ (proto::recognise (nullptr, 0, 0x1B), Incoming::ignored);
}

TEST (Protocol, ReadsTheSvnNumberFromAReplyBuffer)
{
    struct Case
    {
        const char* what;
        // Without F0 and F7: five header bytes, the command at offset 5, then the packed number.
        Bytes reply; // data bytes, as the link hands them over
        std::optional<int32_t> expected;
    };

    // The number is four bytes, least significant first, packed into five: 40 23 02 00 00 unpacks
    // to A3 02 00 00, which is 0x2A3 = 675. H = 78 sets bits 6 to 3, the top bits of all four
    // bytes, so 78 7F 7F 7F 7F gives FFFFFFFF, read as -1. With one packed byte fewer only three
    // bytes come out, and there is no number rather than a partial one. In the back-to-back case
    // the second reply would read 676.
    const Case cases[] = {
        { "675", { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00 }, 675 },
        { "command 7F", { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x7F, 0x40, 0x23, 0x02, 0x00, 0x00 }, 675 },
        { "trailing bytes",
          { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00, 0x55, 0x66 },
          675 },
        { "two replies back to back: the first counts",
          { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00,
            0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x24, 0x02, 0x00, 0x00 },
          675 },
        { "all bits: -1", { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x78, 0x7F, 0x7F, 0x7F, 0x7F }, -1 },
        { "most significant byte",
          { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x00, 0x00, 0x00, 0x00, 0x12 },
          0x12000000 },
        { "five header bytes only", { 0x00, 0x6A, 0x3D, 0x00, 0x1B }, std::nullopt },
        { "header and command only", { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03 }, std::nullopt },
        { "three unpacked bytes",
          { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00 },
          std::nullopt },
        { "empty", {}, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (proto::readSvnNumber (c.reply.data(), c.reply.size()), c.expected) << c.what;

    EXPECT_EQ (proto::readSvnNumber (nullptr, 0), std::nullopt);
}

TEST (Protocol, PedalRepliesReadBackAsTheirRevision)
{
    // The values on both sides of the sign bit show that a revision of 0x80000000 or more comes
    // back as the negative int32_t with the same bits.
    for (uint32_t revision : { 0u, 674u, 675u, 676u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu })
    {
        const auto message = proto::buildSvnReply (0x1B, revision);
        // F0, five header bytes, the command, five packed bytes and F7 make 13.
        ASSERT_EQ (message.size(), 13u);
        ASSERT_EQ (proto::recognise (message.data(), message.size(), 0x1B), Incoming::reply);

        // readSvnNumber counts its offsets from the first header byte, so F0 has to be taken off
        // before the call.
        const auto data = proto::sysExData (message.data(), message.size());
        EXPECT_EQ (proto::readSvnNumber (data.data, data.size), static_cast<int32_t> (revision)) << revision;
    }

    EXPECT_EQ (proto::buildSvnReply (0x1B, 675),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0x40, 0x23, 0x02, 0x00, 0x00, 0xF7 }));
    const auto ack = proto::buildIdentifyAck (0x1B);
    EXPECT_EQ (proto::recognise (ack.data(), ack.size(), 0x1B), Incoming::acknowledgement);
}

TEST (Protocol, PackageMessagesHaveTheirFixedLayout)
{
    EXPECT_EQ (proto::buildStartPackage (0x1B),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x51, 0x01, 0xF7 }));
    // The end message shares command 52 with the data packages; the byte after it tells them
    // apart, 01 for the end and 00 for data.
    EXPECT_EQ (proto::buildEndPackage (0x1B),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x52, 0x01, 0xF7 }));

    // The pattern falls from FF to 00 and starts again after 256 bytes, so it holds every byte
    // value, with the top bit both set and clear.
    Bytes firmware (proto::kFirmwareBytesPerPackage);
    for (size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<uint8_t> (255 - i);

    const auto package = proto::buildDataPackage (0x1B, 364, 365, firmware.data());
    // Eight bytes up to the argument, 590 packed bytes and F7 make 599.
    ASSERT_EQ (package.size(), 599u);
    EXPECT_EQ (Bytes (package.begin(), package.begin() + 8),
               (Bytes { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x52, 0x00 }));
    EXPECT_EQ (package.back(), 0xF7);

    // The unpacked 516 bytes are two 16-bit numbers, index and count, followed by the firmware.
    const auto plain = midi::packing::unpack (package.data() + 8, 590);
    ASSERT_EQ (plain.size(), 516u);
    // Index and count go most significant byte first, the opposite of the revision number: 364 is
    // 01 6C.
    EXPECT_EQ (plain[0] << 8 | plain[1], 364);
    EXPECT_EQ (plain[2] << 8 | plain[3], 365);
    EXPECT_EQ (Bytes (plain.begin() + 4, plain.end()), firmware);
}

TEST (Protocol, DecodesWhatTheUpdaterSendsAsAPedalDoes)
{
    using Kind = proto::HostMessage::Kind;
    // A5 has its top bit set, so the firmware comes back right only if the high bits are restored.
    const Bytes firmware (proto::kFirmwareBytesPerPackage, 0xA5);
    const auto data = proto::buildDataPackage (0x1B, 7, 365, firmware.data());
    auto cutData = data;
    // Drops the last packed byte and keeps F7, so the message is still well framed and just its
    // length, 598 instead of 599, is wrong.
    cutData.erase (cutData.end() - 2);
    auto badStart = proto::buildStartPackage (0x1B);
    // Offset 7 is the argument after F0, the five header bytes and the command; a start message
    // carries 01 there.
    badStart[7] = 0x02;

    struct Case
    {
        const char* what;
        Bytes message;
        Kind expected;
    };
    const Case cases[] = {
        { "identify request", proto::buildIdentifyRequest (0x1B), Kind::identifyRequest },
        { "SVN request", proto::buildSvnRequest (0x1B), Kind::svnRequest },
        { "start", proto::buildStartPackage (0x1B), Kind::startPackage },
        { "end", proto::buildEndPackage (0x1B), Kind::endPackage },
        { "data", data, Kind::dataPackage },
        { "data one byte short", cutData, Kind::ignored },
        { "start with another argument", badStart, Kind::ignored },
        { "other model", proto::buildIdentifyRequest (0x1C), Kind::ignored },
        { "header only", { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0xF7 }, Kind::ignored },
        { "not SysEx", { 0x90, 0x40, 0x7F }, Kind::ignored },
    };

    // Just the kind is compared here; the fields of a data package are checked below.
    for (const auto& c : cases)
        EXPECT_EQ (proto::decodeHostMessage (c.message.data(), c.message.size(), 0x1B).kind, c.expected)
            << c.what;

    // The index 7 differs from the count 365, so a decoder that swapped the two would fail.
    const auto decoded = proto::decodeHostMessage (data.data(), data.size(), 0x1B);
    EXPECT_EQ (decoded.index, 7);
    EXPECT_EQ (decoded.count, 365);
    EXPECT_EQ (decoded.firmware, firmware);
}
} // namespace
