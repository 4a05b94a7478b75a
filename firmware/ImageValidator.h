#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace firmware
{

/** The container rules an image must keep for the updater to split and send it. */
enum class ImageRule
{
    valid,               ///< no rule is broken
    notEmpty,            ///< the image holds at least one message
    messageStart,        ///< every message begins with F0, right after the previous one's F7
    dataBytesBelow80,    ///< no byte between a message's F0 and its F7 is 80 or more
    lastByteEnd,         ///< the image ends with the F7 of its last message
    messageLength,       ///< a message holds at least the header and a command byte
    headerPrefix,        ///< bytes 1 to 4 of a message are 00 6A 3D 00
    sameModelId,         ///< byte 5 of every message equals byte 5 of the image
    firstIsStart,        ///< the first message is a StartPackage
    lastIsEnd,           ///< the last message is an EndPackage, and follows the StartPackage
    dataPackageKind,     ///< every message between them is a DataPackage (command 52, sub-command 00)
    dataPackageLength,   ///< every DataPackage is 599 bytes long
    dataIndexOrder,      ///< DataPackage indices run 0, 1, 2, ... in image order
    sameDataCount,       ///< every DataPackage carries the same count
    countMatchesPackages ///< that count equals the number of DataPackages
};

/** The first rule an image breaks, and the byte where it shows.

    The offset is that of the offending byte when the rule is about one raw byte (a stray F0 or high byte,
    a header byte, the model id, the last byte), and that of the message's F0 when it is about a whole
    message or about the packed index and count.
*/
struct ImageCheck
{
    ImageRule rule = ImageRule::valid;
    size_t offset = 0;

    bool isValid() const noexcept { return rule == ImageRule::valid; }
};

/** Checks an image against the container rules, from its first byte to its last; never reads outside
    [data, data + size). Pure: the build-time embedding tool and the tests call it alike.
*/
ImageCheck validateImage (const uint8_t* data, size_t size);

/** A short stable name for a rule ("data-index-order"), for build messages and tests. */
const char* getRuleName (ImageRule rule) noexcept;

/** What a rule demands, in a sentence. */
const char* getRuleText (ImageRule rule) noexcept;

/** "rule data-index-order broken at byte offset 12345: DataPackage indices must run 0, 1, 2, ... in order",
    or "valid image".
*/
std::string describe (const ImageCheck& check);

} // namespace firmware
