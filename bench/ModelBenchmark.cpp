// What the model costs: counting the packages (construction, one pass over the image) must grow linearly
// with the image, and handing out one package must cost one scan and one copy of that package whatever the
// size of the image. Images of 1, 10 and 100 times the shipped one; the 1x case is the embedded image.

#include "controller/ControllerIF.h"
#include "firmware/FirmwareClass.h"
#include "firmware/ImageGenerator.h"
#include "model/Model.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace
{
/** A descriptor over a generated image that it owns. */
class GeneratedFirmware final : public FirmwareBaseClass
{
public:
    explicit GeneratedFirmware (uint32_t dataPackages)
        : FirmwareBaseClass ("Orlix", "1.1.00", 675)
    {
        firmware::ImageParameters parameters;
        parameters.dataPackageCount = dataPackages;
        bytes = firmware::generateImage (parameters);
        imageData = bytes.data();
        imageSize = static_cast<juce::int64> (bytes.size());
    }

private:
    std::vector<uint8_t> bytes;
};

/** The model posts nothing while it is built or hands out packages directly; this takes the place of the
    controller it needs.
*/
class IdleController final : public controller::ControllerIF
{
public:
    void handle (const message::BaseMessage&) override {}
};

/** Listeners need JUCE's message manager; benchmark_main does not set one up. */
void ensureJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

FirmwareBaseClass& getImage (int64_t multiple)
{
    static FirmwareClass shipped;
    static std::map<int64_t, std::unique_ptr<GeneratedFirmware>> generated;

    if (multiple == 1)
        return shipped;

    auto& image = generated[multiple];
    if (image == nullptr)
        image = std::make_unique<GeneratedFirmware> (static_cast<uint32_t> (multiple) *
                                                     firmware::shippedDataPackageCount);
    return *image;
}

void countPackages (benchmark::State& state)
{
    ensureJuce();
    IdleController controller;
    auto& image = getImage (state.range (0));

    for (auto _ : state)
    {
        model::Model model (&controller, &image);
        benchmark::DoNotOptimize (&model);
    }

    state.SetComplexityN (image.getSize());
    state.SetBytesProcessed (state.iterations() * image.getSize());
}

void handOutOnePackage (benchmark::State& state)
{
    ensureJuce();
    IdleController controller;
    auto& image = getImage (state.range (0));
    model::Model model (&controller, &image);
    int64_t bytes = 0;

    for (auto _ : state)
    {
        auto package = model.nextPackage();

        // Rewinding is three assignments; it keeps every iteration to exactly one package handed out.
        if (package.isEmpty())
        {
            model.rewind();
            package = model.nextPackage();
        }

        bytes += package.size();
        benchmark::DoNotOptimize (package.getRawDataPointer());
    }

    state.SetComplexityN (image.getSize());
    state.SetBytesProcessed (bytes);
}
} // namespace

BENCHMARK (countPackages)
    ->ArgName ("times")
    ->Arg (1)
    ->Arg (10)
    ->Arg (100)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
BENCHMARK (handOutOnePackage)->ArgName ("times")->Arg (1)->Arg (10)->Arg (100)->Complexity (benchmark::o1);
