// Turns a firmware image file into a C++ header and source that define it as one constant array, after
// checking it against the container rules. When the firmware it carries begins with a FirmwareHeader, that
// header must hold and carry the revision the descriptor will claim; firmware without one is opaque to us,
// and its revision is the descriptor's word alone. Any failure stops the build with the rule and the byte
// offset. The header also records the image's SHA-256, against which the program checks the image before
// it sends it.
//
//   embed_firmware_image --image FILE --revision N --header OUT.h --source OUT.cpp

#include "firmware/FirmwareHeader.h"
#include "firmware/ImageReader.h"
#include "firmware/ImageValidator.h"
#include "firmware/Sha256.h"
#include "tools/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace
{
constexpr const char* arrayName = "embeddedImage";
constexpr int bytesPerLine = 20;

int usage()
{
    std::fprintf (stderr,
                  "usage: embed_firmware_image --image FILE --revision N --header OUT.h --source OUT.cpp\n");
    return 2;
}

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string makeHeader (const std::string& imageName, size_t size, const firmware::Sha256::Digest& digest,
                        bool hasFirmwareHeader)
{
    std::ostringstream out;
    out << "// Made by embed_firmware_image from " << imageName << " at build time; do not edit.\n"
        << "#pragma once\n\n"
        << "namespace firmware\n{\n"
        << "extern const unsigned char " << arrayName << "[" << size << "];\n\n"
        << "/** SHA-256 of " << arrayName << ": " << firmware::Sha256::toHex (digest) << " */\n"
        << "constexpr unsigned char " << arrayName << "Sha256[" << digest.size() << "] = {";

    for (size_t i = 0; i < digest.size(); ++i)
        out << (i == 0 ? " " : ", ") << static_cast<int> (digest[i]);

    out << " };\n\n"
        << "/** Whether the firmware inside begins with a FirmwareHeader, whose revision the build checked. "
           "*/\n"
        << "constexpr bool " << arrayName << "HasFirmwareHeader = " << (hasFirmwareHeader ? "true" : "false")
        << ";\n"
        << "} // namespace firmware\n";
    return out.str();
}

std::string makeSource (const std::string& imageName, const std::string& headerName,
                        const std::vector<uint8_t>& image)
{
    static const char* digits = "0123456789abcdef";

    std::string out;
    out.reserve (image.size() * 5 + 1024);
    out += "// Made by embed_firmware_image from " + imageName + " at build time; do not edit.\n";
    out += "#include \"" + headerName + "\"\n\n";
    out += "namespace firmware\n{\n";
    out += "const unsigned char " + std::string (arrayName) + "[" + std::to_string (image.size()) + "] = {\n";

    for (size_t i = 0; i < image.size(); ++i)
    {
        out += "0x";
        out += digits[image[i] >> 4];
        out += digits[image[i] & 0x0F];
        out += (i + 1) % bytesPerLine == 0 || i + 1 == image.size() ? ",\n" : ",";
    }

    out += "};\n} // namespace firmware\n";
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    std::string imagePath, headerPath, sourcePath, revisionText;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];

        if (option == "--image")
            imagePath = value;
        else if (option == "--revision")
            revisionText = value;
        else if (option == "--header")
            headerPath = value;
        else if (option == "--source")
            sourcePath = value;
        else
            return usage();
    }

    if (argc % 2 == 0 || imagePath.empty() || headerPath.empty() || sourcePath.empty() ||
        revisionText.empty())
        return usage();

    const auto revision = tools::parseNumber (revisionText);
    if (! revision)
    {
        std::fprintf (stderr, "embed_firmware_image: --revision wants a number, not '%s'\n",
                      revisionText.c_str());
        return 2;
    }

    const auto image = tools::readFile (imagePath);
    if (! image)
    {
        std::fprintf (stderr, "embed_firmware_image: cannot read %s: %s\n", imagePath.c_str(),
                      std::strerror (errno));
        return 1;
    }

    const auto check = firmware::validateImage (image->data(), image->size());
    if (! check.isValid())
    {
        std::fprintf (stderr, "embed_firmware_image: %s: broken firmware image: %s\n", imagePath.c_str(),
                      firmware::describe (check).c_str());
        return 1;
    }

    // The payload is the pedal's business: firmware that does not start with the magic is taken as it is.
    const auto firmwareBytes = firmware::extractFirmware (image->data(), image->size());
    const bool hasFirmwareHeader =
        firmware::FirmwareHeader::readFrom (firmwareBytes->data(), firmwareBytes->size()).has_value();

    if (hasFirmwareHeader)
    {
        // The updater judges an update by comparing the revision the pedal reports with the descriptor's;
        // an image carrying another revision would make every update look failed (or a wrong one look
        // good).
        const auto carried = firmware::FirmwareHeader::verify (firmwareBytes->data(), firmwareBytes->size());
        if (! carried)
        {
            std::fprintf (
                stderr,
                "embed_firmware_image: %s: the firmware it carries has no valid header (magic ORLX, length, "
                "CRC-32): a pedal would not boot it\n",
                imagePath.c_str());
            return 1;
        }

        if (*carried != *revision)
        {
            std::fprintf (
                stderr,
                "embed_firmware_image: %s: the firmware it carries is revision %u, but the descriptor "
                "says %u\n",
                imagePath.c_str(), static_cast<unsigned> (*carried), static_cast<unsigned> (*revision));
            return 1;
        }
    }
    else
    {
        std::printf ("embed_firmware_image: note: %s carries no ORLX firmware header; its revision %u comes "
                     "from UPDATER_FIRMWARE_REVISION unchecked\n",
                     imagePath.c_str(), static_cast<unsigned> (*revision));
    }

    const auto imageName = fileNameOf (imagePath);
    const auto digest = firmware::Sha256::of (image->data(), image->size());
    const auto header = makeHeader (imageName, image->size(), digest, hasFirmwareHeader);
    const auto source = makeSource (imageName, fileNameOf (headerPath), *image);

    if (! tools::writeFile (headerPath, header.data(), header.size()) ||
        ! tools::writeFile (sourcePath, source.data(), source.size()))
    {
        std::fprintf (stderr, "embed_firmware_image: cannot write %s or %s\n", headerPath.c_str(),
                      sourcePath.c_str());
        return 1;
    }

    return 0;
}
