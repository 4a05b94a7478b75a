/*
 * Turns a message into one line of text, so that tests can compare whole sequences as strings and
 * read the difference when they fail. The type tag picks the case, and the case casts to the
 * matching class to print its fields. Tests and helpers match these lines literally, so changing a
 * format here means changing the expected strings too.
 */
#include "ListenerSpy.h"

#include "message/Messages.h"

namespace testing_support
{

using message::MessageType;

std::string describe (const message::BaseMessage& m)
{
    // Quotes inside the text are not escaped, so the line shows the text exactly as the message
    // holds it.
    auto quoted = [] (const juce::String& s) { return "(\"" + s.toStdString() + "\")"; };

    // The static casts below are unchecked: a message whose getType() does not match its class
    // would be read as the wrong type. A new case must pair the tag with its own class.
    switch (m.getType())
    {
        case MessageType::HelpRequest:
            return "HelpRequest";
        case MessageType::HelpResponse:
            return "HelpResponse" + quoted (static_cast<const message::HelpResponse&> (m).helpText);
        case MessageType::CloseRequest:
            return static_cast<const message::CloseRequest&> (m).stopConfirmed ? "CloseRequest(stop)"
                                                                               : "CloseRequest";
        case MessageType::UpdateRequest:
            return "UpdateRequest";
        case MessageType::ProductInfoRequest:
            return "ProductInfoRequest";
        case MessageType::ProductInfoResponse:
            return "ProductInfoResponse" +
                   quoted (static_cast<const message::ProductInfoResponse&> (m).productInfo);
        case MessageType::UpdateButtonEnable:
            return "UpdateButtonEnable";
        case MessageType::UpdateButtonDisable:
            return "UpdateButtonDisable";
        case MessageType::TextMessage:
            return "TextMessage" + quoted (static_cast<const message::TextMessage&> (m).text);
        case MessageType::NextPackageRequest:
            return "NextPackageRequest";
        case MessageType::NextPackageResponse:
        {
            auto& r = static_cast<const message::NextPackageResponse&> (m);
            // Gives the size of the data and not its content, so two packages of equal length at
            // the same index look alike here.
            return "NextPackageResponse(" + std::to_string (r.index) + ", " + std::to_string (r.count) +
                   ", " + std::to_string (r.data.size()) + " bytes)";
        }
        case MessageType::ProgressUpdate:
        {
            char text[64];
            // Seventeen significant digits tell any two doubles apart, so 0.6 prints as
            // 0.59999999999999998 while 0.5 stays 0.5. The longest double takes 24 characters in
            // this format, which fits the buffer with the name around it.
            snprintf (text, sizeof (text), "ProgressUpdate(%.17g)",
                      static_cast<const message::ProgressUpdate&> (m).progress);
            return text;
        }
        case MessageType::ModelIdRequest:
            return "ModelIdRequest";
        case MessageType::ModelIdResponse:
            // Printed in decimal: model id 0x1b appears as ModelIdResponse(27).
            return "ModelIdResponse(" +
                   std::to_string (static_cast<const message::ModelIdResponse&> (m).modelId) + ")";
        case MessageType::SVNUpdate:
        {
            auto& r = static_cast<const message::SVNUpdate&> (m);
            return "SVNUpdate(" + std::to_string (r.revision) + ", " + std::to_string (r.source) + ")";
        }
        case MessageType::SVNNumberRequest:
            return "SVNNumberRequest";
        case MessageType::DeviceNotFound:
            return "DeviceNotFound";
        case MessageType::DeviceFound:
            return "DeviceFound" + quoted (static_cast<const message::DeviceFound&> (m).deviceName);
        case MessageType::StopConfirmationRequest:
            return "StopConfirmationRequest";
        case MessageType::UpdateStatus:
            return "UpdateStatus(" + std::to_string (static_cast<const message::UpdateStatus&> (m).status) +
                   ")";
        default:
            // A type without a case of its own still gets a distinct line, made from its numeric
            // tag, so it is not lost from a log.
            return "Tag" + std::to_string (static_cast<int> (m.getType()));
    }
}

} // namespace testing_support
