#include "app/Application.h"

#include <gtest/gtest.h>

// The strings are what JUCE on Linux hands to initialise for the given arguments: it joins argv[1..] with
// single blanks and wraps an argument that contains a blank in double quotes.
TEST (ApplicationMode, OnlyTheWholeSwitchIgnoringCaseSelectsAutomaticMode)
{
    const std::pair<const char*, bool> cases[] = {
        { "", false }, // no arguments
        { "--autoupdate", true },
        { "--AutoUpdate", true },
        { "--AUTOUPDATE", true },
        { "--autoupdate extra", false }, // a further word
        { "extra --autoupdate", false },
        { "-autoupdate", false },       // one hyphen
        { "autoupdate", false },        // none
        { "\"--autoupdate \"", false }, // one argument with a trailing blank, quoted by JUCE
        { "--autoupdate ", false },     // a trailing blank kept in the string
        { " --autoupdate", false },
        { "--auto-update", false },
        { "--autoupdat", false },
    };

    for (auto& [parameters, automatic] : cases)
        EXPECT_EQ (Application::isAutomaticMode (parameters), automatic) << '"' << parameters << '"';
}
