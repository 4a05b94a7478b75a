#include "model/Model.h"

#include "firmware/ImageFormat.h"
#include "firmware/ImageSplit.h"
#include "message/Messages.h"

namespace model
{

Model::Model (controller::ControllerIF* controllerToUse, FirmwareBaseClass* firmwareToUse)
    : controller (controllerToUse)
    , firmware (firmwareToUse)
    , cursor (firmwareToUse->getData())
{
    jassert (controller != nullptr);

    while (! nextPackage().isEmpty())
        ++packageCount;

    rewind();
}

Model::~Model() = default;

void Model::handle (const message::BaseMessage& message)
{
    using message::MessageType;

    switch (message.getType())
    {
        case MessageType::HelpRequest:
            controller->post (new message::HelpResponse (getHelpText()));
            break;

        case MessageType::UpdateRequest:
            rewind();
            break;

        case MessageType::ProductInfoRequest:
            controller->post (new message::ProductInfoResponse (getProductSentence()));
            break;

        case MessageType::NextPackageRequest:
        {
            // The package is taken first and the index grows only after the post, also past the end: the
            // downloader learns that the image is used up from an index that is not below the count.
            const auto package = nextPackage();
            controller->post (new message::NextPackageResponse (
                static_cast<juce::uint32> (nextIndex), static_cast<juce::uint32> (packageCount), package));
            ++nextIndex;
            break;
        }

        case MessageType::ModelIdRequest:
            controller->post (new message::ModelIdResponse (getModelId()));
            break;

        case MessageType::SVNNumberRequest:
            controller->post (new message::SVNUpdate (firmware->getRevision(), message::svnSourceImage));
            break;

        default:
            break;
    }
}

juce::Array<juce::uint8> Model::nextPackage()
{
    const auto* data = firmware->getData();
    const auto size = firmware->getSize();

    if (data == nullptr || size <= 0 || bytesConsumed >= static_cast<juce::uint32> (size))
        return {};

    // The image splits at each F7 the way the pedal receives it (firmware/ImageSplit), bounded by the
    // image's size: the build checks the container rules of the embedded image, and the bound keeps a
    // descriptor over any other bytes from sending the scan past the end.
    const auto next = firmware::messageEnd (data, static_cast<size_t> (size), bytesConsumed);
    const auto length = static_cast<int> (next - bytesConsumed);

    juce::Array<juce::uint8> package (cursor, length);
    bytesConsumed += static_cast<juce::uint32> (length);
    cursor = data + next;
    return package;
}

juce::String Model::getProductName() const
{
    return firmware->getProductName();
}

juce::String Model::getVersion() const
{
    return firmware->getVersion();
}

juce::String Model::getRevisionText() const
{
    return juce::String::formatted ("%d", firmware->getRevision());
}

juce::String Model::getHelpText() const
{
    // Shown as it stands in the help window; the trailing blanks are part of the text.
    return "Firmware Update Procedure. \n"
           "The procedure requires a PC or Mac with a standard USB Interface and a 9V/100mA DC power supply. "
           "\n"
           "\n"
           "Do following steps before you start the firmware update application on your PC or Mac: \n"
           " 1. Unplug all cables from the pedal. \n"
           " 2. Remove the battery. \n"
           " 3. Connect the pedal to a PC or Mac with the USB cable. \n"
           " 4. Press and hold the footswitch on the pedal. \n"
           " 5. Insert a DC plug with 9V/100mA power supply. \n"
           " 6. Check that the LED on the pedal turns on with green light. \n"
           " 7. Release the footswitch. \n"
           "\n"
           "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: \n"
           " 8. Launch the firmware update application. \n"
           " 9. Wait for the pedal's name on the \"Device:\" line: the updater finds the pedal itself. \n"
           "10. Press the update button, which is enabled once the pedal is found. \n"
           "11. Wait for the progress bar to reach 100% and for the pedal to automatically restart. \n"
           "\n"
           "Note: There is no device to select: the updater looks for the pedal by itself.\n"
           "\n"
           "\n"
           "Trouble Shooting:\n"
           " - Please quit any MIDI related application on your PC or Mac.\n";
}

void Model::rewind()
{
    cursor = firmware->getData();
    nextIndex = 0;
    bytesConsumed = 0;
}

juce::String Model::getProductSentence() const
{
    juce::String sentence;
    sentence << "This software updater will update your " << getProductName() << " firmware to version "
             << getVersion();

    const auto revisionText = getRevisionText();
    if (revisionText.isNotEmpty())
        sentence << " - R" << revisionText;

    return sentence;
}

juce::uint8 Model::getModelId() const
{
    // Byte 5 of the image; an image too short to hold it has no model id to give.
    if (firmware->getData() == nullptr ||
        firmware->getSize() <= static_cast<int> (firmware::format::modelIdOffset))
        return 0;

    return firmware->getData()[firmware::format::modelIdOffset];
}

} // namespace model
