/*
 * Posts requests to a model and compares the answers that reach a recording controller, in order.
 * An answer arrives once the message loop has run, so the tests pump the loop before they look.
 * Package requests share one piece of state, the model's reading position in the image: a package
 * request moves it on and an update request puts it back to the start. The fixture tests read the
 * firmware's own image of 367 packages, while the ModelSplit tests build tiny images to reach the
 * edges of the splitting and of the model id lookup.
 */
#include "model/Model.h"
#include "controller/ControllerIF.h"
#include "firmware/FirmwareClass.h"
#include "message/Messages.h"
#include "support/ListenerSpy.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using testing_support::describe;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

/** The model posts to a controller: this one keeps what the real loop delivers to it, in order. */
using RecordingController = testing_support::ListenerSpy<controller::ControllerIF>;

/** A descriptor over bytes that the test chooses; imageSize may stop short of the buffer's end. */
class BytesFirmware final : public FirmwareBaseClass
{
public:
    // The size is taken as given, without a check against the buffer, so that a test can describe
    // an image that ends early or has a negative size.
    BytesFirmware (std::vector<juce::uint8> bytesToUse, juce::int64 sizeToUse)
        : FirmwareBaseClass ("Pedal", "2.0", 12)
        , bytes (std::move (bytesToUse))
    {
        // The pointer must come from the member: the parameter has been moved from by now. An
        // empty vector may return any pointer from data(), so the null of an image without bytes
        // is set explicitly.
        imageData = bytes.empty() ? nullptr : bytes.data();
        imageSize = sizeToUse;
    }

private:
    // Owns the storage that imageData points into, so it must not grow or be reassigned after
    // construction.
    std::vector<juce::uint8> bytes;
};

// Makes a package comparable with a braced list of bytes, and lets gtest print both sides when
// they differ.
std::vector<juce::uint8> toVector (const juce::Array<juce::uint8>& array)
{
    // The two iterators select the vector's range constructor, so this copies the elements between
    // them.
    return { array.begin(), array.end() };
}

class ModelTest : public testing::Test
{
protected:
    /** Posts the messages to the model and runs the real loop until as many answers have arrived. */
    void ask (std::vector<message::BaseMessage*> requests, size_t expectedAnswers)
    {
        // Counting from what is already there lets a test ask several times: with 2 answers kept
        // and 1 expected, the wait ends at 3.
        const auto before = controller.received.size();
        for (auto* request : requests)
            model.post (request);

        // The wait also ends when more answers than expected have come, so a test that cares about
        // the exact number checks the size afterwards. The assertion needs a function that returns
        // void, and leaves this helper, not the test.
        ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() >= before + expectedAnswers; }));
    }

    // Expects one answer for every request, also past the last package, where the model still
    // answers but with no data.
    void askForPackages (int count)
    {
        std::vector<message::BaseMessage*> requests;
        for (int i = 0; i < count; ++i)
            requests.push_back (new message::NextPackageRequest());
        ask (requests, static_cast<size_t> (count));
    }

    FirmwareClass firmware;
    RecordingController controller;
    // Declared last because it takes pointers to the two members above: they are constructed
    // before it and destroyed after it.
    model::Model model { &controller, &firmware };
};

TEST_F (ModelTest, AnswersTheProductSentenceOfTheShippedDescriptor)
{
    ask ({ new message::ProductInfoRequest() }, 1);

    ASSERT_EQ (controller.received.size(), 1u);
    const auto& sentence = controller.at<message::ProductInfoResponse> (0).productInfo;
    EXPECT_EQ (sentence, "This software updater will update your Orlix firmware to version 1.1.00 - R675");
    EXPECT_EQ (sentence.length(), 78);
}

