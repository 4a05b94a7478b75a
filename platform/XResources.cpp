/*
 * Walks the database text line by line; the first line whose trimmed key is exactly Xft.dpi
 * settles the result, even when its value is unusable.
 */
#include "platform/XResources.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace platform
{

namespace
{
constexpr double baseDpi = 96.0;
constexpr double largestScale = 8.0;

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}
} // namespace

double scaleFromXResources (const std::string& resourceDatabase)
{
    std::istringstream lines (resourceDatabase);
    std::string line;

    while (std::getline (lines, line))
    {
        const auto colon = line.find (':');
        if (colon == std::string::npos || trimmed (line.substr (0, colon)) != "Xft.dpi")
            continue;

        const auto value = trimmed (line.substr (colon + 1));
        char* end = nullptr;
        const auto dpi = std::strtod (value.c_str(), &end);
        // strtod stops quietly at trailing text, so "120dpi" is caught by end falling short; an
        // empty value would pass that test, and "inf" parses whole.
        if (value.empty() || end != value.c_str() + value.size() || ! std::isfinite (dpi))
            return 1.0;

        const auto scale = dpi / baseDpi;
        // 144 gives 1.5 and 768 still gives 8.0, while 72 (0.75) falls back to 1.0.
        return (scale > 1.0 && scale <= largestScale) ? scale : 1.0;
    }

    return 1.0;
}

} // namespace platform
