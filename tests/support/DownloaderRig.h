#pragma once

#include "FakeMidiLink.h"
#include "RecordingController.h"
#include "downloader/Downloader.h"

#include <memory>
#include <ostream>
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

/** A downloader between a scripted link and a recording controller. Members are destroyed in reverse order,
    so the downloader (and its thread) goes before the doubles it uses.
*/
struct DownloaderRig
{
    explicit DownloaderRig (bool autoUpdate, const downloader::Pauses& pauses = quickPauses());

    /** Start-up: the model id arrives and the link searches for the pedal. */
    void findPedal();

    /** What the controller and the model do for one update: UpdateRequest, every package in turn, then the
        answer that no package is left. The downloader is told to expect this image (see expectImage).
    */
    void requestUpdate (const Image& image);

    /** The same, with the digest the downloader checks the image against: another image's, when the test
        is about an image that changed on its way through the messages.
    */
    void requestUpdate (const Image& image, const firmware::Sha256::Digest& expected);

    /** Waits until the thread has posted `results` results in all (SVNUpdate or UpdateStatus). */
    bool waitForResults (size_t results = 1, int timeoutMs = 10000) const;

    /** Destroys the downloader; returns how long that took, in milliseconds. */
    double destroy();

    FakeMidiLink link;
    RecordingController controller;
    /** Makes the downloader expect image, as the build makes the product expect the embedded one: a test
        that hands the packages to the downloader itself calls this first. Changes nothing while a transfer
        runs, since its thread may be reading the digest.
    */
    void expectImage (const Image& image) { expectDigest (digestOf (image)); }
    void expectDigest (const firmware::Sha256::Digest& expected);

    /** What the downloader's check reads at the start of a transfer. */
    firmware::Sha256::Digest expectedDigest {};
    std::unique_ptr<downloader::Downloader> downloader;
};

} // namespace testing_support
