/*
 * Bridges the update procedure to a web page through plain C calls and JSON text. The page reports
 * events (listed ports, received bytes, sent messages, times reached) through the updater_*
 * functions, which pass them to the procedure and return no result of their own. What the
 * procedure wants done next is fetched separately with updater_next, one JSON object per call,
 * until the text comes back empty. The calls share one UpdaterWeb instance and one text buffer, so
 * updater_create has to come before any call that uses the instance, and a returned text has to be
 * read before the next one is asked for.
 */
#include "web/UpdaterWeb.h"

#include "controller/VerdictText.h"
#include "downloader/FailureCause.h"
#include "firmware/EmbeddedImageRecord.h"
#include "firmware/ImageSplit.h"
#include "midi/SysExProtocol.h"
#include "model/HelpText.h"
#include "view/Layout.h"
#include "view/Texts.h"
#include "web/Exported.h"
#include "web/JsonWriter.h"

// Made at build time from the image file and the descriptor values, as for the desktop program.
#include "EmbeddedImage.h"
#include "ImageDescriptor.h"

namespace web
{

namespace proto = midi::protocol;
using downloader::Action;

namespace
{
std::string portJson (const downloader::Port& port)
{
    return JsonWriter().text ("name", port.name).text ("id", port.identifier).str();
}

// The names are the "kind" values in the JSON given to the page, so renaming one here means
// changing the script that reads it. The switch has no default, which lets a compiler that warns
// about unhandled enumerators point out a kind added later.
const char* kindName (Action::Kind kind)
{
    switch (kind)
    {
        case Action::Kind::listPorts:
            return "listPorts";
        case Action::Kind::open:
            return "open";
        case Action::Kind::close:
            return "close";
        case Action::Kind::send:
            return "send";
        case Action::Kind::wakeAt:
            return "wakeAt";
        case Action::Kind::found:
            return "found";
        case Action::Kind::notFound:
            return "notFound";
        case Action::Kind::progress:
            return "progress";
        case Action::Kind::revision:
            return "revision";
        case Action::Kind::verdict:
            return "verdict";
    }
    // Reached by a value outside the cases above; the caller still gets a valid string to write.
    return "unknown";
}

// Splits the image anew on each call and keeps nothing. Both start and firmwareJson use it, so the
// message count shown on the page is the count handed to the procedure.
std::vector<downloader::Bytes> embeddedMessages()
{
    return firmware::splitMessages (firmware::embeddedImage, sizeof (firmware::embeddedImage));
}
} // namespace

// Fills the settings from the image itself and from its build record, then creates the procedure
// from them. The model byte is read from the image if the image is long enough to contain that
// offset; otherwise a fixed model id stands in.
UpdaterWeb::UpdaterWeb (bool automaticMode)
    : automatic (automaticMode)
{
    const auto& record = firmware::getEmbeddedImageRecord();
    downloader::UpdateProcedure::Settings settings;
    // The image names its model in every header, as the desktop's model reads it.
    modelId = sizeof (firmware::embeddedImage) > proto::kModelIdOffset
                  ? firmware::embeddedImage[proto::kModelIdOffset]
                  : proto::kOrlixModelId;
    // The same id stays in the member because nextAction needs it to decode outgoing messages.
    settings.modelId = modelId;
    settings.expectedRevision = record.revision;
    settings.digest = record.digest;
    settings.automatic = automatic;
    // A browser may hand an answer to another input than the device's (the setting says where).
    settings.confirmEveryAnswer = true;
    procedure = std::make_unique<downloader::UpdateProcedure> (settings);
}

// Collects ports until portsListed hands them over; the procedure learns nothing of them before
// that.
void UpdaterWeb::addPort (bool isOutput, const std::string& name, const std::string& identifier)
{
    (isOutput ? outputs : inputs).push_back ({ name, identifier });
}

void UpdaterWeb::portsListed (double now)
{
    // The lists are moved out and left empty before the procedure is told. Otherwise the next
    // listing would still contain these ports, including any unplugged since.
    const auto listedInputs = std::move (inputs);
    const auto listedOutputs = std::move (outputs);
    inputs.clear();
    outputs.clear();
    procedure->portsListed (now, listedInputs, listedOutputs);
}

void UpdaterWeb::start (double now)
{
    procedure->start (now, embeddedMessages());
}

// Takes one action from the procedure and writes the fields its kind needs. An object has at least
// "kind", so the empty text can't be mistaken for an action.
std::string UpdaterWeb::nextAction()
{
    const auto action = procedure->next();
    if (! action)
        return {};

    JsonWriter json;
    json.text ("kind", kindName (action->kind));
    switch (action->kind)
    {
        case Action::Kind::open:
        case Action::Kind::close:
            json.raw ("input", portJson (action->pair.input)).raw ("output", portJson (action->pair.output));
            break;

        case Action::Kind::send:
        {
            // A package is paced: the pedal writes what it got before it can take the next. A request is not.
            const auto decoded =
                proto::decodeHostMessage (action->bytes.data(), action->bytes.size(), modelId);
            // These three kinds count as packages; whatever else the message decodes to is sent
            // with "package" false and a pause of 0.
            const bool isPackage = decoded.kind == proto::HostMessage::Kind::startPackage ||
                                   decoded.kind == proto::HostMessage::Kind::dataPackage ||
                                   decoded.kind == proto::HostMessage::Kind::endPackage;
            // The pauses are the defaults of a fresh Pauses, not values from the settings made in
            // the constructor. The mode picks one: a data package in automatic mode carries
            // packageAutomatic, in manual mode packageManual.
            const downloader::Pauses pauses;
            const auto pause = automatic ? pauses.packageAutomatic : pauses.packageManual;
            json.raw ("input", portJson (action->pair.input))
                .raw ("output", portJson (action->pair.output))
                .bytes ("bytes", action->bytes)
                .number ("at", action->at)
                .boolean ("package", isPackage)
                .number ("pause", isPackage ? static_cast<double> (pause.count()) : 0.0);
            break;
        }

        case Action::Kind::wakeAt:
            json.number ("at", action->at);
            break;

        case Action::Kind::found:
            json.text ("text", action->text)
                .raw ("input", portJson (action->pair.input))
                .raw ("output", portJson (action->pair.output));
            break;

        case Action::Kind::notFound:
            json.text ("text", action->text);
            break;

        case Action::Kind::progress:
            json.number ("progress", action->progress);
            break;

        case Action::Kind::revision:
        case Action::Kind::verdict:
            json.boolean ("success", action->success).text ("text", action->text);
            // The key is written either way, so the script can tell an unknown revision (null)
            // from revision 0, which is written as a number.
            if (action->revision)
                json.number ("revision", *action->revision);
            else
                json.null ("revision");
            break;

        // The kind alone says it all. The page answers with updater_port for each port, then
        // updater_ports_listed.
        case Action::Kind::listPorts:
            break;
    }
    return json.str();
}

std::string UpdaterWeb::firmwareJson()
{
    const auto messages = embeddedMessages();
    // Computed from the bytes in the module at each call and compared with the recorded digest, so
    // "digestMatches" reports on the image actually held here.
    const auto digest = firmware::Sha256::of (firmware::embeddedImage, sizeof (firmware::embeddedImage));
    return JsonWriter()
        .text ("product", firmware::descriptor::productName)
        .text ("version", firmware::descriptor::version)
        .number ("revision", firmware::descriptor::revision)
        .number ("messages", static_cast<double> (messages.size()))
        .number ("bytes", static_cast<double> (sizeof (firmware::embeddedImage)))
        .boolean ("digestMatches", digest == firmware::getEmbeddedImageRecord().digest)
        .str();
}

// Gathers the texts from the constants and functions that define them, so a wording changed there
// reaches the page without an edit here. The keys are what the script looks up.
std::string UpdaterWeb::textsJson()
{
    return JsonWriter()
        .text ("title", view::layout::windowTitle)
        .text ("initialDescription", view::text::initialDescription)
        .text ("updateCaption", view::text::updateCaption)
        .text ("updateTooltip", view::text::updateTooltip)
        .text ("helpCaption", view::text::helpCaption)
        .text ("progressCaption", view::text::progressCaption)
        .text ("progressTitle", view::text::progressTitle)
        .text ("devicePrefix", view::text::devicePrefix)
        .text ("deviceNotFound", view::text::deviceNotFound)
        .text ("statusPrefix", view::text::statusPrefix)
        .text ("success", controller::text::success)
        .text ("failure", controller::text::failure)
        .text ("interrupted", downloader::cause::interrupted())
        .text ("help", model::helpText())
        .str();
}

} // namespace web

