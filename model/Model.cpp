#include "model/Model.h"

#include "model/HelpText.h"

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
    // Last, which updater this is and what it writes: an owner asked for help, or reporting a fault, names
    // both.
    return juce::String::fromUTF8 (helpText().c_str()) + "\nThis updater is version " + UPDATER_VERSION +
           "; it writes the " + getProductName() + " firmware " + getVersion() + " (revision " +
           getRevisionText() + ").\n";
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
