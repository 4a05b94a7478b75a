#include "app/Application.h"

#include <gtest/gtest.h>

// The arguments as the system parsed them: argv[1..] on Linux, CommandLineToArgvW of the command line on
// Windows (which drops the quotes and the blanks between arguments, and keeps blanks inside quotes).
TEST (ApplicationMode, OnlyTheSwitchAloneIgnoringCaseQuotesAndBlanksSelectsAutomaticMode)
{
    const std::pair<juce::StringArray, bool> cases[] = {
        { {}, false }, // no arguments
        { { "--autoupdate" }, true },
        { { "--AutoUpdate" }, true },
        { { "--AUTOUPDATE" }, true },
        { { "--autoupdate " }, true }, // "--autoupdate " quoted with its blank
        { { " --autoupdate" }, true },
        { { "\t--autoupdate\t" }, true },
        { { "\"--autoupdate\"" }, true }, // quotes that reached the program as characters
        { { "\" --autoupdate \"" }, true },
        { { "--autoupdate", "extra" }, false }, // a further word
        { { "extra", "--autoupdate" }, false },
        { { "--autoupdate", "" }, false },   // a further, empty argument
        { { "--autoupdate extra" }, false }, // one argument holding two words
        { { "" }, false },
        { { "\"\"" }, false },
        { { "\"--autoupdate" }, false }, // a quote without its pair
        { { "-autoupdate" }, false },    // one hyphen
        { { "autoupdate" }, false },     // none
        { { "--auto-update" }, false },
        { { "--autoupdat" }, false },
        { { "--version" }, false }, // the other switches are answered before the application starts
        { { "--help" }, false },
    };

    for (auto& [arguments, automatic] : cases)
        EXPECT_EQ (Application::isAutomaticMode (arguments), automatic)
            << '[' << arguments.joinIntoString ("|") << ']';
}
