#pragma once

#include "FakeMidiLink.h"
#include "RecordingController.h"
#include "downloader/Downloader.h"
#include "firmware/Sha256.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace juce
{
/** GoogleTest finds this by argument-dependent lookup and prints packages as hex bytes in its messages. */
inline void PrintTo (const Array<uint8>& bytes, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < bytes.size(); ++i)
        *os << (i == 0 ? "" : " ") << String::toHexString (bytes[i]).paddedLeft ('0', 2);
    *os << "}";
}
} // namespace juce

namespace testing_support
{

using Package = juce::Array<juce::uint8>;
using Image = std::vector<Package>;

/** The model id of the shipped image, used throughout the downloader's tests. */
constexpr juce::uint8 testModelId = 0x1b;

/** A StartPackage, dataPackages small distinct DataPackages and an EndPackage: the shape of the image
    without its bulk.
*/
Image makeImage (int dataPackages);

/** The data bytes of an SvnReply (no F0, no F7) carrying revision, as the link hands a reply over. */
Package svnReply (juce::uint32 revision, juce::uint8 command = 0x03);

/** Pauses short enough for tests about order and arithmetic; each one still differs from the others. */
downloader::Pauses quickPauses();

/** The SHA-256 of the packages joined in order, as the build records it for the image it embeds. */
firmware::Sha256::Digest digestOf (const Image& image);

/** What the controller and the model do for a downloader at start-up: the model id arrives and the link
    searches for the pedal.
*/
void findPedal (downloader::Downloader& downloader);

/** What the controller and the model do for one update: UpdateRequest, every package in turn, then the
    answer that no package is left.
*/
void requestUpdate (downloader::Downloader& downloader, const Image& image);

/** Waits until `results` updates have ended: every update ends in exactly one UpdateStatus, after the
    pedal's revision (SVNUpdate) when one was read.
*/
bool waitForResults (const RecordingController& controller, size_t results, int timeoutMs);

/** The controller's log from just after the streaming's last progress (0.6) on: the reconnects, the
    revision read and the result.
*/
std::vector<std::string> afterStreaming (const RecordingController& controller);

/** A downloader between a link and a recording controller: the scripted FakeMidiLink, or the real link over
    virtual ports. Members are destroyed in reverse order, so the downloader (and its thread) goes before
    the link and the controller it uses.
*/
template <typename Link>
struct BasicDownloaderRig
{
    template <typename... LinkArguments>
    BasicDownloaderRig (bool autoUpdate, const downloader::Pauses& pauses, LinkArguments&&... linkArguments)
        : link (std::forward<LinkArguments> (linkArguments)...)
        , downloader (std::make_unique<downloader::Downloader> (&controller, &link, autoUpdate, pauses,
                                                                &expectedDigest))
    {
    }

    void findPedal() { testing_support::findPedal (*downloader); }

    /** What the controller and the model do for one update, with the downloader told to expect this image
        (see expectImage).
    */
    void requestUpdate (const Image& image) { requestUpdate (image, digestOf (image)); }

    /** The same, with the digest the downloader checks the image against: another image's, when the test
        is about an image that changed on its way through the messages.
    */
    void requestUpdate (const Image& image, const firmware::Sha256::Digest& expected)
    {
        expectDigest (expected);
        testing_support::requestUpdate (*downloader, image);
    }

    /** Makes the downloader expect image, as the build makes the product expect the embedded one: a test
        that hands the packages to the downloader itself calls this first.
    */
    void expectImage (const Image& image) { expectDigest (digestOf (image)); }

    /** Changes nothing while a transfer runs: its thread reads the digest at its start, and stops being
        "transferring" only after that.
    */
    void expectDigest (const firmware::Sha256::Digest& expected)
    {
        if (! downloader->isTransferring())
            expectedDigest = expected;
    }

    bool waitForResults (size_t results = 1, int timeoutMs = 60000) const
    {
        return testing_support::waitForResults (controller, results, timeoutMs);
    }

    /** Destroys the downloader; returns how long that took, in milliseconds. */
    double destroy()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        downloader.reset();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    Link link;
    RecordingController controller;
    /** What the downloader's check reads at the start of a transfer. */
    firmware::Sha256::Digest expectedDigest {};
    std::unique_ptr<downloader::Downloader> downloader;
};

/** The downloader against the scripted link. */
struct DownloaderRig : BasicDownloaderRig<FakeMidiLink>
{
    explicit DownloaderRig (bool autoUpdate, const downloader::Pauses& pauses = quickPauses())
        : BasicDownloaderRig (autoUpdate, pauses)
    {
    }
};

} // namespace testing_support
