/*
 * Turns each failure cause into the one line the user sees. A single table holds the wording with
 * named parts in braces. Most functions here look up their kind in it, put in the values their
 * caller passes, and then put in the fixed reconnect figures. Another group picks or trims a line:
 * one cuts off an empty pair of parentheses, one chooses between two image causes. Nothing here
 * keeps state that changes, so the calls need no order.
 */
#include "downloader/FailureCause.h"

#include "downloader/TransferConstants.h"

#include <algorithm>

namespace downloader::cause
{

namespace
{
// Shared by the causes found after the whole firmware has gone out, where repeating the update is
// the remedy.
constexpr const char* updateAgain = "Put the pedal back into its update mode and update it again.";
// Shared by the causes where the carried image itself is at fault, so that trying again with the
// same copy would fail the same way.
constexpr const char* getItAgain =
    "Get the updater again from the project's releases, where this copy came from, and use that one.";

/** The figures the product always gives, whatever pauses a test runs the procedure with. */
std::vector<std::pair<std::string, std::string>> productFigures()
{
    // 2500 ms times 8 attempts is 20000 ms, which becomes 20 s. The cast drops any fraction: a
    // pause of 2600 ms would give 20800 ms and still read as 20.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds> (reconnectPause * reconnectAttempts);
    return { { "attempts", std::to_string (reconnectAttempts) },
             { "seconds", std::to_string (static_cast<int> (seconds.count())) } };
}

// The {expected} part is not among the product figures, so a caller whose line has it must pass it
// in values. A name that neither pass knows stays in the text with its braces.
std::string lineOf (Kind kind, const std::vector<std::pair<std::string, std::string>>& values = {})
{
    // The caller's values go in first; the second pass then reads the result, inserted text
    // included.
    return withProductFigures (fill (explanationOf (kind).line, values));
}
} // namespace

const std::vector<Explanation>& explanations()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Entries are found by kind, not by position, so their order may differ from the
    // enum's. The names in braces must match those the functions below pass, letter for letter.
    static const std::vector<Explanation> table {
        { Kind::noPedal, "no pedal found ({N} MIDI port pairs of equal name tried)",
          "no MIDI input and output of the same name answered as the pedal in update mode; N is how many "
          "such "
          "pairs were asked, and 0 means the computer shows none at all.",
          "Do what \"Device: Not found\" above says." },
        { Kind::noMidiSystem, "no MIDI system: {reason}",
          "the computer's MIDI system could not be opened at all, so no port was looked at; the reason is "
          "the "
          "system's own (\"the ALSA sequencer could not be opened (...)\" on Linux, \"Windows lists no MIDI "
          "devices\" on Windows).",
          "On Linux, check that the sequencer is there (/dev/snd/seq; \"sudo modprobe snd-seq\" loads it) "
          "and "
          "that your account may use it (a member of the group audio); on Windows, plug the pedal in and "
          "check that the Device Manager lists it. Then start the updater again." },
        { Kind::heldByAnotherCopy,
          "the pedal is already being updated by another copy of this updater ({holder})",
          "another copy of the updater, started in a sandbox or a container where the one-copy check "
          "cannot see it, is connected to the pedal's MIDI ports and may be streaming firmware to it; the "
          "parentheses name that copy as the MIDI system knows it (its sequencer client on Linux). Nothing "
          "was sent to the pedal.",
          "Let the other copy finish and give its result, or close it; then start the updater again. Do not "
          "unplug the pedal while the other copy writes to it." },
        { Kind::portInUse, "the pedal's MIDI port is in use by another program: close it and try again",
          "a port of the pedal is open in another program (another copy of the updater, a music program, a "
          "MIDI monitor), and Windows lets only one program at a time use it. Nothing was sent to the pedal.",
          "Close that program (or let another copy of the updater finish), then start the updater again." },
        { Kind::imageRule, "the firmware image failed its check: {rule}",
          "the firmware inside this copy of the updater is damaged, and nothing was sent to the pedal.",
          getItAgain },
        { Kind::emptyImage, "the firmware image holds no messages",
          "the firmware inside this copy of the updater is missing, and nothing was sent to the pedal.",
          getItAgain },
        { Kind::imageNotCarried, "the firmware image to send is not the one this updater carries",
          "the firmware inside this copy of the updater is whole but another one than it was made with, and "
          "nothing was sent to the pedal.",
          getItAgain },
        { Kind::imageOutOfOrder, "the firmware image's messages did not arrive in order",
          "the updater's own hand-over of its firmware went wrong before the transfer, and nothing was sent "
          "to the pedal.",
          "Start the updater again; if it says this once more, get the updater again from the project's "
          "releases." },
        { Kind::interrupted,
          "the update was interrupted: the pedal may be left without working firmware; put it in update mode "
          "and update again",
          "the update was stopped before its verdict, either by closing the window and choosing \"Stop\", or "
          "by ending the program from outside (Ctrl+C, or a signal such as SIGTERM from a script or from the "
          "system shutting down).",
          "Do as it says: put the pedal back into its update mode and update it again." },
        { Kind::pedalLeft, "the pedal left during the transfer",
          "the pedal's MIDI ports went away while the firmware was on its way (cable, power, a USB hub).",
          "Check the cable and the power supply, then put the pedal back into its update mode and update it "
          "again." },
        { Kind::noAnswerAfterRestart,
          "the pedal did not answer after its restart ({attempts} attempts over {seconds} s)",
          "the whole firmware was sent, but the pedal did not come back.", updateAgain },
        { Kind::noRevision, "the pedal did not report its firmware revision",
          "the pedal came back but did not say which firmware it runs.", updateAgain },
        { Kind::wrongRevision, "the pedal runs revision {R}, not {expected}",
          "the pedal came back with firmware revision R, so it did not take the new firmware.", updateAgain },
    };
    return table;
}

