/*
 * Checks what the descriptor of the built-in firmware image reports, that its setters leave the
 * other fields alone, and what the base class holds before a subclass supplies an image. Each test
 * builds its own descriptors, so the order of the tests does not matter.
 */
#include "firmware/FirmwareClass.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST (FirmwareDescriptor, DescribesTheShippedImage)
{
    const auto firmware = std::make_unique<FirmwareClass>();

    EXPECT_EQ (firmware->getSize(), 218653);
    ASSERT_NE (firmware->getData(), nullptr);
    // Bytes 0 to 8 are the first message, framed by 0xF0 and 0xF7 with the model id at offset 5;
    // the image's last byte closes its last message.
    EXPECT_EQ (firmware->getData()[0], 0xF0);
    EXPECT_EQ (firmware->getData()[5], 0x1B);
    EXPECT_EQ (firmware->getData()[8], 0xF7);
    EXPECT_EQ (firmware->getData()[firmware->getSize() - 1], 0xF7);
    EXPECT_EQ (firmware->getRevision(), 675);
    EXPECT_EQ (firmware->getVersion(), "1.1.00");
    EXPECT_EQ (firmware->getProductName(), "Orlix");
    EXPECT_EQ (firmware->getTag(), 0);
}

TEST (FirmwareDescriptor, EveryDescriptorPointsAtTheOneImageInPlace)
{
    FirmwareClass first, second;
    // Compares addresses, so a descriptor with its own copy would fail even if the bytes were
    // equal.
    EXPECT_EQ (first.getData(), second.getData());
}

TEST (FirmwareDescriptor, SettersChangeOnlyTheirOwnField)
{
    FirmwareClass firmware;

    firmware.setTag (-7);
    firmware.setProductName ("Orlix Mk II");

    EXPECT_EQ (firmware.getTag(), -7);
    EXPECT_EQ (firmware.getProductName(), "Orlix Mk II");
    EXPECT_EQ (firmware.getVersion(), "1.1.00");
    EXPECT_EQ (firmware.getRevision(), 675);
    EXPECT_EQ (firmware.getSize(), 218653);
}

TEST (FirmwareDescriptor, BaseStartsWithoutAnImage)
{
    struct Bare final : FirmwareBaseClass
    {
        Bare()
            : FirmwareBaseClass ("Name", "0.1", -3)
        {
        }
    };

    Bare bare;
    EXPECT_EQ (bare.getData(), nullptr);
    EXPECT_EQ (bare.getSize(), 0);
    EXPECT_EQ (bare.getProductName(), "Name");
    EXPECT_EQ (bare.getVersion(), "0.1");
    EXPECT_EQ (bare.getRevision(), -3);
    EXPECT_EQ (bare.getTag(), 0);
}

} // namespace
