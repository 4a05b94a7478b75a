#include "tools/WhenItFailsText.h"

#include "downloader/FailureCause.h"
#include "downloader/Pauses.h"
#include "model/HelpText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tools
{

namespace
{
/** The width the owner's texts are wrapped to: they are read in a terminal, a text editor and man. */
constexpr size_t lineWidth = 105;

/** words wrapped to lineWidth, the first line starting with first, the others with rest. */
std::string wrap (const std::string& words, const std::string& first, const std::string& rest)
{
    std::istringstream in (words);
    std::string text, line = first, word;
    bool lineHasWord = false;
    while (in >> word)
    {
        if (lineHasWord && line.size() + 1 + word.size() > lineWidth)
        {
            text += line + "\n";
            line = rest;
            lineHasWord = false;
        }
        line += (lineHasWord ? " " : "") + word;
        lineHasWord = true;
    }
    return text + line;
}

/** A cause's line as the owner reads it in the text: the product's figures filled in, a number that varies
    as its letter, a text that varies as <name>.
*/
std::string documentedLine (const char* line, int expectedRevision)
{
    const auto withFigures = downloader::cause::withProductFigures (
        downloader::cause::fill (line, { { "expected", std::to_string (expectedRevision) } }));
    std::string text;
    for (size_t at = 0; at < withFigures.size();)
    {
        const auto close = withFigures[at] == '{' ? withFigures.find ('}', at) : std::string::npos;
        if (close == std::string::npos)
        {
            text += withFigures[at++];
            continue;
        }
        const auto name = withFigures.substr (at + 1, close - at - 1);
        text += name.size() == 1 ? name : "<" + name + ">";
        at = close + 1;
    }
    return text;
}

std::string stepList()
{
    std::string text;
    for (size_t i = 0; i < model::updateModeSteps.size(); ++i)
        text += (i == 0 ? "" : "\n") + std::to_string (i + 1) + ". " + model::updateModeSteps[i];
    return text;
}

template <typename Duration>
double secondsOf (Duration d)
{
    return std::chrono::duration<double> (d).count();
}

std::string whole (double value)
{
    return std::to_string (std::llround (value));
}

/** A number of seconds with one decimal where it has one: "2.5", "20". */
std::string seconds (double value)
{
    const auto tenths = std::llround (value * 10);
    return std::to_string (tenths / 10) + (tenths % 10 == 0 ? "" : "." + std::to_string (tenths % 10));
}

bool isName (const std::string& text)
{
    return ! text.empty() &&
           std::all_of (text.begin(), text.end(), [] (char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

/** The template's paragraphs, split at blank lines, each without its last line feed. */
std::vector<std::string> paragraphsOf (const std::string& text)
{
    std::vector<std::string> paragraphs;
    std::istringstream in (text);
    std::string line, paragraph;
    while (std::getline (in, line))
    {
        if (! line.empty())
        {
            paragraph += (paragraph.empty() ? "" : "\n") + line;
            continue;
        }
        if (! paragraph.empty())
            paragraphs.push_back (paragraph);
        paragraph.clear();
    }
    if (! paragraph.empty())
        paragraphs.push_back (paragraph);
    return paragraphs;
}

/** text with every @NAME@ replaced by its value. Throws std::invalid_argument for a name it does not know;
    an @ that opens no name stays as it is.
*/
std::string substitute (const std::string& text,
                        const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string filled;
    for (size_t at = 0; at < text.size();)
    {
        const auto close = text[at] == '@' ? text.find ('@', at + 1) : std::string::npos;
        const auto name = close == std::string::npos ? std::string() : text.substr (at + 1, close - at - 1);
        if (! isName (name))
        {
            filled += text[at++];
            continue;
        }
        const auto value =
            std::find_if (values.begin(), values.end(), [&name] (const auto& v) { return v.first == name; });
        if (value == values.end())
            throw std::invalid_argument ("the template names @" + name + "@, which the text does not know");
        filled += value->second;
        at = close + 1;
    }
    return filled;
}
} // namespace

std::string causeList (int expectedRevision)
{
    std::string text;
    for (const auto& cause : downloader::cause::explanations())
    {
        const auto item =
            "\"" + documentedLine (cause.line, expectedRevision) + "\": " + cause.means + " " + cause.next;
        text += (text.empty() ? "" : "\n") + wrap (item, "- ", "  ");
    }
    return text;
}

std::string whenItFailsText (const std::string& templateText, const FirmwareFigures& firmware)
{
    const downloader::Pauses pauses;
    const auto others = firmware.messages - 1;
    const auto startWait = secondsOf (pauses.startPackageStep * downloader::startPackageSteps);
    const auto restart = secondsOf (pauses.beforeReconnect);
    // What the pauses alone take; the search and the revision read add well under a second.
    const auto manual = startWait + others * secondsOf (pauses.packageManual) + restart;
    const auto automatic = others * secondsOf (pauses.packageAutomatic) + restart;

    const std::vector<std::pair<std::string, std::string>> values {
        { "UPDATE_MODE_STEPS", stepList() },
        { "CAUSES", causeList (firmware.revision) },
        { "FIRMWARE_VERSION", firmware.version },
        { "FIRMWARE_REVISION", std::to_string (firmware.revision) },
        { "OTHER_MESSAGES", std::to_string (others) },
        { "START_WAIT_SECONDS", whole (startWait) },
        { "MANUAL_PAUSE_MS", std::to_string (pauses.packageManual.count()) },
        { "AUTOMATIC_PAUSE_MS", std::to_string (pauses.packageAutomatic.count()) },
        { "RESTART_SECONDS", seconds (restart) },
        { "RESTART_LIMIT_SECONDS", whole (restart * downloader::reconnectAttempts) },
        { "MANUAL_SECONDS", whole (std::ceil (manual)) },
        { "AUTOMATIC_SECONDS", whole (std::ceil (automatic)) },
    };

    // Paragraph by paragraph: prose with a figure in it is wrapped again once the figure is in, so that a
    // longer figure never leaves a ragged line; a lined-up command (four blanks), the lists and prose
    // without figures keep the lines the template gives them (a path with blanks in it stays whole).
    std::string text;
    for (const auto& paragraph : paragraphsOf (templateText))
    {
        const auto filled = substitute (paragraph, values);
        const bool keepsItsLines =
            paragraph.rfind ("    ", 0) == 0 || paragraph.rfind ("@", 0) == 0 || filled == paragraph;
        text += (text.empty() ? "" : "\n\n") + (keepsItsLines ? filled : wrap (filled, "", ""));
    }
    return text + "\n";
}

} // namespace tools
