#include "DownloaderRig.h"

#include "message/Messages.h"
#include "midi/Packing.h"

#include <algorithm>

namespace testing_support
{

Image makeImage (int dataPackages)
{
    Image image;
    image.push_back ({ 0xf0, 0x00, 0x6a, 0x3d, 0x00, testModelId, 0x51, 0x01, 0xf7 });

    for (int i = 0; i < dataPackages; ++i)
    {
        const auto high = static_cast<juce::uint8> ((i >> 7) & 0x7f);
        const auto low = static_cast<juce::uint8> (i & 0x7f);
        image.push_back ({ 0xf0, 0x00, 0x6a, 0x3d, 0x00, testModelId, 0x52, 0x00, high, low, 0x55, 0xf7 });
    }

    image.push_back ({ 0xf0, 0x00, 0x6a, 0x3d, 0x00, testModelId, 0x52, 0x01, 0xf7 });
    return image;
}

Package svnReply (juce::uint32 revision, juce::uint8 command)
{
    Package reply { 0x00, 0x6a, 0x3d, 0x00, testModelId, command };
    const juce::uint8 plain[] = { static_cast<juce::uint8> (revision),
                                  static_cast<juce::uint8> (revision >> 8),
                                  static_cast<juce::uint8> (revision >> 16),
                                  static_cast<juce::uint8> (revision >> 24) };
    for (auto byte : midi::packing::pack (plain, sizeof (plain)))
        reply.add (byte);
    return reply;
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
            size_t seen = 0;
            for (auto& entry : all)
                if (entry.message->getType() == message::MessageType::SVNUpdate ||
                    entry.message->getType() == message::MessageType::UpdateStatus)
                    ++seen;
            return seen >= results;
        },
        timeoutMs);
}

std::vector<std::string> afterStreaming (const RecordingController& controller)
{
    auto lines = controller.log();
    auto last = std::find (lines.begin(), lines.end(), "ProgressUpdate(0.59999999999999998)");
    return last == lines.end() ? std::vector<std::string>()
                               : std::vector<std::string> (last + 1, lines.end());
}

} // namespace testing_support
