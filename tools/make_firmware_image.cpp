// Writes a firmware image file made by firmware::generateImage. With no options but --output it makes the
// shipped image: make_firmware_image --output firmware/Orlix-1.1.00.syx

#include "firmware/ImageFormat.h"
#include "firmware/ImageGenerator.h"
#include "tools/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// The result 2 becomes the exit status for a malformed command line; a number that parses but is
// refused, or a failed write, gives 1.
int usage()
{
    std::fprintf (stderr,
                  "usage: make_firmware_image [--revision N] [--packages N] [--model-id N] [--seed N] "
                  "[--no-header] --output FILE\n"
                  "  defaults: revision 675, 365 DataPackages, model id 0x1B, seed 0x4F524C58\n"
                  "  --no-header: filler in the whole payload, no ORLX header (--revision is then unused)\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    firmware::ImageParameters parameters;
    std::string output;

    // The step covers one argument; an option with a value takes a second one through ++i below,
    // while --no-header stands alone. A repeated option overrides the earlier one.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--no-header")
        {
            parameters.withHeader = false;
            continue;
        }

        if (i + 1 >= argc)
            return usage();

        const std::string value = argv[++i];

        if (option == "--output")
        {
            output = value;
            continue;
        }

        // Unknown names must stop here, since the chain below takes whatever is left for
        // --model-id.
        if (option != "--revision" && option != "--packages" && option != "--model-id" && option != "--seed")
            return usage();

        const auto number = tools::parseNumber (value);
        if (! number)
        {
            std::fprintf (stderr, "make_firmware_image: %s wants a number, not '%s'\n", option.c_str(),
                          value.c_str());
            return 2;
        }

        // The model id is compared before it is narrowed to eight bits: 0x11B would otherwise turn
        // into 0x1B and pass unnoticed.
        if (option == "--revision")
            parameters.revision = *number;
        else if (option == "--packages")
            parameters.dataPackageCount = *number;
        else if (option == "--seed")
            parameters.seed = *number;
        else if (*number <= firmware::format::maximumModelId)
            parameters.modelId = static_cast<uint8_t> (*number);
        else
        {
            std::fprintf (stderr, "make_firmware_image: the model id is a MIDI data byte: at most 0x7F\n");
            return 1;
        }
    }

    if (output.empty())
        return usage();

    // Null means the parameters are acceptable. They are checked together after the loop, as
    // options may come in any order.
    if (const char* problem = firmware::checkParameters (parameters))
    {
        std::fprintf (stderr, "make_firmware_image: %s\n", problem);
        return 1;
    }

    const auto image = firmware::generateImage (parameters);

    // Opening the file truncates it, so this comes last: a refused command line leaves an existing
    // image untouched.
    if (! tools::writeFile (output, image.data(), image.size()))
    {
        std::fprintf (stderr, "make_firmware_image: cannot write %s: %s\n", output.c_str(),
                      std::strerror (errno));
        return 1;
    }

    return 0;
}