TEST_F (ModelTest, AnswersTheHelpTextCharacterForCharacter)
{
    ask ({ new message::HelpRequest() }, 1);

    // Steps 9 and 10 and the note describe this window: it finds the pedal itself, and its update button
    // is enabled once the pedal is found. Step 11 sends the owner to the verdict, since the bar reaches
    // 100% also when the update fails; the last line names the updater's version and the firmware it
    // writes. The trailing blanks are part of the text.
    const char* const expected[] = {
        "Firmware Update Procedure. ",
        "The procedure requires a PC or Mac with a standard USB Interface and a 9V/100mA DC power supply. ",
        "",
        "Do following steps before you start the firmware update application on your PC or Mac: ",
        " 1. Unplug all cables from the pedal. ",
        " 2. Remove the battery. ",
        " 3. Connect the pedal to a PC or Mac with the USB cable. ",
        " 4. Press and hold the footswitch on the pedal. ",
        " 5. Insert a DC plug with 9V/100mA power supply. ",
        " 6. Check that the LED on the pedal turns on with green light. ",
        " 7. Release the footswitch. ",
        "",
        "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: ",
        " 8. Launch the firmware update application. ",
        " 9. Wait for the pedal's name on the \"Device:\" line: the updater finds the pedal itself. ",
        "10. Press the update button, which is enabled once the pedal is found. ",
        "11. Wait for the verdict on the \"Status:\" line while the pedal restarts: \"Firmware upgrade "
        "successfull\", or \"Firmware upgrade failed. Please try again\" with its cause under the pointer "
        "held over that line. The progress bar reaches 100% either way. ",
        "",
        "Note: There is no device to select: the updater looks for the pedal by itself.",
        "",
        "",
        "Trouble Shooting:",
        " - Please quit any MIDI related application on your PC or Mac.",
        "",
        "This updater is version 2.0; it writes the Orlix firmware 1.1.00 (revision 675).",
    };

    const auto& text = controller.at<message::HelpResponse> (0).helpText;
    juce::StringArray lines;
    // The empty last argument switches off quote handling, so the double quotes around "Device:"
    // and "Status:" stay ordinary characters and line feeds alone split the text.
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 26); // 25 lines, each ending in a line feed, leave an empty last token
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ (lines[i], juce::String (expected[i])) << "line " << i + 1;
    EXPECT_EQ (lines[25], "");
}

TEST_F (ModelTest, AnswersModelIdAndImageRevision)
{
    // Two different requests in one go also show that the answers come in the order of the
    // requests: the id at 0, the revision at 1.
    ask ({ new message::ModelIdRequest(), new message::SVNNumberRequest() }, 2);

    ASSERT_EQ (controller.received.size(), 2u);
    // The same value stands at index 5 of the image's first package; see startPackage in the next
    // test.
    EXPECT_EQ (controller.at<message::ModelIdResponse> (0).modelId, 0x1B);
    EXPECT_EQ (controller.at<message::SVNUpdate> (1).revision, 675);
    EXPECT_EQ (controller.at<message::SVNUpdate> (1).source, message::svnSourceImage);
}

TEST_F (ModelTest, HandsOutTheImagePackageByPackageThenEmptyPackages)
{
    // Two requests more than the image has packages, so the last two answers, 367 and 368, show
    // what follows the end.
    askForPackages (369);
    ASSERT_EQ (controller.received.size(), 369u);

    const std::vector<juce::uint8> startPackage { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x51, 0x01, 0xF7 };
    const std::vector<juce::uint8> endPackage { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x52, 0x01, 0xF7 };

    std::vector<juce::uint8> joined;
    for (size_t i = 0; i < 369; ++i)
    {
        const auto& response = controller.at<message::NextPackageResponse> (i);
        // The index keeps counting past the end, up to 368, while the count stays at 367.
        EXPECT_EQ (response.index, i);
        EXPECT_EQ (response.count, 367u);

        // Packages 0 and 366 hold 9 bytes, 1 to 365 hold 599, and the two after the end hold none:
        // 2 * 9 + 365 * 599 = 218653 bytes in all.
        const auto expectedSize = i == 0 || i == 366 ? 9 : i < 366 ? 599 : 0;
        EXPECT_EQ (response.data.size(), expectedSize) << "package " << i;
        joined.insert (joined.end(), response.data.begin(), response.data.end());
    }

    EXPECT_EQ (toVector (controller.at<message::NextPackageResponse> (0).data), startPackage);
    EXPECT_EQ (toVector (controller.at<message::NextPackageResponse> (366).data), endPackage);

    // Together the packages are the image, byte for byte and in order.
    EXPECT_EQ (joined,
               std::vector<juce::uint8> (firmware.getData(), firmware.getData() + firmware.getSize()));
}

TEST_F (ModelTest, UpdateRequestRewindsToTheFirstPackage)
{
    // One request past the last package, so the rewind starts from a model that has run out of
    // data.
    askForPackages (368);
    controller.received.clear();

    // Three messages but two answers: the update request moves the position and posts nothing
    // itself.
    ask ({ new message::UpdateRequest(), new message::NextPackageRequest(),
           new message::NextPackageRequest() },
         2);

    ASSERT_EQ (controller.received.size(), 2u);
    EXPECT_EQ (describe (*controller.received[0]), "NextPackageResponse(0, 367, 9 bytes)");
    // The first and the last package are both 9 bytes long; this byte tells them apart, 0x51
    // against 0x52.
    EXPECT_EQ (controller.at<message::NextPackageResponse> (0).data[6], 0x51);
    EXPECT_EQ (describe (*controller.received[1]), "NextPackageResponse(1, 367, 599 bytes)");
}

