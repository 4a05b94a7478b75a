#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Small helpers shared by the build-time tools; they run on the build machine and link no JUCE.
namespace tools
{

/** A whole decimal or 0x-prefixed hexadecimal number no larger than maximum; nothing otherwise. */
inline std::optional<uint32_t> parseNumber (const std::string& text, uint32_t maximum = UINT32_MAX)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtoull (text.c_str(), &end, 0);
    if (*end != '\0' || value > maximum)
        return std::nullopt;

    return static_cast<uint32_t> (value);
}

inline std::optional<std::vector<uint8_t>> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;

    std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;

    return bytes;
}

/** Writes the bytes and reports whether all of them reached the file. */
inline bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), static_cast<std::streamsize> (size));
    out.close();
    return ! out.fail();
}

} // namespace tools
