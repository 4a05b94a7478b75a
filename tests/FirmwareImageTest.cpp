/*
 * Holds the firmware image in its several forms against each other: the bytes built into the
 * program, the committed file, the packages the model hands out, and the output of the generator,
 * called both as a function and as a separate program. Images are taken apart again, by unpacking
 * or extraction, and the firmware header is verified to show that the payload survived. Other
 * tests move the generator's parameters to their limits and one step past them. Tests that run the
 * program write to a temporary file and compare or check for that file afterwards.
 */
#include "controller/ControllerIF.h"
#include "firmware/EmbeddedImageRecord.h"
#include "firmware/FirmwareClass.h"
#include "firmware/FirmwareHeader.h"
#include "firmware/ImageGenerator.h"
#include "firmware/ImageReader.h"
#include "firmware/ImageValidator.h"
#include "firmware/Sha256.h"
#include "midi/Packing.h"
#include "model/Model.h"
#include "support/ChildProgram.h"
#include "support/ListenerSpy.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

/** The model's answers go nowhere here; only its packages matter. */
using SilentController = testing_support::ListenerSpy<controller::ControllerIF>;

Bytes embeddedImage()
{
    FirmwareClass firmware;
    // Two pointers cannot become byte elements, so the braces pick the range constructor: the
    // image is copied and stays valid after the descriptor is gone.
    return { firmware.getData(), firmware.getData() + firmware.getSize() };
}

juce::File committedImage()
{
    return juce::File (UPDATER_SOURCE_DIR).getChildFile ("firmware/Orlix-1.1.00.syx");
}

Bytes readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    // ASSERT_TRUE would need a function returning void, so a failed read is only recorded here and
    // the caller goes on with whatever the block holds.
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

/** Runs a program from build/bin; returns its exit code (-1 when it did not end) and what it printed. */
int runTool (const juce::String& name, const juce::StringArray& arguments, juce::String& output)
{
    juce::StringArray command { testing_support::builtProgram (name) };
    command.addArray (arguments);

    const auto result = testing_support::ChildProgram::run ({ command });
    output = result.output;
    return result.status.value_or (-1);
}

TEST (FirmwareImage, ModelSplitsTheShippedImageIntoItsMessages)
{
    FirmwareClass firmware;
    SilentController controller;
    // The model is given pointers to the two locals above, which must be declared first so that
    // they are destroyed after it.
    model::Model model (&controller, &firmware);

    std::vector<juce::Array<juce::uint8>> packages;
    // An empty package marks the end of the image; the model keeps the position between calls.
    for (auto package = model.nextPackage(); ! package.isEmpty(); package = model.nextPackage())
        packages.push_back (package);

    // One opening message, 365 data packages and one closing message.
    ASSERT_EQ (packages.size(), 367u);

    size_t total = 0;
    Bytes firmwareBytes;
    for (size_t i = 0; i < packages.size(); ++i)
    {
        const auto& p = packages[i];
        SCOPED_TRACE ("package " + std::to_string (i));

        // These lengths add up to the image size checked below: 9 + 365 * 599 + 9 = 218653.
        EXPECT_EQ (p.size(), i == 0 || i == 366 ? 9 : 599);
        EXPECT_EQ (p.getFirst(), 0xF0);
        EXPECT_EQ (p.getLast(), 0xF7);
        // Exactly one end byte, and it is the last: no package holds two messages run together.
        EXPECT_EQ (std::count (p.begin(), p.end(), 0xF7), 1);
        total += static_cast<size_t> (p.size());

        if (i == 0 || i == 366)
            continue;

        // Index and count, most significant byte first, then 512 firmware bytes.
        const auto plain = midi::packing::unpack (p.getRawDataPointer() + 8, 590);
        // The 590 packed bytes are the 599 of the package less 8 in front and the closing 0xF7;
        // unpacked they give 4 bytes of index and count plus 512 of firmware.
        ASSERT_EQ (plain.size(), 516u);
        // Data packages count from 0 while package 0 is the opening message, hence i - 1. Package
        // 301 carries index 300, as the bytes 1 and 44: 1 * 256 + 44.
        EXPECT_EQ (plain[0] << 8 | plain[1], static_cast<int> (i - 1));
        EXPECT_EQ (plain[2] << 8 | plain[3], 365);
        firmwareBytes.insert (firmwareBytes.end(), plain.begin() + 4, plain.end());
    }

    EXPECT_EQ (total, 218653u);
    ASSERT_EQ (firmwareBytes.size(), 365u * 512u);
    EXPECT_EQ (firmware::FirmwareHeader::verify (firmwareBytes.data(), firmwareBytes.size()), 675u);
    // The payload gathered package by package must equal what the image reader extracts in one go,
    // so the two ways of decoding check each other.
    EXPECT_EQ (firmware::extractFirmware (firmware.getData(), 218653), firmwareBytes);
}

