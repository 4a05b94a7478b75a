// Prints "When it fails" made from the program's tables and the build's firmware figures. The text in
// packaging/when-it-fails.txt is this program's output (UserDocuments checks it); after a change to a cause,
// to the update-mode steps, to the pauses or to the firmware, make the file again with:
//
//   build/bin/when_it_fails_text --template packaging/when-it-fails.in --image IMAGE --version V --revision N
//       > packaging/when-it-fails.txt
//
// (the failing test prints the whole command with the build's own values).

#include "firmware/ImageSplit.h"
#include "tools/CommandLine.h"
#include "tools/WhenItFailsText.h"

#include <cstdio>
#include <stdexcept>

namespace
{
int usage()
{
    std::fprintf (stderr,
                  "usage: when_it_fails_text --template FILE --image FILE --version TEXT --revision N\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string templatePath, imagePath, version;
    std::optional<uint32_t> revision;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--template")
            templatePath = value;
        else if (option == "--image")
            imagePath = value;
        else if (option == "--version")
            version = value;
        else if (option == "--revision")
            revision = tools::parseNumber (value, INT32_MAX);
        else
            return usage();
    }
    if (argc % 2 == 0 || templatePath.empty() || imagePath.empty() || version.empty() || ! revision)
        return usage();

    const auto templateText = tools::readFile (templatePath);
    const auto image = tools::readFile (imagePath);
    if (! templateText || ! image)
    {
        std::fprintf (stderr, "when_it_fails_text: cannot read %s\n",
                      ! templateText ? templatePath.c_str() : imagePath.c_str());
        return 1;
    }

    try
    {
        const auto messages = firmware::splitMessages (image->data(), image->size()).size();
        const auto text =
            tools::whenItFailsText (std::string (templateText->begin(), templateText->end()),
                                    { version, static_cast<int> (*revision), static_cast<int> (messages) });
        std::fwrite (text.data(), 1, text.size(), stdout);
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "when_it_fails_text: %s\n", e.what());
        return 1;
    }
    return std::fflush (stdout) == 0 ? 0 : 1;
}
