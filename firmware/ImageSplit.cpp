/*
 * Cuts bytes into messages after each F7, checking nothing else; each end found becomes the next
 * start.
 */
#include "firmware/ImageSplit.h"

#include "firmware/ImageFormat.h"

#include <cstring>

namespace firmware
{

size_t messageEnd (const uint8_t* image, size_t size, size_t start) noexcept
{
    if (image == nullptr || start >= size)
        return size;

    const auto* stop =
        static_cast<const uint8_t*> (std::memchr (image + start, format::sysExEnd, size - start));
    // The + 1 keeps the F7 in its message: for F0 01 F7 at start 0, stop is at 2 and the end is 3.
    return stop != nullptr ? static_cast<size_t> (stop - image) + 1 : size;
}

std::vector<std::vector<uint8_t>> splitMessages (const uint8_t* image, size_t size)
{
    std::vector<std::vector<uint8_t>> messages;
    for (size_t start = 0; start < size;)
    {
        const auto end = messageEnd (image, size, start);
        messages.emplace_back (image + start, image + end);
        start = end;
    }
    return messages;
}

} // namespace firmware