TEST (FirmwareImage, EmbeddedImageIsTheCommittedFile)
{
    EXPECT_EQ (embeddedImage(), readFile (committedImage()));
}

TEST (FirmwareImage, TheBuildRecordsTheEmbeddedImage)
{
    const auto& record = firmware::getEmbeddedImageRecord();
    const auto bytes = embeddedImage();

    // The digest is computed afresh from the embedded bytes, so a record left over from another
    // image would fail.
    EXPECT_EQ (record.digest, firmware::Sha256::of (bytes.data(), bytes.size()));
    EXPECT_EQ (record.revision, 675);
    EXPECT_TRUE (record.hasFirmwareHeader);
}

// Test labels: linux-only
TEST (FirmwareImage, WithoutHeaderTheFillerTakesTheWholePayload)
{
    const auto output = juce::File::createTempFile (".syx");
    juce::String printed;
    ASSERT_EQ (
        runTool ("make_firmware_image", { "--no-header", "--output", output.getFullPathName() }, printed), 0)
        << printed;
    const auto made = readFile (output);
    // The bytes are in memory by now, so the file goes before an assertion below can leave the
    // test.
    output.deleteFile();

    firmware::ImageParameters headerless;
    headerless.withHeader = false;
    // The program and the library function must give the same image for the same parameters.
    EXPECT_EQ (made, firmware::generateImage (headerless));
    ASSERT_EQ (made.size(), 218653u);
    EXPECT_TRUE (firmware::validateImage (made.data(), made.size()).isValid());

    // The same filler stream as the shipped firmware, only starting where the header would be.
    const auto carried = firmware::extractFirmware (made.data(), made.size());
    ASSERT_TRUE (carried.has_value());
    ASSERT_EQ (carried->size(), 365u * 512u);
    EXPECT_FALSE (firmware::FirmwareHeader::readFrom (carried->data(), carried->size()).has_value());

    const auto shipped = firmware::generateFirmware ({});
    // The header takes 16 bytes, so carried byte 0 matches shipped byte 16. The last 16 carried
    // bytes have no counterpart in the shipped firmware and are left out.
    EXPECT_TRUE (std::equal (carried->begin(), carried->end() - 16, shipped.begin() + 16));

    // Nothing in it depends on a revision.
    auto otherRevision = headerless;
    otherRevision.revision = 1;
    EXPECT_EQ (firmware::generateImage (otherRevision), made);
}

// Test labels: linux-only
TEST (FirmwareImage, GeneratorReproducesTheCommittedFileBitForBit)
{
    const auto output = juce::File::createTempFile (".syx");
    juce::String printed;

    ASSERT_EQ (runTool ("make_firmware_image", { "--output", output.getFullPathName() }, printed), 0)
        << printed;

    const auto made = readFile (output);
    output.deleteFile();

    const auto committed = readFile (committedImage());
    // Must stop the test on a difference: std::mismatch below walks the committed bytes for the
    // whole length of the made ones and would run past the end of a shorter file.
    ASSERT_EQ (made.size(), committed.size());
    EXPECT_TRUE (made == committed) << "first difference at byte "
                                    << std::mismatch (made.begin(), made.end(), committed.begin()).first -
                                           made.begin();
    EXPECT_EQ (firmware::generateImage ({}), committed);
}

