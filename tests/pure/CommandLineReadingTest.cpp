// What each command line asks the program for. Only the three switches, each alone, select anything but
// the window; every near miss stays manual mode without a message, as the program always had it.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using app::Request;

std::string shown (const std::vector<std::string>& arguments)
{
    std::string text = "[";
    for (const auto& a : arguments)
        text += (text.size() > 1 ? "|" : "") + a;
    return text + "]";
}

// The arguments as the system parsed them: argv[1..] on Linux, CommandLineToArgvW of the command line on
// Windows (which drops the quotes and the blanks between arguments, and keeps blanks inside quotes).
TEST (CommandLineReading, EachSwitchAloneIgnoringCaseQuotesAndBlanksAndNothingElse)
{
    const std::pair<std::vector<std::string>, Request> cases[] = {
        { {}, Request::manualUpdate },
        { { "--autoupdate" }, Request::automaticUpdate },
        { { "--AutoUpdate" }, Request::automaticUpdate },
        { { "\" --autoupdate \"" }, Request::automaticUpdate },

        { { "--version" }, Request::version },
        { { "--VERSION" }, Request::version },
        { { "--Version " }, Request::version },      // Windows' raw tail with a blank at its end
        { { "\t--version\r\n" }, Request::version }, // every blank JUCE's trim took away
        { { "\"--version\"" }, Request::version },   // quotes that reached the program as characters
        { { "\" --version \"" }, Request::version },
        { { "--help" }, Request::help },
        { { "--HeLp" }, Request::help },
        { { " \"--help\" " }, Request::help },

        // A switch counts only alone.
        { { "--version", "--help" }, Request::manualUpdate },
        { { "--help", "--version" }, Request::manualUpdate },
        { { "--version", "" }, Request::manualUpdate },
        { { "", "--help" }, Request::manualUpdate },
        { { "--autoupdate", "--version" }, Request::manualUpdate },
        { { "--version extra" }, Request::manualUpdate }, // one argument holding two words
        { { "--help --autoupdate" }, Request::manualUpdate },

        // Near misses: unknown options open the window, silently.
        { { "-h" }, Request::manualUpdate },
        { { "-v" }, Request::manualUpdate },
        { { "-V" }, Request::manualUpdate },
        { { "/?" }, Request::manualUpdate },
        { { "-help" }, Request::manualUpdate },
        { { "-version" }, Request::manualUpdate },
        { { "help" }, Request::manualUpdate },
        { { "--h" }, Request::manualUpdate },
        { { "--vers" }, Request::manualUpdate },
        { { "--versions" }, Request::manualUpdate },
        { { "--helpme" }, Request::manualUpdate },
        { { "--help=all" }, Request::manualUpdate },
        { { "---help" }, Request::manualUpdate },
        { { "-autoupdate" }, Request::manualUpdate },
        { { "--autoupdat" }, Request::manualUpdate },
        { { "--bogus" }, Request::manualUpdate },
        { { "\"--help" }, Request::manualUpdate },       // a quote without its pair
        { { "'--help'" }, Request::manualUpdate },       // single quotes are not a shell's here
        { { "\"\"--help\"\"" }, Request::manualUpdate }, // one pair only
        { { "" }, Request::manualUpdate },
        { { "\"\"" }, Request::manualUpdate },
        // Letters that other alphabets fold to s and i under full Unicode case rules: UTF-8, no switch.
        { { "--ver\xC5\xBFion" }, Request::manualUpdate },
        { { "--vers\xC4\xB1on" }, Request::manualUpdate },
        { { "--version\xC2\xA0" }, Request::manualUpdate }, // a no-break space is no blank to trim
    };

    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ (app::readCommandLine (arguments), expected) << shown (arguments);
}

const app::ProgramFacts facts { "FirmwareUpdater", "2.0", "Orlix", "1.1.00", 675 };

TEST (CommandLineReading, VersionIsTheUpdatersThenTheFirmwaresOnTwoLines)
{
    EXPECT_EQ (app::versionText (facts), "FirmwareUpdater 2.0\nFirmware: Orlix 1.1.00, revision 675\n");
    EXPECT_EQ (app::versionText ({ "Other", "3.1.4", "Pedal II", "0.9", 0 }),
               "Other 3.1.4\nFirmware: Pedal II 0.9, revision 0\n");
}

// The usage names every switch the reader takes, each as a word that reads back as its own request, so the
// text and the rule cannot drift apart; and the exit statuses a script acts on.
TEST (CommandLineReading, UsageNamesEverySwitchTheFirmwareAndTheExitStatuses)
{
    const auto usage = app::usageText (facts);
    EXPECT_EQ (usage.rfind ("Usage: FirmwareUpdater [--autoupdate | --version | --help]\n", 0), 0u) << usage;

    const std::pair<const char*, Request> switches[] = {
        { "--autoupdate", Request::automaticUpdate },
        { "--version", Request::version },
        { "--help", Request::help },
    };
    for (const auto& [word, request] : switches)
    {
        EXPECT_NE (usage.find (std::string ("\n  ") + word + " "), std::string::npos) << word << "\n"
                                                                                      << usage;
        EXPECT_EQ (app::readCommandLine ({ word }), request) << word;
    }

    for (const char* figure : { "Orlix 1.1.00, revision 675", "\n  0 ", "\n  255 " })
        EXPECT_NE (usage.find (figure), std::string::npos) << figure << "\n" << usage;

    for (std::string::size_type start = 0, end; (end = usage.find ('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LT (end - start, 80u) << "for an 80-column terminal: " << usage.substr (start, end - start);
    EXPECT_EQ (usage.back(), '\n');
}

} // namespace
