// The Debian package as a user gets it: CPack builds it from this tree, it unpacks into a scratch root, and
// the installed program runs once. On a machine without MIDI ports, --autoupdate must end with "no pedal".

#include "support/AppProcess.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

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
    const juce::File build (UPDATER_BIN_DIR "/..");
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
    EXPECT_TRUE (root.getChildFile ("usr/share/applications/orlix-firmware-updater.desktop").existsAsFile());
    EXPECT_TRUE (root.getChildFile ("usr/share/icons/hicolor/scalable/apps/orlix-firmware-updater.svg")
                     .existsAsFile());

    testing_support::AppProcess installed (binary.getFullPathName(), { "--autoupdate" });
    EXPECT_EQ (installed.waitForExit (30000), std::optional<int> (255)) << installed.readOutput();
    root.deleteRecursively();
}
