// An image whose firmware carries no header of ours builds into both programs, and the simulator program
// streams the whole of it. The build is a real configure and build of this source tree with the image
// given to UPDATER_FIRMWARE_IMAGE, in a tree beside the test's own build: at the same depth, ccache serves
// the library from the objects of the test's build (about 20 s instead of minutes). The tree is kept, so
// that the next run only embeds the image again and links.

#include "support/AppProcess.h"
#include "support/ChildProgram.h"
#include "support/GuiTestSupport.h"
#include "support/SimAppOutput.h"

#include <gtest/gtest.h>

namespace
{
/** The generator and the compile settings of the test's build, so that the scratch tree compiles alike. */
juce::StringArray sameSettingsAs (const juce::File& build)
{
    const auto cache =
        juce::StringArray::fromLines (build.getChildFile ("CMakeCache.txt").loadFileAsString());
    juce::StringArray arguments;

    for (juce::String name :
         { "CMAKE_GENERATOR", "CMAKE_BUILD_TYPE", "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS",
           "CMAKE_EXE_LINKER_FLAGS", "CMAKE_CXX_COMPILER_LAUNCHER" })
        for (const auto& line : cache)
            if (line.startsWith (name + ":"))
            {
                const auto value = line.fromFirstOccurrenceOf ("=", false, false);
                if (name == "CMAKE_GENERATOR")
                    arguments.addArray ({ "-G", value });
                else
                    arguments.add ("-D" + name + "=" + value);
            }

    return arguments;
}

TEST (HeaderlessImageProcess, BuildsIntoBothProgramsAndGoesOutWhole)
{
    const auto build = testing_support::testBuild();
    const auto scratch = build.getSiblingFile (build.getFileName() + "-headerless");
    ASSERT_TRUE (scratch.createDirectory());
    const auto image = scratch.getChildFile ("headerless.syx");

    using testing_support::ChildProgram;
    auto made = ChildProgram::run ({ { testing_support::builtProgram ("make_firmware_image"), "--no-header",
                                       "--output", image.getFullPathName() } });
    ASSERT_EQ (made.status, std::optional<int> (0)) << made.output;

    // The same ccache settings as scripts/lib/build.sh, which make the tree beside ours hit the cache.
    const juce::StringArray environment {
        "CCACHE_BASEDIR=" UPDATER_SOURCE_DIR, "CCACHE_NOHASHDIR=1",
        "CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime"
    };
    juce::StringArray configure { "cmake", "-S", UPDATER_SOURCE_DIR, "-B", scratch.getFullPathName() };
    configure.addArray (sameSettingsAs (build));
    configure.add ("-DUPDATER_FIRMWARE_IMAGE=" + image.getFullPathName());
    const auto configured = ChildProgram::run ({ configure, environment }, 300000);
    ASSERT_EQ (configured.status, std::optional<int> (0)) << configured.output;

    const juce::StringArray compile { "cmake",    "--build",         scratch.getFullPathName(), "-j2",
                                      "--target", "FirmwareUpdater", "FirmwareUpdaterSim" };
    const auto compiled = ChildProgram::run ({ compile, environment }, 600000);
    const auto& output = compiled.output;
    ASSERT_EQ (compiled.status, std::optional<int> (0)) << output;

    // The build says once that nobody checked the revision, and records what it embedded.
    EXPECT_EQ (output.indexOf ("comes from UPDATER_FIRMWARE_REVISION unchecked"),
               output.lastIndexOf ("comes from UPDATER_FIRMWARE_REVISION unchecked"));
    EXPECT_TRUE (output.contains ("embed_firmware_image: note: " + image.getFullPathName() +
                                  " carries no ORLX firmware header; its revision 675 comes from "
                                  "UPDATER_FIRMWARE_REVISION unchecked"))
        << output;
    const auto record = scratch.getChildFile ("firmware/generated/EmbeddedImage.h").loadFileAsString();
    EXPECT_TRUE (record.contains ("embeddedImageHasFirmwareHeader = false;")) << record;

    const auto bin = scratch.getChildFile ("bin");
    EXPECT_TRUE (bin.getChildFile ("FirmwareUpdater").existsAsFile());

    // The image that leaves the simulator program passes its own digest check and reaches the pedal whole.
    testing_support::AppProcess sim (bin.getChildFile ("FirmwareUpdaterSim").getFullPathName(),
                                     { "--autoupdate" }, { "PEDAL_SIM=healthy" });
    const auto status = sim.waitForExit (60000);
    const auto log = sim.readOutput();
    ASSERT_TRUE (status.has_value()) << log;
    EXPECT_TRUE (testing_support::SimAppOutput (log).trafficLine().contains ("start 1, data 365, end 1"))
        << log;

    // A pedal boots firmware without a header when it arrived complete, in order and undamaged, and then
    // runs the revision the build gave the image.
    EXPECT_TRUE (log.contains ("simulated pedal: healthy, runs revision 675")) << log;
    EXPECT_EQ (*status, 0) << log;
}

} // namespace
