// The Debian package as a user gets it: CPack builds it from this tree, it unpacks into a scratch root, and
// the installed program runs once. On a machine without MIDI ports, --autoupdate must end with "no pedal".

#include "support/AppProcess.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
juce::String run (const juce::StringArray& command, const juce::File& where, int& status)
{
    const auto result = testing_support::ChildProgram::run ({ command, {}, where }, 120000);
    status = result.status.value_or (-1);
    return result.output;
}
} // namespace

TEST (PackageProcess, TheDebianPackageInstallsARunningProduct)
{
    const auto build = testing_support::testBuild();
    int status = 0;
    const auto log = run ({ "cpack", "-G", "DEB" }, build, status);
    ASSERT_EQ (status, 0) << log;

    const auto packages =
        build.getChildFile ("packages").findChildFiles (juce::File::findFiles, false, "*.deb");
    ASSERT_EQ (packages.size(), 1);
    const auto& deb = packages.getFirst();

    const auto fields =
        run ({ "dpkg-deb", "--field", deb.getFullPathName(), "Package", "Depends" }, build, status);
    EXPECT_TRUE (fields.contains ("Package: orlix-firmware-updater")) << fields;
    EXPECT_TRUE (fields.contains ("libasound2")) << "the MIDI library the product links" << fields;

    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());
    run ({ "dpkg-deb", "-x", deb.getFullPathName(), root.getFullPathName() }, build, status);
    ASSERT_EQ (status, 0);

    const auto binary = root.getChildFile ("usr/bin/FirmwareUpdater");
    EXPECT_TRUE (binary.existsAsFile());
    for (const auto* path :
         { "usr/share/applications/orlix-firmware-updater.desktop",
           "usr/share/icons/hicolor/scalable/apps/orlix-firmware-updater.svg",
           "usr/share/man/man1/FirmwareUpdater.1.gz", "usr/share/doc/orlix-firmware-updater/changelog.gz",
           "usr/share/metainfo/invalid.orlix_updater.firmware_updater.metainfo.xml" })
        EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path;

    // Each PNG icon is the size its folder says: a desktop picks it by the folder.
    for (const auto size : { 16, 22, 24, 32, 48, 64, 128, 256 })
    {
        const auto folder = juce::String (size) + "x" + juce::String (size);
        const auto png =
            root.getChildFile ("usr/share/icons/hicolor/" + folder + "/apps/orlix-firmware-updater.png");
        const auto image = juce::ImageFileFormat::loadFrom (png);
        EXPECT_EQ (image.getWidth(), size) << folder;
        EXPECT_EQ (image.getHeight(), size) << folder;
    }

    // The copyright file names its licences and points to the common GPL-3 text instead of carrying it.
    const auto copyright =
        root.getChildFile ("usr/share/doc/orlix-firmware-updater/copyright").loadFileAsString();
    EXPECT_TRUE (
        copyright.startsWith ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_TRUE (copyright.contains ("/usr/share/common-licenses/GPL-3"));
    EXPECT_FALSE (copyright.contains ("TERMS AND CONDITIONS")) << "the full GPL text";

    testing_support::AppProcess installed (binary.getFullPathName(), { "--autoupdate" });
    EXPECT_EQ (installed.waitForExit (30000), std::optional<int> (255)) << installed.readOutput();
    root.deleteRecursively();
}
