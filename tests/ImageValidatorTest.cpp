/*
 * Checks the rules of the firmware container in two ways: in process through validateImage, and
 * from outside by running embed_firmware_image as a child program. Most tests start from the same
 * generated image of three DataPackages and damage bytes at fixed offsets, so the expected rule
 * and position can be written down as constants. The in-process tests compare the returned rule
 * and offset. The tool tests go through embed(), which writes the image to a temporary directory
 * and runs the program, and then look at the exit code, the printed text and the generated files.
 */
#include "firmware/ImageValidator.h"
#include "firmware/FirmwareClass.h"
#include "firmware/ImageGenerator.h"
#include "firmware/Sha256.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using firmware::ImageRule;

// A small image of three DataPackages: StartPackage at 0, DataPackages at 9, 608 and 1207, EndPackage at
// 1806, 1815 bytes in all. Inside a DataPackage, byte 8 holds the high bits of the first packed group and
// bytes 9 to 12 the low bits of index (9, 10) and count (11, 12).
constexpr size_t dp0 = 9, dp1 = 608, dp2 = 1207, endPackage = 1806, smallSize = 1815;

// Returns a new image on each call, so a test may damage its copy freely. Only the package count
// is set; the tool tests rely on the defaults giving firmware with a valid header and revision
// 675. Each DataPackage takes 599 bytes, so the size is 9 + 3 * 599 + 9 = 1815.
Bytes smallImage()
{
    firmware::ImageParameters parameters;
    parameters.dataPackageCount = 3;
    return firmware::generateImage (parameters);
}

// Copies length bytes beginning at from. Nothing is checked here: from + length must not exceed
// the size of the vector. For example, slice (small, 1806, 9) gives the EndPackage, the last nine
// bytes.
Bytes slice (const Bytes& bytes, size_t from, size_t length)
{
    return { bytes.begin() + static_cast<long> (from), bytes.begin() + static_cast<long> (from + length) };
}

TEST (ImageValidator, AcceptsWellFormedImages)
{
    FirmwareClass shipped;
    EXPECT_TRUE (
        firmware::validateImage (shipped.getData(), static_cast<size_t> (shipped.getSize())).isValid());

    const auto small = smallImage();
    // An ASSERT, because the offset constants fit only an image of this size; with any other size
    // the slices below would cut at the wrong places.
    ASSERT_EQ (small.size(), smallSize);
    EXPECT_TRUE (firmware::validateImage (small.data(), small.size()).isValid());

    // No DataPackage at all breaks no container rule: count and indices have nothing to disagree with.
    Bytes startAndEnd = slice (small, 0, 9);
    // Joined to the nine bytes of the StartPackage, this makes an image of 18 bytes.
    const auto end = slice (small, endPackage, 9);
    startAndEnd.insert (startAndEnd.end(), end.begin(), end.end());
    EXPECT_TRUE (firmware::validateImage (startAndEnd.data(), startAndEnd.size()).isValid());
}