Explanation explanationOf (Kind kind)
{
    const auto& table = explanations();
    const auto found =
        std::find_if (table.begin(), table.end(), [kind] (const Explanation& e) { return e.kind == kind; });
    // The empty entry has empty strings rather than null pointers, because lineOf makes a
    // std::string of the line and that must not be given null.
    return found != table.end() ? *found : Explanation { kind, "", "", "" };
}

// Works in one pass from left to right and does not look again at a value it has put in. With R
// given as 5, "revision {R}, not {expected}" becomes "revision 5, not {expected}".
std::string fill (const std::string& line, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string filled;
    // The loop header has no step: each path through the body moves at on, past the whole part or
    // by one character.
    for (size_t at = 0; at < line.size();)
    {
        // An opening brace without a closing one gives npos here and is copied like any other
        // character.
        const auto close = line[at] == '{' ? line.find ('}', at) : std::string::npos;
        if (close != std::string::npos)
        {
            // For "{R}" at 0 the closing brace is at 2, so this takes one character from 1: "R".
            const auto name = line.substr (at + 1, close - at - 1);
            const auto value = std::find_if (values.begin(), values.end(),
                                             [&name] (const auto& v) { return v.first == name; });
            if (value != values.end())
            {
                filled += value->second;
                at = close + 1;
                continue;
            }
        }
        // An unknown name loses nothing: its brace is copied alone and the scan goes on inside it.
        filled += line[at++];
    }
    return filled;
}

std::string withProductFigures (const std::string& line)
{
    return fill (line, productFigures());
}

// UpdateProcedure counts a pair once, even when it asks that pair a second time to confirm its
// answer.
std::string noPedal (int pairsTried)
{
    return lineOf (Kind::noPedal, { { "N", std::to_string (pairsTried) } });
}

// When a search fails for several reasons, UpdateProcedure prefers this cause, then another copy
// holding the pedal, then a port in use, and only then no pedal.
std::string noMidiSystem (const std::string& why)
{
    return lineOf (Kind::noMidiSystem, { { "reason", why } });
}

std::string heldByAnotherCopy (const std::string& holder)
{
    const auto line = lineOf (Kind::heldByAnotherCopy, { { "holder", holder } });
    // Returning here keeps the cut below from a holder's name, which may have parentheses of its
    // own.
    if (! holder.empty())
        return line;

    // Without a name for the other copy the line ends before its parentheses.
    const auto open = line.rfind (" (");
    return open == std::string::npos ? line : line.substr (0, open);
}

std::string portInUse()
{
    return lineOf (Kind::portInUse);
}

std::string imageRule (firmware::ImageRule rule)
{
    return lineOf (Kind::imageRule, { { "rule", firmware::getRuleText (rule) } });
}

std::string emptyImage()
{
    return lineOf (Kind::emptyImage);
}

std::string imageNotCarried()
{
    return lineOf (Kind::imageNotCarried);
}

std::string imageOutOfOrder()
{
    return lineOf (Kind::imageOutOfOrder);
}

// UpdateProcedure notes the missing ports just before the last package but gives this cause only
// once all searches for the restarted pedal have failed; a pedal that answers again is judged by
// its revision.
std::string pedalLeft()
{
    return lineOf (Kind::pedalLeft);
}

// Needs no values: both of its parts are product figures, so it reads "(8 attempts over 20 s)".
std::string noAnswerAfterRestart()
{
    return lineOf (Kind::noAnswerAfterRestart);
}

// Also covers a reply that reads as -1, which UpdateProcedure treats as no revision.
std::string noRevision()
{
    return lineOf (Kind::noRevision);
}

std::string wrongRevision (int running, int expected)
{
    return lineOf (Kind::wrongRevision,
                   { { "R", std::to_string (running) }, { "expected", std::to_string (expected) } });
}

std::string interrupted()
{
    return lineOf (Kind::interrupted);
}

// Does not compare digests itself: call it only after that check has failed, since an image that
// keeps the rules is reported as not the carried one.
std::string ofImageMismatch (const std::vector<uint8_t>& joinedImage)
{
    const auto check = firmware::validateImage (joinedImage.data(), joinedImage.size());
    return check.isValid() ? imageNotCarried() : imageRule (check.rule);
}

} // namespace downloader::cause
