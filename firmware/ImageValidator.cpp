#include "firmware/ImageValidator.h"

#include "firmware/ImageFormat.h"
#include "midi/Packing.h"

#include <cstring>
#include <iterator>

namespace firmware
{

namespace
{
/** Each rule once: its value, the short name build messages and tests use, and what it demands. */
struct RuleRow
{
    ImageRule rule;
    const char* name;
    const char* text;
};

constexpr RuleRow ruleTable[] = {
    { ImageRule::valid, "valid", "the image keeps every rule" },
    { ImageRule::notEmpty, "not-empty", "the image must hold at least one message" },
    { ImageRule::messageStart, "message-start",
      "every message must begin with F0 right after the previous message's F7" },
    { ImageRule::dataBytesBelow80, "data-bytes-below-80",
      "no byte between a message's F0 and its F7 may be 80 or more" },
    { ImageRule::lastByteEnd, "last-byte-end", "the image must end with the F7 of its last message" },
    { ImageRule::messageLength, "message-length",
      "a message must hold the header 00 6A 3D 00, the model id and a command" },
    { ImageRule::headerPrefix, "header-prefix", "bytes 1 to 4 of every message must be 00 6A 3D 00" },
    { ImageRule::sameModelId, "same-model-id",
      "byte 5 of every message must be the model id at byte 5 of the image" },
    { ImageRule::firstIsStart, "first-is-start",
      "the first message must be a StartPackage (command 51 01, 9 bytes)" },
    { ImageRule::lastIsEnd, "last-is-end",
      "the last message must be an EndPackage (command 52 01, 9 bytes) following the StartPackage" },
    { ImageRule::dataPackageKind, "data-package-kind",
      "every message between StartPackage and EndPackage must be a DataPackage (command 52 00)" },
    { ImageRule::dataPackageLength, "data-package-length", "every DataPackage must be 599 bytes long" },
    { ImageRule::dataIndexOrder, "data-index-order",
      "DataPackage indices must run 0, 1, 2, ... in image order" },
    { ImageRule::sameDataCount, "same-data-count", "every DataPackage must carry the same count" },
    { ImageRule::countMatchesPackages, "count-matches-packages",
      "the DataPackages' count must equal the number of DataPackages" },
};

// A rule added to the enum needs its row: the rows follow the enum's order, one for each value.
constexpr bool rowsFollowTheEnum()
{
    for (size_t i = 0; i < std::size (ruleTable); ++i)
        if (static_cast<size_t> (ruleTable[i].rule) != i)
            return false;
    return true;
}
static_assert (rowsFollowTheEnum(), "the rule table has one row per ImageRule, in the enum's order");
static_assert (std::size (ruleTable) == static_cast<size_t> (ImageRule::countMatchesPackages) + 1,
               "the rule table has one row per ImageRule");

const RuleRow* findRule (ImageRule rule) noexcept
{
    const auto index = static_cast<size_t> (rule);
    return index < std::size (ruleTable) ? &ruleTable[index] : nullptr;
}

ImageCheck broken (ImageRule rule, size_t offset) noexcept
{
    return { rule, offset };
}

bool isControlPackage (const uint8_t* message, size_t length, uint8_t command, uint8_t subCommand) noexcept
{
    return length == format::controlPackageLength && message[format::commandOffset] == command &&
           message[format::subCommandOffset] == subCommand;
}

/** Index and count of a DataPackage whose length has been checked. Only the first packed group is
    unpacked: it holds both fields.
*/
struct PackageFields
{
    uint32_t index = 0;
    uint32_t count = 0;
};

PackageFields readPackageFields (const uint8_t* message)
{
    uint8_t fields[format::packageFieldsLength] {};
    const auto plain = midi::packing::unpack (message + format::payloadOffset, format::packedFieldsLength);
    std::memcpy (fields, plain.data(), sizeof (fields));

    return { static_cast<uint32_t> (fields[0] << 8 | fields[1]),
             static_cast<uint32_t> (fields[2] << 8 | fields[3]) };
}

// Once a message has its minimum length, its command and sub-command bytes can be read without a check.
static_assert (format::minimumMessageLength > format::subCommandOffset);

/** Checks one complete message (F0 to F7, framing already checked) at its place in the image. */
ImageCheck checkMessage (const uint8_t* image, size_t start, size_t length, bool isFirst, bool isLast,
                         uint32_t dataIndex, const uint32_t* firstCount)
{
    const uint8_t* message = image + start;

    if (length < format::minimumMessageLength)
        return broken (ImageRule::messageLength, start);

    for (size_t i = 0; i < sizeof (format::headerPrefix); ++i)
        if (message[format::headerPrefixOffset + i] != format::headerPrefix[i])
            return broken (ImageRule::headerPrefix, start + format::headerPrefixOffset + i);

    // The first message's own model id passes trivially: it is the one the others are held to.
    if (message[format::modelIdOffset] != image[format::modelIdOffset])
        return broken (ImageRule::sameModelId, start + format::modelIdOffset);

    if (isFirst)
    {
        if (! isControlPackage (message, length, format::startPackageCommand, format::startPackageSubCommand))
            return broken (ImageRule::firstIsStart, start);

        // A StartPackage alone, with no EndPackage after it.
        if (isLast)
            return broken (ImageRule::lastIsEnd, start);

        return {};
    }

    if (isLast)
    {
        if (! isControlPackage (message, length, format::packageCommand, format::endPackageSubCommand))
            return broken (ImageRule::lastIsEnd, start);

        return {};
    }

    if (message[format::commandOffset] != format::packageCommand ||
        message[format::subCommandOffset] != format::dataPackageSubCommand)
        return broken (ImageRule::dataPackageKind, start);

    if (length != format::dataPackageLength)
        return broken (ImageRule::dataPackageLength, start);

    const auto fields = readPackageFields (message);

    if (fields.index != dataIndex)
        return broken (ImageRule::dataIndexOrder, start);

    if (firstCount != nullptr && fields.count != *firstCount)
        return broken (ImageRule::sameDataCount, start);

    return {};
}

/** The framing alone: F0 first, nothing but data bytes up to each F7, an F7 last. Checked over the whole
    image before any message's contents, so that bytes after the last message, or a message cut short,
    are reported as what they are rather than as a misplaced package.
*/
ImageCheck checkFraming (const uint8_t* data, size_t size) noexcept
{
    bool insideMessage = false;

    for (size_t i = 0; i < size; ++i)
    {
        if (! insideMessage)
        {
            if (data[i] != format::sysExStart)
                return broken (ImageRule::messageStart, i);
            insideMessage = true;
        }
        else if (data[i] == format::sysExEnd)
        {
            insideMessage = false;
        }
        else if (data[i] >= format::dataByteLimit)
        {
            return broken (ImageRule::dataBytesBelow80, i);
        }
    }

    return insideMessage ? broken (ImageRule::lastByteEnd, size - 1) : ImageCheck {};
}
} // namespace

ImageCheck validateImage (const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return broken (ImageRule::notEmpty, 0);

    if (const auto framing = checkFraming (data, size); ! framing.isValid())
        return framing;

    size_t position = 0;
    bool isFirst = true;
    uint32_t dataPackages = 0;
    uint32_t firstCount = 0;
    size_t firstDataPackage = 0;

    while (position < size)
    {
        // Framing holds, so the message runs from this F0 to the next F7, which exists.
        const size_t start = position;
        const auto* stop =
            static_cast<const uint8_t*> (std::memchr (data + start, format::sysExEnd, size - start));
        const size_t end = static_cast<size_t> (stop - data);
        const size_t length = end - start + 1;
        const bool isLast = end + 1 == size;

        const auto check = checkMessage (data, start, length, isFirst, isLast, dataPackages,
                                         dataPackages > 0 ? &firstCount : nullptr);
        if (! check.isValid())
            return check;

        if (! isFirst && ! isLast)
        {
            if (dataPackages == 0)
            {
                firstCount = readPackageFields (data + start).count;
                firstDataPackage = start;
            }
            ++dataPackages;
        }

        isFirst = false;
        position = end + 1;
    }

    // Every DataPackage carries the same count by now, so the first one stands for all of them.
    if (dataPackages > 0 && firstCount != dataPackages)
        return broken (ImageRule::countMatchesPackages, firstDataPackage);

    return {};
}

const char* getRuleName (ImageRule rule) noexcept
{
    const auto* row = findRule (rule);
    return row != nullptr ? row->name : "unknown";
}

const char* getRuleText (ImageRule rule) noexcept
{
    const auto* row = findRule (rule);
    return row != nullptr ? row->text : "unknown rule";
}

std::string describe (const ImageCheck& check)
{
    if (check.isValid())
        return "valid image";

    return std::string ("rule ") + getRuleName (check.rule) + " broken at byte offset " +
           std::to_string (check.offset) + ": " + getRuleText (check.rule);
}

} // namespace firmware
