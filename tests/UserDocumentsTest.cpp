// What a pedal owner reads when an update fails is written once, in packaging/when-it-fails.txt; the README,
// the manual page and the ZIP's README.txt each carry a copy in their own markup, and this holds every copy
// to that text word for word. (The Windows package writes the installed copy from the file itself.)

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Markdown reads as plain text here: its marks are the quotes and code marks that are left out anyway. */
enum class Markup
{
    plain,
    roff
};

juce::String readSourceFile (const char* path)
{
    return juce::File (UPDATER_SOURCE_DIR).getChildFile (path).loadFileAsString();
}

/** The words of a text as a reader sees them. Quotes and code marks are left out, since each format quotes
    the program's texts its own way, and so is a list item's marker; roff requests (lines from a dot) set
    the layout and carry none of the words here.
*/
std::vector<juce::String> wordsOf (const juce::String& text, Markup markup)
{
    std::vector<juce::String> words;
    juce::StringArray lines;
    lines.addLines (text);

    for (auto line : lines)
    {
        if (markup == Markup::roff)
        {
            if (line.startsWithChar ('.'))
                continue;
            line = line.replace ("\\-", "-").replace ("\\&", "");
        }
        line = line.removeCharacters ("\"`");

        juce::StringArray tokens;
        tokens.addTokens (line, " \t", "");
        tokens.removeEmptyStrings();
        if (tokens.size() > 0 && tokens[0] == "-")
            tokens.remove (0);

        for (const auto& token : tokens)
            words.push_back (token);
    }
    return words;
}

/** Where wanted stands word for word in words, or why it does not: the longest run of it found there and
    the word that breaks it.
*/
std::string findRun (const std::vector<juce::String>& wanted, const std::vector<juce::String>& words)
{
    size_t bestLength = 0;
    size_t bestStart = 0;

    for (size_t start = 0; start < words.size(); ++start)
    {
        size_t length = 0;
        while (length < wanted.size() && start + length < words.size() &&
               words[start + length] == wanted[length])
            ++length;

        if (length == wanted.size())
            return {};
        if (length > bestLength)
        {
            bestLength = length;
            bestStart = start;
        }
    }

    if (bestLength == 0)
        return "its first word \"" + wanted.front().toStdString() + "\" is nowhere";

    const auto next = bestStart + bestLength;
    return "it agrees for " + std::to_string (bestLength) + " words, up to \"" +
           wanted[bestLength - 1].toStdString() + "\"; then the text says \"" +
           wanted[bestLength].toStdString() + "\" and the copy \"" +
           (next < words.size() ? words[next].toStdString() : std::string ("(its end)")) + "\"";
}

TEST (UserDocuments, CarryTheWhenItFailsTextWordForWord)
{
    const auto text = readSourceFile ("packaging/when-it-fails.txt");
    ASSERT_TRUE (text.isNotEmpty());

    // The Windows paragraphs come last, from the first that begins "On Windows"; the manual page is
    // installed by the Debian package alone and leaves them out.
    const auto windowsPart = text.indexOf ("\nOn Windows");
    ASSERT_GT (windowsPart, 0);
    const auto whole = wordsOf (text, Markup::plain);
    const auto withoutWindows = wordsOf (text.substring (0, windowsPart), Markup::plain);

    struct Copy
    {
        const char* path;
        Markup markup;
        const std::vector<juce::String>& wanted;
    };

    for (const auto& copy : { Copy { "README.md", Markup::plain, whole },
                              Copy { "packaging/windows/README.txt", Markup::plain, whole },
                              Copy { "packaging/FirmwareUpdater.1", Markup::roff, withoutWindows } })
    {
        SCOPED_TRACE (copy.path);
        const auto document = readSourceFile (copy.path);
        ASSERT_TRUE (document.isNotEmpty());
        EXPECT_EQ (findRun (copy.wanted, wordsOf (document, copy.markup)), "");
    }
}

} // namespace