//==============================================================================
// What the page calls. Strings returned stay valid until the next call of the same function.

namespace
{
// Null until updater_create has run. The calls that use it don't check, so the page must create it
// first; updater_firmware and updater_texts are static lookups and work without it.
std::unique_ptr<web::UpdaterWeb> updater;
// One buffer for all functions that return text: a call to updater_next also replaces the text
// that updater_texts returned. The page has to copy a text before asking for another.
std::string lastText;

// Stores the text beyond the call, since a pointer into a temporary string would dangle as soon as
// the exported function returned.
const char* keep (std::string text)
{
    lastText = std::move (text);
    return lastText.c_str();
}
} // namespace

extern "C"
{

    /** Makes the one procedure of the page, in manual (0) or automatic (1) mode, replacing any earlier one.
     */
    EMSCRIPTEN_KEEPALIVE void updater_create (int automatic)
    {
        // The new instance is built before the old one is destroyed. Ports collected but not yet
        // listed, and actions not yet fetched, go with the old one.
        updater = std::make_unique<web::UpdaterWeb> (automatic != 0);
    }

    EMSCRIPTEN_KEEPALIVE const char* updater_firmware()
    {
        return keep (web::UpdaterWeb::firmwareJson());
    }
    EMSCRIPTEN_KEEPALIVE const char* updater_texts()
    {
        return keep (web::UpdaterWeb::textsJson());
    }

    EMSCRIPTEN_KEEPALIVE void updater_search (double now)
    {
        updater->getProcedure().search (now);
    }
    EMSCRIPTEN_KEEPALIVE void updater_watch (double now)
    {
        updater->getProcedure().watchTurn (now);
    }
    EMSCRIPTEN_KEEPALIVE void updater_start (double now)
    {
        updater->start (now);
    }
    EMSCRIPTEN_KEEPALIVE void updater_interrupt (double now)
    {
        updater->getProcedure().interrupt (now);
    }

    // Both texts become std::string, so they must be null-terminated and not null.
    EMSCRIPTEN_KEEPALIVE void updater_port (int isOutput, const char* name, const char* identifier)
    {
        updater->addPort (isOutput != 0, name, identifier);
    }

    EMSCRIPTEN_KEEPALIVE void updater_ports_listed (double now)
    {
        updater->portsListed (now);
    }

    EMSCRIPTEN_KEEPALIVE void updater_midi_unavailable (double now, const char* why)
    {
        updater->getProcedure().midiSystemUnavailable (now, why);
    }

    // Only the identifiers are filled in; the port names keep their defaults, so the pair can be
    // recognised by identifier but not by name.
    EMSCRIPTEN_KEEPALIVE void updater_open_failed (double now, const char* input, const char* output)
    {
        downloader::PortPair pair;
        pair.input.identifier = input;
        pair.output.identifier = output;
        updater->getProcedure().openFailed (now, pair);
    }

    /** The pair did not open because another program holds one of its ports. */
    EMSCRIPTEN_KEEPALIVE void updater_port_in_use (double now, const char* input, const char* output)
    {
        downloader::PortPair pair;
        pair.input.identifier = input;
        pair.output.identifier = output;
        updater->getProcedure().portInUse (now, pair);
    }

    EMSCRIPTEN_KEEPALIVE void updater_received (double now, const char* input, const uint8_t* bytes, int size)
    {
        // A negative size counts as empty. Converted directly, -1 would become the largest size_t
        // and the range would run far past the buffer.
        const auto count = size > 0 ? static_cast<size_t> (size) : 0;
        updater->getProcedure().received (now, input, downloader::Bytes (bytes, bytes + count));
    }

    EMSCRIPTEN_KEEPALIVE void updater_sent (double completedAt)
    {
        updater->getProcedure().sent (completedAt);
    }
    EMSCRIPTEN_KEEPALIVE void updater_time_reached (double due)
    {
        updater->getProcedure().timeReached (due);
    }

    // An empty text means there is nothing to do for now; events reported later can bring new
    // actions, so the page asks again after reporting one.
    EMSCRIPTEN_KEEPALIVE const char* updater_next()
    {
        return keep (updater->nextAction());
    }

    EMSCRIPTEN_KEEPALIVE int updater_is_updating()
    {
        return updater->getProcedure().isUpdating() ? 1 : 0;
    }
    EMSCRIPTEN_KEEPALIVE int updater_is_searching()
    {
        return updater->getProcedure().isSearching() ? 1 : 0;
    }

} // extern "C"
