#pragma once

// The program's command line, read without JUCE, so that the entry point can answer --version and --help
// before JUCE starts (no display, no single-instance guard, no MIDI), and the rule is tested in microseconds.

#include <string>
#include <vector>

namespace app
{

/** What a command line asks the program for. */
enum class Request
{
    manualUpdate,    ///< the window, and the update when the user presses "update"
    automaticUpdate, ///< --autoupdate: the whole update unattended, the verdict in the exit status
    version,         ///< --version: the updater's version and the firmware it carries, on standard output
    help             ///< --help: the usage, on standard output
};

/** Reads the arguments after the program's name, as the system parsed them (argv on Linux; on Windows what
    JUCE's getCommandLineParameterArray makes of the raw command tail, which keeps quotes that reached the
    program as characters and a blank inside quotes).

    A switch counts only as the one argument, with letter case, blanks around it and a pair of double
    quotes around it ignored, so that a launcher that quotes every argument selects what a plain shell does.
    Anything else (no argument, a further word, an unknown option such as "-autoupdate", "--autoupdat",
    "-h", "-v" or "--bogus") is manual mode, without a message: the program's long-standing rule.
*/
Request readCommandLine (const std::vector<std::string>& arguments);

/** What --version and --help state, from the build: the program's file name, CMake's PROJECT_VERSION and
    the embedded image's descriptor.
*/
struct ProgramFacts
{
    std::string program;
    std::string version;
    std::string firmwareProduct;
    std::string firmwareVersion;
    int firmwareRevision = 0;
};

/** The lines --version prints, each ending in a newline. */
std::string versionText (const ProgramFacts& facts);

/** The lines --help prints: what the program does, its options and its exit statuses. */
std::string usageText (const ProgramFacts& facts);

} // namespace app
