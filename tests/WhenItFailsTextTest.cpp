// "When it fails" is made from the program's own tables: every cause the program can print, with what it
// means and what to do next; the update-mode steps; the pauses; the firmware the build carries. The file
// that ships (packaging/when-it-fails.txt) must be that text, so a cause, a step or a figure changed in the
// code and not in the owner's text fails here. (UserDocuments holds the copies to the file.)
// Test labels for this file: linux-only

#include "tools/WhenItFailsText.h"
#include "downloader/FailureCause.h"
#include "firmware/FirmwareClass.h"
#include "firmware/ImageSplit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
std::string readSourceFile (const std::string& path)
{
    std::ifstream in (std::string (UPDATER_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

tools::FirmwareFigures carriedFirmware()
{
    FirmwareClass firmware;
    const auto messages =
        firmware::splitMessages (firmware.getData(), static_cast<size_t> (firmware.getSize()));
    return { firmware.getVersion().toStdString(), firmware.getRevision(),
             static_cast<int> (messages.size()) };
}

/** text with every run of blanks and line feeds as one blank: how a reader takes a wrapped paragraph. */
std::string flowing (const std::string& text)
{
    std::istringstream in (text);
    std::string flowed, word;
    while (in >> word)
        flowed += (flowed.empty() ? "" : " ") + word;
    return flowed;
}

/** The first line where two texts part, for a message a person can act on. */
std::string firstDifference (const std::string& wanted, const std::string& found)
{
    std::istringstream a (wanted), b (found);
    std::string lineA, lineB;
    for (int number = 1;; ++number)
    {
        const bool moreA = static_cast<bool> (std::getline (a, lineA));
        const bool moreB = static_cast<bool> (std::getline (b, lineB));
        if (! moreA && ! moreB)
            return "the texts differ only in their last line feed";
        if (lineA != lineB || moreA != moreB)
            return "line " + std::to_string (number) + " should read\n  " + (moreA ? lineA : "(no line)") +
                   "\nbut reads\n  " + (moreB ? lineB : "(no line)");
    }
}
} // namespace

TEST (WhenItFailsText, ExplainsEveryCauseOnceWithWhatItMeansAndWhatToDo)
{
    using downloader::cause::Kind;

    std::set<Kind> listed;
    for (const auto& cause : downloader::cause::explanations())
        EXPECT_TRUE (listed.insert (cause.kind).second)
            << "cause " << static_cast<int> (cause.kind) << " listed twice";

    for (size_t k = 0; k < downloader::cause::kindCount; ++k)
    {
        const auto cause = downloader::cause::explanationOf (static_cast<Kind> (k));
        SCOPED_TRACE ("cause " + std::to_string (k) + " \"" + cause.line + "\"");
        EXPECT_NE (std::string (cause.line), "") << "the cause has no line";
        EXPECT_NE (std::string (cause.means), "") << "the cause has no text saying what it means";
        EXPECT_NE (std::string (cause.next), "") << "the cause has no text saying what to do next";
    }
}

TEST (WhenItFailsText, TheShippedTextIsTheOneMadeFromTheProgramsTables)
{
    const auto figures = carriedFirmware();
    ASSERT_EQ (figures.version, "1.1.00");
    ASSERT_EQ (figures.revision, 675);
    ASSERT_EQ (figures.messages, 367);

    const auto made = tools::whenItFailsText (readSourceFile ("packaging/when-it-fails.in"), figures);
    const auto shipped = readSourceFile ("packaging/when-it-fails.txt");
    EXPECT_TRUE (made == shipped) << "packaging/when-it-fails.txt is not the text the program's tables make: "
                                  << firstDifference (made, shipped)
                                  << "\nMake it again (then update its copies) with:\n  " << UPDATER_BIN_DIR
                                  << "/when_it_fails_text --template " << UPDATER_SOURCE_DIR
                                  << "/packaging/when-it-fails.in --image " << UPDATER_FIRMWARE_IMAGE
                                  << " --version " << figures.version << " --revision " << figures.revision
                                  << " > " << UPDATER_SOURCE_DIR << "/packaging/when-it-fails.txt";
}

TEST (WhenItFailsText, NamesTheFiguresOfTheBuildAndEveryUpdateModeStep)
{
    const auto text =
        flowing (tools::whenItFailsText (readSourceFile ("packaging/when-it-fails.in"), carriedFirmware()));

    // The figures an owner plans by, as the product has them.
    for (const char* figure :
         { "version 1.1.00, revision 675", "50 ms after each of the 366 others", "the pedal needs 20 seconds",
           "then 2.5 seconds to restart", "(10 ms after each message)", "given up to 20 seconds",
           "about 41 seconds when started with the \"update\" button", "about 7 seconds with --autoupdate",
           "\"the pedal runs revision R, not 675\"",
           "\"the pedal did not answer after its restart (8 attempts over 20 s)\"",
           "\"no pedal found (N MIDI port pairs of equal name tried)\"", "\"no MIDI system: <reason>\"",
           "\"the firmware image failed its check: <rule>\"" })
        EXPECT_NE (text.find (figure), std::string::npos) << figure;

    for (const char* step :
         { "1. Unplug all cables from the pedal. 2. Remove the battery.",
           "3. Connect the pedal to a PC or Mac with the USB cable.",
           "4. Press and hold the footswitch on the pedal.",
           "5. Insert a DC plug with 9V/100mA power supply.",
           "6. Check that the LED on the pedal turns on with green light. 7. Release the footswitch." })
        EXPECT_NE (text.find (step), std::string::npos) << step;
}

TEST (WhenItFailsText, RefusesATemplateThatNamesAnUnknownFigure)
{
    EXPECT_THROW (tools::whenItFailsText ("version @FIRMWARE_VERSOIN@\n", carriedFirmware()),
                  std::invalid_argument);
    // An @ that opens no name stays as it is.
    EXPECT_EQ (tools::whenItFailsText ("mail@host, @FIRMWARE_VERSION@ @ 2\n", carriedFirmware()),
               "mail@host, 1.1.00 @ 2\n");
}
