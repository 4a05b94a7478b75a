// Feeds arbitrary bytes to the image checks: the validator that guards the build, and the firmware reader
// that the build uses to hold the image's revision against its descriptor. Whatever the validator accepts,
// the split into the messages the pedal receives (the one the model walks) must then cut into whole
// messages that give back the image, without reading past it.

#include "firmware/ImageReader.h"
#include "firmware/ImageSplit.h"
#include "firmware/ImageValidator.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = firmware::validateImage (data, size);
    check (result.isValid() || result.offset < size || size == 0,
           "the offset of a broken rule lies in the image");

    const auto firmwareBytes = firmware::extractFirmware (data, size);
    check (! firmwareBytes || result.isValid(), "firmware is read only from a valid image");

    if (result.isValid())
    {
        size_t total = 0;
        for (const auto& message : firmware::splitMessages (data, size))
        {
            check (message.size() >= 2 && message.front() == 0xf0 && message.back() == 0xf7,
                   "a package is one whole message");
            total += message.size();
        }
        check (total == size, "the packages add up to the image");
    }

    return 0;
}
