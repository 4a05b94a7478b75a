#include "app/Application.h"
#include "support/PedalApplication.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <regex>
#include <string>

// One version, set as CMake's PROJECT_VERSION: the program reports it, and every text that ships with it
// names the same one. A release that changes one place and forgets another fails here.
TEST (Version, TheProgramAndEveryShippedTextNameTheBuildsVersion)
{
    const std::string expected = UPDATER_PROJECT_VERSION;

    EXPECT_EQ (testing_support::makeApplication<Application>()->getApplicationVersion().toStdString(),
               expected)
        << "getApplicationVersion";

    // Where each file names the version: the first line that matches, its first group.
    struct Place
    {
        const char* file;
        const char* pattern;
    };
    const Place places[] = {
        { "packaging/FirmwareUpdater.1", R"re(^\.TH \S+ 1 "[^"]*" "FirmwareUpdater ([^"]+)")re" },
        { "packaging/orlix-firmware-updater.metainfo.xml", R"re(<release version="([^"]+)")re" },
        { "CHANGELOG.md", R"re(^## (\S+) - )re" },
    };

    const juce::File source (UPDATER_SOURCE_DIR);
    for (auto& place : places)
    {
        juce::StringArray lines;
        source.getChildFile (place.file).readLines (lines);
        const std::regex pattern (place.pattern);
        std::string found = "(no line matches)";
        for (auto& line : lines)
        {
            std::smatch match;
            const auto text = line.toStdString();
            if (std::regex_search (text, match, pattern))
            {
                found = match[1];
                break;
            }
        }
        EXPECT_EQ (found, expected) << place.file;
    }
}