TEST (FirmwareImage, GeneratorMakesValidImagesFromOtherParameters)
{
    struct Case
    {
        uint32_t revision, dataPackages;
        uint8_t modelId;
        uint32_t seed;
    };

    // The cases reach the ends of the accepted ranges: 1 and 65535 packages, model ids 0x00 and
    // 0x7F, and the largest 32-bit revision.
    for (const auto& c : { Case { 676, 365, 0x1B, 0x4F524C58 }, Case { 1, 1, 0x00, 1 },
                           Case { 0xFFFFFFFF, 3, 0x7F, 99 }, Case { 675, 65535, 0x1C, 7 } })
    {
        SCOPED_TRACE ("revision " + std::to_string (c.revision) + ", " + std::to_string (c.dataPackages) +
                      " packages");
        const auto image = firmware::generateImage ({ c.revision, c.dataPackages, c.modelId, c.seed });

        ASSERT_EQ (image.size(), firmware::getImageSize (c.dataPackages));
        EXPECT_EQ (image[5], c.modelId);
        // Comparing the description instead of a flag makes a failure print what the validator
        // found.
        EXPECT_EQ (firmware::describe (firmware::validateImage (image.data(), image.size())), "valid image");

        const auto carried = firmware::extractFirmware (image.data(), image.size());
        ASSERT_TRUE (carried.has_value());
        EXPECT_EQ (carried->size(), c.dataPackages * 512u);
        EXPECT_EQ (firmware::FirmwareHeader::verify (carried->data(), carried->size()), c.revision);
    }
}

TEST (FirmwareImage, FillerDependsOnTheSeedOnly)
{
    firmware::ImageParameters a, b;
    b.seed = a.seed + 1;
    const auto sameSeed = firmware::generateFirmware (a);
    const auto otherSeed = firmware::generateFirmware (b);

    // A second call with equal parameters must repeat the bytes, so no generator state may carry
    // over between calls.
    EXPECT_EQ (firmware::generateFirmware (a), sameSeed);
    EXPECT_NE (otherSeed, sameSeed);
    // Same revision and length: the headers differ only in their CRC.
    EXPECT_TRUE (std::equal (sameSeed.begin(), sameSeed.begin() + 12, otherSeed.begin()));
}

// Test labels: linux-only
TEST (FirmwareImage, GeneratorRefusesParametersThatCannotMakeAnImage)
{
    struct Case
    {
        const char* name;
        firmware::ImageParameters parameters;
    };

    // Each case spoils one parameter and keeps the others acceptable, so the refusal can only come
    // from that one. 65536 and 0x80 lie one past the largest values accepted above.
    for (const auto& c : { Case { "no DataPackage", { 675, 0, 0x1B, 1 } },
                           Case { "count past 16 bits", { 675, 65536, 0x1B, 1 } },
                           Case { "model id not a data byte", { 675, 365, 0x80, 1 } },
                           Case { "zero seed", { 675, 365, 0x1B, 0 } } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_NE (firmware::checkParameters (c.parameters), nullptr);
        EXPECT_TRUE (firmware::generateImage (c.parameters).empty());
        EXPECT_TRUE (firmware::generateFirmware (c.parameters).empty());
    }

    juce::String printed;
    // JUCE only picks an unused name here and creates no file, so a file found later was written
    // by the program.
    const auto output = juce::File::createTempFile (".syx");
    EXPECT_NE (
        runTool ("make_firmware_image", { "--packages", "0", "--output", output.getFullPathName() }, printed),
        0);
    // A nonzero result alone could also be the -1 of a program that did not end; the message shows
    // that it refused for this reason.
    EXPECT_TRUE (printed.contains ("at least one DataPackage")) << printed;
    EXPECT_FALSE (output.existsAsFile());

    // 200 fits in a byte but lies above 127, the largest MIDI data byte.
    EXPECT_NE (runTool ("make_firmware_image", { "--model-id", "200", "--output", output.getFullPathName() },
                        printed),
               0);
    // A parser that stops at the first non-digit would accept this as 12.
    EXPECT_NE (runTool ("make_firmware_image", { "--revision", "12x", "--output", output.getFullPathName() },
                        printed),
               0);
    // All three runs were given the same path, so this covers the last two refusals as well.
    EXPECT_FALSE (output.existsAsFile());
}

} // namespace
