/*
 * Builds small images and replies and drives a downloader through its handle method, standing in
 * for the controller and the model. The packages made by makeImage go one by one through
 * requestUpdate, and digestOf gives the hash the downloader can be told to expect for them. The
 * results are then read back from the recording controller: waitForResults blocks until enough
 * have arrived, and afterStreaming cuts the log down to its tail.
 */
#include "DownloaderRig.h"

#include "message/Messages.h"
#include "midi/SysExProtocol.h"

#include <algorithm>

namespace testing_support
{

namespace
{
namespace proto = midi::protocol;

Package toPackage (const proto::Bytes& bytes)
{
    return Package (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace

Image makeImage (int dataPackages)
{
    Image image;
    image.push_back (toPackage (proto::buildStartPackage (testModelId)));

    // A DataPackage's header with a short body of its own: each one differs, none carries 512 bytes.
    for (int i = 0; i < dataPackages; ++i)
    {
        auto package = proto::buildRequest (testModelId, proto::kPackage);
        // The index is split into two 7-bit halves because SysEx data bytes must stay below 0x80.
        // For i = 130 the body is 00 01 02 55. Bodies repeat from 16384 packages on. The insertion
        // goes before the last byte, so the message keeps its closing byte.
        const uint8_t body[] = { 0x00, static_cast<uint8_t> ((i >> 7) & 0x7f),
                                 static_cast<uint8_t> (i & 0x7f), 0x55 };
        package.insert (package.end() - 1, std::begin (body), std::end (body));
        image.push_back (toPackage (package));
    }

    image.push_back (toPackage (proto::buildEndPackage (testModelId)));
    return image;
}

Package svnReply (juce::uint32 revision, juce::uint8 command)
{
    // The link hands replies over without their F0 and F7.
    const auto message = proto::buildSvnReply (testModelId, revision, command);
    return toPackage (proto::Bytes (message.begin() + 1, message.end() - 1));
}

downloader::Pauses quickPauses()
{
    using std::chrono::milliseconds;
    return { milliseconds (1), milliseconds (2), milliseconds (1), milliseconds (3) };
}

firmware::Sha256::Digest digestOf (const Image& image)
{
    firmware::Sha256 hash;
    for (const auto& package : image)
        hash.update (package.begin(), static_cast<size_t> (package.size()));
    return hash.finish();
}

void findPedal (downloader::Downloader& downloader)
{
    downloader.handle (message::ModelIdResponse (testModelId));
}

void requestUpdate (downloader::Downloader& downloader, const Image& image)
{
    // An image of three packages is sent as indexes 0, 1 and 2 of 3, then as index 3 of 3 with no
    // data, which marks the end.
    const auto count = static_cast<juce::uint32> (image.size());

    downloader.handle (message::UpdateRequest());
    for (juce::uint32 index = 0; index < count; ++index)
        downloader.handle (message::NextPackageResponse (index, count, image[index]));
    downloader.handle (message::NextPackageResponse (count, count, {}));
}

bool waitForResults (const RecordingController& controller, size_t results, int timeoutMs)
{
    return controller.waitFor (
        [results] (const std::vector<RecordingController::Entry>& all)
        {
            // Counts from the start of the log each time, so results is a running total: after a
            // second update on the same controller, pass 2.
            size_t seen = 0;
            for (auto& entry : all)
                if (entry.message->getType() == message::MessageType::UpdateStatus)
                    ++seen;
            return seen >= results;
        },
        timeoutMs);
}

std::vector<std::string> afterStreaming (const RecordingController& controller)
{
    auto lines = controller.log();
    // This is 0.6 as describe prints it, with 17 significant digits. The match is exact, so a
    // change to that format makes this return an empty list.
    auto last = std::find (lines.begin(), lines.end(), "ProgressUpdate(0.59999999999999998)");
    return last == lines.end() ? std::vector<std::string>()
                               : std::vector<std::string> (last + 1, lines.end());
}

} // namespace testing_support
