/*
 * Turns the program's arguments into one Request and builds the texts that answer two of those
 * requests. readCommandLine cleans a lone argument through unwrapped and looks it up in the
 * switches table; whatever finds no match falls back to the manual update. versionText and
 * usageText only format the ProgramFacts they are given, and both name the firmware through
 * firmwareCarried. Nothing here prints or keeps state between calls.
 */
#include "app/CommandLine.h"

namespace app
{

namespace
{
/** The blanks JUCE's String::trim takes away, which the mode was read with before it was read here. */
constexpr const char* blanks = " \t\n\v\f\r";

std::string trimmed (const std::string& text)
{
    const auto start = text.find_first_not_of (blanks);
    if (start == std::string::npos)
        return {};
    // A non-blank character exists by now, so the second search cannot fail. "  --help " gives
    // start 2 and last 7, hence length 6.
    return text.substr (start, text.find_last_not_of (blanks) - start + 1);
}

/** The argument as a switch is compared: blanks, then a pair of quotes, then blanks inside them gone. */
std::string unwrapped (const std::string& argument)
{
    auto text = trimmed (argument);
    // The size check keeps a single quote character from counting as both ends of a pair. Only one
    // pair goes: an argument wrapped in two pairs keeps the inner one and matches no switch.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trimmed (text.substr (1, text.size() - 2));
    return text;
}

/** Letter case ignored for ASCII only: no other character folds to a letter of a switch. */
bool equalIgnoringCase (const std::string& text, const char* word)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };

    std::string::size_type i = 0;
    // Only the text is folded, so word must be lower case already. The length test comes first,
    // which ends a text shorter than the word, such as "--hel", as a mismatch.
    for (; word[i] != 0; ++i)
        if (i == text.size() || lower (text[i]) != word[i])
            return false;
    // Rejects a longer text that merely begins with the word: "--helpx" leaves the loop with i at
    // 6 but has size 7.
    return i == text.size();
}

struct Switch
{
    const char* word;
    Request request;
};

constexpr Switch switches[] = {
    { "--autoupdate", Request::automaticUpdate },
    { "--version", Request::version },
    { "--help", Request::help },
};

/** "Orlix 1.1.00, revision 675". */
std::string firmwareCarried (const ProgramFacts& facts)
{
    return facts.firmwareProduct + " " + facts.firmwareVersion + ", revision " +
           std::to_string (facts.firmwareRevision);
}
} // namespace

Request readCommandLine (const std::vector<std::string>& arguments)
{
    // Also guards the front() below, which needs a non-empty vector.
    if (arguments.size() != 1)
        return Request::manualUpdate;

    const auto argument = unwrapped (arguments.front());
    for (const auto& s : switches)
        if (equalIgnoringCase (argument, s.word))
            return s.request;

    return Request::manualUpdate;
}

std::string versionText (const ProgramFacts& facts)
{
    return facts.program + " " + facts.version + "\nFirmware: " + firmwareCarried (facts) + "\n";
}

std::string usageText (const ProgramFacts& facts)
{
    // Lines for an 80-column terminal.
    auto text = "Usage: " + facts.program + " [--autoupdate | --version | --help]\n";
    text += "Puts new firmware on the USB-MIDI pedal, which must be in its update mode:\n";
    text += "the one it carries, " + firmwareCarried (facts) + ".\n";
    // The 255 listed here is how a POSIX shell shows the -1 that Application returns.
    text += "Without an option it opens its window, finds the pedal and updates it when\n"
            "\"update\" is pressed.\n"
            "\n"
            "  --autoupdate  update the pedal unattended, then close and report the result\n"
            "                in the exit status\n"
            "  --version     print the updater's version and the firmware it carries\n"
            "  --help        print this text\n"
            "\n"
            "An option counts only as the one argument (letter case, and blanks and quotes\n"
            "around it, ignored); anything else opens the window.\n"
            "\n"
            "Exit status:\n"
            "  0    the update worked (in the window: the last update worked, or none was\n"
            "       made); --version and --help\n"
            "  255  the update failed, no pedal was found, the run ended before the verdict,\n"
            "       another copy runs (with --autoupdate), or there is no display\n";
    return text;
}

} // namespace app
