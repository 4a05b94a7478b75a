/*
 * Builds the text by action kind: describe chooses the wording, hands every floating-point value
 * to exactNumber and a send's bytes to describeMessage, which falls back to hex for what the
 * protocol decoder does not recognise. The functions keep no state, so equal input gives equal
 * text.
 */
#include "downloader/ProcedureText.h"

#include "midi/SysExProtocol.h"

#include <cstdio>

namespace downloader
{

namespace proto = midi::protocol;

// Seventeen significant digits tell any two different doubles apart, at the price of showing
// binary rounding: 0.1 becomes 0.10000000000000001, while 2500 stays 2500.
std::string exactNumber (double value)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%.17g", value);
    return text;
}

std::string describeMessage (const Bytes& message, int modelId)
{
    const auto decoded = proto::decodeHostMessage (message.data(), message.size(), modelId);
    switch (decoded.kind)
    {
        case proto::HostMessage::Kind::identifyRequest:
            return "identify";
        case proto::HostMessage::Kind::svnRequest:
            return "svn-request";
        case proto::HostMessage::Kind::startPackage:
            return "start";
        case proto::HostMessage::Kind::dataPackage:
            return "data " + std::to_string (decoded.index) + "/" + std::to_string (decoded.count);
        case proto::HostMessage::Kind::endPackage:
            return "end";
        case proto::HostMessage::Kind::ignored:
            break;
    }

    // Reached only for a message the decoder ignored under this model id. An empty message that
    // gets here gives an empty string.
    std::string hex;
    char byte[4];
    for (const auto value : message)
    {
        std::snprintf (byte, sizeof (byte), "%02X", value);
        // The space goes before each byte but the first, so 0xF0 0x0A reads "F0 0A" with none at
        // the end.
        hex += (hex.empty() ? "" : " ") + std::string (byte);
    }
    return hex;
}

std::string describe (const Action& action)
{
    using Kind = Action::Kind;
    const auto ports = action.pair.input.identifier + " " + action.pair.output.identifier;

    switch (action.kind)
    {
        case Kind::listPorts:
            return "list";
        case Kind::open:
            return "open " + ports;
        case Kind::close:
            return "close " + ports;
        // A message too short to reach the model id offset is decoded with id 0, which keeps the
        // read inside its bytes.
        case Kind::send:
        {
            // The model id is read from the message itself, so that any header can be named.
            const int modelId =
                action.bytes.size() > proto::kModelIdOffset ? action.bytes[proto::kModelIdOffset] : 0;
            return "send " + action.pair.output.identifier + " at " + exactNumber (action.at) + ": " +
                   describeMessage (action.bytes, modelId);
        }
        case Kind::wakeAt:
            return "wake " + exactNumber (action.at);
        case Kind::found:
            return "found " + action.text;
        case Kind::notFound:
            return "not-found: " + action.text;
        case Kind::progress:
            return "progress " + exactNumber (action.progress);
        // A missing revision is written as -1, whereas a verdict leaves it out.
        case Kind::revision:
            return "revision " + std::to_string (action.revision.value_or (-1));
        case Kind::verdict:
        {
            std::string text = action.success ? "verdict success" : "verdict failure";
            if (action.revision)
                text += " revision " + std::to_string (*action.revision);
            // The cause follows a failure only; with revision 7 reported it reads "verdict failure
            // revision 7: " and then the cause.
            if (! action.success)
                text += ": " + action.text;
            return text;
        }
    }
    return "?";
}

} // namespace downloader