TEST_F (ModelTest, UnlistedMessagesPostNothingAndLeaveThePositionAlone)
{
    // Moves the position to 2, away from the start, so that an unwanted rewind would show as well
    // as an unwanted step.
    askForPackages (2);
    controller.received.clear();

    // The list type is spelled out because the pointers are of different classes, from which no
    // common element type could be deduced.
    for (auto* unlisted : std::initializer_list<message::BaseMessage*> {
             new message::CloseRequest(), new message::DeviceFound ("Orlix"), new message::DeviceNotFound(),
             new message::ProductInfoResponse ("x"), new message::NextPackageResponse (0, 367, {}),
             new message::ProgressUpdate (0.5), new message::UpdateStatus (0),
             new message::SVNUpdate (675, 2), new message::TextMessage ("x"),
             new message::UpdateButtonEnable(), new message::UpdateButtonDisable(),
             new message::ModelIdResponse (27), new message::HelpResponse ("x") })
        model.post (unlisted);

    // There is no answer to wait for, so the loop runs for a fixed time in which a wrong one could
    // arrive.
    pumpMessages (100);
    EXPECT_TRUE (controller.received.empty());

    ask ({ new message::NextPackageRequest() }, 1);
    EXPECT_EQ (describe (*controller.received[0]), "NextPackageResponse(2, 367, 599 bytes)");
}

TEST (ModelSplit, PackageEndsAtTheImageEndWhenNoF7IsLeft)
{
    // The byte after the described image is an F7: a scan that ignored the size would take it.
    BytesFirmware image ({ 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x03, 0xF7 }, 6);
    RecordingController controller;
    model::Model model (&controller, &image);

    // The first package ends at the F7 at index 2. The second starts at index 3 and finds no F7
    // before the size of 6, so it ends there with three bytes.
    EXPECT_EQ (toVector (model.nextPackage()), (std::vector<juce::uint8> { 0xF0, 0x01, 0xF7 }));
    EXPECT_EQ (toVector (model.nextPackage()), (std::vector<juce::uint8> { 0xF0, 0x02, 0x03 }));
    EXPECT_TRUE (model.nextPackage().isEmpty());
    EXPECT_TRUE (model.nextPackage().isEmpty());

    // The direct calls above used up the same position that posted requests read from, hence the
    // rewind. The unterminated tail counts as a package, which makes the count 2.
    model.post (new message::UpdateRequest());
    model.post (new message::NextPackageRequest());
    model.post (new message::NextPackageRequest());
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 2; }));
    EXPECT_EQ (describe (*controller.received[0]), "NextPackageResponse(0, 2, 3 bytes)");
    EXPECT_EQ (describe (*controller.received[1]), "NextPackageResponse(1, 2, 3 bytes)");
}

TEST (ModelSplit, ImagesWithoutPackagesOrModelIdAnswerEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        juce::int64 size;
    };

    // The second buffer holds a complete package that the negative size must hide. In the third,
    // the size of 4 leaves one package, F0 00 6A F7, and puts the 0x1B at index 5 outside the
    // image, so the model id must be 0 and not 0x1B.
    for (const auto& c : { Case { "no image", {}, 0 }, Case { "negative size", { 0xF0, 0xF7 }, -1 },
                           Case { "shorter than a header", { 0xF0, 0x00, 0x6A, 0xF7, 0x1B, 0x1B }, 4 } })
    {
        SCOPED_TRACE (c.name);
        BytesFirmware image (c.bytes, c.size);
        RecordingController controller;
        model::Model model (&controller, &image);

        model.post (new message::NextPackageRequest());
        model.post (new message::ModelIdRequest());
        ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 2; }));

        const auto& response = controller.at<message::NextPackageResponse> (0);
        const auto expectedCount = c.size > 0 ? 1u : 0u;
        EXPECT_EQ (response.count, expectedCount);
        EXPECT_EQ (response.index, 0u);
        // In the third case the whole described image is one package, so its size is the image's
        // size, 4; the other two cases give 0.
        EXPECT_EQ (response.data.size(), c.size > 0 ? static_cast<int> (c.size) : 0);
        EXPECT_EQ (controller.at<message::ModelIdResponse> (1).modelId, 0);
    }
}

TEST (ModelSentence, LeavesOutTheRevisionWhenItsTextIsEmpty)
{
    // Overrides just the revision text and keeps the firmware's own descriptor, so the rest of the
    // sentence stays as in the fixture test. The separator must go with the number: without " -
    // R675" the sentence shrinks from 78 to 71 characters.
    struct NoRevisionModel final : model::Model
    {
        using Model::Model;
        juce::String getRevisionText() const override { return {}; }
    };

    FirmwareClass firmware;
    RecordingController controller;
    NoRevisionModel model (&controller, &firmware);

    model.post (new message::ProductInfoRequest());
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 1; }));
    EXPECT_EQ (controller.at<message::ProductInfoResponse> (0).productInfo,
               "This software updater will update your Orlix firmware to version 1.1.00");
}

} // namespace
