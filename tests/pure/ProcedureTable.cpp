/*
 * Reads the table's cases and plays one case at a time against an UpdateProcedure built for it,
 * collecting differences as text instead of stopping at the first. Reading splits the file at its
 * headings and expands shared blocks, so a run sees one flat list of lines. During a run each
 * event line is passed to the procedure and the actions it gives are drained into a list, which
 * the expectation lines below then consume from the front. Whatever is left in that list is
 * reported before the next event, or at the end of the case.
 */
#include "ProcedureTable.h"

#include <memory>

#include "downloader/ProcedureText.h"
#include "downloader/UpdateProcedure.h"
#include "firmware/Sha256.h"
#include "midi/SysExProtocol.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support
{

namespace proto = midi::protocol;
using downloader::Bytes;

namespace
{
// Zero packages still give a start and an end message; only a negative count gives an image
// without messages. A run calls this once for the expected digest and again for a start event, so
// equal arguments must give equal bytes.
std::vector<Bytes> tableImage (int dataPackages, int modelId)
{
    if (dataPackages < 0)
        return {};

    std::vector<Bytes> image { proto::buildStartPackage (modelId) };
    for (int index = 0; index < dataPackages; ++index)
    {
        // The fill byte is index + 1, so package 0 holds 0x01 and package 1 holds 0x02: neighbours
        // differ in content as well as in index. The cast wraps, so index 255 is filled with 0x00.
        std::vector<uint8_t> firmware (proto::kFirmwareBytesPerPackage, static_cast<uint8_t> (index + 1));
        image.push_back (proto::buildDataPackage (modelId, static_cast<uint16_t> (index),
                                                  static_cast<uint16_t> (dataPackages), firmware.data()));
    }
    image.push_back (proto::buildEndPackage (modelId));
    return image;
}

firmware::Sha256::Digest digestOf (const std::vector<Bytes>& image)
{
    // The digest covers the messages' bytes end to end in sending order, with nothing marking
    // where one message stops.
    Bytes joined;
    for (const auto& package : image)
        joined.insert (joined.end(), package.begin(), package.end());
    return firmware::Sha256::of (joined.data(), joined.size());
}

/** Ports as `"NAME"=ID`, one after another, up to the next keyword or the end. */
std::vector<downloader::Port> readPorts (std::istringstream& in, std::string& keyword)
{
    std::vector<downloader::Port> ports;
    // Cleared first because an extraction at the end of the line leaves the string untouched; the
    // caller then gets an empty keyword, not the previous one.
    keyword.clear();
    in >> std::ws;
    while (in.peek() == '"')
    {
        in.get();
        downloader::Port port;
        // The name runs to the closing quote and may hold spaces, while the identifier ends at
        // whitespace. For "A B"=x1 "C"=x2 out: the loop yields two ports and the keyword is out:.
        // With no closing quote, getline takes the rest of the line and the check for '=' throws.
        std::getline (in, port.name, '"');
        if (in.get() != '=')
            throw std::runtime_error ("a port is \"NAME\"=ID");
        in >> port.identifier;
        ports.push_back (port);
        in >> std::ws;
    }
    in >> keyword;
    return ports;
}

Bytes readMessage (std::istringstream& in, int modelId)
{
    std::string kind;
    in >> kind;
    if (kind == "ack")
    {
        // The model is optional: with nothing left on the line the extraction fails before it
        // writes, and the case's own model stays. A given one is hexadecimal, so "ack 1C" means
        // 28.
        int model = modelId;
        in >> std::hex >> model >> std::dec;
        return proto::buildIdentifyAck (model);
    }
    if (kind == "svn" || kind == "svn-short")
    {
        // Read as a signed 64-bit number so that a negative revision can be written in the table;
        // the cast turns -1 into 0xFFFFFFFF.
        int64_t revision = 0;
        in >> revision;
        auto reply = proto::buildSvnReply (modelId, static_cast<uint32_t> (revision));
        // Removes the two bytes before the last one, so the reply is shorter but keeps its final
        // byte.
        if (kind == "svn-short")
            reply.erase (reply.end() - 3, reply.end() - 1);
        return reply;
    }
    if (kind == "hex")
    {
        Bytes bytes;
        unsigned value = 0;
        while (in >> std::hex >> value)
            bytes.push_back (static_cast<uint8_t> (value));
        return bytes;
    }
    throw std::runtime_error ("unknown message: " + kind);
}
} // namespace

std::vector<TableCase> readProcedureTable (const std::string& path)
{
    std::ifstream file (path);
    if (! file)
        throw std::runtime_error ("cannot read " + path);

    std::vector<TableCase> cases;
    std::string text;
    for (int number = 1; std::getline (file, text); ++number)
    {
        // Blank lines and # lines are stored too, because failure messages work out line numbers
        // from a line's position in the case. Text above the first heading belongs to no case and
        // is dropped.
        if (text.rfind ("== ", 0) == 0)
            cases.push_back ({ text.substr (3), number, {} });
        else if (! cases.empty())
            cases.back().lines.push_back (text);
    }

    // A case named @NAME is a block of lines that other cases take in with a line "@NAME"; it is not run.
    // A block may take in the blocks above it.
    std::vector<TableCase> blocks, runnable;
    for (auto& tableCase : cases)
    {
        std::vector<std::string> lines;
        for (const auto& line : tableCase.lines)
        {
            // The whole line must equal the block's name, @ included. Blocks are stored already
            // expanded, so one level of copying is enough for nested ones. A name not defined
            // further up stays an ordinary line, which the run then reports as a failure.
            const auto block = std::find_if (blocks.begin(), blocks.end(),
                                             [&] (const TableCase& b) { return b.name == line; });
            if (block == blocks.end())
                lines.push_back (line);
            else
                lines.insert (lines.end(), block->lines.begin(), block->lines.end());
        }
        tableCase.lines = std::move (lines);
        (tableCase.name.rfind ("@", 0) == 0 ? blocks : runnable).push_back (std::move (tableCase));
    }
    return runnable;
}

std::vector<std::string> runProcedureCase (const TableCase& tableCase)
{
    std::vector<std::string> failures;
    const auto where = [&] (size_t index)
    { return "line " + std::to_string (tableCase.line + 1 + static_cast<int> (index)) + ": "; };

    downloader::UpdateProcedure::Settings settings;
    settings.modelId = proto::kOrlixModelId;
    settings.expectedRevision = 675;
    int dataPackages = 2; // -1: an image without a single message
    bool otherDigest = false;
    std::unique_ptr<downloader::UpdateProcedure> procedure;

    // Settings may change until the first event; the procedure is made then.
    const auto made = [&]() -> downloader::UpdateProcedure&
    {
        if (procedure == nullptr)
        {
            // Built from the same count and model as the start event's image, so the digest
            // matches unless the case asks for another. Flipping the bits of one byte is enough to
            // make it differ.
            const auto image = tableImage (dataPackages, settings.modelId);
            settings.digest = digestOf (image);
            if (otherDigest)
                settings.digest[0] ^= 0xFF;
            procedure = std::make_unique<downloader::UpdateProcedure> (settings);
        }
        return *procedure;
    };

    std::vector<std::string> given; // what the last event gave, not yet matched
    size_t givenLine = 0;
    const auto drain = [&]
    {
        while (auto action = made().next())
            given.push_back (downloader::describe (*action));
    };
    // Surplus actions are reported at the line of the event that gave them, not at the line where
    // the surplus is noticed.
    const auto unmatched = [&]
    {
        for (const auto& action : given)
            failures.push_back (where (givenLine) + "the event also gave: " + action);
        given.clear();
    };

    for (size_t index = 0; index < tableCase.lines.size(); ++index)
    {
        const auto& text = tableCase.lines[index];
        if (text.empty() || text[0] == '#')
            continue;

        // An exception costs only its own line: it becomes a failure and the case goes on. This
        // also covers std::stoi rejecting an image count.
        try
        {
            if (text.rfind ("< ", 0) == 0)
            {
                const auto expected = text.substr (2);
                if (given.empty())
                    failures.push_back (where (index) + "expected " + expected + ", got nothing");
                else if (given.front() != expected)
                    failures.push_back (where (index) + "expected " + expected + ", got " + given.front());
                // The front action is consumed even when it differs, which keeps later
                // expectations aligned. If A, B, C were given and A, X, C expected, only X fails.
                if (! given.empty())
                    given.erase (given.begin());
                continue;
            }

            if (text.rfind ("set ", 0) == 0)
            {
                std::istringstream in (text.substr (4));
                std::string what;
                in >> what;
                if (what == "automatic" || what == "manual")
                    settings.automatic = what == "automatic";
                else if (what == "image")
                {
                    std::string count;
                    in >> count;
                    dataPackages = count == "empty" ? -1 : std::stoi (count);
                }
                else if (what == "revision")
                    in >> settings.expectedRevision;
                else if (what == "confirm-every-answer")
                    settings.confirmEveryAnswer = true;
                else if (what == "digest")
                    otherDigest = true;
                else
                    throw std::runtime_error ("unknown setting: " + what);
                continue;
            }

            if (text.rfind ("> ", 0) != 0)
                throw std::runtime_error ("a line starts with ==, set, >, < or #");

            std::istringstream in (text.substr (2));
            // Must come before givenLine moves on, since the leftovers belong to the previous
            // event.
            unmatched();
            givenLine = index;
            auto& p = made();
            std::string event;
            double now = 0.0;
            in >> event >> now;

            if (event == "search")
                p.search (now);
            else if (event == "watch")
                p.watchTurn (now);
            else if (event == "start")
                p.start (now, tableImage (dataPackages, settings.modelId));
            else if (event == "interrupt")
                p.interrupt (now);
            else if (event == "sent")
                p.sent (now);
            else if (event == "time")
                p.timeReached (now);
            else if (event == "no-midi")
            {
                std::string why;
                std::getline (in >> std::ws, why);
                p.midiSystemUnavailable (now, why);
            }
            else if (event == "ports")
            {
                std::string keyword;
                in >> keyword;
                if (keyword != "in:")
                    throw std::runtime_error ("ports T in: ... out: ...");
                // readPorts hands back the word that stopped it, so the input list must end at
                // out: for the next check to pass.
                const auto inputs = readPorts (in, keyword);
                if (keyword != "out:")
                    throw std::runtime_error ("ports T in: ... out: ...");
                const auto outputs = readPorts (in, keyword);
                p.portsListed (now, inputs, outputs);
            }
            else if (event == "open-failed")
            {
                // Only the identifiers are filled in; the port names in this pair stay empty.
                downloader::PortPair pair;
                in >> pair.input.identifier >> pair.output.identifier;
                p.openFailed (now, pair);
            }
            else if (event == "in-use")
            {
                downloader::PortPair pair;
                in >> pair.input.identifier >> pair.output.identifier;
                p.portInUse (now, pair);
            }
            else if (event == "held")
            {
                downloader::PortPair pair;
                std::string holder;
                in >> pair.input.identifier >> pair.output.identifier;
                // Takes the rest of the line, so a holder may contain spaces; with nothing left it
                // stays empty.
                std::getline (in >> std::ws, holder);
                p.heldByAnotherCopy (now, pair, holder);
            }
            else if (event == "received")
            {
                std::string input;
                in >> input;
                p.received (now, input, readMessage (in, settings.modelId));
            }
            else
            {
                throw std::runtime_error ("unknown event: " + event);
            }
            drain();
        }
        catch (const std::exception& error)
        {
            failures.push_back (where (index) + error.what());
        }
    }

    // No further event follows to flush what the last one gave, so it is checked here.
    unmatched();
    return failures;
}

} // namespace testing_support
