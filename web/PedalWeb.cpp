/*
 * Wraps the pedal's rules for a caller in script: messages and due times go in through the C
 * functions, and actions and a report come out as JSON text. The constructor derives the pedal's
 * options from the compiled-in image, so its model and firmware come from the same bytes.
 * pedal_create must have succeeded once before any other pedal_* function except pedal_error is
 * called, as they work on the instance it makes.
 */
#include "web/PedalWeb.h"

#include "firmware/EmbeddedImageRecord.h"
#include "firmware/ImageSplit.h"
#include "midi/SysExProtocol.h"
#include "web/Exported.h"
#include "web/JsonWriter.h"

#include "EmbeddedImage.h"

namespace web
{

namespace proto = midi::protocol;

namespace
{
/** The pedal's options as the desktop's simulated pedal sets them: the firmware the carried image holds,
    joined as the pedal reads each DataPackage, is the one it would boot without a header.
*/
sim::PedalRules::Options optionsForTheCarriedImage()
{
    sim::PedalRules::Options options;
    const auto messages = firmware::splitMessages (firmware::embeddedImage, sizeof (firmware::embeddedImage));
    // The model has to be set before the loop, since decoding takes it as an argument. An image
    // without messages, or with a first one too short to reach the offset, leaves the default
    // model.
    if (! messages.empty() && messages.front().size() > proto::kModelIdOffset)
        options.modelId = messages.front()[proto::kModelIdOffset];
    for (const auto& message : messages)
    {
        const auto package = proto::decodeHostMessage (message.data(), message.size(), options.modelId);
        // Other kinds add no firmware. The parts are appended in image order, so packages of 3 and
        // 2 bytes give 5 bytes in a row.
        if (package.kind == proto::HostMessage::Kind::dataPackage)
            options.carriedFirmware.insert (options.carriedFirmware.end(), package.firmware.begin(),
                                            package.firmware.end());
    }
    options.carriedRevision = static_cast<uint32_t> (firmware::getEmbeddedImageRecord().revision);
    return options;
}

const char* kindName (sim::PedalRules::Action::Kind kind)
{
    using Kind = sim::PedalRules::Action::Kind;
    switch (kind)
    {
        case Kind::send:
            return "send";
        case Kind::portsPresent:
            return "portsPresent";
        case Kind::portsGone:
            return "portsGone";
        case Kind::wake:
            return "wake";
    }
    return "unknown";
}

const char* stateName (sim::PedalRules::State state)
{
    switch (state)
    {
        case sim::PedalRules::State::running:
            return "running";
        case sim::PedalRules::State::restarting:
            return "restarting";
        case sim::PedalRules::State::gone:
            return "gone";
    }
    return "unknown";
}
} // namespace

PedalWeb::PedalWeb (const sim::PedalFaults& faults)
    : rules (faults, optionsForTheCarriedImage())
{
}

std::string PedalWeb::nextAction()
{
    const auto action = rules.next();
    if (! action)
        return {};

    // The fields depend on the kind: a wake at 40 gives {"kind":"wake","at":40}, while only a send
    // has bytes and only portsPresent has sameIdentifiers.
    JsonWriter json;
    json.text ("kind", kindName (action->kind)).number ("at", action->atMs);
    if (action->kind == sim::PedalRules::Action::Kind::send)
        json.bytes ("bytes", action->bytes);
    if (action->kind == sim::PedalRules::Action::Kind::portsPresent)
        json.boolean ("sameIdentifiers", action->sameIdentifiers);
    return json.str();
}

std::string PedalWeb::reportJson() const
{
    // The writer makes objects only, so the array is joined by hand. Size 1 is the bare bracket,
    // which keeps a comma from the first message.
    std::string received = "[";
    for (const auto& message : rules.getReceived())
        received += (received.size() > 1 ? "," : "") +
                    JsonWriter().number ("at", message.atMs).bytes ("bytes", message.bytes).str();
    received += "]";

    const auto& faults = rules.getFaults();
    return JsonWriter()
        .text ("state", stateName (rules.getState()))
        .number ("runningRevision", rules.getRunningRevision())
        .number ("restarts", rules.getRestartCount())
        .number ("lostPackages", rules.getLostPackageCount())
        .boolean ("hasPorts", faults.hasPorts)
        .boolean ("silentTwin", faults.silentTwin)
        .number ("plugInAfterMs", faults.plugInAfterMs)
        .raw ("received", received)
        .str();
}

} // namespace web

//==============================================================================
// What the tests' stand-in calls. Strings returned stay valid until the next call of the same function.

namespace
{
std::unique_ptr<web::PedalWeb> pedal;
// These own the text behind the returned pointers; a local string would be gone before the caller
// could read it.
std::string lastError, lastAction, lastReport;
} // namespace

extern "C"
{

    /** Makes the pedal at time 0 from a scenario text ("healthy", "restart-at:3,write-ms:40"); 0 when the
       text names none, with the reason in pedal_error.
    */
    EMSCRIPTEN_KEEPALIVE int pedal_create (const char* scenario)
    {
        auto parsed = sim::parseFaults (scenario);
        if (! parsed.faults)
        {
            // A text that does not parse leaves an earlier pedal in place, with its state
            // untouched.
            lastError = parsed.error;
            return 0;
        }
        pedal = std::make_unique<web::PedalWeb> (*parsed.faults);
        return 1;
    }

    EMSCRIPTEN_KEEPALIVE const char* pedal_error()
    {
        return lastError.c_str();
    }

    EMSCRIPTEN_KEEPALIVE void pedal_received (double atMs, const uint8_t* bytes, int size)
    {
        // A negative size counts as zero. The bytes are copied into the vector, so the caller may
        // reuse its buffer after the call.
        const auto count = size > 0 ? static_cast<size_t> (size) : 0;
        pedal->getRules().received (atMs, std::vector<uint8_t> (bytes, bytes + count));
    }

    EMSCRIPTEN_KEEPALIVE void pedal_time_reached (double dueMs)
    {
        pedal->getRules().timeReached (dueMs);
    }

    EMSCRIPTEN_KEEPALIVE const char* pedal_next()
    {
        lastAction = pedal->nextAction();
        return lastAction.c_str();
    }

    EMSCRIPTEN_KEEPALIVE const char* pedal_report()
    {
        lastReport = pedal->reportJson();
        return lastReport.c_str();
    }

} // extern "C"