TEST (ImageValidator, NamesTheFirstBrokenRuleAndWhereItShows)
{
    struct Case
    {
        const char* fault;
        // Edits the image in place and may also change its length.
        std::function<void (Bytes&)> breakIt;
        ImageRule rule;
        // Position in the damaged image, not in the original one. Rules about single bytes point
        // at the byte itself, such as dp0 + 100 = 109 for a high byte; rules about a whole message
        // point at its first byte, such as 608 for a wrong index in the second DataPackage.
        size_t offset;
    };

    // Some faults break several rules at once, and the expected one is the rule that the validator
    // reports first. A 00 appended after the last F7, for instance, neither starts a message nor
    // ends the image properly, and messageStart at 1815 is expected. In the case of index 128, bit
    // 0x20 of byte 8 is the top bit of byte 10, the low byte of the index, so setting it turns 0
    // into 128.
    const Case cases[] = {
        { "empty image", [] (Bytes& b) { b.clear(); }, ImageRule::notEmpty, 0 },
        { "first byte not F0", [] (Bytes& b) { b[0] = 0x12; }, ImageRule::messageStart, 0 },
        { "stray byte between messages", [] (Bytes& b) { b.insert (b.begin() + dp0, 0x00); },
          ImageRule::messageStart, dp0 },
        { "bytes after the last F7", [] (Bytes& b) { b.push_back (0x00); }, ImageRule::messageStart,
          smallSize },
        { "high byte inside a message", [] (Bytes& b) { b[dp0 + 100] = 0x80; }, ImageRule::dataBytesBelow80,
          dp0 + 100 },
        { "F0 inside a message", [] (Bytes& b) { b[dp1 + 50] = 0xF0; }, ImageRule::dataBytesBelow80,
          dp1 + 50 },
        { "last F7 missing", [] (Bytes& b) { b.pop_back(); }, ImageRule::lastByteEnd, smallSize - 2 },
        { "unfinished message at the end",
          [] (Bytes& b) {
              // The two bytes land at 1815 and 1816, so the last byte of the image, where F7 is
              // missed, is at smallSize + 1.
              b.insert (b.end(), { 0xF0, 0x00 });
          },
          ImageRule::lastByteEnd, smallSize + 1 },
        { "message without a command",
          [] (Bytes& b) {
              // The six header bytes are correct and F7 follows at once, so the message has no
              // command byte. With a wrong header the case could trip over another rule.
              b.insert (b.begin() + dp0, { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0xF7 });
          },
          ImageRule::messageLength, dp0 },
        { "other manufacturer", [] (Bytes& b) { b[dp0 + 2] = 0x6B; }, ImageRule::headerPrefix, dp0 + 2 },
        { "byte 4 not 00", [] (Bytes& b) { b[dp1 + 4] = 0x01; }, ImageRule::headerPrefix, dp1 + 4 },
        { "other model id in a DataPackage", [] (Bytes& b) { b[dp2 + 5] = 0x1C; }, ImageRule::sameModelId,
          dp2 + 5 },
        { "other model id in the EndPackage", [] (Bytes& b) { b[endPackage + 5] = 0x1C; },
          ImageRule::sameModelId, endPackage + 5 },
        { "DataPackage first", [] (Bytes& b) { b.erase (b.begin(), b.begin() + dp0); },
          ImageRule::firstIsStart, 0 },
        { "EndPackage command first", [] (Bytes& b) { b[6] = 0x52; }, ImageRule::firstIsStart, 0 },
        { "StartPackage alone", [] (Bytes& b) { b.resize (dp0); }, ImageRule::lastIsEnd, 0 },
        { "DataPackage last", [] (Bytes& b) { b.resize (endPackage); }, ImageRule::lastIsEnd, dp2 },
        { "second StartPackage", [] (Bytes& b) { b.insert (b.begin() + dp0, b.begin(), b.begin() + dp0); },
          ImageRule::dataPackageKind, dp0 },
        { "DataPackage with sub-command 01", [] (Bytes& b) { b[dp1 + 7] = 0x01; }, ImageRule::dataPackageKind,
          dp1 },
        { "DataPackage one byte short", [] (Bytes& b) { b.erase (b.begin() + dp1 + 100); },
          ImageRule::dataPackageLength, dp1 },
        { "index 0 twice", [] (Bytes& b) { std::copy (b.begin() + dp0, b.begin() + dp1, b.begin() + dp1); },
          ImageRule::dataIndexOrder, dp1 },
        { "first index 1", [] (Bytes& b) { b[dp0 + 10] = 0x01; }, ImageRule::dataIndexOrder, dp0 },
        { "first index 128, by its high bit", [] (Bytes& b) { b[dp0 + 8] |= 0x20; },
          ImageRule::dataIndexOrder, dp0 },
        { "packages swapped",
          [] (Bytes& b)
          {
              // The middle package must be saved first, because the next copy overwrites it. Both
              // ranges are 599 bytes long, so they swap exactly. Index 2 then stands where 1 is
              // due, and the fault shows at 608.
              const Bytes first (b.begin() + dp1, b.begin() + dp2);
              std::copy (b.begin() + dp2, b.begin() + endPackage, b.begin() + dp1);
              std::copy (first.begin(), first.end(), b.begin() + dp2);
          },
          ImageRule::dataIndexOrder, dp1 },
        { "one count differs", [] (Bytes& b) { b[dp2 + 12] = 0x04; }, ImageRule::sameDataCount, dp2 },
        { "count not the number of packages",
          [] (Bytes& b)
          {
              // All three counts are changed to 4, so they still agree with each other and
              // sameDataCount holds. Only the comparison with the three packages present can fail,
              // and it is reported at the first of them.
              for (auto at : { dp0, dp1, dp2 })
                  b[at + 12] = 0x04;
          },
          ImageRule::countMatchesPackages, dp0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        // Each case gets an undamaged image, so faults do not add up.
        auto image = smallImage();
        c.breakIt (image);

        const auto check = firmware::validateImage (image.data(), image.size());
        // Comparing names instead of enum values makes a failure readable. The std::string on one
        // side makes this a comparison of characters, not of pointers.
        EXPECT_EQ (firmware::getRuleName (check.rule), std::string (firmware::getRuleName (c.rule)));
        EXPECT_EQ (check.offset, c.offset);
    }
}

TEST (ImageValidator, DescribesRuleAndOffset)
{
    EXPECT_EQ (
        firmware::describe ({ ImageRule::dataIndexOrder, 608 }),
        "rule data-index-order broken at byte offset 608: DataPackage indices must run 0, 1, 2, ... in image "
        "order");
    EXPECT_EQ (firmware::describe ({}), "valid image");
    // A null pointer counts as an empty image even when the length given with it is not zero.
    EXPECT_EQ (firmware::validateImage (nullptr, 5).rule, ImageRule::notEmpty);
}

/** The build-time tool that embeds the image: it must refuse what the validator refuses, and say where. */
class ImageValidatorTool : public testing::Test
{
protected:
    // Writes the image to disk, runs the tool on it and returns its exit code, leaving the output
    // in printed for the caller. A run that yields no exit status gives -1000, which matches
    // neither the 0 nor the 1 that the tests expect. Each call replaces the image file and
    // printed, but files generated by an earlier call stay until the tool or the test removes
    // them.
    int embed (const Bytes& image, const char* revision)
    {
        imageFile.replaceWithData (image.data(), image.size());

        const juce::StringArray command { testing_support::builtProgram ("embed_firmware_image"),
                                          "--image",
                                          imageFile.getFullPathName(),
                                          "--revision",
                                          revision,
                                          "--header",
                                          header.getFullPathName(),
                                          "--source",
                                          source.getFullPathName() };
        const auto result = testing_support::ChildProgram::run ({ command });
        printed = result.output;
        return result.status.value_or (-1000);
    }

    // Runs even when an ASSERT has ended the test body early, so the directory does not stay
    // behind.
    void TearDown() override { directory.deleteRecursively(); }

    // Must remain the first member: initialisers run in order of declaration, and those below use
    // it. createTempFile only picks an unused name, so the directory exists only after the next
    // line. googletest builds a new fixture for every test, which gives each its own directory.
    juce::File directory = juce::File::createTempFile ("embed");
    // An initialiser cannot stop a test, so the result is kept and each test asserts it first.
    bool created = directory.createDirectory().wasOk();
    juce::File imageFile = directory.getChildFile ("image.syx");
    juce::File header = directory.getChildFile ("EmbeddedImage.h");
    juce::File source = directory.getChildFile ("EmbeddedImage.cpp");
    juce::String printed;
};

// Test labels: linux-only
TEST_F (ImageValidatorTool, StopsOnABrokenImageNamingRuleAndOffset)
{
    ASSERT_TRUE (created);
    auto image = smallImage();
    // Byte 10 is the low byte of the index, so the second package claims index 5 where 1 is due.
    image[dp1 + 10] = 0x05;

    EXPECT_EQ (embed (image, "675"), 1);
    EXPECT_TRUE (printed.contains ("rule data-index-order broken at byte offset 608")) << printed;
    // The directory started empty, so a source file here could only come from this refused run.
    EXPECT_FALSE (source.existsAsFile());
}

// Test labels: linux-only
TEST_F (ImageValidatorTool, StopsWhenTheCarriedRevisionIsNotTheDescriptors)
{
    ASSERT_TRUE (created);
    // The image itself is sound; only the revision given on the command line disagrees with the
    // one it carries.
    EXPECT_EQ (embed (smallImage(), "676"), 1);
    EXPECT_TRUE (printed.contains ("revision 675, but the descriptor says 676")) << printed;
    EXPECT_FALSE (source.existsAsFile());

    // Valid container, but the firmware inside fails its CRC: a pedal would refuse it.
    auto image = smallImage();
    // Flipping the lowest bit changes the byte whatever its value and keeps it below 0x80, so the
    // container rules still hold and only the firmware inside is damaged.
    image[dp2 + 300] ^= 0x01;
    EXPECT_EQ (embed (image, "675"), 1);
    EXPECT_TRUE (printed.contains ("no valid header")) << printed;
}

// Test labels: linux-only
TEST_F (ImageValidatorTool, WritesTheArrayOfAGoodImage)
{
    ASSERT_TRUE (created);
    // The array length expected below is the size of the image in bytes, and the source must open
    // with the nine bytes of the StartPackage, in lower-case hexadecimal.
    EXPECT_EQ (embed (smallImage(), "675"), 0) << printed;
    EXPECT_TRUE (header.loadFileAsString().contains ("extern const unsigned char embeddedImage[1815];"));
    EXPECT_TRUE (source.loadFileAsString().contains (
        "embeddedImage[1815] = {\n0xf0,0x00,0x6a,0x3d,0x00,0x1b,0x51,0x01,0xf7,"));
}

// Test labels: linux-only
TEST_F (ImageValidatorTool, ChecksTheFirmwareHeaderOnlyWhereThereIsOne)
{
    ASSERT_TRUE (created);

    struct Case
    {
        const char* name;
        bool withHeader;
        const char* revision;
        // Gives the second package index 5, as in the test of the broken image.
        bool breakContainer;
        int exitCode;
        const char* printedPart; ///< nullptr: nothing printed at all
        const char* flag;        ///< how the header records whether there is a firmware header
    };

    // Firmware without the magic is opaque: any revision passes, with a note that nobody checked it. The
    // container rules hold for every image, and a header that is there must be right.
    const Case cases[] = {
        { "headerless", false, "675", false, 0,
          "carries no ORLX firmware header; its revision 675 comes from UPDATER_FIRMWARE_REVISION unchecked",
          "HasFirmwareHeader = false;" },
        { "headerless, any revision", false, "9", false, 0, "its revision 9 comes from", "= false;" },
        { "headerless, container broken", false, "675", true, 1, "rule data-index-order broken", nullptr },
        { "with header", true, "675", false, 0, nullptr, "HasFirmwareHeader = true;" },
        { "with header, other revision", true, "676", false, 1, "revision 675, but the descriptor says 676",
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A source written by an earlier case would otherwise look like output of a refused run:
        // the second case succeeds and the third must leave none. The header may stay, since it is
        // read only after a success has written it again.
        source.deleteFile();

        firmware::ImageParameters parameters;
        parameters.dataPackageCount = 3;
        parameters.withHeader = c.withHeader;
        auto image = firmware::generateImage (parameters);
        if (c.breakContainer)
            image[dp1 + 10] = 0x05;

        EXPECT_EQ (embed (image, c.revision), c.exitCode) << printed;
        if (c.printedPart == nullptr)
            EXPECT_TRUE (printed.isEmpty()) << printed;
        else
            EXPECT_TRUE (printed.contains (c.printedPart)) << printed;

        // One line, and only the line: a build log stays readable.
        EXPECT_LE (juce::StringArray::fromLines (printed.trimEnd()).size(), 1) << printed;

        // A refused image must leave no source. The flag and digest checks below apply only to a
        // successful run, which is why flag may be nullptr in the failing cases.
        if (c.exitCode != 0)
        {
            EXPECT_FALSE (source.existsAsFile());
            continue;
        }

        const auto written = header.loadFileAsString();
        EXPECT_TRUE (written.contains (c.flag)) << written;

        // The digest is the file's, as sha256sum would print it, and the array holds the same bytes.
        const auto digest = firmware::Sha256::of (image.data(), image.size());
        juce::String array;
        // Builds the initialiser list in decimal: bytes 1 and 2 would give "{ 1, 2", and the
        // closing brace is added in the comparison. The cast makes each byte print as a number
        // instead of a character.
        for (auto byte : digest)
            array << (array.isEmpty() ? "{ " : ", ") << static_cast<int> (byte);
        EXPECT_TRUE (written.contains ("SHA-256 of embeddedImage: " + firmware::Sha256::toHex (digest)))
            << written;
        EXPECT_TRUE (written.contains ("embeddedImageSha256[32] = " + array + " };")) << written;
    }
}

} // namespace
