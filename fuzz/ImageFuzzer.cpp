// Feeds arbitrary bytes to the image checks: the validator that guards the build, and the firmware reader
// that the build uses to hold the image's revision against its descriptor. Whatever the validator accepts,
// the model's package split must then cut into whole messages without reading past the image.

#include "firmware/FirmwareBaseClass.h"
#include "firmware/ImageReader.h"
#include "firmware/ImageValidator.h"
#include "model/Model.h"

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

/** A descriptor over the fuzzer's bytes. */
class FuzzedImage final : public FirmwareBaseClass
{
public:
    FuzzedImage (const uint8_t* data, size_t size)
        : FirmwareBaseClass ("Fuzz", "0", 0)
    {
        imageData = data;
        imageSize = static_cast<juce::int64> (size);
    }
};

/** Takes the model's answers and drops them: only the split matters here. */
class NullController final : public controller::ControllerIF
{
public:
    void post (message::BaseMessage* m) override { juce::Message::Ptr drop (m); }
    void handle (const message::BaseMessage&) override {}
};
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
        FuzzedImage image (data, size);
        NullController controller;
        model::Model model (&controller, &image);

        size_t total = 0;
        for (auto package = model.nextPackage(); ! package.isEmpty(); package = model.nextPackage())
        {
            check (package.getFirst() == 0xf0 && package.getLast() == 0xf7, "a package is one whole message");
            total += (size_t) package.size();
        }
        check (total == size, "the packages add up to the image");
    }

    return 0;
}
